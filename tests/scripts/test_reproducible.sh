#!/usr/bin/env bash
# scripts/reproducible.sh on a project of a few files that builds in a
# moment: a name with a blank, a difference (kept to look into), a failed
# second build (kept, with its log), an MSI that msidump cannot read (the
# comparison goes on), and, as root in a mount namespace of its own, the
# tmpfs mounted for the second clone gone after a failure.
# Usage: tests/scripts/test_reproducible.sh [WORK-FOLDER]
set -euo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/reproducible.sh
base=$(cd "$(mktemp -d "${1:-${TMPDIR:-/tmp}}/reproducible-test.XXXXXX")" && pwd)
# The second clones the script under test left behind go too.
left=()
trap 'rm -rf "$base" "${left[@]}"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A project whose one preset writes its files when configured; what it
# writes, and whether it fails, depends on mode.txt and on the time zone
# (reproducible.sh builds the second clone in another).
fixture() {
  local dir=$base/$1 mode=$2
  mkdir -p "$dir/scripts"
  cp "$script" "$dir/scripts/"
  echo "$mode" >"$dir/mode.txt"
  cat >"$dir/CMakePresets.json" <<'EOF'
{
  "version": 3,
  "configurePresets": [{ "name": "fix", "binaryDir": "${sourceDir}/build/fix" }],
  "buildPresets": [{ "name": "fix", "configurePreset": "fix" }]
}
EOF
  cat >"$dir/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(Fixture NONE)
file(STRINGS mode.txt mode)
set(second OFF)
if("$ENV{TZ}" STREQUAL "KOE-14")
  set(second ON)
endif()
if(mode STREQUAL "fail-here" AND NOT second)
  message(FATAL_ERROR "this checkout's build fails")
endif()
if(mode STREQUAL "fail-second" AND second)
  message(FATAL_ERROR "the second clone's build fails")
endif()
set(tail "")
if(mode STREQUAL "differ" OR mode STREQUAL "msi")
  set(tail "$ENV{TZ}")
endif()
file(WRITE "${CMAKE_BINARY_DIR}/site/ein Name.txt" "gleich\n")
file(WRITE "${CMAKE_BINARY_DIR}/site/b.txt" "b${tail}\n")
if(mode STREQUAL "msi")
  file(WRITE "${CMAKE_BINARY_DIR}/Koerper.msi" "kein MSI ${tail}\n")
endif()
EOF
  git -C "$dir" init -q
  git -C "$dir" add -A
  git -C "$dir" -c user.name=t -c user.email=t@t.invalid commit -q -m fixture
}

# Runs the fixture's copy of the script (under wrap, if given): its output
# in $out, its exit code in $code, the folder it put the second clone in
# (its first line names it) in $work.
run() {
  local name=$1 dir=$base/$1
  shift
  code=0
  out=$( (cd "$dir" && TZ=UTC "$@" scripts/reproducible.sh fix) 2>&1) || code=$?
  work=$(sed -n 's|^reproducible: second clone in \(.*\)/zweiter-Ordner/Koerper (.*|\1|p' <<<"$out")
  case $work in
  */koerper-rebuild.* | */build/rebuild.*) left+=("$work") ;;
  esac
  [ -n "$work" ] || fail "$name: the second clone's folder is not named:"$'\n'"$out"
}
expect() {
  local what=$1 pattern=$2
  grep -q -- "$pattern" <<<"$out" || fail "$what: no line matching '$pattern' in:"$'\n'"$out"
}

fixture same same
run same
[ "$code" -eq 0 ] || fail "same: exit code $code:"$'\n'"$out"
expect same '^identical  [0-9a-f]*  build/fix/site/ein Name.txt$'
[ ! -e "$work" ] || fail "same: $work is still there"

fixture differ differ
run differ
[ "$code" -eq 1 ] || fail "differ: exit code $code"
expect differ '^DIFFERENT  build/fix/site/b.txt'
expect differ 'the second is kept in'
[ -f "$work/zweiter-Ordner/Koerper/build/fix/site/b.txt" ] || fail "differ: the second clone is gone"
rm -rf "$work"

fixture fail-second fail-second
run fail-second
[ "$code" -eq 1 ] || fail "fail-second: exit code $code"
expect fail-second "the second clone's build fails"
expect fail-second 'the second clone is kept in'
[ -f "$work/fix-second.log" ] || fail "fail-second: the log of the failed build is gone"
rm -rf "$work"

if command -v msidump >/dev/null; then
  fixture msi msi
  run msi
  [ "$code" -eq 1 ] || fail "msi: exit code $code"
  expect msi '^DIFFERENT  build/fix/Koerper.msi'
  expect msi 'msidump could not read them'
  # The files after it are still compared.
  expect msi '^DIFFERENT  build/fix/site/b.txt'
  expect msi '^identical  [0-9a-f]*  build/fix/site/ein Name.txt$'
  rm -rf "$work"
else
  echo "skipped: an MSI msidump cannot read (no msidump)"
fi

# Where no other file system has room the script mounts a tmpfs (as root):
# in a mount namespace of this test's own, the usual places are made the
# fixture's own kind of file system.
if [ "$(id -u)" -eq 0 ] && [ "$(stat -f -c %T "$base")" != tmpfs ] &&
   [ "$(awk '$1 == "MemAvailable:" { print $2 }' /proc/meminfo)" -ge $((4 * 1024 * 1024)) ] &&
   unshare --mount true 2>/dev/null; then
  same_kind=$base/same-kind
  mkdir -p "$same_kind"
  # Runs a command there; its last line says how many tmpfs of the script
  # are still mounted afterwards (outside the namespace there are none).
  in_namespace() {
    # shellcheck disable=SC2016 # expanded by the shell in the namespace
    unshare --mount bash -c '
      for place in /dev/shm /var/tmp; do mount --bind "$1" "$place" || exit 3; done
      export TMPDIR=$1
      shift
      status=0
      "$@" || status=$?
      echo "mounted after: $(grep -c koerper-rebuild /proc/self/mounts)"
      exit $status' _ "$same_kind" "$@"
  }
  check_gone() {
    local what=$1
    if ! grep -q "(tmpfs; this one:" <<<"$out"; then
      fail "$what: the second clone is not on a tmpfs:"$'\n'"$out"
    elif [ -e "$work" ]; then
      fail "$what: $work is still there"
    fi
  }
  fixture tmpfs-fail fail-here
  run tmpfs-fail in_namespace
  [ "$code" -eq 1 ] || fail "tmpfs-fail: exit code $code"
  expect tmpfs-fail "this checkout's build fails"
  expect tmpfs-fail '^mounted after: 0$'
  check_gone tmpfs-fail
  fixture tmpfs-same same
  run tmpfs-same in_namespace
  [ "$code" -eq 0 ] || fail "tmpfs-same: exit code $code:"$'\n'"$out"
  expect tmpfs-same '^mounted after: 0$'
  check_gone tmpfs-same
else
  echo "skipped: the tmpfs mounted for the second clone (needs root, a mount namespace and 4 GiB)"
fi

if [ $failures -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "reproducible.sh: every failure path as expected"
