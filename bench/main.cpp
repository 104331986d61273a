// korvel_bench: see workloads.hpp for what is measured and bench/run.sh for
// how to run it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "culling/paths.hpp"
#include "mesher/paths.hpp"
#include "workloads.hpp"

namespace {

// Each table's rows, and whether this CPU runs them: the rows it does not
// run are in no benchmark below, and a reader of the figures must know.
template <class Row, std::size_t rows>
void print_paths(const char* operation, const Row (&table)[rows]) {
    std::string run, not_run;
    for (const Row& row : table) (row.runs() ? run : not_run) += std::string(" ") + row.name;
    std::fprintf(stderr, "korvel_bench: %s paths timed:%s%s%s\n", operation, run.c_str(),
                 not_run.empty() ? "" : "; NOT RUN ON THIS CPU:", not_run.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    print_paths("mesher", korvel::mesher::paths);
    print_paths("culler", korvel::culling::paths);
    korvel::bench::register_mesh_benchmarks();
    korvel::bench::register_cull_benchmarks();
    korvel::bench::register_scaling_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
