#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12.
# Usage: scripts/install-deps.sh [run|test|bench]
set -euo pipefail

purpose=${1:-test}
packages=(build-essential cmake ninja-build qt6-base-dev fonts-dejavu-core fonts-dejavu-extra)
case "$purpose" in
run) ;;
test)
  packages+=(libgtest-dev xvfb xdotool xclip x11-utils imagemagick python3
             desktop-file-utils appstream clang libclang-rt-14-dev)
  ;;
bench)
  packages+=(libbenchmark-dev xvfb xdotool x11-utils python3 galculator speedcrunch)
  ;;
*)
  echo "usage: $0 [run|test|bench]" >&2
  exit 2
  ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
