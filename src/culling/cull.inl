// The culler's loop in groups of 8 boxes, one output byte each, written
// once over an instruction set's vocabulary: a path's translation unit
// defines KORVEL_ISA (its namespace), includes its vocabulary
// (culling/simd_*.hpp: 4 boxes a register with SSE, 8 with AVX2), then this
// file. Everything here but the path's row function has internal linkage,
// so copies never merge across sets.
//
// Each group is transposed to one register per field (box_groups.inl) and
// put to the plane test (plane_test.inl). The whole groups of a batch are
// walked by group_walk.inl (native) or chunk_walk.inl (WebAssembly); the
// last, partial group here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "culling/box_groups.inl"
#include "culling/plane_set.hpp"

// The full groups: group by group natively; on WebAssembly, whose engines
// keep fewer of a group's registers, in chunks with the planes outermost.
#if defined(__wasm_simd128__)
#include "culling/chunk_walk.inl"
#else
#include "culling/group_walk.inl"
#endif

namespace korvel::culling::KORVEL_ISA {
namespace {

uint32_t cull(const float* plane_values, const float* boxes, uint32_t count, uint8_t* bits) {
    const plane_set planes = read_planes(plane_values);
    const uint32_t full_groups = count / group_boxes;
    uint32_t visible = visible_full_groups(planes, boxes, full_groups, bits);

    // The last boxes go through a padded copy so no read passes box
    // count - 1; only their own bits of the last byte change. The padding
    // repeats the last box: its lanes then compute what a real box computes
    // and raise no floating-point flag the caller's own values do not. Zero
    // boxes would (inf * 0 is invalid; a subnormal d alone underflows under
    // flush-to-zero), and a host with traps on would die of it.
    const uint32_t rest = count % group_boxes;
    if (rest != 0) {
        const float* tail = boxes + size_t(full_groups) * group_floats;
        float padded[group_floats];
        std::memcpy(padded, tail, rest * box_fields * sizeof(float));
        for (uint32_t i = rest; i < group_boxes; ++i)
            std::memcpy(padded + i * box_fields, tail + (rest - 1) * box_fields, box_fields * sizeof(float));
        const uint32_t kept = (1u << rest) - 1u;
        const uint32_t byte = visible_group(planes, padded) & kept;
        bits[full_groups] = uint8_t((bits[full_groups] & ~kept) | byte);
        visible += count_bits8(byte);
    }
    return visible;
}

}  // namespace

// The path's row of the table (culling/paths.hpp).
uint32_t cull_boxes(const float* planes, const float* boxes, uint32_t count, uint8_t* bits) {
    return cull(planes, boxes, count, bits);
}

}  // namespace korvel::culling::KORVEL_ISA
