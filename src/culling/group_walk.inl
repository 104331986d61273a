// The full groups of a batch, group by group, prefetching ahead.
// Part of the culler's loop (culling/cull.inl), which includes it in each
// path's translation unit, inside that path's namespace.
#pragma once

namespace korvel::culling::KORVEL_ISA {
namespace {

// Batches that no longer fit in the cache stream from memory; asking for the
// boxes about 6 KiB ahead keeps the loads from waiting on it, and costs
// nothing on a batch already in the cache. Only boxes of the batch are ever
// prefetched.
constexpr uint32_t prefetch_groups = 32;

inline void prefetch_group(const float* group) {
    const char* bytes = reinterpret_cast<const char*>(group);
    for (int line = 0; line < group_floats * int(sizeof(float)); line += 64)
        _mm_prefetch(bytes + line, _MM_HINT_T0);
}

// Writes the bits of the first `full_groups` groups of 8 boxes; returns how
// many of their boxes are visible.
inline uint32_t visible_full_groups(const plane_set& planes, const float* boxes, uint32_t full_groups, uint8_t* bits) {
    uint32_t visible = 0;
    for (uint32_t g = 0; g < full_groups; ++g) {
        if (g + prefetch_groups < full_groups) prefetch_group(boxes + size_t(g + prefetch_groups) * group_floats);
        const uint32_t byte = visible_group(planes, boxes + size_t(g) * group_floats);
        bits[g] = uint8_t(byte);
        visible += count_bits8(byte);
    }
    return visible;
}

}  // namespace
}  // namespace korvel::culling::KORVEL_ISA
