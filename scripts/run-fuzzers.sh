#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UBSan) in
# build-fuzz/ and runs both at once for SECONDS each (default 60) on a
# scratch copy of the seed corpus, so the corpus in git never grows. Exits
# non-zero if either target crashes, finds a mismatch or fails to start.
#
# Usage: scripts/run-fuzzers.sh [SECONDS] [LIBFUZZER_FLAG...]
#   scripts/run-fuzzers.sh              # the CI run, a minute each
#   scripts/run-fuzzers.sh 1800 -fork=2 # a longer run; extra flags go to libFuzzer
#
# Logs, the grown corpora and any crashing inputs stay in build-fuzz/fuzz-work/
# until the next run; reproduce a crash with build-fuzz/fuzz/fuzz_TARGET FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
# libFuzzer reads -max_total_time=0 as "no limit": only a positive whole
# number of seconds is a bounded run.
if [[ ! $seconds =~ ^[0-9]+$ ]] || ((10#$seconds == 0)); then
  echo "run-fuzzers: SECONDS must be a positive whole number, not '$seconds'" >&2
  exit 2
fi
seconds=$((10#$seconds))
build_dir=build-fuzz
targets=(mesher culler)

# clang with its libFuzzer and sanitizer runtimes. The fuzz targets link the
# library's objects and the test oracle only: no test framework, no heap.
bash scripts/install.sh build fuzz

# The fuzz preset (CMakePresets.json), configured every time, so a
# configure that failed once (a missing package, say) is not left behind as
# a broken build-fuzz/. Its build preset makes only the fuzz targets: they
# link the library's objects statically and need nothing else from there.
cmake --preset fuzz
cmake --build --preset fuzz

work=$build_dir/fuzz-work
rm -rf "$work"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work/$target/corpus" "$work/$target/crashes"
  cp fuzz/corpus/"$target"/* "$work/$target/corpus/"
  "$build_dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$work/$target/crashes/" "$@" "$work/$target/corpus" >"$work/$target/log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz_$target: no crash in ${seconds}s"
  else
    echo "fuzz_$target: FAILED, see $work/$target/log and $work/$target/crashes/" >&2
    status=1
  fi
  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' \
    "$work/$target/log" || true
  echo "  corpus grew to $(find "$work/$target/corpus" -type f | wc -l) files"
done
exit $status
