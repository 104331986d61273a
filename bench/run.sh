#!/usr/bin/env bash
# Builds korvel_bench in build-bench/ (the bench preset: Release, the
# default x86-64 baseline flags, so the library picks its AVX-512, AVX2 or
# SSE2 path at run time, as on a host's machine), runs every workload once
# through and prints the summary tables.
#
#   bench/run.sh                               everything, about 2-3 minutes
#   bench/run.sh --benchmark_filter=mesh/      extra flags go to korvel_bench
#
# Each benchmark runs 25 repetitions of at least 0.04 s, randomly
# interleaved with the others' so that a burst of noise from elsewhere on
# the machine lands on many benchmarks a little rather than on one a lot;
# the tables show medians, and each ratio is taken within the run. Many
# short repetitions rather than a few long ones: on a shared guest whose
# speed moves for seconds at a time, a median of 5 could still come from
# two different states of the machine for two benchmarks of one ratio.
# Nothing is pinned, so it runs the same on a 2-core machine.
# The raw results stay in build-bench/korvel_bench.json.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
results="$build/korvel_bench.json"

# Google Benchmark, and Python for the summary. The heap is not bundled: no
# benchmarked call allocates, so mimalloc is not needed to build or run.
bash "$root/scripts/install.sh" build bench

# The peer (tests/reference) and the paths (tests/support) are built with the
# benchmarks; the test suite, demo and examples are not needed. cmake reads
# the presets (CMakePresets.json) from the directory it runs in.
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench)

"$build/bench/korvel_bench" \
  --benchmark_min_time=0.04 \
  --benchmark_repetitions=25 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$results" --benchmark_out_format=json \
  "$@"

echo
python3 "$root/bench/summarise.py" "$results"
