#!/usr/bin/env bash
# Builds the packages of Velira PDF from this tree and prints their paths, one
# a line, in this order: the Debian package (build/package/), the Windows
# installer and the Windows portable zip (build-windows-release/):
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --windows >&2
cpack --config build/CPackConfig.cmake -B build/package >&2
version="$(sed -n '1s/^velira-pdf (\([^)]*\)).*/\1/p' packaging/debian/changelog)"
deb="build/package/velira-pdf_${version}_$(dpkg --print-architecture).deb"

# The Windows packages (cmake/WindowsInstaller.cmake), from a release build
# of their own.
windows=build-windows-release
if [[ ! -f $windows/build.ninja ]]; then
  cmake -S . -B $windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELIRA_TESTS=OFF \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >&2
fi
cmake --build $windows --target velira-installer velira-portable >&2
program_version="$(sed -n 's/^project(velira_pdf VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
installer="$windows/velira-pdf-${program_version}-setup-x64.exe"
portable="$windows/velira-pdf-${program_version}-portable-x64.zip"

for made in "$deb" "$installer" "$portable"; do
  [[ -f "$made" ]] || { echo "package.sh: $made was not made" >&2; exit 1; }
  echo "$PWD/$made"
done
