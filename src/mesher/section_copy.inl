// The copy and the bit pass: the section read once, air told on the way.
// Part of the mesher's algorithm, written once over an instruction set's
// vocabulary (mesher/simd_*.hpp): mesher/mesh.inl includes it in each
// path's translation unit, inside that path's namespace.
#pragma once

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

// The number of set bits (the baseline instruction set has no popcnt; this
// is counted once per section).
constexpr uint32_t bit_count(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return uint32_t((v * 0x0101010101010101ull) >> 56);
}
static_assert(bit_count(0) == 0 && bit_count(~0ull) == 64 && bit_count(0x8000000000000001ull) == 2);

}  // namespace
}  // namespace korvel::mesher::KORVEL_ISA
