#!/usr/bin/env bash
# Exec to page 1 on screen, and the process tree's memory, for Velira against
# evince and mupdf on the same test PDFs in the same run, measured from
# outside the programs by the shared first_paint harness (it reads the
# screen until page 1's marker colour shows). Prints each viewer's medians
# and Velira's ratios to evince.
#
# run: bench/first_paint_vs_native.sh [RUNS]   (needs build/velira-pdf, evince, mupdf)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
harness="${FIRST_PAINT:-$root/../shared/bench/first_paint.sh}"
runs="${1:-5}"
[[ -x "$harness" || -f "$harness" ]] || { echo "first_paint harness not found: $harness (set FIRST_PAINT)" >&2; exit 1; }

declare -A ms pss
for pdf in small large; do
  for viewer in evince mupdf velira; do
    case "$viewer" in
      velira) command=("$root/build/velira-pdf" '{pdf}') ;;
      *) command=("$viewer" '{pdf}') ;;
    esac
    command -v "${command[0]}" >/dev/null || { echo "skipping $viewer: not installed"; continue; }
    result=$(bash "$harness" -n "$runs" -p "$pdf" -l "$viewer" -- "${command[@]}" 2>&1 | grep '^RESULT' || true)
    [[ -n "$result" ]] || { echo "$viewer ($pdf): no result"; continue; }
    ms[$viewer-$pdf]=$(sed -n 's/.*median_ms=\([0-9.]*\).*/\1/p' <<<"$result")
    pss[$viewer-$pdf]=$(sed -n 's/.*pss_mib=\([0-9.]*\).*/\1/p' <<<"$result")
    printf '%-6s %-6s first page %7s ms   PSS %6s MiB\n' "$pdf" "$viewer" "${ms[$viewer-$pdf]}" "${pss[$viewer-$pdf]}"
  done
  if [[ -n "${ms[velira-$pdf]:-}" && -n "${ms[evince-$pdf]:-}" ]]; then
    awk -v v="${ms[velira-$pdf]}" -v e="${ms[evince-$pdf]}" -v vp="${pss[velira-$pdf]}" -v ep="${pss[evince-$pdf]}" -v p="$pdf" \
      'BEGIN { printf "%-6s velira/evince: first page %.2f×, memory %.2f×\n", p, v / e, vp / ep }'
  fi
done
