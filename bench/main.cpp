// korvel_bench: see workloads.hpp for what is measured and bench/run.sh for
// how to run it.
#include <benchmark/benchmark.h>

#include "workloads.hpp"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    korvel::bench::register_mesh_benchmarks();
    korvel::bench::register_cull_benchmarks();
    korvel::bench::register_scaling_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
