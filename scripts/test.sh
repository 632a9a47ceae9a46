#!/usr/bin/env bash
# Builds with warnings as errors and runs the whole test suite: unit tests,
# widget tests (offscreen), end-to-end tests in an Xvfb of their own, the
# same again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# core's unit tests and one run of the whole program for ARM64 under
# qemu-user, the Windows build with its tests under Wine, the browser build
# with its tests under node and in Chromium, Firefox ESR and WebKitGTK, a
# second build of the programs, packages and site that must give the same
# bytes, a bounded fuzzing run of the core, lintian on the package and an
# install check of it.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's time, printed with the total at the end; a failure names the
# stage it happened in.
stages=()
stage=""
stage_start=$SECONDS
command_start=$SECONDS
end_stage() {
  if [ -n "$stage" ]; then
    stages+=("$(printf '%-34s %5d s' "$stage" $((SECONDS - stage_start)))")
  fi
  stage=""
}
begin_stage() {
  end_stage
  stage=$1
  stage_start=$SECONDS
  echo "=== $stage"
}
fuzz=""
report() {
  local status=$? failed=$stage
  if [ -n "$fuzz" ]; then kill -- "-$fuzz" 2>/dev/null || true; fi
  end_stage
  echo
  echo "test command: stage times"
  printf '  %s\n' "${stages[@]}"
  printf '  %-34s %5d s\n' "total" $((SECONDS - command_start))
  if [ "$status" -ne 0 ]; then
    echo "test command FAILED in stage: ${failed:-?} (exit code $status)" >&2
  fi
}
trap report EXIT

begin_stage "install"
scripts/install-deps.sh test

begin_stage "ci: build and tests"
cmake --preset ci
cmake --build --preset ci
ctest --preset ci

begin_stage "asan: build and tests"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

# The core's unit tests cross-built for ARM64 and run under qemu-user; the
# whole program for ARM64 with Debian's multiarch Qt and one run of it under
# qemu-user in an X server of its own. Its package is made (and compared)
# by the reproducibility check.
begin_stage "arm64: builds and emulated run"
cmake --preset arm64-core
cmake --build --preset arm64-core
ctest --preset arm64-core
cmake --preset arm64
cmake --build --preset arm64
python3 tests/e2e/emulated_run.py --exe build/arm64/Koerper --artifacts build/arm64/artifacts

# The Windows program, cross-built, its tests under Wine.
begin_stage "windows: build and tests under Wine"
cmake --preset windows
cmake --build --preset windows
ctest --preset windows

# The program for the browser: the core's unit tests as WebAssembly under
# node, the program itself in Chromium, Firefox ESR and WebKitGTK.
begin_stage "web: build and tests"
cmake --preset web
cmake --build --preset web
ctest --preset web

# The programs, packages and site a user builds (default, arm64, windows,
# web) built again in a second clone elsewhere: byte for byte the same.
begin_stage "reproducibility check"
scripts/reproducible.sh

# A bounded fuzzing run, on one core for most of its time: beside it the
# package is installed, started and removed (the check packs it) and seen
# as Debian's own checker sees it, where any error or warning fails.
begin_stage "fuzzing, package check and lintian"
fuzz_log=build/fuzz-run.log
mkdir -p build
# In a process group of its own, so that a failure here ends all of it: a
# job under job control is one, its id the job's process id.
set -m
scripts/fuzz.sh "${KOERPER_FUZZ_SECONDS:-60}" </dev/null >"$fuzz_log" 2>&1 &
fuzz=$!
set +m
if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null; then
  scripts/package-check.sh build/ci
else
  echo "package check skipped: installing the package needs root or sudo"
  (cd build/ci && cpack -G DEB >/dev/null)
fi
lintian --fail-on error,warning build/ci/koerper_*_amd64.deb
echo "lintian: $(basename build/ci/koerper_*_amd64.deb) has no errors and no warnings"
fuzz_status=0
wait "$fuzz" || fuzz_status=$?
fuzz=""
cat "$fuzz_log"
if [ "$fuzz_status" -ne 0 ]; then
  echo "fuzzing failed (exit code $fuzz_status)" >&2
  exit "$fuzz_status"
fi
