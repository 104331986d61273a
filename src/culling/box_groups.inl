// Groups of 8 boxes, one output byte each: their loads, transposed in
// registers from records (min x, y, z, max x, y, z) to one register per
// field with plain loads and in-lane shuffles, which beat gathers by far,
// and their bits. Part of the culler's loop (culling/cull.inl), which
// includes it in each path's translation unit, inside that path's
// namespace.
#pragma once

#include <cstdint>

#include "culling/contract.inl"
#include "culling/plane_set.hpp"
#include "culling/plane_test.inl"

namespace korvel::culling::KORVEL_ISA {
namespace {

// The words of the 8-box groups (culling/cull.inl), which transpose four
// 24-byte boxes a 128-bit lane (a register holds lanes / 4 of those, every
// shuffle staying within its 128-bit lane; lane elements written a0..a3):
// - load_quad(boxes, k): floats 4k..4k+3 of each lane's four boxes (the
//   lane's boxes start at boxes + 24 * lane);
// - low_halves(a, b) = a0 a1 b0 b1, high_halves(a, b) = a2 a3 b2 b3,
//   high_low_halves(a, b) = a2 a3 b0 b1, low_high_halves(a, b) = a0 a1 b2 b3;
// - even_lanes(a, b) = a0 a2 b0 b2, odd_lanes(a, b) = a1 a3 b1 b3;
// - interleave_low(a, b) = a0 b0 a1 b1, interleave_high(a, b) = a2 b2 a3 b3.
template <class types>
concept box_group_vocabulary = requires(typename types::vector a, typename types::vector b, const float* boxes,
                                        int k) {
    { load_quad(boxes, k) } -> std::same_as<typename types::vector>;
    { low_halves(a, b) } -> std::same_as<typename types::vector>;
    { high_halves(a, b) } -> std::same_as<typename types::vector>;
    { high_low_halves(a, b) } -> std::same_as<typename types::vector>;
    { low_high_halves(a, b) } -> std::same_as<typename types::vector>;
    { even_lanes(a, b) } -> std::same_as<typename types::vector>;
    { odd_lanes(a, b) } -> std::same_as<typename types::vector>;
    { interleave_low(a, b) } -> std::same_as<typename types::vector>;
    { interleave_high(a, b) } -> std::same_as<typename types::vector>;
};

static_assert(box_group_vocabulary<vocabulary_types>,
              "the vocabulary lacks a word of the 8-box groups (the note below names it; culling/box_groups.inl)");

constexpr int group_boxes = 8;                           // one output byte
constexpr int group_floats = group_boxes * box_fields;
static_assert(group_boxes % lanes == 0, "a group is whole registers of boxes");

// Four consecutive 24-byte boxes (per 128-bit lane) are six quads:
//   q0 = r0.0-3   q1 = r0.4-5 r1.0-1   q2 = r1.2-5
//   q3 = r2.0-3   q4 = r2.4-5 r3.0-1   q5 = r3.2-5
inline transposed_boxes load_transposed(const float* boxes) {
    const vec q0 = load_quad(boxes, 0), q1 = load_quad(boxes, 1), q2 = load_quad(boxes, 2);
    const vec q3 = load_quad(boxes, 3), q4 = load_quad(boxes, 4), q5 = load_quad(boxes, 5);
    // Fields 0..3 of each box, one box a register, then a 4x4 transpose.
    const vec r1 = high_low_halves(q1, q2);
    const vec r3 = high_low_halves(q4, q5);
    const vec t0 = interleave_low(q0, r1), t1 = interleave_low(q3, r3);
    const vec t2 = interleave_high(q0, r1), t3 = interleave_high(q3, r3);
    // Fields 4 and 5: r0.4-5 r1.4-5 and r2.4-5 r3.4-5.
    const vec e = low_high_halves(q1, q2);
    const vec f = low_high_halves(q4, q5);
    transposed_boxes b;
    b.field[0] = low_halves(t0, t1);
    b.field[1] = high_halves(t0, t1);
    b.field[2] = low_halves(t2, t3);
    b.field[3] = high_halves(t2, t3);
    b.field[4] = even_lanes(e, f);
    b.field[5] = odd_lanes(e, f);
    return b;
}

// Visible boxes among the 8 of one output byte (baseline x86-64 has no
// popcnt instruction, and the builtin would become a library call).
inline uint32_t count_bits8(uint32_t byte) {
    byte = byte - ((byte >> 1) & 0x55u);
    byte = (byte & 0x33u) + ((byte >> 2) & 0x33u);
    return (byte + (byte >> 4)) & 0x0Fu;
}

// Visibility bits of 8 consecutive boxes.
inline uint32_t visible_group(const plane_set& planes, const float* boxes) {
    uint32_t rejected = 0;
    for (int first = 0; first < group_boxes; first += lanes)
        rejected |= rejected_lanes(planes, load_transposed(boxes + first * box_fields)) << first;
    return ~rejected & 0xFFu;
}

}  // namespace
}  // namespace korvel::culling::KORVEL_ISA
