#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12.
# Usage: scripts/install-deps.sh [run|test|fuzz|bench|web]
set -euo pipefail

purpose=${1:-test}
packages=(build-essential cmake ninja-build qt6-base-dev fonts-dejavu-core fonts-dejavu-extra)
# The toolkit's own texts (menus, standard buttons) in German.
packages+=(qt6-translations-l10n)
case "$purpose" in
run) ;;
test)
  packages+=(locales libgtest-dev xvfb xauth xdotool xclip x11-utils imagemagick python3
             desktop-file-utils appstream clang-14 libclang-rt-14-dev dpkg-dev
             dbus-daemon at-spi2-core clang-format openbox lintian man-db
             g++-aarch64-linux-gnu qemu-user googletest crossbuild-essential-arm64
             qt6-base-dev:arm64)
  # A screen of another resolution (xrdb) and a Wayland session with XWayland.
  packages+=(x11-xserver-utils weston xwayland qt6-wayland)
  # The Windows program: cross compiler, Wine with its fonts, the installer
  # builders (NSIS, and wixl with msitools for the MSI; libmsi for Python
  # dates the MSI's summary, which neither tool can) and the icon tools of
  # the resource check.
  packages+=(g++-mingw-w64-x86-64-posix wine64 fonts-wine nsis wixl msitools
             gir1.2-libmsi-1.0 python3-gi icoutils x11-xkb-utils)
  # What a screen reader says: Orca and a speech server of the tests' own.
  packages+=(orca speech-dispatcher)
  # Where two builds of the same commit differ, and how.
  packages+=(diffoscope-minimal)
  # The browser build, its unit tests under node and the program in
  # headless Chromium, driven through WebDriver; Firefox ESR (driven by
  # puppeteer-core from npm over WebDriver BiDi) and WebKitGTK's MiniBrowser
  # with its WebDriver.
  packages+=(emscripten nodejs python3-fonttools python3-brotli
             chromium chromium-driver python3-selenium
             firefox-esr webkit2gtk-driver libwebkit2gtk-4.1-0)
  # npm for the browser test tooling (tests/web/package.json); a node from
  # elsewhere may bring its own.
  command -v npm >/dev/null || packages+=(npm)
  ;;
web)
  # Emscripten (with node) builds the program; fontTools cuts the face down
  # to a web font; Python serves the folder. The preset configures the unit
  # tests too, against GoogleTest's source.
  packages=(cmake ninja-build emscripten nodejs python3 python3-fonttools python3-brotli
            fonts-dejavu-extra googletest)
  ;;
fuzz)
  # clang 14 and its compiler runtime, which holds libFuzzer and the sanitizers.
  packages=(clang-14 libclang-rt-14-dev)
  ;;
bench)
  # The start-up watcher reads the X server's damage reports; the latency
  # benchmark waits for the server through xcb.
  packages+=(libbenchmark-dev xvfb xdotool x11-utils python3 galculator speedcrunch
             libx11-dev libxdamage-dev libxcb1-dev)
  # The Windows program and its Win32 floor, cross-built and run under Wine.
  packages+=(g++-mingw-w64-x86-64-posix wine64 fonts-wine)
  # The browser build's figures: the build, headless Chromium through WebDriver,
  # Firefox ESR (driven by npm's puppeteer-core, which needs npm) and WebKitGTK's
  # MiniBrowser through WebKitWebDriver.
  packages+=(emscripten nodejs python3-fonttools python3-brotli googletest
             chromium chromium-driver python3-selenium npm firefox-esr webkit2gtk-driver
             libwebkit2gtk-4.1-0)
  ;;
*)
  echo "usage: $0 [run|test|fuzz|bench|web]" >&2
  exit 2
  ;;
esac

# The conversions must ignore the process locale even under a German one,
# which the tests therefore need installed.
need_locale() { [ "$purpose" = test ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# The ARM64 build takes its libraries from Debian's multiarch.
if [ "$purpose" = test ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
fi
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The browser tests' npm packages, as the lock file pins them, in tests/web.
if [ "$purpose" = test ]; then
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  lock=$here/tests/web/package-lock.json
  stamp=$here/tests/web/node_modules/.installed-lock.json
  if ! cmp -s "$lock" "$stamp"; then
    (cd "$here/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$lock" "$stamp"
  fi
fi
if need_locale; then
  $sudo sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
