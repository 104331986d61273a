// The culler for CPUs with AVX-512: 16 boxes a register. Only this file is
// compiled with the AVX-512 flags (never FMA; src/paths.cmake), and nothing
// in it has external linkage but its row's function.
//
// Sixteen boxes are six 64-byte loads, transposed to one register per field
// by two rounds of two-source permutes: first each third of a box (two
// floats, one 64-bit element) is gathered from the three registers that
// hold eight boxes, then the even and odd floats of the two halves are
// split into fields. Each plane is then the same single-precision
// multiplies and adds, in the same order, as the scalar formula, so every
// lane computes the very bits the scalar test would.
//
// The boxes before the first that starts a cache line, so that every full
// step's loads are aligned, and the last 1..15 boxes are partial steps:
// masked loads, which neither read nor fault outside the batch, and in the
// lanes without a box a copy of the step's last box, so that they compute
// what a real box computes and raise no floating-point flag the caller's
// own values do not. A zero box would (inf
// * 0 is invalid; a subnormal d alone underflows under flush-to-zero), and
// masking the arithmetic instead is not enough: a compiler may compute all
// lanes and select afterwards (Clang does).
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "culling/paths.hpp"
#include "culling/plane_set.hpp"

namespace korvel::culling::avx512 {
namespace {

constexpr int step_boxes = 16;  // two output bytes
constexpr int step_floats = step_boxes * box_fields;
constexpr int step_registers = step_floats / 16;

struct transposed_boxes {
    __m512 field[box_fields];
};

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

inline transposed_boxes transpose(const __m512 (&loaded)[step_registers]) {
    __m512d r[step_registers];
    for (int k = 0; k < step_registers; ++k) r[k] = _mm512_castps_pd(loaded[k]);
    const __m512i first = _mm512_loadu_si512(split_table.first);
    const __m512i second = _mm512_loadu_si512(split_table.second);
    transposed_boxes b;
    for (int p = 0; p < 3; ++p) {
        const __m512 low = _mm512_castpd_ps(pair_of_eight(p, r[0], r[1], r[2]));
        const __m512 high = _mm512_castpd_ps(pair_of_eight(p, r[3], r[4], r[5]));
        b.field[2 * p] = _mm512_permutex2var_ps(low, first, high);
        b.field[2 * p + 1] = _mm512_permutex2var_ps(low, second, high);
    }
    return b;
}

inline transposed_boxes load_step(const float* boxes) {
    __m512 loaded[step_registers];
    for (int k = 0; k < step_registers; ++k) loaded[k] = _mm512_loadu_ps(boxes + 16 * k);
    return transpose(loaded);
}

// The first `count` boxes (1..15) of a step, and in the lanes past them
// the last of those again.
inline transposed_boxes load_partial_step(const float* boxes, uint32_t count) {
    const uint32_t floats = count * box_fields;
    __m512 loaded[step_registers];
    for (uint32_t k = 0; k < step_registers; ++k) {
        const uint32_t first = 16 * k;
        const uint32_t here = floats <= first ? 0 : floats - first >= 16 ? 16 : floats - first;
        loaded[k] = _mm512_maskz_loadu_ps(__mmask16((1u << here) - 1u), boxes + first);
    }
    transposed_boxes b = transpose(loaded);
    const __mmask16 empty = __mmask16(0xFFFFu << count);
    const __m512i last = _mm512_set1_epi32(int32_t(count) - 1);
    for (__m512& field : b.field) field = _mm512_mask_permutexvar_ps(field, empty, last, field);
    return b;
}

// VMINPS, every lane written. (GCC 12's _mm512_min_ps passes an undefined
// vector as the merge source of its unused mask, which
// -Wmaybe-uninitialized reports; the full mask is spelled out instead.)
inline __m512 min_ignoring_nan(__m512 s, __m512 lowest) {
    return _mm512_mask_min_ps(s, __mmask16(0xFFFF), s, lowest);
}

// Bit j set when box j is outside some plane. It keeps the lowest s of each
// box over the planes and compares once: VMINPS returns its second operand
// when either is NaN, so with s first a NaN s is dropped and never rejects,
// and -0 and +0 both stay "not below zero". The corner choices are fixed
// for the call, so their branches always go the same way.
inline uint32_t rejected_lanes(const plane_set& planes, const transposed_boxes& box) {
    __m512 lowest = _mm512_setzero_ps();
    for (int p = 0; p < plane_count; ++p) {
        const __m512 x = planes.x_max[p] ? box.field[3] : box.field[0];
        const __m512 y = planes.y_max[p] ? box.field[4] : box.field[1];
        const __m512 z = planes.z_max[p] ? box.field[5] : box.field[2];
        __m512 s = _mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(planes.a[p]), x),
                                 _mm512_mul_ps(_mm512_set1_ps(planes.b[p]), y));
        s = _mm512_add_ps(s, _mm512_mul_ps(_mm512_set1_ps(planes.c[p]), z));
        s = _mm512_add_ps(s, _mm512_set1_ps(planes.d[p]));
        lowest = min_ignoring_nan(s, lowest);
    }
    return _mm512_cmp_ps_mask(lowest, _mm512_setzero_ps(), _CMP_LT_OQ);
}

// Batches that no longer fit in the cache stream from memory; asking for the
// boxes 12 KiB ahead keeps the loads from waiting on it (twice as far as the
// narrower paths: this one eats its boxes about twice as fast, and half the
// distance left it short of the memory's pace). Only boxes of the batch are
// ever prefetched.
constexpr uint32_t prefetch_steps = 32;

inline void prefetch_step(const float* step) {
    const char* bytes = reinterpret_cast<const char*>(step);
    for (int line = 0; line < step_floats * int(sizeof(float)); line += 64) _mm_prefetch(bytes + line, _MM_HINT_T0);
}

// Boxes before the first one that starts a cache line, given the batch's
// address modulo 64: a box is 24 bytes, so from an address that is a
// multiple of 8 some box among the first eight starts one, and with those
// boxes done first every later step's six loads are aligned, none split
// across two lines. Other addresses keep the split loads (0 boxes first).
constexpr uint32_t boxes_before_line(uintptr_t offset) {
    for (uint32_t k = 0; k < 8; ++k)
        if ((offset + 24 * k) % 64 == 0) return k;
    return 0;
}

// The bits of consecutive boxes, into the bitset in order: a step's 16 bits
// go after those still pending, and every whole two bytes are stored.
class bit_writer {
public:
    explicit bit_writer(uint8_t* bits) : out_(bits) {}
    void put(uint32_t seen, uint32_t boxes) {
        pending_ |= uint64_t(seen) << pending_count_;
        pending_count_ += boxes;
        visible_ += uint32_t(_mm_popcnt_u32(seen));
    }
    // Stores the next two bytes; at least 16 bits are pending.
    void store_two_bytes() {
        const uint16_t two_bytes = uint16_t(pending_);  // little-endian: the earlier boxes' byte first
        std::memcpy(out_, &two_bytes, 2);
        out_ += 2;
        pending_ >>= 16;
        pending_count_ -= 16;
    }
    // The last bits: whole bytes, then the last byte's own bits alone.
    uint32_t finish() {
        for (; pending_count_ >= 8; pending_count_ -= 8, pending_ >>= 8) *out_++ = uint8_t(pending_);
        if (pending_count_ != 0) {
            const uint32_t kept = (1u << pending_count_) - 1u;
            *out_ = uint8_t((*out_ & ~kept) | (uint32_t(pending_) & kept));
        }
        return visible_;
    }

private:
    uint8_t* out_;
    uint64_t pending_ = 0;
    uint32_t pending_count_ = 0;
    uint32_t visible_ = 0;
};

}  // namespace

uint32_t cull_boxes(const float* plane_values, const float* boxes, uint32_t count, uint8_t* bits) {
    const plane_set planes = read_planes(plane_values);
    bit_writer out(bits);
    uint32_t head = boxes_before_line(reinterpret_cast<uintptr_t>(boxes) % 64);
    head = head < count ? head : count;
    if (head != 0) out.put(~rejected_lanes(planes, load_partial_step(boxes, head)) & ((1u << head) - 1u), head);
    const float* steps = boxes + size_t(head) * box_fields;
    const uint32_t full_steps = (count - head) / step_boxes;
    for (uint32_t s = 0; s < full_steps; ++s) {
        if (s + prefetch_steps < full_steps) prefetch_step(steps + size_t(s + prefetch_steps) * step_floats);
        out.put(~rejected_lanes(planes, load_step(steps + size_t(s) * step_floats)) & 0xFFFFu, step_boxes);
        out.store_two_bytes();
    }
    const uint32_t rest = (count - head) % step_boxes;
    if (rest != 0)
        out.put(~rejected_lanes(planes, load_partial_step(steps + size_t(full_steps) * step_floats, rest)) &
                    ((1u << rest) - 1u), rest);
    return out.finish();
}

}  // namespace korvel::culling::avx512
