#!/usr/bin/env bash
# Every function of src/ runs under the test suite: builds the library and
# the suite with GCC's coverage instrumentation in build-coverage/, runs the
# suite's own programs (the unit tests, the stack tests, the corpus replays,
# the hosts, the Python binding, and the unit tests again on the emulated
# CPU without AVX2, where the dispatchers take their baseline rows; not the
# other emulated runs, the packaging builds or the demo, which add time and
# no function of src/), then lists each function of src/ that never ran and
# fails if there is one. Run on a CPU with AVX2, as CI's are: elsewhere the
# AVX2 rows cannot run. The rows of a path this CPU cannot run (AVX-512 on
# many) are left out of the count, and the run says so in one line.
#
# -fno-inline keeps every function a function of its own, so that one whose
# code would only ever be inlined is still counted (the compiler intrinsics
# are always inlined and are not src/'s). The figures of this build mean
# nothing for speed.
#
#   bash scripts/coverage.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=$repo/build-coverage

bash scripts/install.sh build heap test integration

# The coverage presets (CMakePresets.json): the build's flags above, and
# the suite less the runs named above.
cmake --preset coverage >/dev/null
cmake --build --preset coverage

find "$build" -name '*.gcda' -delete
ctest --preset coverage

# The paths this CPU cannot run, as the suite's dispatch test names them.
not_run=$("$build/tests/korvel_tests" --gtest_filter=Dispatch.EveryPathRunsOnThisCpu 2>&1 |
  sed -n 's/.*PATHS NOT TESTED ON THIS CPU (it cannot run them): //p' | head -n1)
if [[ -n "$not_run" ]]; then
  echo "==== NOT COVERED HERE: $not_run (this CPU cannot run them; their functions are not counted)"
fi

# gcov's JSON for every object of src/, then one line per function of a file
# under src/: its count summed over the objects that hold it, leaving out
# the functions of the paths not run here (each path's code is in its own
# namespace, korvel::<operation>::<path>, and its own translation unit).
objects=$(find "$build/src" -name '*.gcda')
never_run=$(cd "$build" && gcov --json-format --stdout $objects 2>/dev/null | NOT_RUN="$not_run" python3 -c '
import json, os, sys
skipped = [entry.split()[-1] for entry in os.environ["NOT_RUN"].split(",") if entry.strip()]
counts = {}
for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    for f in json.loads(line)["files"]:
        path = f["file"]
        if "/src/" not in path and not path.startswith("src/"):
            continue
        path = path[path.find("src/"):]
        for fn in f["functions"]:
            if any(f"::{p}::" in fn["demangled_name"] or path.endswith(f"_{p}.cpp") for p in skipped):
                continue
            key = (path, fn["start_line"], fn["demangled_name"])
            counts[key] = counts.get(key, 0) + fn["execution_count"]
print(f"{len(counts)} functions of src/ instrumented", file=sys.stderr)
for (path, line, name), count in sorted(counts.items()):
    if count == 0:
        print(f"{path}:{line}: {name}")
')
if [[ -n "$never_run" ]]; then
  echo "functions of src/ the suite never runs:"
  echo "$never_run"
  exit 1
fi
echo "every function of src/ ran"
