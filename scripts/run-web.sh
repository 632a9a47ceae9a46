#!/usr/bin/env bash
# Builds Koerper for the browser and serves its folder of static files on
# 127.0.0.1, printing the address to open. Any static web host can serve
# build/web/site the same way.
# Usage: scripts/run-web.sh [port]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web
cmake --preset web >/dev/null
cmake --build --preset web --target koerper_site
echo "Koerper im Browser:"
exec python3 platform/web/serve.py build/web/site --port "${1:-8017}"
