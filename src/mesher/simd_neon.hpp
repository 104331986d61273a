// The mesher's vocabulary for NEON (Advanced SIMD), which every aarch64 CPU
// has: one row a group, 16-byte stores, as with SSE2. NEON has no byte
// mask move (movemask); where the algorithm asks a question of a whole
// register, an across-lanes minimum or maximum answers it, and where it
// needs a bit per byte, the bytes are masked with their bit's weight and
// added pairwise. The words and what each must do: mesher/contract.inl.
#pragma once

#include <arm_neon.h>
#include <cstdint>

#include "mesher/face_templates.hpp"
#include "mesher/section_layout.hpp"
#include "mesher/voxel_words.hpp"

#ifndef KORVEL_ISA
#error "define KORVEL_ISA before including a mesher vocabulary"
#endif
#if !defined(__ARM_NEON)
#error "the NEON vocabulary needs a compiler targeting Advanced SIMD (every aarch64 compiler does)"
#endif

namespace korvel::mesher::KORVEL_ISA {
namespace {

// A group is one row, one 16-byte register.
using group = uint8x16_t;
constexpr int rows_per_group = 1;

inline group load_group(const uint8_t* p) { return vld1q_u8(p); }
inline group all_ones() { return vdupq_n_u8(0xFF); }
inline group all_zeros() { return vdupq_n_u8(0); }
inline group broadcast(uint8_t b) { return vdupq_n_u8(b); }
inline group zero_bytes_of(group g) { return vceqzq_u8(g); }
inline group bits_and(group a, group b) { return vandq_u8(a, b); }
inline group bits_or(group a, group b) { return vorrq_u8(a, b); }
inline group bits_and_not(group a, group b) { return vbicq_u8(b, a); }  // ~a & b
// The bytes of `empty` are 0 or 0xFF, so a word below 0xFFFFFFFF holds a
// 0 byte: the minimum of four words is a shorter reduction than of sixteen
// bytes.
inline bool any_solid(group empty) { return vminvq_u32(vreinterpretq_u32_u8(empty)) != 0xFFFFFFFFu; }
// 1 when the row has a non-zero byte.
inline uint32_t rows_with_bytes(group g) { return uint32_t(vmaxvq_u32(vreinterpretq_u32_u8(g)) != 0); }
inline group six_or_none_bytes(group faces) {
    return vorrq_u8(vceqzq_u8(faces), vceqq_u8(faces, vdupq_n_u8(all_face_slots)));
}
inline bool all_bytes_set(group g) { return vminvq_u32(vreinterpretq_u32_u8(g)) == 0xFFFFFFFFu; }
inline group lane_bytes_up(group g) { return vextq_u8(vdupq_n_u8(0), g, 15); }  // byte x gets byte x - 1
inline group lane_bytes_down(group g) { return vextq_u8(g, vdupq_n_u8(0), 1); }  // byte x gets byte x + 1
inline group rows_before(group previous, group) { return previous; }
inline group rows_after(group, group next) { return next; }
inline void store_group(void* at, group g) { vst1q_u8(static_cast<uint8_t*>(at), g); }
inline group lane_ends(uint8_t first, uint8_t last) {
    return vsetq_lane_u8(last, vsetq_lane_u8(first, vdupq_n_u8(0), 0), 15);
}

constexpr int group_bytes = rows_per_group * row_bytes;

alignas(16) constexpr uint32_t voxel_xs[edge] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// All sixteen voxels at once: the block ids widened to words, the xyz words
// beside them, and each pair stored interleaved (xyz, block) by one store.
inline void fill_row_voxels(row_voxels& voxels, const uint8_t* row, uint32_t row_yz) {
    const uint8x16_t blocks = vld1q_u8(row);
    const uint16x8_t blocks16[2] = {vmovl_u8(vget_low_u8(blocks)), vmovl_high_u8(blocks)};
    const uint32x4_t yz = vdupq_n_u32(row_yz);
    auto* out = reinterpret_cast<uint32_t*>(voxels.word);
    for (int quad = 0; quad < 4; ++quad) {
        const uint16x8_t half = blocks16[quad / 2];
        const uint32x4_t block32 = quad % 2 == 0 ? vmovl_u16(vget_low_u16(half)) : vmovl_high_u16(half);
        const uint32x4_t xyz = vaddq_u32(vld1q_u32(voxel_xs + 4 * quad), yz);
        vst2q_u32(out + 8 * quad, (uint32x4x2_t{{xyz, block32}}));
    }
}

// A face is 18 words (72 bytes) with period 3: xyz, 0, block. 16-byte lanes
// meet that period at phases 0, 16 and 32 bytes (then 48 = 0): words
// (xyz, 0, block, xyz), (0, block, xyz, 0) and (block, xyz, 0, block).
// Each phase is one table lookup from the voxel's 8 bytes, an index of
// 0xFF giving a 0 byte.
struct alignas(16) phase_indices {
    uint8_t bytes[3][16];
};

constexpr phase_indices make_phase_indices() {
    phase_indices p{};
    for (int phase = 0; phase < 3; ++phase)
        for (int word = 0; word < 4; ++word) {
            const int kind = (4 * phase + word) % 3;  // 0 xyz, 1 zero, 2 block
            for (int byte = 0; byte < 4; ++byte)
                p.bytes[phase][4 * word + byte] = kind == 0 ? uint8_t(byte) : kind == 2 ? uint8_t(4 + byte) : 0xFF;
        }
    return p;
}

constexpr phase_indices voxel_phase_indices = make_phase_indices();

struct voxel_phases {
    uint32x4_t at[3];
};

inline voxel_phases phases_of(uint64_t voxel) {
    // The upper half is zero: a plain 8-byte load or move fills the register.
    const uint8x16_t words = vcombine_u8(vcreate_u8(voxel), vdup_n_u8(0));
    voxel_phases p;
    for (int phase = 0; phase < 3; ++phase)
        p.at[phase] = vreinterpretq_u32_u8(vqtbl1q_u8(words, vld1q_u8(voxel_phase_indices.bytes[phase])));
    return p;
}

// A face's last 8 bytes (last_vertex_tail, face_templates.hpp) are kept in
// a register instead of loaded per face. Their voxel words are 0 and the
// block, the low half of phase 16.
// The face's 72 bytes: template plus the voxel's words, in plain stores that
// end exactly at the face.
inline void write_face(uint8_t* dst, const face_template& t, uint64_t voxel) {
    const voxel_phases p = phases_of(voxel);
    const auto* tw = reinterpret_cast<const uint32_t*>(t.bytes);
    auto* out = reinterpret_cast<uint32_t*>(dst);
    vst1q_u32(out + 0, vaddq_u32(vld1q_u32(tw + 0), p.at[0]));
    vst1q_u32(out + 4, vaddq_u32(vld1q_u32(tw + 4), p.at[1]));
    vst1q_u32(out + 8, vaddq_u32(vld1q_u32(tw + 8), p.at[2]));
    vst1q_u32(out + 12, vaddq_u32(vld1q_u32(tw + 12), p.at[0]));
    const uint32x2_t tail = vreinterpret_u32_u8(vld1_u8(last_vertex_tail.bytes));
    vst1_u32(out + 16, vadd_u32(tail, vget_low_u32(p.at[1])));
}

// A voxel's six faces, 432 bytes: 27 chunks of 16 bytes, at the phases 0,
// 16, 32 in turn. 27 stores instead of 30, and no loop over the faces.
inline void write_six_faces(uint8_t* dst, uint64_t voxel) {
    const voxel_phases p = phases_of(voxel);
    const auto* tw = reinterpret_cast<const uint32_t*>(six_face_templates.bytes);
    auto* out = reinterpret_cast<uint32_t*>(dst);
#pragma GCC unroll 27
    for (int k = 0; k < six_faces_bytes / 16; ++k) vst1q_u32(out + 4 * k, vaddq_u32(vld1q_u32(tw + 4 * k), p.at[k % 3]));
}

// Bit i % 8 in byte i: a row's "empty" bytes masked with it and added
// pairwise become one bit per byte, in the byte's order.
alignas(16) constexpr uint8_t bit_of_byte[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

// The 64 bits of four consecutive groups' bytes, one bit per byte (0xFF or
// 0), byte i of group q on bit 16q + i: three rounds of pairwise adds fold
// the 64 weighted bytes into 8.
inline uint64_t bits_of_four(group g0, group g1, group g2, group g3) {
    const uint8x16_t weight = vld1q_u8(bit_of_byte);
    const uint8x16_t low = vpaddq_u8(vandq_u8(g0, weight), vandq_u8(g1, weight));
    const uint8x16_t high = vpaddq_u8(vandq_u8(g2, weight), vandq_u8(g3, weight));
    const uint8x16_t quarters = vpaddq_u8(low, high);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(quarters, quarters)), 0);
}

inline void find_section_solids(section_solids& solids, const uint8_t* grid) {
    solids.occupied = 0;
    // Each row's mask is 16 bits, a quarter of a word. The empty voxels are
    // counted per byte lane (at most 16 a layer), then added into 16-bit
    // lanes once a layer.
    uint16x8_t empty_sums = vdupq_n_u16(0);
    for (int y = 0; y < edge; ++y) {
        uint8x16_t empties = vdupq_n_u8(0);
        for (int w = 0; w < layer_words; ++w) {
            const uint8_t* rows = grid + y * layer_bytes + 4 * w * group_bytes;
            group empty[4];
            for (int quarter = 0; quarter < 4; ++quarter) {
                empty[quarter] = zero_bytes_of(load_group(rows + quarter * group_bytes));
                empties = vsubq_u8(empties, empty[quarter]);
            }
            const uint64_t word = ~bits_of_four(empty[0], empty[1], empty[2], empty[3]);
            solids.words[layer_words * y + w] = word;
            solids.occupied |= uint64_t(word != 0) << (layer_words * y + w);
        }
        empty_sums = vpadalq_u8(empty_sums, empties);
    }
    solids.count = uint32_t(edge * layer_bytes) - uint32_t(vaddvq_u16(empty_sums));
}

// Bit g set when row g of the layer whose mask is `words` has a solid
// voxel: the sixteen 16-bit rows tested at once, narrowed to a byte each and
// folded to a bit each.
inline uint32_t groups_of(const uint64_t* words) {
    const auto* rows = reinterpret_cast<const uint16_t*>(words);
    const uint16x8_t rows_0_7 = vld1q_u16(rows), rows_8_15 = vld1q_u16(rows + 8);
    const uint8x16_t solid = vcombine_u8(vmovn_u16(vtstq_u16(rows_0_7, rows_0_7)), vmovn_u16(vtstq_u16(rows_8_15, rows_8_15)));
    const uint8x16_t bits = vandq_u8(solid, vld1q_u8(bit_of_byte));
    return uint32_t(vaddv_u8(vget_low_u8(bits))) | uint32_t(vaddv_u8(vget_high_u8(bits))) << 8;
}

// The solid voxels whose six neighbours are all empty or outside, one bit
// each like the mask: a layer's four words are two registers, and its
// neighbours' bits are shifts of them (x by one bit, z by 16 with the row
// that crosses into the word before or after) and the layers below and
// above.
inline void find_isolated_voxels(section_voxels& isolated, const section_solids& solids) {
    const uint64x2_t zero = vdupq_n_u64(0);
    const uint64x2_t first_x = vdupq_n_u64(row_start_bits), last_x = vdupq_n_u64(row_end_bits);
    const uint64_t* words = solids.words;  // words 0-1 and 2-3 of each layer
    uint64x2_t below[2] = {zero, zero};
    uint64x2_t layer[2] = {vld1q_u64(words), vld1q_u64(words + 2)};
    for (int y = 0; y < edge; ++y) {
        uint64x2_t above[2] = {zero, zero};
        if (y + 1 < edge) above[0] = vld1q_u64(words + 4 * (y + 1)), above[1] = vld1q_u64(words + 4 * (y + 1) + 2);
        // Words 1 and 2: after words 0 and 1, before words 2 and 3.
        const uint64x2_t middle = vextq_u64(layer[0], layer[1], 1);
        const uint64x2_t words_before[2] = {vextq_u64(zero, layer[0], 1), middle};
        const uint64x2_t words_after[2] = {middle, vextq_u64(layer[1], zero, 1)};
        for (int h = 0; h < 2; ++h) {
            const uint64x2_t minus_x = vbicq_u64(vshlq_n_u64(layer[h], 1), first_x);
            const uint64x2_t plus_x = vbicq_u64(vshrq_n_u64(layer[h], 1), last_x);
            const uint64x2_t minus_z = vorrq_u64(vshlq_n_u64(layer[h], edge), vshrq_n_u64(words_before[h], 64 - edge));
            const uint64x2_t plus_z = vorrq_u64(vshrq_n_u64(layer[h], edge), vshlq_n_u64(words_after[h], 64 - edge));
            const uint64x2_t solid_beside =
                vorrq_u64(vorrq_u64(vorrq_u64(minus_x, plus_x), vorrq_u64(minus_z, plus_z)), vorrq_u64(below[h], above[h]));
            vst1q_u64(isolated.words + 4 * y + 2 * h, vbicq_u64(layer[h], solid_beside));
            below[h] = layer[h];
            layer[h] = above[h];
        }
    }
}

}  // namespace
}  // namespace korvel::mesher::KORVEL_ISA
