// The culler's vocabulary for AVX-512 (F, with POPCNT): 16 boxes a
// register, the steps of culling/step_walk.inl. The words and what each
// must do: culling/contract.inl.
//
// Sixteen boxes are six 64-byte loads, transposed to one register per field
// by two rounds of two-source permutes: first each third of a box (two
// floats, one 64-bit element) is gathered from the three registers that
// hold eight boxes, then the even and odd floats of the two halves are
// split into fields.
//
// A partial step (1..15 boxes) is masked loads, which neither read nor
// fault outside the batch, and in the lanes without a box a copy of the
// step's last box, so that they compute what a real box computes and raise
// no floating-point flag the caller's own values do not. A zero box would
// (inf * 0 is invalid; a subnormal d alone underflows under flush-to-zero),
// and masking the arithmetic instead is not enough: a compiler may compute
// all lanes and select afterwards (Clang does).
#pragma once

#include <immintrin.h>
#include <cstdint>

#include "culling/plane_set.hpp"

#ifndef KORVEL_ISA
#error "define KORVEL_ISA before including a culler vocabulary"
#endif
#if !defined(__AVX512F__) || !defined(__POPCNT__)
#error "the AVX-512 vocabulary needs its translation unit compiled with -mavx512f -mpopcnt"
#endif

namespace korvel::culling::KORVEL_ISA {
namespace {

using vec = __m512;
constexpr int lanes = 16;
inline vec broadcast(float f) { return _mm512_set1_ps(f); }
inline vec mul(vec a, vec b) { return _mm512_mul_ps(a, b); }
inline vec add(vec a, vec b) { return _mm512_add_ps(a, b); }
inline vec zero() { return _mm512_setzero_ps(); }
// VMINPS returns its second operand when either is NaN: with s first, a NaN
// s leaves m. Every lane written (GCC 12's _mm512_min_ps passes an
// undefined vector as the merge source of its unused mask, which
// -Wmaybe-uninitialized reports; the full mask is spelled out instead).
inline vec running_min_ignoring_nan(vec s, vec m) { return _mm512_mask_min_ps(s, __mmask16(0xFFFF), s, m); }
// Ordered, quiet: false for NaN, and -0 < 0 is false.
inline uint32_t lanes_less_than(vec a, vec b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
inline void prefetch(const void* line) { _mm_prefetch(static_cast<const char*>(line), _MM_HINT_T0); }
inline uint32_t count_bits(uint32_t bits) { return uint32_t(_mm_popcnt_u32(bits)); }

constexpr int step_registers = lanes * box_fields / 16;

// A box is three 64-bit pairs: (min x, min y), (min z, max x), (max y,
// max z). Pair p of box j of eight is 64-bit element 3j + p of the three
// registers that hold the eight boxes: from the first two for 3j + p < 16,
// else from the third.
struct pair_indices {
    int64_t first_two[8];
    int64_t third[8];
    uint8_t from_third;
};

constexpr pair_indices indices_of_pair(int p) {
    pair_indices ix{};
    for (int j = 0; j < 8; ++j) {
        const int element = 3 * j + p;
        const bool in_third = element >= 16;
        ix.first_two[j] = in_third ? 0 : element;
        ix.third[j] = in_third ? 8 + (element - 16) : 0;  // 8 and up: the second operand
        if (in_third) ix.from_third = uint8_t(ix.from_third | (1u << j));
    }
    return ix;
}

constexpr pair_indices pair_table[3] = {indices_of_pair(0), indices_of_pair(1), indices_of_pair(2)};

// From pair p of boxes 0..7 (first operand) and of boxes 8..15 (second):
// the first floats of the pairs, boxes in order, and the second floats.
struct split_indices {
    int32_t first[16], second[16];
};

constexpr split_indices make_split() {
    split_indices s{};
    for (int i = 0; i < 16; ++i) {
        s.first[i] = i < 8 ? 2 * i : 16 + 2 * (i - 8);
        s.second[i] = s.first[i] + 1;
    }
    return s;
}

constexpr split_indices split_table = make_split();

inline __m512d pair_of_eight(int p, __m512d r0, __m512d r1, __m512d r2) {
    const pair_indices& ix = pair_table[p];
    const __m512d from_first_two = _mm512_permutex2var_pd(r0, _mm512_loadu_si512(ix.first_two), r1);
    return _mm512_mask_permutex2var_pd(from_first_two, ix.from_third, _mm512_loadu_si512(ix.third), r2);
}

inline void transpose(const vec (&loaded)[step_registers], vec (&field)[box_fields]) {
    __m512d r[step_registers];
    for (int k = 0; k < step_registers; ++k) r[k] = _mm512_castps_pd(loaded[k]);
    const __m512i first = _mm512_loadu_si512(split_table.first);
    const __m512i second = _mm512_loadu_si512(split_table.second);
    for (int p = 0; p < 3; ++p) {
        const vec low = _mm512_castpd_ps(pair_of_eight(p, r[0], r[1], r[2]));
        const vec high = _mm512_castpd_ps(pair_of_eight(p, r[3], r[4], r[5]));
        field[2 * p] = _mm512_permutex2var_ps(low, first, high);
        field[2 * p + 1] = _mm512_permutex2var_ps(low, second, high);
    }
}

inline void load_step(const float* boxes, vec (&field)[box_fields]) {
    vec loaded[step_registers];
    for (int k = 0; k < step_registers; ++k) loaded[k] = _mm512_loadu_ps(boxes + 16 * k);
    transpose(loaded, field);
}

inline void load_step_in_quads(const float* boxes, vec (&field)[box_fields]) {
    vec loaded[step_registers];
    for (int k = 0; k < step_registers; ++k) {
        const float* quads = boxes + 16 * k;
        vec v = _mm512_castps128_ps512(_mm_loadu_ps(quads));
        v = _mm512_insertf32x4(v, _mm_loadu_ps(quads + 4), 1);
        v = _mm512_insertf32x4(v, _mm_loadu_ps(quads + 8), 2);
        loaded[k] = _mm512_insertf32x4(v, _mm_loadu_ps(quads + 12), 3);
    }
    transpose(loaded, field);
}

// The first `count` boxes (1..15) of a step, and in the lanes past them
// the last of those again.
inline void load_partial_step(const float* boxes, uint32_t count, vec (&field)[box_fields]) {
    const uint32_t floats = count * box_fields;
    vec loaded[step_registers];
    for (uint32_t k = 0; k < step_registers; ++k) {
        const uint32_t first = 16 * k;
        const uint32_t here = floats <= first ? 0 : floats - first >= 16 ? 16 : floats - first;
        loaded[k] = _mm512_maskz_loadu_ps(__mmask16((1u << here) - 1u), boxes + first);
    }
    transpose(loaded, field);
    const __mmask16 empty = __mmask16(0xFFFFu << count);
    const __m512i last = _mm512_set1_epi32(int32_t(count) - 1);
    for (vec& f : field) f = _mm512_mask_permutexvar_ps(f, empty, last, f);
}

}  // namespace
}  // namespace korvel::culling::KORVEL_ISA
