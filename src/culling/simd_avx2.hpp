// The culler's vocabulary for AVX2: 8 boxes a register.
//
// What the culler's loop (culling/cull.inl) asks of an instruction set: a
// register of box fields, its loads, the shuffles that transpose records,
// and the few float operations of the plane test, each the very IEEE
// operation of the scalar formula. A path's translation unit defines
// KORVEL_ISA (its namespace) and includes one such header, then the loop.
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

// 8 boxes a register: the low 128-bit lane holds boxes 0..3, the high lane
// boxes 4..7, and every shuffle below stays within its lane.
using vec = __m256;
constexpr int lanes = 8;
inline vec load_quad(const float* boxes4, int k) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(boxes4 + 4 * k)),
                                _mm_loadu_ps(boxes4 + 24 + 4 * k), 1);
}
template <int imm>
inline vec shuffle(vec a, vec b) { return _mm256_shuffle_ps(a, b, imm); }
inline vec unpack_lo(vec a, vec b) { return _mm256_unpacklo_ps(a, b); }
inline vec unpack_hi(vec a, vec b) { return _mm256_unpackhi_ps(a, b); }
inline vec broadcast(float f) { return _mm256_set1_ps(f); }
inline vec mul(vec a, vec b) { return _mm256_mul_ps(a, b); }
inline vec add(vec a, vec b) { return _mm256_add_ps(a, b); }
inline vec zero() { return _mm256_setzero_ps(); }
inline vec running_min_ignoring_nan(vec s, vec m) { return _mm256_min_ps(s, m); }
// Ordered, quiet: false for NaN, and -0 < 0 is false.
inline vec less_than(vec a, vec b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
inline uint32_t sign_mask(vec a) { return uint32_t(_mm256_movemask_ps(a)); }

}  // namespace
}  // namespace korvel::culling::KORVEL_ISA
