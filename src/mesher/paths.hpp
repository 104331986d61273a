// The mesher's table of paths: the architecture's list (KORVEL_PATHS, from
// src/platform/<arch>.hpp), best first, the baseline last. The dispatcher,
// the tests, the benchmarks and the fuzzers all read it, so a path in this
// table is a path that is dispatched to, checked and timed. Each row's
// function is defined by its own translation unit, mesher/mesher_<name>.cpp,
// in namespace korvel::mesher::<name>.
#pragma once

#include <cstdint>

#include "cpu_features.hpp"
#include "korvel.h"

namespace korvel::mesher {

// One row of the table: the path's name, whether this CPU runs it, and the
// whole call (mesher.hpp says what it does).
struct path {
    const char* name;
    bool (*runs)();
    uint32_t (*mesh)(const uint8_t* section, korvel_face_vertex* out, uint32_t capacity);
};

// What each path's translation unit defines, in its own namespace: the
// row's function, and its two steps on their own, which the library never
// calls and the tests reach by namespace (tests/support/implementations.hpp):
// `copy` makes the private copy into `grid` and returns false for a section
// of air, `mesh_copy` meshes such a copy.
#define KORVEL_MESHER_PATH_FUNCTIONS(name, runs)                                             \
    namespace name {                                                                        \
    uint32_t mesh(const uint8_t* section, korvel_face_vertex* out, uint32_t capacity);     \
    bool copy(uint8_t* grid, const uint8_t* section);                                      \
    uint32_t mesh_copy(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity);   \
    }
KORVEL_PATHS(KORVEL_MESHER_PATH_FUNCTIONS)

#define KORVEL_MESHER_PATH(name, runs) path{#name, runs, name::mesh},

inline constexpr path paths[] = {KORVEL_PATHS(KORVEL_MESHER_PATH)};
static_assert(ends_with_baseline(paths), "the last path must run on every CPU");

}  // namespace korvel::mesher
