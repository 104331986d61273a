// The full groups of a batch in chunks, the planes outermost: the
// WebAssembly build's walk.
// Part of the culler's loop (culling/cull.inl), which includes it in each
// path's translation unit, inside that path's namespace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "culling/box_groups.inl"
#include "culling/plane_set.hpp"
#include "culling/plane_test.inl"

namespace korvel::culling::KORVEL_ISA {
namespace {

// WebAssembly: V8 allocates vector registers less well than GCC. With a
// whole group in registers (twelve fields, the planes' broadcasts) it
// spilled most of them and made each corner choice a branch around the
// transposing shuffles. So here a chunk of groups is transposed once into
// memory, one array per field, and the planes run outermost: each plane's
// corner choice and broadcasts are made once per chunk, and the inner loop
// is three loads, the plane test's multiplies and adds and its running
// minimum, per four boxes, which V8 keeps in registers. Every lane still
// computes exactly what the scalar test does. 128 boxes a chunk: 3.5 KiB
// of stack.
constexpr uint32_t chunk_groups = 16;

inline void rejected_chunk(const plane_set& planes, const float* boxes, uint32_t groups, uint32_t* rejected) {
    constexpr uint32_t quads_per_group = group_boxes / lanes;
    constexpr uint32_t max_quads = chunk_groups * quads_per_group;
    vec fields[box_fields][max_quads];
    vec lowest[max_quads];
    const uint32_t quad_count = groups * quads_per_group;
    for (uint32_t q = 0; q < quad_count; ++q) {
        const transposed_boxes quad = load_transposed(boxes + q * lanes * box_fields);
        for (int f = 0; f < box_fields; ++f) fields[f][q] = quad.field[f];
        lowest[q] = zero();
    }
    const vec* const columns[box_fields] = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    for (int p = 0; p < plane_count; ++p) {
        const vec *x, *y, *z;
        positive_vertex(planes, p, columns, x, y, z);
        const plane_registers plane = broadcast_plane(planes, p);
        for (uint32_t q = 0; q < quad_count; ++q)
            lowest[q] = running_min_ignoring_nan(plane_value(plane, x[q], y[q], z[q]), lowest[q]);
    }
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t byte = 0;
        for (uint32_t k = 0; k < quads_per_group; ++k) byte |= lanes_outside(lowest[g * quads_per_group + k]) << (k * lanes);
        rejected[g] = byte;
    }
}

// Writes the bits of the first `full_groups` groups of 8 boxes; returns how
// many of their boxes are visible.
inline uint32_t visible_full_groups(const plane_set& planes, const float* boxes, uint32_t full_groups, uint8_t* bits) {
    uint32_t visible = 0;
    for (uint32_t g = 0; g < full_groups; g += chunk_groups) {
        const uint32_t groups = full_groups - g < chunk_groups ? full_groups - g : chunk_groups;
        uint32_t rejected[chunk_groups];
        rejected_chunk(planes, boxes + size_t(g) * group_floats, groups, rejected);
        for (uint32_t i = 0; i < groups; ++i) {
            const uint32_t byte = ~rejected[i] & 0xFFu;
            bits[g + i] = uint8_t(byte);
            visible += count_bits8(byte);
        }
    }
    return visible;
}

}  // namespace
}  // namespace korvel::culling::KORVEL_ISA
