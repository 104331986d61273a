// The culler's table of paths, best first, the baseline last. The
// dispatcher, the tests, the benchmarks and the fuzzers all read it. Each
// row's function is defined by its own translation unit,
// culling/culler_<name>.cpp, in namespace korvel::culling::<name>.
#pragma once

#include "cpu_features.hpp"
#include "culling/culler.hpp"

namespace korvel::culling {

// What each path's translation unit defines, in its own namespace.
#define KORVEL_CULLER_PATH_FUNCTIONS \
    uint32_t cull_boxes(const float* planes, const float* boxes, uint32_t count, uint8_t* bits);

namespace avx512 {
KORVEL_CULLER_PATH_FUNCTIONS
}
namespace avx2 {
KORVEL_CULLER_PATH_FUNCTIONS
}
namespace baseline {
KORVEL_CULLER_PATH_FUNCTIONS
}

#define KORVEL_CULLER_PATH(name, runs) path{#name, runs, name::cull_boxes}

inline constexpr path paths[] = {
#if defined(__x86_64__)
    KORVEL_CULLER_PATH(avx512, cpu_has_avx512),
    KORVEL_CULLER_PATH(avx2, cpu_has_avx2),
#endif
    KORVEL_CULLER_PATH(baseline, runs_everywhere),
};
static_assert(ends_with_baseline(paths), "the last path must run on every CPU");

}  // namespace korvel::culling
