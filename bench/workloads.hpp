// The benchmark families, each registered with Google Benchmark under names
// bench/summarise.py groups into its table:
//
//   mesh/<workload>/<implementation>            one section per iteration
//   cull/<boxes>/<repeating|streaming>/<implementation>
//
// where <implementation> is export (libkorvel.so as a host calls it),
// baseline and avx2 (each instruction-set path called directly, as
// tests/support/implementations.hpp does; avx2 only where the CPU has it), peer (the straightforward reference) and ceiling
// (plain stores or loads of the same bytes).
#pragma once

namespace korvel::bench {

void register_mesh_benchmarks();
void register_cull_benchmarks();

}  // namespace korvel::bench
