#!/usr/bin/env bash
# Installs what building (and, with --tests, testing) needs and builds the
# program into build/. Safe to run again: it only does what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev
                nlohmann-json3-dev googletest libgtest-dev
                librsvg2-bin fontconfig fonts-inter dpkg-dev file)
TEST_PACKAGES=(xvfb xauth webkit2gtk-driver dbus-daemon dbus-x11 xdotool qpdf mupdf-tools poppler-utils
               imagemagick openbox x11-utils evince gsettings-desktop-schemas
               lintian desktop-file-utils appstream man-db libglib2.0-bin
               clang libclang-rt-14-dev)

packages=("${BUILD_PACKAGES[@]}")
[[ "${1:-}" == "--tests" ]] && packages+=("${TEST_PACKAGES[@]}")
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# npm packages, pinned by package-lock.json; reinstalled only when it changes.
stamp=node_modules/.velira-lock.sha256
if ! sha256sum --status -c "$stamp" 2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
  sha256sum package-lock.json > "$stamp"
fi

[[ -f build/build.ninja ]] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
