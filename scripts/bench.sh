#!/usr/bin/env bash
# Installs what the benchmarks need, builds them and prints their figures:
# start-up and memory of Koerper against a plain Qt program with the same
# window (the floor) and two peer calculators, the latency of a command, the
# activity while idle, and the cost per call of the core.
# Usage: scripts/bench.sh [LAUNCHES]   (launches per program, default 15)
set -euo pipefail
cd "$(dirname "$0")/.."

launches=${1:-15}
idle_seconds=10
latency_commands=1000

scripts/install-deps.sh bench
# The start-up watcher reads the X server's damage reports.
extra=(libx11-dev libxdamage-dev libxfixes-dev libxcb1-dev)
missing=()
for p in "${extra[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake --preset bench >/dev/null
cmake --build --preset bench

bin=build/bench
watch=$bin/bench/startwatch
names=(Koerper floor galculator speedcrunch)
declare -A command=(
  [Koerper]=$bin/Koerper
  [floor]=$bin/bench/koerper_floor
  [galculator]=$(command -v galculator)
  [speedcrunch]=$(command -v speedcrunch)
)

tmp=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# A server of its own: black root, no reset between clients, large enough
# for the window at its stored place.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset -br \
  3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
display=:$(head -n1 "$tmp/display")

# Every program gets the same small environment and a fresh home.
mkdir -p "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
run_env=(env -i PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$display" HOME="$tmp/home"
         XDG_RUNTIME_DIR="$tmp/run" LANG=C.UTF-8)

# Median, min and max of the numbers in a file, one per line.
stats() { sort -g "$1" | awk '{ v[NR] = $1 } END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%.1f %.1f %.1f\n", m, v[1], v[NR] }'; }
field() { sed -n "s/.*\\<$1=\\([^ ]*\\).*/\\1/p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo
echo "== Machine: $(nproc) cores, $(uname -r), Qt $(pkg-config --modversion Qt6Core 2>/dev/null || echo 6),"\
     "$(galculator --version 2>/dev/null | head -n1), $(dpkg-query -W -f='speedcrunch ${Version}' speedcrunch)"

# Start-up and memory: launches taken in turns, so that a slow moment of the
# machine hits every program alike. The first round warms caches and homes.
echo "== Start-up and memory: $launches launches each in turns, after one warm-up round"
for round in $(seq 0 "$launches"); do
  for name in "${names[@]}"; do
    line=$("${run_env[@]}" "$watch" --memory-at 1000 -- "${command[$name]}" 2>>"$tmp/stderr.$name")
    [ "$round" -eq 0 ] && continue
    field paint_ms <<<"$line" >>"$tmp/paint.$name"
    field map_ms <<<"$line" >>"$tmp/map.$name"
    field rss_kb <<<"$line" >>"$tmp/rss.$name"
    field pss_kb <<<"$line" >>"$tmp/pss.$name"
    grep -q "late=1" <<<"$line" && echo "  note: $name painted before its damage was watched" >&2
  done
done

declare -A paint pmin pmax map rss pss
printf '%-12s %29s %10s %16s %16s\n' "" "exec -> painted, ms" "mapped, ms" "RSS at 1 s, MiB" \
  "PSS at 1 s, MiB"
printf '%-12s %8s %6s %6s %7s %10s %9s %6s %9s %6s\n' "" median min max "/floor" median \
  median /floor median /floor
for name in "${names[@]}"; do
  read -r "paint[$name]" "pmin[$name]" "pmax[$name]" < <(stats "$tmp/paint.$name")
  read -r "map[$name]" _ _ < <(stats "$tmp/map.$name")
  read -r "rss[$name]" _ _ < <(stats "$tmp/rss.$name")
  read -r "pss[$name]" _ _ < <(stats "$tmp/pss.$name")
done
for name in "${names[@]}"; do
  printf '%-12s %8.1f %6.1f %6.1f %7s %10.1f %9.1f %6s %9.1f %6s\n' "$name" "${paint[$name]}" \
    "${pmin[$name]}" "${pmax[$name]}" "$(ratio "${paint[$name]}" "${paint[floor]}")" "${map[$name]}" \
    "$(awk -v k="${rss[$name]}" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$(ratio "${rss[$name]}" "${rss[floor]}")" \
    "$(awk -v k="${pss[$name]}" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$(ratio "${pss[$name]}" "${pss[floor]}")"
done
echo "startup median ms: Koerper ${paint[Koerper]}, floor ${paint[floor]}" \
     "(ratio $(ratio "${paint[Koerper]}" "${paint[floor]}")), galculator ${paint[galculator]}," \
     "speedcrunch ${paint[speedcrunch]}"
verdict=$(awk -v k="${paint[Koerper]}" -v f="${paint[floor]}" -v g="${paint[galculator]}" \
  -v s="${paint[speedcrunch]}" 'BEGIN { print (k <= 1.10 * f && k < g && k < s) ? "met" : "NOT met" }')
echo "  target Koerper <= 1.10 x floor and below every peer: $verdict"
for key in rss pss; do
  declare -n m=$key
  verdict=$(awk -v k="${m[Koerper]}" -v f="${m[floor]}" 'BEGIN { print (k <= 1.10 * f) ? "met" : "NOT met" }')
  echo "memory ${key^^} median KiB: Koerper ${m[Koerper]}, floor ${m[floor]}" \
       "(ratio $(ratio "${m[Koerper]}" "${m[floor]}"); target <= 1.10: $verdict)," \
       "galculator ${m[galculator]}, speedcrunch ${m[speedcrunch]}"
  unset -n m
done

echo
echo "== Latency"
for platform in xcb offscreen; do
  "${run_env[@]}" QT_QPA_PLATFORM=$platform "$bin/bench/bench_latency" "$latency_commands" \
    2>"$tmp/stderr.latency"
done
echo "  target median <= 2 ms"

echo
echo "== Idle: $idle_seconds s waiting for input, after the first frame and 1 s to settle"
for name in "${names[@]}"; do
  line=$("${run_env[@]}" "$watch" --idle "$idle_seconds" -- "${command[$name]}" 2>>"$tmp/stderr.$name")
  printf '%-12s context switches %s (voluntary %s, involuntary %s), CPU %s ms (utime+stime),' \
    "$name" "$(($(field ctxsw_vol <<<"$line") + $(field ctxsw_nonvol <<<"$line")))" \
    "$(field ctxsw_vol <<<"$line")" "$(field ctxsw_nonvol <<<"$line")" \
    "$(field cpu_ticks_ms <<<"$line")"
  printf ' %s ms on CPU, %s threads\n' "$(field cpu_run_ms <<<"$line")" "$(field threads <<<"$line")"
done

echo
echo "== Core: cost per call"
"$bin/bench/bench_core" --benchmark_color=false 2>&1
