#!/usr/bin/env bash
# Installs what the benchmarks need, builds them and prints their figures:
# start-up and memory of Koerper against a plain Qt program with the same
# window (the floor), the toolkit's bare window and two peer calculators, the
# latency of a command, the activity while idle, and the cost per call of the
# core; the Windows program under Wine against a plain Win32 program with
# the same window (the Win32 floor); and the browser build's bytes, start and
# click against a plain page, with the steps of its start as the page marks
# them.
# Usage: scripts/bench.sh [LAUNCHES]   (start-up launches per program, default 21;
#                                       under Wine a third of them, at least 3)
set -euo pipefail
cd "$(dirname "$0")/.."

launches=${1:-21}
[[ "$launches" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [LAUNCHES]" >&2; exit 2; }
memory_launches=$((launches < 7 ? launches : 7))
wine_launches=$((launches / 3 < 3 ? 3 : launches / 3))
idle_seconds=10
latency_commands=1000

scripts/install-deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench

bin=build/bench
watch=$bin/bench/startwatch
names=(Koerper floor bare galculator speedcrunch)
declare -A command=(
  [Koerper]=$bin/Koerper
  [floor]=$bin/bench/koerper_floor
  [bare]=$bin/bench/koerper_bare
  [galculator]=$(command -v galculator)
  [speedcrunch]=$(command -v speedcrunch)
)

tmp=$(mktemp -d)
xvfb_pid=""
wine_env=()
cleanup() {
  [ ${#wine_env[@]} -gt 0 ] && "${wine_env[@]}" "$wineserver" -k 2>/dev/null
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
# Runs the watcher; on failure shows why and stops.
launch() {
  if ! "${run_env[@]}" "$watch" "$@" 2>"$tmp/stderr"; then
    cat "$tmp/stderr" >&2
    exit 1
  fi
}
field() { sed -n "s/.*\\<$1=\\([^ ]*\\).*/\\1/p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo
version() { dpkg-query -W -f='${Version}\n' "$1" 2>/dev/null | head -n 1; }
echo "== Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg);" \
  "Qt $(version libqt6core6), galculator $(version galculator), speedcrunch $(version speedcrunch);" \
  "Xvfb display $display"

# Start-up and memory: launches taken in turns, so that a slow moment of the
# machine hits every program alike, each round starting one program later so
# that none always follows the same one. The first round warms caches and homes.
echo "== Start-up and memory: $launches launches each in turns, after one warm-up round;"
echo "   from exec until the top-level window is mapped and completely painted (X damage"
echo "   reports covering it, with content); CPU time used by the program and by the X"
echo "   server until then; memory from smaps_rollup 1 s after exec, in the first"
echo "   $memory_launches launches"
keys=(paint map cpu xcpu rss pss)
for round in $(seq 0 "$launches"); do
  for i in "${!names[@]}"; do
    name=${names[(i + round) % ${#names[@]}]}
    memory_args=()
    [ "$round" -ge 1 ] && [ "$round" -le "$memory_launches" ] && memory_args=(--memory-at 1000)
    line=$(launch "${memory_args[@]}" --server-pid "$xvfb_pid" -- "${command[$name]}")
    [ "$round" -eq 0 ] && continue
    for key in "${keys[@]}"; do
      [ "$round" -gt "$memory_launches" ] && [[ $key == [rp]ss ]] && continue
      case $key in
      paint) f=paint_ms ;; map) f=map_ms ;; cpu) f=cpu_ms ;; xcpu) f=server_cpu_ms ;;
      rss) f=rss_kb ;; pss) f=pss_kb ;;
      esac
      field "$f" <<<"$line" >>"$tmp/$key.$name"
    done
    grep -q "late=1" <<<"$line" && echo "  note: $name painted before its damage was watched" >&2
  done
done

declare -A paint pmin pmax map cpu xcpu rss pss
for name in "${names[@]}"; do
  read -r "paint[$name]" "pmin[$name]" "pmax[$name]" < <(stats "$tmp/paint.$name")
  for key in map cpu xcpu rss pss; do
    read -r "${key}[$name]" _ _ < <(stats "$tmp/$key.$name")
  done
done
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
printf '%-12s %29s %7s %14s %7s %14s %14s\n' "" "exec -> painted, ms" "mapped" \
  "CPU to paint" "X CPU" "RSS at 1 s" "PSS at 1 s"
printf '%-12s %8s %6s %6s %6s %7s %7s %6s %7s %7s %6s %7s %6s\n' "" median min max /floor \
  ms ms /floor ms MiB /floor MiB /floor
for name in "${names[@]}"; do
  printf '%-12s %8.1f %6.1f %6.1f %6s %7.1f %7.1f %6s %7.1f %7s %6s %7s %6s\n' "$name" \
    "${paint[$name]}" "${pmin[$name]}" "${pmax[$name]}" "$(ratio "${paint[$name]}" "${paint[floor]}")" \
    "${map[$name]}" "${cpu[$name]}" "$(ratio "${cpu[$name]}" "${cpu[floor]}")" "${xcpu[$name]}" \
    "$(mib "${rss[$name]}")" "$(ratio "${rss[$name]}" "${rss[floor]}")" \
    "$(mib "${pss[$name]}")" "$(ratio "${pss[$name]}" "${pss[floor]}")"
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
echo "  (PSS splits shared pages among every process mapping them: other Qt programs running"
echo "  meanwhile lower it. RSS does not depend on them.)"
# The floor's CPU time at each step of its start, in launches of their own
# so that the marks cost nothing in the comparison above.
for _ in $(seq "$memory_launches"); do
  "${run_env[@]}" FLOOR_MARKS=1 "$watch" -- "${command[floor]}" >/dev/null 2>"$tmp/stderr" ||
    { cat "$tmp/stderr" >&2; exit 1; }
  grep -o 'floor-marks.*' "$tmp/stderr" >>"$tmp/marks"
done
step_ms() { tr ' ' '\n' <"$tmp/marks" | sed -n "s/^$1=//p" >"$tmp/step"; stats "$tmp/step" | cut -d' ' -f1; }
echo "floor's CPU by step, median ms: until main $(step_ms main), application object" \
     "$(awk -v a="$(step_ms application)" -v b="$(step_ms main)" 'BEGIN { printf "+%.1f", a - b }')," \
     "controls $(awk -v a="$(step_ms built)" -v b="$(step_ms application)" 'BEGIN { printf "+%.1f", a - b }')," \
     "show $(awk -v a="$(step_ms shown)" -v b="$(step_ms built)" 'BEGIN { printf "+%.1f", a - b }')," \
     "first paint event $(awk -v a="$(step_ms paint)" -v b="$(step_ms shown)" 'BEGIN { printf "+%.1f", a - b }')"
goal() { awk -v k="$1" -v f="$2" -v g="$3" 'BEGIN { printf "%.2f (goal <= %.2f: %s)", k / f, g, (k <= g * f) ? "met" : "NOT met" }'; }
echo "ratios to the floor: start-up $(goal "${paint[Koerper]}" "${paint[floor]}" 0.80)," \
     "RSS $(goal "${rss[Koerper]}" "${rss[floor]}" 0.90)"
echo "  the bare toolkit window (one frame, no text, no font loaded) reaches" \
     "$(ratio "${paint[bare]}" "${paint[floor]}") and $(ratio "${rss[bare]}" "${rss[floor]}") of the floor"

echo
echo "== Windows build under Wine: $wine_launches launches each in turns, after one warm-up round"
echo "   and with Wine's services started before; one persistent wineserver, no window"
echo "   manager; from exec of wine64 until Form1 is mapped (first MapNotify) and painted;"
echo "   CPU of the program until painted; RSS from smaps_rollup 1 s after exec"
cmake --preset windows-bench >/dev/null
cmake --build --preset windows-bench >/dev/null
wine_bin() {
  command -v "$1" 2>/dev/null && return
  for dir in /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine; do
    [ -x "$dir/$1" ] && { echo "$dir/$1"; return; }
  done
  echo "$1 not found (Debian package wine64)" >&2
  exit 1
}
wine64=$(wine_bin wine64)
wineserver=$(wine_bin wineserver)
wine_lang=C.UTF-8
locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && wine_lang=de_DE.UTF-8
wine_env=(env -i PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$display" HOME="$tmp/home"
          XDG_RUNTIME_DIR="$tmp/run" LANG=$wine_lang LC_ALL=$wine_lang WINEPREFIX="$tmp/wine"
          WINEARCH=win64 WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d")
"${wine_env[@]}" "$wine64" wineboot -i >/dev/null 2>&1
# Wine's own fonts ("MS Sans Serif"), where Windows has them.
cp /usr/share/wine/fonts/* "$tmp/wine/drive_c/windows/Fonts/"
"${wine_env[@]}" "$wineserver" -w
"${wine_env[@]}" "$wineserver" -f -p >/dev/null 2>&1 &
"${wine_env[@]}" "$wine64" cmd /c echo >/dev/null 2>&1
declare -A wine_command=(
  [Koerper.exe]=build/windows-bench/Koerper.exe
  [floor]=build/windows-bench/bench/koerper_floor_win32.exe
)
wine_names=(Koerper.exe floor)
for round in $(seq 0 "$wine_launches"); do
  for i in "${!wine_names[@]}"; do
    name=${wine_names[(i + round) % ${#wine_names[@]}]}
    if ! line=$("${wine_env[@]}" "$watch" --memory-at 1000 --server-pid "$xvfb_pid" -- \
      "$wine64" "${wine_command[$name]}" 2>"$tmp/stderr"); then
      cat "$tmp/stderr" >&2
      exit 1
    fi
    [ "$round" -eq 0 ] && continue
    for key in map_ms paint_ms cpu_ms rss_kb; do
      field "$key" <<<"$line" >>"$tmp/wine.$key.$name"
    done
  done
done
declare -A wmap wpaint wcpu wrss
for name in "${wine_names[@]}"; do
  read -r "wmap[$name]" _ _ < <(stats "$tmp/wine.map_ms.$name")
  read -r "wpaint[$name]" _ _ < <(stats "$tmp/wine.paint_ms.$name")
  read -r "wcpu[$name]" _ _ < <(stats "$tmp/wine.cpu_ms.$name")
  read -r "wrss[$name]" _ _ < <(stats "$tmp/wine.rss_kb.$name")
  printf '%-12s mapped %7.1f ms, painted %7.1f ms, CPU %6.1f ms, RSS %5s MiB (medians)\n' "$name" \
    "${wmap[$name]}" "${wpaint[$name]}" "${wcpu[$name]}" "$(mib "${wrss[$name]}")"
done
echo "Koerper.exe to the Win32 floor: mapped $(goal "${wmap[Koerper.exe]}" "${wmap[floor]}" 1.05)," \
     "painted $(ratio "${wpaint[Koerper.exe]}" "${wpaint[floor]}")," \
     "CPU $(ratio "${wcpu[Koerper.exe]}" "${wcpu[floor]}")," \
     "RSS $(goal "${wrss[Koerper.exe]}" "${wrss[floor]}" 1.05)"
"${wine_env[@]}" "$wineserver" -k 2>/dev/null || true
wine_env=()

echo
echo "== Latency"
for platform in xcb offscreen; do
  if ! "${run_env[@]}" QT_QPA_PLATFORM=$platform "$bin/bench/bench_latency" "$latency_commands" \
    2>"$tmp/stderr"; then
    cat "$tmp/stderr" >&2
    exit 1
  fi
done
echo "  target median <= 2 ms"

echo
echo "== Error box for 1 MiB of text in a field"
"${run_env[@]}" QT_QPA_PLATFORM=xcb "$bin/bench/bench_long_message" 5

echo
echo "== Idle: $idle_seconds s waiting for input, after the first frame and 1 s to settle"
# A click into the first field of Koerper's and the floor's window puts the
# caret there: the toolkit then blinks it.
click="xdotool mousemove 728 447 click 1"
idle_runs=(Koerper floor galculator speedcrunch "Koerper|caret" "floor|caret")
for run in "${idle_runs[@]}"; do
  name=${run%|*}
  label=$name
  then_args=()
  if [ "$run" != "$name" ]; then
    label="$name, caret in a field"
    then_args=(--then "$click")
  fi
  line=$(launch "${then_args[@]}" --idle "$idle_seconds" -- "${command[$name]}")
  vol=$(field ctxsw_vol <<<"$line")
  nonvol=$(field ctxsw_nonvol <<<"$line")
  printf '%-28s context switches %4s (voluntary %s, involuntary %s), CPU %s ms (utime+stime),' \
    "$label" "$((vol + nonvol))" "$vol" "$nonvol" "$(field cpu_ticks_ms <<<"$line")"
  printf ' %s ms on a CPU, %s threads\n' "$(field cpu_run_ms <<<"$line")" \
    "$(field threads <<<"$line")"
done

echo
echo "== Core: cost per call"
"$bin/bench/bench_core" --benchmark_color=false 2>&1

echo
echo "== Browser: start to shown and to ready against the floor page, the start's steps, a click, bytes on the wire; Chromium, Firefox ESR, WebKitGTK"
cmake --preset web >/dev/null
cmake --build --preset web --target koerper_site >/dev/null
# Firefox is driven by puppeteer-core, pinned with the browser tests' tooling.
[ -d tests/web/node_modules/puppeteer-core ] || npm ci --prefix tests/web --no-audit --no-fund >/dev/null
# 2026-12-18, the browsers pinned to 3 cores with other work on the machine
# (load average 13 to 32), 3 runs of 5 loads: ready 2.05 x the floor in
# Chromium, 1.69 x in Firefox, 7.06 x in WebKit; on the phone 1.61 x,
# 1.49 x and 6.04 x (shown whole 1.73, 1.45, 2.21; 1.38, 1.28, 2.11). What
# holds ready: Chromium's page thread (the face, the first look, the
# module's script), compiling in Firefox and WebKit, and in WebKit the
# program's start (158 ms; 3.0 s on a quarter core). The locale's
# separator is read behind ready (README, Browser).
/usr/bin/python3 bench/web/bench_web.py --site build/web/site
