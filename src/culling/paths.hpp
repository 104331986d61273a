// The culler's table of paths: the architecture's list (KORVEL_PATHS, from
// src/platform/<arch>.hpp), best first, the baseline last. The dispatcher,
// the tests, the benchmarks and the fuzzers all read it. Each row's
// function is defined by its own translation unit, culling/culler_<name>.cpp,
// in namespace korvel::culling::<name>.
#pragma once

#include <cstdint>

#include "cpu_features.hpp"

namespace korvel::culling {

// One row of the table: the path's name, whether this CPU runs it, and the
// whole call (culler.hpp says what it does).
struct path {
    const char* name;
    bool (*runs)();
    uint32_t (*cull)(const float* planes, const float* boxes, uint32_t count, uint8_t* bits);
};

// What each path's translation unit defines, in its own namespace.
#define KORVEL_CULLER_PATH_FUNCTIONS(name, runs) \
    namespace name {                             \
    uint32_t cull_boxes(const float* planes, const float* boxes, uint32_t count, uint8_t* bits); \
    }
KORVEL_PATHS(KORVEL_CULLER_PATH_FUNCTIONS)

#define KORVEL_CULLER_PATH(name, runs) path{#name, runs, name::cull_boxes},

inline constexpr path paths[] = {KORVEL_PATHS(KORVEL_CULLER_PATH)};
static_assert(ends_with_baseline(paths), "the last path must run on every CPU");

}  // namespace korvel::culling
