#!/usr/bin/env bash
# A working day for each build at once, each in an X server (or a browser)
# of its own: the cycle of bench/soak/soak.py through the build's real input,
# every result checked, memory sampled; one line per build with start, warm,
# end and the slope after the warm-up against 128 KiB per 1,000 cycles.
# A benchmark: it prints figures and fails only on a wrong result or a slope
# above the bound.
# Usage: scripts/soak.sh [CYCLES]   (per build, default 2000: under an hour, Wine
#                                   the slowest at about 1.6 s a cycle)
set -euo pipefail
cd "$(dirname "$0")/.."

cycles=${1:-2000}
[[ "$cycles" =~ ^[1-9][0-9]*$ ]] && [ "$cycles" -gt 500 ] ||
  { echo "usage: $0 [CYCLES > 500]" >&2; exit 2; }

# The drivers of the end-to-end tests: AT-SPI, the X tools, Wine, Chromium.
scripts/install-deps.sh test
cmake --preset default >/dev/null
cmake --build --preset default --target Koerper
cmake --preset windows >/dev/null
cmake --build --preset windows --target Koerper koerper_reader
cmake --preset web >/dev/null
cmake --build --preset web --target koerper_site >/dev/null

out=build/soak
mkdir -p "$out"
echo "== Soak: $cycles cycles per build, the three at once; $(nproc) cores, load average" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
# Debian's Python, which has Selenium.
py=/usr/bin/python3
"$py" bench/soak/soak.py linux build/default/Koerper --cycles "$cycles" \
  --artifacts "$out/linux" >"$out/linux.txt" 2>"$out/linux.log" &
linux=$!
"$py" bench/soak/soak.py windows build/windows/Koerper.exe \
  --reader build/windows/tests/win32/koerper_reader.exe --cycles "$cycles" \
  --artifacts "$out/windows" >"$out/windows.txt" 2>"$out/windows.log" &
windows=$!
# The page's fields keep an undo history of 1,000 steps before they level off.
"$py" bench/soak/web_soak.py web build/web/site --cycles "$cycles" --warm-up 500 \
  --artifacts "$out/web" >"$out/web.txt" 2>"$out/web.log" &
web=$!

failed=0
for build in linux windows web; do
  declare -n pid=$build
  wait "$pid" || failed=1
  unset -n pid
  cat "$out/$build.txt"
  [ -s "$out/$build.txt" ] || { echo "soak $build: no result"; tail -n 20 "$out/$build.log"; }
done
exit "$failed"
