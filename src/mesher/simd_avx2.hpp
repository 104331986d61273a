// The mesher's vocabulary for AVX2: two rows a group, 32-byte stores. The
// groups and the solid-voxel passes are in mesher/simd_avx2_groups.hpp,
// shared with the AVX-512 vocabulary; the voxel registers and the face
// writers are here. The words and what each must do: mesher/contract.inl.
#pragma once

#include <immintrin.h>
#include <cstdint>

#include "mesher/simd_avx2_groups.hpp"

#if !defined(__AVX2__)
#error "the AVX2 vocabulary needs its translation unit compiled with -mavx2"
#endif

namespace korvel::mesher::KORVEL_ISA {
namespace {

// Voxel x (0..15) of the row, in every word of the register.
inline __m256i voxel_of_x(const row_voxels& voxels, uint32_t x) { return _mm256_set1_epi32(int(voxels.word[x])); }

// The voxel of bit b of a row's face word `half`.
inline __m256i voxel_of_bit(const row_voxels& voxels, int half, uint32_t b) {
    return voxel_of_x(voxels, 8u * uint32_t(half) + (b >> 3));
}

// One voxel built directly, for the faces the writer knows without a row's
// face bits.
inline __m256i voxel_at(uint32_t x, uint32_t row_yz, uint8_t block) {
    return _mm256_set1_epi32(int(x | row_yz | uint32_t(block) << 24));
}

// Byte shuffles that spread a voxel (in every word of a register) over the
// 32 bytes of a face from `phase` of its 12-byte period.
struct alignas(32) spread_mask {
    uint8_t bytes[32];
};

constexpr spread_mask make_spread_mask(int phase) {
    constexpr uint8_t zero = 0x80;  // a shuffle index with its top bit set gives 0
    spread_mask mask{};
    for (int i = 0; i < 32; ++i) {
        const int at = (phase + i) % 12;
        mask.bytes[i] = at < 3 ? uint8_t(at) : at == 8 ? uint8_t(3) : zero;
    }
    return mask;
}

constexpr spread_mask spread_from_0 = make_spread_mask(0);
constexpr spread_mask spread_from_32 = make_spread_mask(32);

inline __m256i spread(__m256i voxel, const spread_mask& mask) {
    return _mm256_shuffle_epi8(voxel, _mm256_load_si256(reinterpret_cast<const __m256i*>(mask.bytes)));
}

// The face's 72 bytes: template plus the voxel's bytes, in plain stores that
// end exactly at the face.
inline void write_face(uint8_t* dst, const face_template& t, __m256i voxel) {
    const __m256i bytes_32_63 = spread(voxel, spread_from_32);
    const auto* tw = reinterpret_cast<const __m256i*>(t.bytes);
    auto* out = reinterpret_cast<__m256i*>(dst);
    _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(tw), spread(voxel, spread_from_0)));
    _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(tw + 1), bytes_32_63));
    // Bytes 56..71 are at the phase of bytes 32..47 (24 apart): their
    // spread is already made, and the 16-byte store rewrites bytes 56..63
    // with what they hold.
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.bytes + 56));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 56), _mm_add_epi32(tail, _mm256_castsi256_si128(bytes_32_63)));
}

constexpr spread_mask spread_from_64 = make_spread_mask(64);

// A voxel's six faces, 432 bytes: chunk k of 32 bytes meets the 12-byte
// period at phase 32k mod 12, so 0, 8, 4 in turn, and the half chunk left at
// the end (from byte 416, phase 8) is one 16-byte store. 14 stores instead
// of 18, and no loop over the faces. No store overlaps another: a last
// 32-byte store over 16 bytes already written costs more than the 16-byte
// one.
inline void write_six_faces(uint8_t* dst, __m256i voxel) {
    const __m256i phase[3] = {spread(voxel, spread_from_0), spread(voxel, spread_from_32), spread(voxel, spread_from_64)};
    const auto* tw = reinterpret_cast<const __m256i*>(six_face_templates.bytes);
    auto* out = reinterpret_cast<__m256i*>(dst);
#pragma GCC unroll 13
    for (int k = 0; k < six_faces_bytes / 32; ++k)
        _mm256_storeu_si256(out + k, _mm256_add_epi32(_mm256_load_si256(tw + k), phase[k % 3]));
    constexpr int last = six_faces_bytes / 32 * 32;
    static_assert(last % 12 == 8 && six_faces_bytes - last == 16, "the half chunk left is at phase 8");
    const __m128i last_template = _mm_load_si128(reinterpret_cast<const __m128i*>(six_face_templates.bytes + last));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + last), _mm_add_epi32(last_template, _mm256_castsi256_si128(phase[1])));
}

}  // namespace
}  // namespace korvel::mesher::KORVEL_ISA
