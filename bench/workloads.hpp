// The benchmark families, each registered with Google Benchmark under names
// bench/summarise.py groups into its table:
//
//   mesh/<workload>/<implementation>            one section per iteration
//   cull/<boxes>/<repeating|streaming>/<implementation>
//   scale/<mesh|cull>[/<path>]/real_time/threads:<n>   one whole job per iteration
//
// where <implementation> is export (libkorvel.so as a host calls it),
// baseline and avx2 (each instruction-set path called directly, as
// tests/support/implementations.hpp does; avx2 only where the CPU has it), peer (the straightforward reference) and ceiling
// (plain stores or loads of the same bytes).
#pragma once

#include <random>

#include "support/frustum.hpp"

namespace korvel::bench {

void register_mesh_benchmarks();
void register_cull_benchmarks();
void register_scaling_benchmarks();

// The planes of a camera near the middle of test::scene_boxes' scene at eye
// height, turned to `heading` (radians about +Y), tilted a little up or
// down: roughly a quarter of the scene in view.
test::planes_array camera_facing(std::mt19937& rng, float heading);

}  // namespace korvel::bench
