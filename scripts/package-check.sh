#!/usr/bin/env bash
# Builds the .deb, installs it with apt (which pulls the runtime libraries by
# dependency), reads its manual page, starts the installed program in an X
# server of its own, ends it with Alt+S and removes the package again, which
# must work too. Needs root (or sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/ci}

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/koerper_*_amd64.deb | head -n 1)
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y -qq -o DPkg::Lock::Timeout=300 "./$deb" >/dev/null

# The package goes again however the check ends; one that does not fails it.
removed=0
xvfb_pid=""
pid=""
remove_package() {
  removed=1
  if ! $sudo apt-get remove -y -qq -o DPkg::Lock::Timeout=300 koerper >/dev/null; then
    echo "package check: koerper could not be removed" >&2
    return 1
  fi
}
cleanup() {
  local status=$?
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ $removed -eq 0 ] && ! remove_package && [ "$status" -eq 0 ]; then status=1; fi
  exit "$status"
}
trap cleanup EXIT

# Each wait ends as soon as what it waits for is there; a loaded machine
# may take long.
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
read -r -t 60 display <&3

# The manual page is where man looks for it.
if ! man Koerper 2>/dev/null | grep -q '^BEISPIELE'; then
  echo "package check: man Koerper shows no manual page" >&2
  exit 1
fi

DISPLAY=":$display" /usr/bin/Koerper &
pid=$!
window=$(DISPLAY=":$display" timeout 60 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
DISPLAY=":$display" xdotool windowfocus --sync "$window" key alt+s
code=0
wait "$pid" || code=$?
if [ "$code" -ne 0 ]; then
  echo "package check: installed Koerper ended with exit code $code" >&2
  exit 1
fi
remove_package
echo "package check: $(basename "$deb") installed, started, mapped Form1, ended with exit code 0" \
  "and was removed"
