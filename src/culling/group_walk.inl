// The full groups of a batch, group by group, prefetching ahead.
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

// The boxes about 6 KiB ahead (plane_test.inl's prefetch_boxes), which
// costs nothing on a batch already in the cache.
constexpr uint32_t prefetch_groups = 32;

// Writes the bits of the first `full_groups` groups of 8 boxes; returns how
// many of their boxes are visible.
inline uint32_t visible_full_groups(const plane_set& planes, const float* boxes, uint32_t full_groups, uint8_t* bits) {
    uint32_t visible = 0;
    for (uint32_t g = 0; g < full_groups; ++g) {
        if (g + prefetch_groups < full_groups)
            prefetch_boxes(boxes + size_t(g + prefetch_groups) * group_floats, group_floats * sizeof(float));
        const uint32_t byte = visible_group(planes, boxes + size_t(g) * group_floats);
        bits[g] = uint8_t(byte);
        visible += count_bits8(byte);
    }
    return visible;
}

}  // namespace
}  // namespace korvel::culling::KORVEL_ISA
