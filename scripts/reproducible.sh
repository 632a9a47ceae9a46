#!/usr/bin/env bash
# Builds this commit's programs and packages through the presets twice: in
# this checkout, and in a second clone in another folder, later and under
# another umask. Prints the SHA-256 of each and fails when one differs,
# naming the file and showing the first differences (diffoscope where
# installed). SOURCE_DATE_EPOCH comes from the last commit unless it is set.
# Usage: scripts/reproducible.sh [PRESET...]   (default: default arm64 windows)
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default arm64 windows)

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "reproducible: this checkout has uncommitted changes; commit them first" >&2
  exit 2
fi

# The second clone on the same file system as this one: CPack counts the
# size a folder has on its file system into the package's Installed-Size,
# so a build on tmpfs and one on ext4 differ there.
mkdir -p build
work=$(mktemp -d "$here/build/rebuild.XXXXXX")
second=$work/zweiter-Ordner/Koerper
keep=0
cleanup() { [ $keep -eq 1 ] || rm -rf "$work"; }
trap cleanup EXIT
git clone -q --no-hardlinks "$here" "$second"
git -C "$second" checkout -q --detach "$(git rev-parse HEAD)"

# Configure, build and pack one preset in one checkout, as the README says.
package() {
  local tree=$1 preset=$2 log=$work/$preset-$3.log
  if ! (cd "$tree" && cmake --preset "$preset" && cmake --build --preset "$preset" &&
        cd "build/$preset" && cpack) >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "reproducible: building $preset in $tree failed (log above)" >&2
    keep=1
    exit 1
  fi
}

# What a user gets from a preset: the packages, the Windows program, and the
# stripped program inside each .deb.
artefacts() {
  local file
  shopt -s nullglob
  for file in "$1"/*.deb "$1"/*.zip "$1"/Koerper.exe "$1"/Koerper-*-win64.exe; do
    if [ -f "$file" ]; then echo "${file##*/}"; fi
  done
}
unpack_program() {
  local deb=$1 out=$2
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/Koerper >"$out"
}

show_difference() {
  local a=$1 b=$2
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
# Another time of day, another folder, another umask.
sleep 1
if [ "$(umask)" = 0077 ]; then other=0022; else other=0077; fi
for preset in "${presets[@]}"; do
  (umask $other && package "$second" "$preset" second)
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
for preset in "${presets[@]}"; do
  found=0
  for file in $(artefacts "$here/build/$preset"); do
    found=1
    compare "build/$preset/$file" "$here/build/$preset/$file" "$second/build/$preset/$file"
    if [[ $file == *.deb ]]; then
      unpack_program "$here/build/$preset/$file" "$work/$preset-here-Koerper"
      unpack_program "$second/build/$preset/$file" "$work/$preset-second-Koerper"
      compare "build/$preset/$file:/usr/bin/Koerper" "$work/$preset-here-Koerper" \
        "$work/$preset-second-Koerper"
    fi
  done
  if [ $found -eq 0 ]; then
    echo "reproducible: the $preset preset made nothing to compare" >&2
    failed=1
  fi
done
echo "reproducible: second build and comparison took $((SECONDS - start)) s"
if [ $failed -ne 0 ]; then
  keep=1
  echo "reproducible: the two builds differ; the second is kept in $second" >&2
  exit 1
fi
