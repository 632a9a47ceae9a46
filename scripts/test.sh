#!/usr/bin/env bash
# Builds with warnings as errors and runs the whole test suite: unit tests,
# widget tests (offscreen), end-to-end tests in an Xvfb of their own, the
# same again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# core's unit tests and one run of the whole program for ARM64 under
# qemu-user, the Windows build with its tests under Wine, the browser build
# with its tests under node and in headless Chromium, a second build of the
# programs and packages that must give the same bytes, a bounded fuzzing
# run of the core, lintian on the package and an install check of it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

cmake --preset ci
cmake --build --preset ci
ctest --preset ci

cmake --preset asan
cmake --build --preset asan
ctest --preset asan

# The core's unit tests cross-built for ARM64 and run under qemu-user; the
# whole program for ARM64 with Debian's multiarch Qt, one run of it under
# qemu-user in an X server of its own, and its package.
cmake --preset arm64-core
cmake --build --preset arm64-core
ctest --preset arm64-core
cmake --preset arm64
cmake --build --preset arm64
python3 tests/e2e/emulated_run.py --exe build/arm64/Koerper --artifacts build/arm64/artifacts
(cd build/arm64 && cpack -G DEB)

# The Windows program, cross-built, its tests under Wine.
cmake --preset windows
cmake --build --preset windows
ctest --preset windows

# The program for the browser: the core's unit tests as WebAssembly under
# node, the program itself in headless Chromium.
cmake --preset web
cmake --build --preset web
ctest --preset web

# The programs and packages a user builds (default, arm64, windows) built
# again in a second clone elsewhere: byte for byte the same.
scripts/reproducible.sh

if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh "${KOERPER_FUZZ_SECONDS:-60}"
fi

# The package as Debian's own checker sees it: any error or warning fails.
(cd build/ci && cpack -G DEB >/dev/null)
lintian --fail-on error,warning build/ci/koerper_*_amd64.deb
echo "lintian: $(basename build/ci/koerper_*_amd64.deb) has no errors and no warnings"

if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null; then
  scripts/package-check.sh build/ci
else
  echo "package check skipped: installing the package needs root or sudo"
fi
