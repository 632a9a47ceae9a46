#!/usr/bin/env bash
# Builds with warnings as errors and runs the whole test suite: unit tests,
# widget tests (offscreen) and end-to-end tests in an Xvfb of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset ci
cmake --build --preset ci
ctest --preset ci
