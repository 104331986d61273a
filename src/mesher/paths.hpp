// The mesher's table of paths, best first, the baseline last. The
// dispatcher, the tests, the benchmarks and the fuzzers all read it, so a
// path in this table is a path that is dispatched to, checked and timed.
// Each row's functions are defined by its own translation unit,
// mesher/mesher_<name>.cpp, in namespace korvel::mesher::<name>.
#pragma once

#include "cpu_features.hpp"
#include "mesher/mesher.hpp"

namespace korvel::mesher {

// What each path's translation unit defines, in its own namespace.
#define KORVEL_MESHER_PATH_FUNCTIONS                                                          \
    uint32_t mesh(const uint8_t* section, korvel_face_vertex* out, uint32_t capacity);     \
    bool copy(uint8_t* grid, const uint8_t* section);                                      \
    uint32_t mesh_copy(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity);

namespace avx512 {
KORVEL_MESHER_PATH_FUNCTIONS
}
namespace avx2 {
KORVEL_MESHER_PATH_FUNCTIONS
}
namespace baseline {
KORVEL_MESHER_PATH_FUNCTIONS
}

#define KORVEL_MESHER_PATH(name, runs) path{#name, runs, name::mesh, name::copy, name::mesh_copy}

inline constexpr path paths[] = {
#if defined(__x86_64__)
    KORVEL_MESHER_PATH(avx512, cpu_has_avx512),
    KORVEL_MESHER_PATH(avx2, cpu_has_avx2),
#endif
    KORVEL_MESHER_PATH(baseline, runs_everywhere),
};
static_assert(ends_with_baseline(paths), "the last path must run on every CPU");

}  // namespace korvel::mesher
