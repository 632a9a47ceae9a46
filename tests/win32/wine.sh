#!/usr/bin/env bash
# Wine for the tests, always in a prefix of the test run's own.
#   wine.sh prefix DIR     makes DIR a fresh prefix (with a virtual desktop)
#                          and starts its server and services for the run
#   wine.sh stop DIR       ends the Wine processes of DIR and of its copies
#   wine.sh run EXE ARG... runs EXE in $WINEPREFIX (the test emulator)
#   wine.sh alone DIR EXE ARG...
#                          runs EXE in DIR, a copy of $WINEPREFIX with a server
#                          of its own, ended with it (for a program with
#                          windows on the caller's X server)
set -euo pipefail

find_wine() {
  local name=$1
  command -v "$name" 2>/dev/null && return
  # Debian keeps the 64-bit loader and the server off PATH.
  for dir in /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine; do
    [ -x "$dir/$name" ] && { echo "$dir/$name"; return; }
  done
  echo "wine.sh: $name not found (Debian package wine64)" >&2
  exit 1
}
wine64=$(find_wine wine64)
wineserver=$(find_wine wineserver)

export WINEDEBUG=-all
# No prompts to install .NET or the HTML engine, and no menu entries of the
# Linux desktop for what an installer puts into the Start menu.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64

# Debian's Wine keeps each prefix's server sockets in a directory of its own
# under /tmp, named in the prefix; it goes with the prefix.
stop_prefix() {
  local dir=$1 sockets=""
  [ -d "$dir" ] || return 0
  WINEPREFIX=$dir "$wineserver" -k 2>/dev/null || true
  WINEPREFIX=$dir "$wineserver" -w 2>/dev/null || true
  [ -r "$dir/wineserver" ] && sockets=$(cat "$dir/wineserver")
  if [[ "$sockets" =~ ^wine-[A-Za-z0-9]{6}$ ]]; then
    rm -rf "${TMPDIR:-/tmp}/$sockets"
  fi
}

make_prefix() {
  local dir=$1
  stop_prefix "$dir"
  rm -rf "$dir"
  mkdir -p "$(dirname "$dir")"
  export WINEPREFIX=$dir
  "$wine64" wineboot -i >/dev/null 2>&1
  # Wine's own fonts ("MS Sans Serif", the caption glyphs) where a Windows
  # installation has them; this Wine does not look into its data folder.
  local fonts=/usr/share/wine/fonts
  if [ -d "$fonts" ]; then
    cp "$fonts"/* "$dir/drive_c/windows/Fonts/"
  fi
  # Without a window manager Wine waits for one each time a window is hidden;
  # a virtual desktop of the screen's size avoids that and draws the frames.
  # Named "shell", it also has a taskbar with an entry for each program.
  local reg
  reg=$(mktemp --suffix=.reg)
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"Desktop"="shell"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"shell"="1600x1000"\r\n' >"$reg"
  # The program takes the scalable "Microsoft Sans Serif" where the bitmap
  # face lacks a size (18 pt here); this machine's stand-in for it is a
  # condensed sans serif of about its width.
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n"Microsoft Sans Serif"="DejaVu Sans Condensed"\r\n' >>"$reg"
  "$wine64" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
  rm -f "$reg"
  # Ending the server writes the registry to disk.
  WINEPREFIX=$dir "$wineserver" -k
  "$wineserver" -w
  grep -q '"shell"="1600x1000"' "$dir/user.reg"
  grep -q '"Microsoft Sans Serif"="DejaVu Sans Condensed"' "$dir/system.reg"
}

# One server for the whole run, kept (-p) until "stop": a server that ends
# a few seconds after its last program can be ending just as the next test
# program connects to it ("recvmsg: Connection reset by peer"). Wine's
# services, which stay as long as a kept server, are started here too, in a
# session of their own and writing to the log: started by the first test
# program instead, they would hold that test's output open, and CTest would
# wait for it for ever.
serve_prefix() {
  local dir=$1 log=$1.log
  export WINEPREFIX=$dir
  # Returns once the server takes programs.
  "$wineserver" -p </dev/null >>"$log" 2>&1
  setsid "$wine64" cmd /c echo </dev/null >>"$log" 2>&1
}

case "${1:-}" in
prefix)
  make_prefix "$2"
  serve_prefix "$2"
  ;;
alone)
  : "${WINEPREFIX:?wine.sh alone needs WINEPREFIX}"
  dir=$2
  shift 2
  rm -rf "$dir"
  python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import wine_harness; wine_harness.copy_prefix(sys.argv[2], sys.argv[3])' \
    "$(dirname "$0")" "$WINEPREFIX" "$dir"
  export WINEPREFIX=$dir
  # Kept until the program has ended; then every process of the copy goes,
  # the program's services with it, and with them the test's output.
  "$wineserver" -p </dev/null
  status=0
  "$wine64" "$@" || status=$?
  # Not stop_prefix: the copy names the same folder of server sockets as
  # the run's prefix, whose server must keep its socket there.
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  rm -rf "$dir"
  exit "$status"
  ;;
stop)
  stop_prefix "$2"
  ;;
run)
  shift
  : "${WINEPREFIX:?wine.sh run needs WINEPREFIX}"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # Run on its own, outside the test fixture: make the prefix once.
    exec 9>"$WINEPREFIX.lock"
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || make_prefix "$WINEPREFIX"
    flock -u 9
  fi
  exec "$wine64" "$@"
  ;;
*)
  echo "usage: $0 prefix DIR | stop DIR | run EXE [ARG...]" >&2
  exit 2
  ;;
esac
