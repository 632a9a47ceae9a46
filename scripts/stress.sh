#!/usr/bin/env bash
# Runs the end-to-end tests of each build (CTest label e2e) with every core
# of the machine kept busy beside them, several times over, and prints how
# long each run took and which tests failed. The waits of the tests must
# hold on a loaded machine; this is where that is seen.
#
# Usage: scripts/stress.sh [RUNS [PRESET...]]
#   RUNS     how many times each preset's tests run (default 3)
#   PRESET   ci, asan, windows, web (default: each of them that is built)
#   STRESS_LABEL=LABEL  the CTest label of the tests to run (default e2e;
#            empty: every test of the preset, such as the Windows build's
#            unit tests under Wine)
# The presets must have been built (scripts/test.sh builds them). Under
# taskset the load and the tests share the cores taskset allows.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
label=${STRESS_LABEL-e2e}
shift || true
presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  for preset in ci asan windows web; do
    [ -f "build/$preset/CTestTestfile.cmake" ] && presets+=("$preset")
  done
fi
if [ ${#presets[@]} -eq 0 ]; then
  echo "stress: no build to test; run scripts/test.sh or build a preset first" >&2
  exit 2
fi

# One busy loop per core the tests may use, ended by their own process ids
# however the script ends.
load=()
stop_load() {
  [ ${#load[@]} -gt 0 ] || return 0
  kill "${load[@]}" 2>/dev/null || true
  wait "${load[@]}" 2>/dev/null || true
  load=()
}
trap stop_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cores=$(nproc)
for ((i = 0; i < cores; i++)); do
  yes >/dev/null &
  load+=($!)
done

logs=build/stress
mkdir -p "$logs"
echo "stress: $runs run(s) of ${presets[*]} (${label:-every test}), with $cores busy loop(s) beside them"
summary=()
failed_runs=0
started=$(date +%s)
for ((run = 1; run <= runs; run++)); do
  for preset in "${presets[@]}"; do
    log="$logs/$preset-$run.log"
    begin=$(date +%s)
    status=0
    ctest --preset "$preset" ${label:+-L "$label"} >"$log" 2>&1 || status=$?
    seconds=$(($(date +%s) - begin))
    load_now=$(cut -d' ' -f1 /proc/loadavg)
    counts=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
    failures=$(sed -n 's/^[[:space:]]*[0-9]\+ - \([^ ]*\) (.*/\1/p' "$log" | paste -sd' ' - || true)
    line=$(printf 'run %d  %-8s %5d s  load %5s  %s' "$run" "$preset" "$seconds" "$load_now" \
      "${counts:-no result (exit $status)}")
    if [ "$status" -ne 0 ]; then
      line+="  FAILED: ${failures:-see $log}"
      failed_runs=$((failed_runs + 1))
    fi
    echo "$line"
    summary+=("$line")
  done
done
stop_load
echo
echo "stress: ${#summary[@]} preset run(s) in $(($(date +%s) - started)) s, $failed_runs failed"
printf '  %s\n' "${summary[@]}"
[ "$failed_runs" -eq 0 ]
