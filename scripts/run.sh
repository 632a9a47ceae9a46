#!/usr/bin/env bash
# Builds Koerper and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake --preset default >/dev/null
cmake --build --preset default --target Koerper
exec build/default/Koerper
