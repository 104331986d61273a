#!/usr/bin/env bash
# The viewer in a browser: installs what the WebAssembly build and the
# viewer need, builds the WebAssembly module and web/dist/, and serves web/
# on localhost until stopped. Usage: scripts/run-web.sh [PORT]   (default 8080)
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-6}

bash scripts/install.sh web
cd web
npm ci --no-audit --no-fund
npm run build
exec node scripts/serve.mjs "${1:-8080}"
