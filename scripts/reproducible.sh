#!/usr/bin/env bash
# Builds this commit's programs, packages and site through the presets twice:
# in this checkout, and in a second clone on another file system where one is
# at hand (else in another folder), later, under another umask and in another
# time zone. Prints the SHA-256 of each artefact and fails when one differs,
# naming the file and showing the first differences (diffoscope where
# installed; the tables and summary of an MSI with msidump and msiinfo).
# SOURCE_DATE_EPOCH comes from the last commit unless it is set.
# Usage: scripts/reproducible.sh [PRESET...]   (default: default arm64 windows web)
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default arm64 windows web)

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "reproducible: this checkout has uncommitted changes; commit them first" >&2
  exit 2
fi

# The second clone on another file system than this checkout (what a folder
# measures, and the order a folder lists its files in, differ between them):
# /dev/shm or the system's temporary folder where one is of another kind and
# has room, else a tmpfs mounted for the purpose (as root), else a folder
# beside this one.
mkdir -p build
kind_here=$(stat -f -c %T build)
room_kib=$((4 * 1024 * 1024))
mounted=""
work=""
for candidate in /dev/shm "${TMPDIR:-/tmp}" /var/tmp; do
  if [ -d "$candidate" ] && [ -w "$candidate" ] &&
     [ "$(stat -f -c %T "$candidate")" != "$kind_here" ] &&
     [ "$(df -Pk "$candidate" | awk 'NR == 2 { print $4 }')" -ge $room_kib ]; then
    work=$(mktemp -d "$candidate/koerper-rebuild.XXXXXX")
    break
  fi
done
if [ -z "$work" ]; then
  work=$(mktemp -d "$here/build/rebuild.XXXXXX")
  if [ "$kind_here" != tmpfs ] && [ "$(id -u)" -eq 0 ] &&
     [ "$(awk '$1 == "MemAvailable:" { print $2 }' /proc/meminfo)" -ge $room_kib ] &&
     mount -t tmpfs -o size=8g,mode=0700 koerper-rebuild "$work" 2>/dev/null; then
    mounted=$work
  fi
fi
second=$work/zweiter-Ordner/Koerper
echo "reproducible: second clone in $second ($(stat -f -c %T "$work"); this one: $kind_here)"
# A failed build or a difference keeps the second clone to look into;
# otherwise it goes, a tmpfs mounted for it unmounted first (what is on it
# goes with it).
keep=0
cleanup() {
  [ $keep -eq 1 ] && return
  if [ -n "$mounted" ]; then
    # A process still holding a file there lets it go only lazily.
    umount "$mounted" 2>/dev/null || umount --lazy "$mounted" ||
      { echo "reproducible: could not unmount $mounted" >&2; return 1; }
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
git clone -q --no-hardlinks "$here" "$second"
git -C "$second" checkout -q --detach "$(git rev-parse HEAD)"

# Configure, build and pack one preset in one checkout, as the README says,
# under the umask and time zone given (else this shell's). In this checkout
# a preset the test command has built already is only brought up to date;
# the second clone builds everything afresh.
package() {
  local tree=$1 preset=$2 label=$3 mask=${4:-$(umask)} zone=${5-${TZ-}}
  local log=$work/$preset-$label.log
  if ! (cd "$tree" && umask "$mask" && if [ -n "$zone" ]; then export TZ=$zone; fi &&
        cmake --preset "$preset" && cmake --build --preset "$preset" &&
        if [ -f "build/$preset/CPackConfig.cmake" ]; then cd "build/$preset" && cpack; fi
       ) >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "reproducible: building $preset in $tree failed (log above)" >&2
    if [ "$tree" != "$here" ]; then
      keep=1
      echo "reproducible: the second clone is kept in $second, the whole log in $log" >&2
      if [ -n "$mounted" ]; then
        echo "reproducible: on a tmpfs mounted for it: umount $mounted when done" >&2
      fi
    fi
    exit 1
  fi
}

# What a user gets from a preset: the packages, the Windows program, every
# file of the browser build's site, and the stripped program inside each .deb.
artefacts() {
  local file
  shopt -s nullglob
  for file in "$1"/*.deb "$1"/*.zip "$1"/*.msi "$1"/Koerper.exe "$1"/Koerper-*-win64.exe; do
    if [ -f "$file" ]; then echo "${file##*/}"; fi
  done
  if [ -d "$1/site" ]; then
    (cd "$1" && find site -type f | LC_ALL=C sort)
  fi
}
unpack_program() {
  local deb=$1 out=$2
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/Koerper >"$out"
}

show_difference() {
  local a=$1 b=$2 dump=$work/dump
  if [[ $a == *.msi ]] && command -v msidump >/dev/null; then
    echo "  summary (msiinfo suminfo):"
    diff <(msiinfo suminfo "$a") <(msiinfo suminfo "$b") | sed 's/^/    /' || true
    echo "  tables and streams (msidump):"
    rm -rf "$dump" && mkdir -p "$dump/a" "$dump/b"
    # A file msidump cannot read is still compared below, and so are the
    # files after it.
    if msidump -t -s -d "$dump/a" "$a" >/dev/null 2>&1 &&
       msidump -t -s -d "$dump/b" "$b" >/dev/null 2>&1; then
      (cd "$dump" && diff -r a b | head -n 40 | sed 's/^/    /') || true
    else
      echo "    msidump could not read them"
    fi
  fi
  if command -v diffoscope >/dev/null; then
    timeout 600 diffoscope --no-progress --text - "$a" "$b" | head -n 80 || true
  else
    echo "  first differing bytes (offset, octal values):"
    cmp -l "$a" "$b" | head -n 10 || true
    echo "  $(cmp -l "$a" "$b" | wc -l) bytes differ; sizes $(stat -c %s "$a") and $(stat -c %s "$b")"
  fi
}

start=$SECONDS
for preset in "${presets[@]}"; do
  package "$here" "$preset" here
done
echo "reproducible: this checkout's builds took $((SECONDS - start)) s"
# Another time of day, another folder, another umask, another time zone
# (UTC+14, written out so it needs no time zone data).
sleep 1
if [ "$(umask)" = 0077 ]; then other=0022; else other=0077; fi
start=$SECONDS
for preset in "${presets[@]}"; do
  package "$second" "$preset" second $other KOE-14
done

failed=0
compare() {
  local name=$1 a=$2 b=$3
  if [ ! -f "$b" ]; then
    echo "MISSING    $name: the second build made no $b" >&2
    failed=1
  elif cmp -s "$a" "$b"; then
    echo "identical  $(sha256sum "$a" | cut -d' ' -f1)  $name"
  else
    echo "DIFFERENT  $name: $a and $b" >&2
    show_difference "$a" "$b" >&2
    failed=1
  fi
}
# One name a line, read from descriptor 3 so that what runs in the loop
# cannot read the list.
for preset in "${presets[@]}"; do
  found=0
  while IFS= read -r -u 3 file; do
    found=1
    compare "build/$preset/$file" "$here/build/$preset/$file" "$second/build/$preset/$file"
    if [[ $file == *.deb ]] && [ -f "$second/build/$preset/$file" ]; then
      if unpack_program "$here/build/$preset/$file" "$work/$preset-here-Koerper" &&
         unpack_program "$second/build/$preset/$file" "$work/$preset-second-Koerper"; then
        compare "build/$preset/$file:/usr/bin/Koerper" "$work/$preset-here-Koerper" \
          "$work/$preset-second-Koerper"
      else
        echo "DIFFERENT  build/$preset/$file: the program could not be unpacked from both" >&2
        failed=1
      fi
    fi
  done 3< <(artefacts "$here/build/$preset")
  # A file only the second build made differs as much.
  while IFS= read -r -u 3 file; do
    echo "EXTRA      build/$preset/$file: only the second build made it" >&2
    failed=1
  done 3< <(LC_ALL=C comm -13 <(artefacts "$here/build/$preset" | LC_ALL=C sort) \
                              <(artefacts "$second/build/$preset" | LC_ALL=C sort))
  if [ $found -eq 0 ]; then
    echo "reproducible: the $preset preset made nothing to compare" >&2
    failed=1
  fi
done
echo "reproducible: second build and comparison took $((SECONDS - start)) s"
if [ $failed -ne 0 ]; then
  keep=1
  echo "reproducible: the two builds differ; the second is kept in $second" >&2
  if [ -n "$mounted" ]; then
    echo "reproducible: on a tmpfs mounted for it: umount $mounted when done" >&2
  fi
  exit 1
fi
