#!/usr/bin/env bash
# Builds with warnings as errors and runs the whole test suite: unit tests,
# widget tests (offscreen), end-to-end tests in an Xvfb of their own, the
# same again under AddressSanitizer and UndefinedBehaviorSanitizer, a
# bounded fuzzing run of the core, lintian on the package and an install
# check of it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

cmake --preset ci
cmake --build --preset ci
ctest --preset ci

cmake --preset asan
cmake --build --preset asan
ctest --preset asan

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
