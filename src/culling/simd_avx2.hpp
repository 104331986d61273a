// The culler's vocabulary for AVX2: 8 boxes a register, the 8-box groups of
// culling/cull.inl. The low 128-bit lane holds boxes 0..3, the high lane
// boxes 4..7, and every shuffle stays within its lane. The words and what
// each must do: culling/contract.inl.
#pragma once

#include <immintrin.h>
#include <cstdint>

#ifndef KORVEL_ISA
#error "define KORVEL_ISA before including a culler vocabulary"
#endif
#if !defined(__AVX2__)
#error "the AVX2 vocabulary needs its translation unit compiled with -mavx2"
#endif

namespace korvel::culling::KORVEL_ISA {
namespace {

using vec = __m256;
constexpr int lanes = 8;
inline vec load_quad(const float* boxes4, int k) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(boxes4 + 4 * k)),
                                _mm_loadu_ps(boxes4 + 24 + 4 * k), 1);
}
inline vec low_halves(vec a, vec b) { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0)); }
inline vec high_halves(vec a, vec b) { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2)); }
inline vec high_low_halves(vec a, vec b) { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 3, 2)); }
inline vec low_high_halves(vec a, vec b) { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 1, 0)); }
inline vec even_lanes(vec a, vec b) { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }
inline vec odd_lanes(vec a, vec b) { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)); }
inline vec interleave_low(vec a, vec b) { return _mm256_unpacklo_ps(a, b); }
inline vec interleave_high(vec a, vec b) { return _mm256_unpackhi_ps(a, b); }
inline vec broadcast(float f) { return _mm256_set1_ps(f); }
inline vec mul(vec a, vec b) { return _mm256_mul_ps(a, b); }
inline vec add(vec a, vec b) { return _mm256_add_ps(a, b); }
inline vec zero() { return _mm256_setzero_ps(); }
// VMINPS returns its second operand when either is NaN: with s first, a NaN
// s leaves m.
inline vec running_min_ignoring_nan(vec s, vec m) { return _mm256_min_ps(s, m); }
// Ordered, quiet: false for NaN, and -0 < 0 is false.
inline uint32_t lanes_less_than(vec a, vec b) { return uint32_t(_mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_LT_OQ))); }
inline void prefetch(const void* line) { _mm_prefetch(static_cast<const char*>(line), _MM_HINT_T0); }

}  // namespace
}  // namespace korvel::culling::KORVEL_ISA
