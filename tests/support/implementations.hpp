// Every implementation of each operation this CPU can run, by name: the
// exported entry point (whatever it dispatches to) and each row of the
// operation's table of paths that runs here, called directly. Differential
// tests run each one against the reference, so a path the dispatcher does
// not pick on this machine is still checked wherever it can run; and since
// the lists are made from the tables, a new row is tested, fuzzed and timed
// without a line here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "culling/paths.hpp"
#include "korvel.h"
#include "mesher/paths.hpp"

namespace korvel::test {

using mesh_function = int32_t (*)(const uint8_t* section, korvel_face_vertex* out, int32_t capacity);
using cull_function = int32_t (*)(const float* planes, const float* boxes, int32_t count, uint8_t* bits);

struct mesher_impl {
    std::string name;
    mesh_function mesh;
};
struct culler_impl {
    std::string name;
    cull_function cull;
};

// Row `row` of a table, called with the entry point's signature.
template <std::size_t row>
int32_t mesh_via(const uint8_t* section, korvel_face_vertex* out, int32_t capacity) {
    return int32_t(mesher::paths[row].mesh(section, out, uint32_t(capacity)));
}

template <std::size_t row>
int32_t cull_via(const float* planes, const float* boxes, int32_t count, uint8_t* bits) {
    return int32_t(culling::paths[row].cull(planes, boxes, uint32_t(count), bits));
}

inline int32_t mesh_export(const uint8_t* section, korvel_face_vertex* out, int32_t capacity) {
    return korvel_mesh_chunk_section(section, out, capacity);
}

inline int32_t cull_export(const float* planes, const float* boxes, int32_t count, uint8_t* bits) {
    return korvel_cull_aabb_batch(reinterpret_cast<const korvel_frustum_planes*>(planes),
                                  reinterpret_cast<const korvel_aabb*>(boxes), count, bits);
}

// The entry point, then the rows of `table` this CPU runs, each called
// through via<row>.
template <class Impl, class Function, const auto& table, template <std::size_t> class Via, std::size_t... rows>
std::vector<Impl> impls_of(Function entry_point, std::index_sequence<rows...>) {
    std::vector<Impl> impls = {{"export", entry_point}};
    ((table[rows].runs() ? impls.push_back({table[rows].name, Via<rows>::function}) : void()), ...);
    return impls;
}

template <std::size_t row>
struct mesh_row {
    static constexpr mesh_function function = mesh_via<row>;
};
template <std::size_t row>
struct cull_row {
    static constexpr cull_function function = cull_via<row>;
};

inline std::vector<mesher_impl> mesher_impls() {
    return impls_of<mesher_impl, mesh_function, mesher::paths, mesh_row>(
        mesh_export, std::make_index_sequence<std::size(mesher::paths)>());
}

inline std::vector<culler_impl> culler_impls() {
    return impls_of<culler_impl, cull_function, culling::paths, cull_row>(
        cull_export, std::make_index_sequence<std::size(culling::paths)>());
}

// Each mesher path's two steps on their own (mesher/paths.hpp), for the
// tests of the copy and of the walk over a copy: not in the library's rows,
// which hold only what the dispatcher calls, but named by path from the
// same list.
struct mesher_steps {
    const char* name;
    bool (*runs)();
    bool (*copy)(uint8_t* grid, const uint8_t* section);
    uint32_t (*mesh_copy)(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity);
};

#define KORVEL_TEST_MESHER_STEPS(name, runs) mesher_steps{#name, runs, mesher::name::copy, mesher::name::mesh_copy},
inline constexpr mesher_steps mesher_step_rows[] = {KORVEL_PATHS(KORVEL_TEST_MESHER_STEPS)};
#undef KORVEL_TEST_MESHER_STEPS

// The rows of mesher_step_rows that run here.
inline std::vector<mesher_steps> mesher_paths() {
    std::vector<mesher_steps> paths;
    for (const mesher_steps& p : mesher_step_rows)
        if (p.runs()) paths.push_back(p);
    return paths;
}

// The names of every row of a table, whether this CPU runs it or not.
template <class Row, std::size_t rows>
std::vector<std::string> names_of(const Row (&table)[rows]) {
    std::vector<std::string> names;
    for (const Row& row : table) names.push_back(row.name);
    return names;
}

}  // namespace korvel::test
