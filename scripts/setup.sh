#!/usr/bin/env bash
# Installs what building (and, with --tests, testing) needs and builds the
# program into build/. Safe to run again: it only does what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

# bubblewrap and xdg-dbus-proxy: the web process's sandbox, which the
# program turns on.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev
                nlohmann-json3-dev googletest libgtest-dev
                librsvg2-bin fontconfig fonts-inter dpkg-dev file bubblewrap xdg-dbus-proxy)
TEST_PACKAGES=(xvfb xauth webkit2gtk-driver dbus-daemon dbus-x11 xdotool qpdf mupdf-tools poppler-utils
               imagemagick openbox x11-utils evince mupdf gsettings-desktop-schemas
               lintian desktop-file-utils appstream man-db libglib2.0-bin
               clang libclang-rt-14-dev wine wine64 python3-pyatspi at-spi2-core)
# The Windows build (cross-built with mingw-w64) and its installer; the
# WebView2 SDK comes from NuGet through the .NET SDK (dotnet).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix nsis zip)

packages=("${BUILD_PACKAGES[@]}")
[[ "${1:-}" == "--tests" ]] && packages+=("${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}")
[[ "${1:-}" == "--windows" ]] && packages+=("${WINDOWS_PACKAGES[@]}")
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
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
fi

# brotli's C sources for the Windows build of the core (scripts/test-windows.sh),
# from Debian's source package of the libbrotli the Linux build links.
fetch_brotli_sources() {
  local into=.cache/windows/brotli
  [[ -f $into/c/dec/decode.c ]] && return 0
  local sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  local list=/etc/apt/sources.list.d/velira-deb-src.sources
  if [[ ! -f $list ]]; then
    # The release's own archive (the first one apt lists): the security
    # archive's mirror here serves no source packages.
    local uri codename
    uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
    [[ -n $uri ]] || uri=$(awk '$1 == "deb" && $0 !~ /security/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$uri" "$codename" | $sudo tee "$list" >/dev/null
    $sudo apt-get update -qq
  fi
  local download
  download=$(mktemp -d)
  local log
  if ! log=$(cd "$download" && apt-get source -qq brotli 2>&1); then
    echo "apt-get source brotli failed: $log" >&2
    rm -rf "$download"
    return 1
  fi
  mkdir -p "$(dirname "$into")"
  rm -rf "$into"
  mv "$download"/brotli-*/ "$into"
  rm -rf "$download"
}
# The WebView2 SDK (headers, the x64 loader DLL), pinned by the project's
# lock file, into the folder the Windows build reads it from.
restore_webview2_sdk() {
  local into=.cache/windows/nuget
  [[ -f $into/.velira-restored ]] && cmp -s packaging/windows/webview2/packages.lock.json $into/.velira-restored && return 0
  command -v dotnet >/dev/null || { echo "setup.sh: the .NET SDK (dotnet) is needed to restore the WebView2 SDK" >&2; return 1; }
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore packaging/windows/webview2/WebView2Sdk.csproj \
    --locked-mode --packages "$PWD/$into" -p:MSBuildProjectExtensionsPath="$PWD/$into/obj/" >&2
  cp packaging/windows/webview2/packages.lock.json $into/.velira-restored
}
if [[ "${1:-}" == "--tests" || "${1:-}" == "--windows" ]]; then
  fetch_brotli_sources
  restore_webview2_sdk
fi

# npm packages, pinned by package-lock.json; reinstalled only when it changes.
stamp=node_modules/.velira-lock.sha256
if ! sha256sum --status -c "$stamp" 2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
  sha256sum package-lock.json > "$stamp"
fi

[[ -f build/build.ninja ]] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
