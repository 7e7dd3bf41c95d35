#!/usr/bin/env bash
# Builds the Debian package of Velira PDF from this tree into build/package/
# and prints its path: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh >&2
cpack --config build/CPackConfig.cmake -B build/package >&2
version="$(sed -n '1s/^velira-pdf (\([^)]*\)).*/\1/p' packaging/debian/changelog)"
deb="build/package/velira-pdf_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || { echo "package.sh: $deb was not made" >&2; exit 1; }
echo "$PWD/$deb"
