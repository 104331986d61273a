// The mesher's vocabulary for AVX-512 (F, BW, VL): two rows a group, as
// with AVX2, and 64-byte stores for the faces. Only the voxel registers and
// the face writers are its own; the groups and the solid-voxel passes are
// the AVX2 ones (mesher/simd_avx2_groups.hpp), which the compiler may encode
// with the wider set's instructions. The words and what each must do:
// mesher/contract.inl.
#pragma once

#include <immintrin.h>
#include <cstdint>

#include "mesher/simd_avx2_groups.hpp"

#if !defined(__AVX512F__) || !defined(__AVX512BW__) || !defined(__AVX512VL__)
#error "the AVX-512 vocabulary needs its translation unit compiled with -mavx512f -mavx512bw -mavx512vl"
#endif

namespace korvel::mesher::KORVEL_ISA {
namespace {

// Voxel x (0..15) of the row, in every word of the register.
inline __m512i voxel_of_x(const row_voxels& voxels, uint32_t x) { return _mm512_set1_epi32(int(voxels.word[x])); }

// The voxel of bit b of a row's face word `half`.
inline __m512i voxel_of_bit(const row_voxels& voxels, int half, uint32_t b) {
    return voxel_of_x(voxels, 8u * uint32_t(half) + (b >> 3));
}

// One voxel built directly, for the faces the writer knows without a row's
// face bits.
inline __m512i voxel_at(uint32_t x, uint32_t row_yz, uint8_t block) {
    return _mm512_set1_epi32(int(x | row_yz | uint32_t(block) << 24));
}

// Byte shuffles that spread a voxel (in every word of a register) over 64
// bytes of a face from `phase` of its 12-byte period. VPSHUFB shuffles
// within each 16-byte lane, and every lane holds the voxel's word.
struct alignas(64) spread_mask {
    uint8_t bytes[64];
};

constexpr spread_mask make_spread_mask(int phase) {
    constexpr uint8_t zero = 0x80;  // a shuffle index with its top bit set gives 0
    spread_mask mask{};
    for (int i = 0; i < 64; ++i) {
        const int at = (phase + i) % 12;
        mask.bytes[i] = at < 3 ? uint8_t(at) : at == 8 ? uint8_t(3) : zero;
    }
    return mask;
}

constexpr spread_mask spread_from_0 = make_spread_mask(0);
constexpr spread_mask spread_from_4 = make_spread_mask(4);
constexpr spread_mask spread_from_8 = make_spread_mask(8);

// The low 16 or 32 bytes of a register, no instruction. (GCC 12's
// _mm512_castsi512_si128 and _si256 go through extracts whose unused merge
// operand -Wmaybe-uninitialized reports.)
inline __m128i low_16_bytes(__m512i v) { return __m128i(__builtin_shufflevector(__v8di(v), __v8di(v), 0, 1)); }
inline __m256i low_32_bytes(__m512i v) { return __m256i(__builtin_shufflevector(__v8di(v), __v8di(v), 0, 1, 2, 3)); }

inline __m512i spread(__m512i voxel, const spread_mask& mask) {
    return _mm512_shuffle_epi8(voxel, _mm512_load_si512(mask.bytes));
}

// The face's 72 bytes: template plus the voxel's bytes, one 64-byte store
// and a 16-byte one that ends exactly at the face.
inline void write_face(uint8_t* dst, const face_template& t, __m512i voxel) {
    _mm512_storeu_si512(dst, _mm512_add_epi32(_mm512_loadu_si512(t.bytes), spread(voxel, spread_from_0)));
    // Bytes 56..71 are at phase 8, the phase the low lane of spread_from_8
    // starts at; the store rewrites bytes 56..63 with what they hold.
    const __m128i tail_spread = low_16_bytes(spread(voxel, spread_from_8));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.bytes + 56));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 56), _mm_add_epi32(tail, tail_spread));
}

// A voxel's six faces, 432 bytes: chunk k of 64 bytes meets the 12-byte
// period at phase 64k mod 12, so 0, 4, 8 in turn; the 48 bytes left from
// byte 384 (phase 0) are a 32-byte store and, from byte 416 (phase 8), a
// 16-byte one. 8 stores instead of 14, no two overlapping.
inline void write_six_faces(uint8_t* dst, __m512i voxel) {
    const __m512i phase[3] = {spread(voxel, spread_from_0), spread(voxel, spread_from_4), spread(voxel, spread_from_8)};
    const uint8_t* tw = six_face_templates.bytes;
#pragma GCC unroll 6
    for (int k = 0; k < six_faces_bytes / 64; ++k)
        _mm512_storeu_si512(dst + 64 * k, _mm512_add_epi32(_mm512_loadu_si512(tw + 64 * k), phase[k % 3]));
    constexpr int last = six_faces_bytes / 64 * 64;
    static_assert(last % 12 == 0 && six_faces_bytes - last == 48, "48 bytes left, from phase 0");
    const __m256i at_384 = _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(tw + last)),
                                            low_32_bytes(phase[0]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + last), at_384);
    const __m128i at_416 = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(tw + last + 32)),
                                         low_16_bytes(phase[2]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + last + 32), at_416);
}

}  // namespace
}  // namespace korvel::mesher::KORVEL_ISA
