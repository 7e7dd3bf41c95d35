#!/usr/bin/env bash
# Exec to page 1 on screen, and the process tree's memory (PSS and private
# memory, USS), for Velira against evince, mupdf and the WebKitGTK floor, on
# the small and the 200 MB test PDF, measured from outside the programs by
# the shared first_paint harness (it reads the screen until page 1's marker
# colour shows).
#
# The viewers run interleaved: one run of each per round on one X server,
# the order rotated every round, after one unmeasured warm-up round; so load
# from elsewhere on the machine falls on all of them alike, and each round
# gives its own paired ratios (Velira/floor, Velira/evince, floor/evince).
#
# "floor" is the smallest WebKitGTK program (bench/host/webkit_floor.cpp,
# built here): a window like Velira's whose web view shows only the marker
# colour. Its figures are what the platform costs before any of Velira's
# page runs.
#
# run: bench/first_paint_vs_native.sh [ROUNDS]   (default 7; needs build/velira-pdf, evince, mupdf)
#   VIEWERS="floor velira" PDFS=small  limit the viewers and test PDFs
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
harness="${FIRST_PAINT:-$root/../shared/bench/first_paint.sh}"
rounds="${1:-7}"
read -r -a viewers <<<"${VIEWERS:-evince mupdf floor velira}"
pdfs="${PDFS:-small,large}"
pdfs="${pdfs// /,}"
[[ -f "$harness" ]] || { echo "first_paint harness not found: $harness (set FIRST_PAINT)" >&2; exit 1; }

cmake --build "$root/build" --target velira_bench_webkit_floor velira-pdf >/dev/null

# Priority: the viewers start sessions of their own, and with the scheduler's
# autogroups `nice` does not reach them; the autogroup of this process does
# (they inherit it), but only root may raise it.
if [[ $(id -u) -eq 0 && -w /proc/self/autogroup ]] && echo -10 >/proc/self/autogroup 2>/dev/null; then
  echo "priority: autogroup nice -10"
else
  echo "priority: normal (not root); the figures need a quiet machine"
fi

specs=()
for viewer in "${viewers[@]}"; do
  case "$viewer" in
    velira) command="$root/build/velira-pdf {pdf}" ;;
    floor) command="$root/build/velira_bench_webkit_floor {pdf}" ;;
    *) command="$viewer {pdf}" ;;
  esac
  if ! command -v "${command%% *}" >/dev/null; then
    echo "skipping $viewer: not installed"
    continue
  fi
  specs+=("$viewer=$command")
done

exec python3 "$root/bench/lib/first_paint_rounds.py" "$harness" "$rounds" "$pdfs" \
  "velira/floor,velira/evince,floor/evince,velira/mupdf" "${specs[@]}"
