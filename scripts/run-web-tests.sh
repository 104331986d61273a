#!/usr/bin/env bash
# Everything for the web: installs the Debian packages and the package's npm
# dependencies (from package-lock.json), builds the WebAssembly module and
# web/dist/, runs the Node tests, then the viewer in headless chromium
# (screenshot in web/test-results/). Stops at the first step that fails and
# exits non-zero; either way it ends with one line per step.
set -uo pipefail
cd "$(dirname "$0")/.."

# cmake --build honours this; the machines this runs on are shared.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-6}

results=()
summary() {
  printf '\n==== web summary\n'
  printf '  %s\n' "${results[@]}"
}

step() {
  local name=$1; shift
  printf '\n==== web: %s\n' "$name"
  local started=$SECONDS
  if "$@"; then
    results+=("passed  $name ($((SECONDS - started)) s)")
  else
    results+=("FAILED  $name ($((SECONDS - started)) s)")
    summary
    echo "web: failed at: $name"
    exit 1
  fi
}

in_web() { (cd web && "$@"); }

step "Debian packages (emscripten, chromium, node)" bash scripts/install-web-deps.sh
step "npm dependencies (npm ci)" in_web npm ci --no-audit --no-fund
step "WebAssembly build and dist/ (npm run build)" in_web npm run build
step "Node tests (npm test)" in_web npm test
step "viewer in headless chromium (npm run test:browser)" in_web npm run test:browser

summary
echo "web: all ${#results[@]} steps passed"
