// The part of the AVX2 vocabulary that the AVX-512 one uses unchanged: a
// group of two rows in a 256-bit register and what the face finder does with
// it, a row's voxels as a table of words, and the passes that make the mask
// of solid voxels and find the isolated ones. Each vocabulary that includes
// it adds its own voxel registers and face writers. It is compiled in the
// includer's namespace (KORVEL_ISA), so each path gets its own copy, built
// with its own translation unit's instruction set.
#pragma once

#include <immintrin.h>
#include <cstdint>

#include "mesher/face_templates.hpp"
#include "mesher/section_layout.hpp"

#ifndef KORVEL_ISA
#error "define KORVEL_ISA before including a mesher vocabulary"
#endif
#if !defined(__AVX2__)
#error "the AVX2 groups need their translation unit compiled with -mavx2 or wider"
#endif

namespace korvel::mesher::KORVEL_ISA {
namespace {

// A group is two consecutive rows, each in its own 16-byte lane.
using group = __m256i;
constexpr int rows_per_group = 2;

inline group load_group(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline group all_ones() { return _mm256_set1_epi8(-1); }
inline group all_zeros() { return _mm256_setzero_si256(); }
inline group broadcast(uint8_t b) { return _mm256_set1_epi8(char(b)); }
inline group zero_bytes_of(group g) { return _mm256_cmpeq_epi8(g, _mm256_setzero_si256()); }
inline group bits_and(group a, group b) { return _mm256_and_si256(a, b); }
inline group bits_or(group a, group b) { return _mm256_or_si256(a, b); }
inline group bits_and_not(group a, group b) { return _mm256_andnot_si256(a, b); }  // ~a & b
inline bool any_solid(group empty) { return uint32_t(_mm256_movemask_epi8(empty)) != 0xFFFFFFFFu; }
// Bit r set when row r of the group has a non-zero byte.
inline uint32_t rows_with_bytes(group g) {
    const uint32_t zero = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(g, _mm256_setzero_si256())));
    return uint32_t((zero & 0xFFFFu) != 0xFFFFu) | uint32_t((zero >> 16) != 0xFFFFu) << 1;
}
// 0xFF where a voxel's face byte is 0 or all six slots.
inline group six_or_none_bytes(group faces) {
    return _mm256_or_si256(_mm256_cmpeq_epi8(faces, _mm256_setzero_si256()), _mm256_cmpeq_epi8(faces, broadcast(all_face_slots)));
}
inline bool all_bytes_set(group g) { return uint32_t(_mm256_movemask_epi8(g)) == 0xFFFFFFFFu; }
inline group lane_bytes_up(group g) { return _mm256_slli_si256(g, 1); }    // byte x gets byte x - 1
inline group lane_bytes_down(group g) { return _mm256_srli_si256(g, 1); }  // byte x gets byte x + 1
// The rows before and after those of `g` in z, from the neighbouring groups.
inline group rows_before(group previous, group g) { return _mm256_permute2x128_si256(previous, g, 0x21); }
inline group rows_after(group g, group next) { return _mm256_permute2x128_si256(g, next, 0x21); }
inline void store_group(void* at, group g) { _mm256_store_si256(static_cast<__m256i*>(at), g); }
// Bytes 0 and 15 of every lane set to `first` and `last`, the rest 0.
inline group lane_ends(uint8_t first, uint8_t last) {
    const auto f = char(first), l = char(last);
    return _mm256_setr_epi8(f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, l, f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, l);
}

constexpr int group_bytes = rows_per_group * row_bytes;

// What one voxel adds to its faces' records. A face is 18 words (72 bytes)
// with period 3 (12-byte records): the voxel's packed x | y << 8 | z << 16,
// then 0 (face, u), then its block id (v and light come from the template
// alone). voxel_of_bit() hands out the voxel of a face bit.
// A voxel is one 32-bit word, x, y, z in bytes 0..2 and the block in byte 3.
// The row's sixteen are a table on the stack, built with two stores, so
// that a face's voxel is one broadcast load, done by the load unit alone,
// where a permute of the row held in two registers would take a shuffle
// port from the faces' own spreads.
struct alignas(32) row_voxels {
    uint32_t word[edge];
};

inline void fill_row_voxels(row_voxels& voxels, const uint8_t* row, uint32_t row_yz) {
    const __m256i yz = _mm256_set1_epi32(int(row_yz));
    for (int half = 0; half < 2; ++half) {
        const int x = 8 * half;
        const __m256i blocks = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x)));
        const __m256i xyz = _mm256_add_epi32(yz, _mm256_setr_epi32(x, x + 1, x + 2, x + 3, x + 4, x + 5, x + 6, x + 7));
        _mm256_store_si256(reinterpret_cast<__m256i*>(voxels.word + x), _mm256_or_si256(xyz, _mm256_slli_epi32(blocks, 24)));
    }
}

inline void find_section_solids(section_solids& solids, const uint8_t* grid) {
    // Each group's mask is 32 bits, half of a word; the per-byte empty
    // counts reach at most 8 per layer before they are summed.
    __m256i empty_sums = _mm256_setzero_si256();
    for (int y = 0; y < edge; ++y) {
        __m256i empties = _mm256_setzero_si256();
        for (int w = 0; w < layer_words; ++w) {
            const uint8_t* at = grid + y * layer_bytes + 2 * w * group_bytes;
            const __m256i low = zero_bytes_of(load_group(at)), high = zero_bytes_of(load_group(at + group_bytes));
            empties = _mm256_sub_epi8(_mm256_sub_epi8(empties, low), high);
            const uint64_t empty = uint64_t(uint32_t(_mm256_movemask_epi8(low))) |
                                   uint64_t(uint32_t(_mm256_movemask_epi8(high))) << 32;
            solids.words[layer_words * y + w] = ~empty;
        }
        empty_sums = _mm256_add_epi64(empty_sums, _mm256_sad_epu8(empties, _mm256_setzero_si256()));
    }
    // The occupied words from the finished mask, a layer's four at once,
    // rather than a test and a shift for each word on the way (and one NOT
    // per word above, not per half): fewer operations in the pass every
    // section takes.
    uint64_t occupied = 0;
    for (int y = 0; y < edge; ++y) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(solids.words) + y);
        const __m256i empty = _mm256_cmpeq_epi64(words, _mm256_setzero_si256());
        occupied |= uint64_t(~uint32_t(_mm256_movemask_pd(_mm256_castsi256_pd(empty))) & 0xFu) << (layer_words * y);
    }
    solids.occupied = occupied;
    const __m128i sums = _mm_add_epi64(_mm256_castsi256_si128(empty_sums), _mm256_extracti128_si256(empty_sums, 1));
    const uint32_t empty = uint32_t(_mm_cvtsi128_si32(_mm_add_epi64(sums, _mm_unpackhi_epi64(sums, sums))));
    solids.count = uint32_t(edge * layer_bytes) - empty;
}

// Bit g set when group g of the layer whose mask is `words` has a solid
// voxel: each group is one 32-bit half of the mask.
inline uint32_t groups_of(const uint64_t* words) {
    const __m256i halves = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
    const __m256i empty = _mm256_cmpeq_epi32(halves, _mm256_setzero_si256());
    return ~uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(empty))) & 0xFFu;
}

// The solid voxels whose six neighbours are all empty or outside, one bit
// each like the mask: a layer's four words are one register, and its
// neighbours' bits are shifts of it (x by one bit, z by 16 with the row that
// crosses into the word before or after) and the layers below and above.
inline void find_isolated_voxels(section_voxels& isolated, const section_solids& solids) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i first_x = _mm256_set1_epi64x(int64_t(row_start_bits)), last_x = _mm256_set1_epi64x(int64_t(row_end_bits));
    const auto* layers = reinterpret_cast<const __m256i*>(solids.words);
    __m256i below = zero, layer = _mm256_loadu_si256(layers);
    for (int y = 0; y < edge; ++y) {
        const __m256i above = y + 1 < edge ? _mm256_loadu_si256(layers + y + 1) : zero;
        const __m256i words_before = _mm256_blend_epi32(_mm256_permute4x64_epi64(layer, _MM_SHUFFLE(2, 1, 0, 0)), zero, 0x03);
        const __m256i words_after = _mm256_blend_epi32(_mm256_permute4x64_epi64(layer, _MM_SHUFFLE(3, 3, 2, 1)), zero, 0xC0);
        const __m256i minus_x = _mm256_andnot_si256(first_x, _mm256_slli_epi64(layer, 1));
        const __m256i plus_x = _mm256_andnot_si256(last_x, _mm256_srli_epi64(layer, 1));
        const __m256i minus_z = _mm256_or_si256(_mm256_slli_epi64(layer, edge), _mm256_srli_epi64(words_before, 64 - edge));
        const __m256i plus_z = _mm256_or_si256(_mm256_srli_epi64(layer, edge), _mm256_slli_epi64(words_after, 64 - edge));
        const __m256i solid_beside = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(minus_x, plus_x), _mm256_or_si256(minus_z, plus_z)),
                                                     _mm256_or_si256(below, above));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(isolated.words) + y, _mm256_andnot_si256(solid_beside, layer));
        below = layer;
        layer = above;
    }
}

}  // namespace
}  // namespace korvel::mesher::KORVEL_ISA
