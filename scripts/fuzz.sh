#!/usr/bin/env bash
# Builds the libFuzzer target over the core (fuzz/fuzz_core.cpp) with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs it for a while on
# a copy of the seed corpus. Exits non-zero when it finds a crash or a
# broken property; the input that did it is left in build/fuzz/artifacts/.
# Usage: scripts/fuzz.sh [seconds]   (default 60)
# Reproduce a finding: build/fuzz/fuzz_core build/fuzz/artifacts/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: $0 [seconds]" >&2
  exit 2
fi

scripts/install-deps.sh fuzz

out=build/fuzz
mkdir -p "$out/artifacts"
# The same arithmetic as the program: no contraction, no fast math.
clang++-14 -std=c++20 -Wall -Wextra -Wpedantic -Werror -ffp-contract=off \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer \
  -O1 -g -Icalc -Iui \
  calc/Dezimal.cpp calc/Exceptions.cpp calc/Extended.cpp calc/FloatingPoint.cpp \
  calc/Formeln.cpp ui/Zahlen.cpp fuzz/fuzz_core.cpp \
  -o "$out/fuzz_core"

# New inputs go into the copy only; the committed seeds stay as they are.
rm -rf "$out/corpus"
cp -r fuzz/corpus "$out/corpus"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
log="$out/fuzz.log"
status=0
"$out/fuzz_core" -max_total_time="$seconds" -max_len=4096 -timeout=5 -rss_limit_mb=2048 \
  -use_value_profile=1 -dict=fuzz/core.dict -print_final_stats=1 \
  -artifact_prefix="$out/artifacts/" "$out/corpus" 2>&1 | tee "$log" || status=$?

echo
echo "== libFuzzer statistics"
grep -E '^(#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs|stat::)' "$log" || true
echo "corpus: $(find "$out/corpus" -type f | wc -l) inputs in $out/corpus"
if [ "$status" -ne 0 ]; then
  echo "== FAILED (exit $status); inputs in $out/artifacts/:" >&2
  ls -1 "$out/artifacts" >&2 || true
  exit "$status"
fi
echo "== no crash and no broken property"
