#!/usr/bin/env bash
# Everything for the web: installs the Debian packages and the package's npm
# dependencies (from package-lock.json), builds the WebAssembly module and
# web/dist/, runs the Node tests, then the viewer in headless chromium
# (screenshot in web/test-results/), then the packed tarball as apps use it
# (web/test-bundlers/run.mjs, which also type-checks the JavaScript snippets
# of the docs). Stops at the first step that fails and
# exits non-zero; either way it ends with one line per step (scripts/steps.sh).
set -uo pipefail
cd "$(dirname "$0")/.."

# cmake --build honours this; the machines this runs on are shared.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-6}

steps_title="web: "
steps_stop_at_failure=1
source scripts/steps.sh

in_web() { (cd web && "$@"); }

step "Debian packages (emscripten, chromium, node)" bash scripts/install.sh web
step "npm dependencies (npm ci)" in_web npm ci --no-audit --no-fund
step "WebAssembly build and dist/ (npm run build)" in_web npm run build
step "Node tests (npm test)" in_web npm test
step "viewer in headless chromium (npm run test:browser)" in_web npm run test:browser
step "the packed package: bundlers, an import map, Workers, Node, TypeScript, the docs' JavaScript (npm run test:package)" in_web npm run test:package

steps_summary
