// The copy and the bit pass: the section read once, air told on the way.
// Part of the mesher's algorithm, written once over an instruction set's
// vocabulary (mesher/simd_*.hpp): mesher/mesh.inl includes it in each
// path's translation unit, inside that path's namespace.
#pragma once

#include <cstdint>

#include "mesher/contract.inl"
#include "mesher/section_layout.hpp"

namespace korvel::mesher::KORVEL_ISA {
namespace {

// The private copy of the host's section, and whether it holds any block:
// one pass of the widest loads and stores the path has, ORing the bytes on
// the way in four independent chains, so that a section of air (the
// commonest kind in a world) is told by the copy itself, with no second
// read of the bytes, and the copy goes at the path's widest stores where
// the C library's memcpy would not.
inline bool copy_section(uint8_t* grid, const uint8_t* section) {
    constexpr int chains = 4;
    constexpr int section_groups = edge * layer_bytes / group_bytes;
    static_assert(section_groups % chains == 0);
    group any[chains];
    for (int k = 0; k < chains; ++k) any[k] = all_zeros();
#pragma GCC unroll 2
    for (int g = 0; g < section_groups; g += chains)
        for (int k = 0; k < chains; ++k) {
            const group bytes = load_group(section + (g + k) * group_bytes);
            store_group(grid + (g + k) * group_bytes, bytes);
            any[k] = bits_or(any[k], bytes);
        }
    return any_solid(zero_bytes_of(bits_or(bits_or(any[0], any[1]), bits_or(any[2], any[3]))));
}

}  // namespace
}  // namespace korvel::mesher::KORVEL_ISA
