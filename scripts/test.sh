#!/usr/bin/env bash
# Builds with warnings as errors and runs the whole test suite: unit tests,
# widget tests (offscreen), end-to-end tests in an Xvfb of their own, the
# same again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# Windows build with its tests under Wine, a bounded fuzzing run of the
# core, and an install check of the package.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

cmake --preset ci
cmake --build --preset ci
ctest --preset ci

cmake --preset asan
cmake --build --preset asan
ctest --preset asan

# The Windows program, cross-built, its tests under Wine.
cmake --preset windows
cmake --build --preset windows
ctest --preset windows

if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh "${KOERPER_FUZZ_SECONDS:-60}"
fi

if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null; then
  scripts/package-check.sh build/ci
else
  echo "package check skipped: installing the package needs root or sudo"
fi
