#!/usr/bin/env bash
# Builds Velira PDF if needed and runs it: scripts/run.sh [file.pdf ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" >&2
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Velira PDF needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
  exit 1
fi
exec "$root/build/velira-pdf" "$@"
