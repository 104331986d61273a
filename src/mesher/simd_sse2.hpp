// The mesher's vocabulary for SSE2, which every x86-64 CPU has: one row a
// group, 16-byte stores. The WebAssembly build compiles it too, emscripten
// translating the intrinsics to SIMD128. The words and what each must do:
// mesher/contract.inl.
#pragma once

#include <emmintrin.h>
#include <cstdint>

#include "mesher/face_templates.hpp"
#include "mesher/section_layout.hpp"
#include "mesher/voxel_words.hpp"

#ifndef KORVEL_ISA
#error "define KORVEL_ISA before including a mesher vocabulary"
#endif

namespace korvel::mesher::KORVEL_ISA {
namespace {

// A group is one row, one 16-byte register.
using group = __m128i;
constexpr int rows_per_group = 1;

inline group load_group(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline group all_ones() { return _mm_set1_epi8(-1); }
inline group all_zeros() { return _mm_setzero_si128(); }
inline group broadcast(uint8_t b) { return _mm_set1_epi8(char(b)); }
inline group zero_bytes_of(group g) { return _mm_cmpeq_epi8(g, _mm_setzero_si128()); }
inline group bits_and(group a, group b) { return _mm_and_si128(a, b); }
inline group bits_or(group a, group b) { return _mm_or_si128(a, b); }
inline group bits_and_not(group a, group b) { return _mm_andnot_si128(a, b); }  // ~a & b
inline bool any_solid(group empty) { return _mm_movemask_epi8(empty) != 0xFFFF; }
// 1 when the row has a non-zero byte.
inline uint32_t rows_with_bytes(group g) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(g, _mm_setzero_si128())) != 0xFFFF);
}
inline group six_or_none_bytes(group faces) {
    return _mm_or_si128(_mm_cmpeq_epi8(faces, _mm_setzero_si128()), _mm_cmpeq_epi8(faces, broadcast(all_face_slots)));
}
inline bool all_bytes_set(group g) { return _mm_movemask_epi8(g) == 0xFFFF; }
inline group lane_bytes_up(group g) { return _mm_slli_si128(g, 1); }    // byte x gets byte x - 1
inline group lane_bytes_down(group g) { return _mm_srli_si128(g, 1); }  // byte x gets byte x + 1
inline group rows_before(group previous, group) { return previous; }
inline group rows_after(group, group next) { return next; }
inline void store_group(void* at, group g) { _mm_store_si128(static_cast<__m128i*>(at), g); }
inline group lane_ends(uint8_t first, uint8_t last) {
    const auto f = char(first), l = char(last);
    return _mm_setr_epi8(f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, l);
}

constexpr int group_bytes = rows_per_group * row_bytes;

// All sixteen voxels at once: a handful of vector operations, cheaper than
// building each face's voxel from its block id on the way.
inline void fill_row_voxels(row_voxels& voxels, const uint8_t* row, uint32_t row_yz) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i blocks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i blocks16[2] = {_mm_unpacklo_epi8(blocks, zero), _mm_unpackhi_epi8(blocks, zero)};
    const __m128i yz = _mm_set1_epi32(int(row_yz));
    auto* out = reinterpret_cast<__m128i*>(voxels.word);
    for (int quad = 0; quad < 4; ++quad) {
        const __m128i block32 = quad % 2 == 0 ? _mm_unpacklo_epi16(blocks16[quad / 2], zero)
                                              : _mm_unpackhi_epi16(blocks16[quad / 2], zero);
        const __m128i xyz = _mm_add_epi32(_mm_setr_epi32(4 * quad, 4 * quad + 1, 4 * quad + 2, 4 * quad + 3), yz);
        _mm_store_si128(out + 2 * quad, _mm_unpacklo_epi32(xyz, block32));
        _mm_store_si128(out + 2 * quad + 1, _mm_unpackhi_epi32(xyz, block32));
    }
}

// A face's last 8 bytes (last_vertex_tail, face_templates.hpp) are kept in
// a register instead of loaded per face, one load fewer per face. (The AVX2
// vocabulary loads them: there the shuffle a register would need costs
// more than the load.)
// The face's 72 bytes: template plus the voxel's words, in plain stores that
// end exactly at the face.
inline void write_face(uint8_t* dst, const face_template& t, uint64_t voxel) {
    // Words of `words`: 0 = xyz, 1 = block, 2 = 0 (from the register's
    // upper half).
    const __m128i words = _mm_cvtsi64_si128(int64_t(voxel));
    // 16-byte lanes meet the 12-byte period at phases 0, 16, 32 (then 48 = 0).
    const __m128i phase_0 = _mm_shuffle_epi32(words, _MM_SHUFFLE(0, 1, 2, 0));
    const __m128i phase_16 = _mm_shuffle_epi32(words, _MM_SHUFFLE(2, 0, 1, 2));
    const __m128i phase_32 = _mm_shuffle_epi32(words, _MM_SHUFFLE(1, 2, 0, 1));
    const auto* tw = reinterpret_cast<const __m128i*>(t.bytes);
    auto* out = reinterpret_cast<__m128i*>(dst);
    _mm_storeu_si128(out + 0, _mm_add_epi32(_mm_load_si128(tw + 0), phase_0));
    _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_load_si128(tw + 1), phase_16));
    _mm_storeu_si128(out + 2, _mm_add_epi32(_mm_load_si128(tw + 2), phase_32));
    _mm_storeu_si128(out + 3, _mm_add_epi32(_mm_load_si128(tw + 3), phase_0));
    const __m128i words_16_17 = _mm_shuffle_epi32(words, _MM_SHUFFLE(0, 0, 1, 2));
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(last_vertex_tail.bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 64), _mm_add_epi32(tail, words_16_17));
}

// A voxel's six faces, 432 bytes: 27 chunks of 16 bytes, at the phases 0,
// 16, 32 of write_face in turn. 27 stores instead of 30, and no loop over
// the faces.
inline void write_six_faces(uint8_t* dst, uint64_t voxel) {
    const __m128i words = _mm_cvtsi64_si128(int64_t(voxel));
    const __m128i phase[3] = {_mm_shuffle_epi32(words, _MM_SHUFFLE(0, 1, 2, 0)), _mm_shuffle_epi32(words, _MM_SHUFFLE(2, 0, 1, 2)),
                              _mm_shuffle_epi32(words, _MM_SHUFFLE(1, 2, 0, 1))};
    const auto* tw = reinterpret_cast<const __m128i*>(six_face_templates.bytes);
#if defined(__wasm_simd128__)
    // The compiler folds the 27 template loads into 16-byte constants, which
    // V8 builds from two 8-byte halves each, four instructions, and may
    // build again for every voxel where a load is one: the table's address
    // is hidden from the compiler, so the loads stay loads.
    __asm__("" : "+r"(tw));
#endif
    auto* out = reinterpret_cast<__m128i*>(dst);
#pragma GCC unroll 27
    for (int k = 0; k < six_faces_bytes / 16; ++k) _mm_storeu_si128(out + k, _mm_add_epi32(_mm_load_si128(tw + k), phase[k % 3]));
}

inline void find_section_solids(section_solids& solids, const uint8_t* grid) {
    solids.occupied = 0;
    // Each row's mask is 16 bits, a quarter of a word.
    const __m128i zero = _mm_setzero_si128();
    __m128i empty_sums = zero;
    for (int y = 0; y < edge; ++y) {
        __m128i empties = zero;
        for (int w = 0; w < layer_words; ++w) {
            uint64_t empty_word = 0;
            for (int quarter = 0; quarter < 4; ++quarter) {
                const __m128i empty = zero_bytes_of(load_group(grid + y * layer_bytes + (4 * w + quarter) * group_bytes));
                empties = _mm_sub_epi8(empties, empty);
                empty_word |= uint64_t(uint32_t(_mm_movemask_epi8(empty))) << (16 * quarter);
            }
            const uint64_t word = ~empty_word;
            solids.words[layer_words * y + w] = word;
            solids.occupied |= uint64_t(word != 0) << (layer_words * y + w);
        }
        empty_sums = _mm_add_epi64(empty_sums, _mm_sad_epu8(empties, zero));
    }
    const uint32_t empty = uint32_t(_mm_cvtsi128_si32(_mm_add_epi64(empty_sums, _mm_unpackhi_epi64(empty_sums, empty_sums))));
    solids.count = uint32_t(edge * layer_bytes) - empty;
}

// Bit g set when row g of the layer whose mask is `words` has a solid
// voxel: the sixteen 16-bit rows compared with zero at once and packed to
// one byte each.
inline uint32_t groups_of(const uint64_t* words) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i rows_0_7 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
    const __m128i rows_8_15 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2));
    const __m128i empty = _mm_packs_epi16(_mm_cmpeq_epi16(rows_0_7, zero), _mm_cmpeq_epi16(rows_8_15, zero));
    return ~uint32_t(_mm_movemask_epi8(empty)) & 0xFFFFu;
}

// The solid voxels whose six neighbours are all empty or outside, one bit
// each like the mask: a layer's four words are two registers, and its
// neighbours' bits are shifts of them (x by one bit, z by 16 with the row
// that crosses into the word before or after) and the layers below and
// above.
inline void find_isolated_voxels(section_voxels& isolated, const section_solids& solids) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i first_x = _mm_set1_epi64x(int64_t(row_start_bits)), last_x = _mm_set1_epi64x(int64_t(row_end_bits));
    const auto* halves = reinterpret_cast<const __m128i*>(solids.words);  // words 0-1 and 2-3 of each layer
    __m128i below[2] = {zero, zero};
    __m128i layer[2] = {_mm_loadu_si128(halves), _mm_loadu_si128(halves + 1)};
    for (int y = 0; y < edge; ++y) {
        __m128i above[2] = {zero, zero};
        if (y + 1 < edge) above[0] = _mm_loadu_si128(halves + 2 * (y + 1)), above[1] = _mm_loadu_si128(halves + 2 * (y + 1) + 1);
        // Words 1 and 2: after words 0 and 1, before words 2 and 3.
        const __m128i middle = _mm_or_si128(_mm_srli_si128(layer[0], 8), _mm_slli_si128(layer[1], 8));
        const __m128i words_before[2] = {_mm_slli_si128(layer[0], 8), middle};
        const __m128i words_after[2] = {middle, _mm_srli_si128(layer[1], 8)};
        for (int h = 0; h < 2; ++h) {
            const __m128i minus_x = _mm_andnot_si128(first_x, _mm_slli_epi64(layer[h], 1));
            const __m128i plus_x = _mm_andnot_si128(last_x, _mm_srli_epi64(layer[h], 1));
            const __m128i minus_z = _mm_or_si128(_mm_slli_epi64(layer[h], edge), _mm_srli_epi64(words_before[h], 64 - edge));
            const __m128i plus_z = _mm_or_si128(_mm_srli_epi64(layer[h], edge), _mm_slli_epi64(words_after[h], 64 - edge));
            const __m128i solid_beside = _mm_or_si128(_mm_or_si128(_mm_or_si128(minus_x, plus_x), _mm_or_si128(minus_z, plus_z)),
                                                      _mm_or_si128(below[h], above[h]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(isolated.words) + 2 * y + h, _mm_andnot_si128(solid_beside, layer[h]));
            below[h] = layer[h];
            layer[h] = above[h];
        }
    }
}

}  // namespace
}  // namespace korvel::mesher::KORVEL_ISA
