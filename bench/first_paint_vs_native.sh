#!/usr/bin/env bash
# Exec to page 1 on screen, and the process tree's memory, for Velira against
# evince and mupdf on the same test PDFs in the same run, measured from
# outside the programs by the shared first_paint harness (it reads the
# screen until page 1's marker colour shows). Prints each viewer's medians
# and Velira's ratios to evince.
#
# "floor" is the smallest WebKitGTK program (bench/host/webkit_floor.cpp): a
# window like Velira's whose web view shows only the marker colour. Its
# figures are what the platform costs before any of Velira's page runs.
#
# run: bench/first_paint_vs_native.sh [RUNS]   (needs build/velira-pdf, evince, mupdf)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
harness="${FIRST_PAINT:-$root/../shared/bench/first_paint.sh}"
runs="${1:-5}"
[[ -x "$harness" || -f "$harness" ]] || { echo "first_paint harness not found: $harness (set FIRST_PAINT)" >&2; exit 1; }

cmake --build "$root/build" --target velira_bench_webkit_floor >/dev/null

declare -A ms pss
for pdf in small large; do
  for viewer in evince mupdf floor velira; do
    case "$viewer" in
      velira) command=("$root/build/velira-pdf" '{pdf}') ;;
      floor) command=("$root/build/velira_bench_webkit_floor" '{pdf}') ;;
      *) command=("$viewer" '{pdf}') ;;
    esac
    command -v "${command[0]}" >/dev/null || { echo "skipping $viewer: not installed"; continue; }
    result=$(bash "$harness" -n "$runs" -p "$pdf" -l "$viewer" -- "${command[@]}" 2>&1 | grep '^RESULT' || true)
    [[ -n "$result" ]] || { echo "$viewer ($pdf): no result"; continue; }
    ms[$viewer-$pdf]=$(sed -n 's/.*median_ms=\([0-9.]*\).*/\1/p' <<<"$result")
    pss[$viewer-$pdf]=$(sed -n 's/.*pss_mib=\([0-9.]*\).*/\1/p' <<<"$result")
    printf '%-6s %-6s first page %7s ms   PSS %6s MiB\n' "$pdf" "$viewer" "${ms[$viewer-$pdf]}" "${pss[$viewer-$pdf]}"
  done
  for pair in velira/evince floor/evince velira/floor; do
    a=${pair%/*} b=${pair#*/}
    [[ -n "${ms[$a-$pdf]:-}" && -n "${ms[$b-$pdf]:-}" ]] || continue
    awk -v a="${ms[$a-$pdf]}" -v b="${ms[$b-$pdf]}" -v ap="${pss[$a-$pdf]}" -v bp="${pss[$b-$pdf]}" -v p="$pdf" -v pair="$pair" \
      'BEGIN { printf "%-6s %s: first page %.2f×, memory %.2f×\n", p, pair, a / b, ap / bp }'
  done
done
