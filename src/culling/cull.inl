// The culler's loop, written once over an instruction set's vocabulary: a
// path's translation unit defines KORVEL_ISA (its namespace), includes its
// vocabulary (culling/simd_*.hpp: 4 boxes a register with SSE, 8 with
// AVX2), then this file. Everything here but the path's row function has
// internal linkage, so copies never merge across sets.
//
// Boxes are read 8 at a time, one output byte's worth, and transposed in
// registers from records (min x, y, z, max x, y, z) to one register per
// field: plain loads and in-lane shuffles, which beat gathers by far. Each
// plane is then a handful of ordinary single-precision multiplies and adds
// in the exact order of the scalar formula (no FMA, no reassociation), so
// every lane computes the very bits the scalar test would. The whole groups
// of a batch are walked by group_walk.inl (x86-64) or chunk_walk.inl
// (WebAssembly); the last, partial group here.
#pragma once

#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

#include "culling/paths.hpp"
#include "culling/plane_set.hpp"

#ifndef KORVEL_ISA
#error "define KORVEL_ISA and include the path's vocabulary before culling/cull.inl"
#endif

namespace korvel::culling::KORVEL_ISA {
namespace {

constexpr int group_boxes = 8;                           // one output byte
constexpr int group_floats = group_boxes * box_fields;

// One register per box field, lane j holding box j of the register's boxes.
struct transposed_boxes {
    vec field[box_fields];
};

// Four consecutive 24-byte boxes (per 128-bit lane) are six quads:
//   q0 = r0.0-3   q1 = r0.4-5 r1.0-1   q2 = r1.2-5
//   q3 = r2.0-3   q4 = r2.4-5 r3.0-1   q5 = r3.2-5
inline transposed_boxes load_transposed(const float* boxes) {
    const vec q0 = load_quad(boxes, 0), q1 = load_quad(boxes, 1), q2 = load_quad(boxes, 2);
    const vec q3 = load_quad(boxes, 3), q4 = load_quad(boxes, 4), q5 = load_quad(boxes, 5);
    // Fields 0..3 of each box, one box a register, then a 4x4 transpose.
    const vec r1 = shuffle<_MM_SHUFFLE(1, 0, 3, 2)>(q1, q2);
    const vec r3 = shuffle<_MM_SHUFFLE(1, 0, 3, 2)>(q4, q5);
    const vec t0 = unpack_lo(q0, r1), t1 = unpack_lo(q3, r3);
    const vec t2 = unpack_hi(q0, r1), t3 = unpack_hi(q3, r3);
    // Fields 4 and 5: r0.4-5 r1.4-5 and r2.4-5 r3.4-5.
    const vec e = shuffle<_MM_SHUFFLE(3, 2, 1, 0)>(q1, q2);
    const vec f = shuffle<_MM_SHUFFLE(3, 2, 1, 0)>(q4, q5);
    transposed_boxes b;
    b.field[0] = shuffle<_MM_SHUFFLE(1, 0, 1, 0)>(t0, t1);
    b.field[1] = shuffle<_MM_SHUFFLE(3, 2, 3, 2)>(t0, t1);
    b.field[2] = shuffle<_MM_SHUFFLE(1, 0, 1, 0)>(t2, t3);
    b.field[3] = shuffle<_MM_SHUFFLE(3, 2, 3, 2)>(t2, t3);
    b.field[4] = shuffle<_MM_SHUFFLE(2, 0, 2, 0)>(e, f);
    b.field[5] = shuffle<_MM_SHUFFLE(3, 1, 3, 1)>(e, f);
    return b;
}

// Bit j set when box j of the register is outside some plane. It keeps the
// lowest s of each box over the planes and compares once: MINPS returns its
// second operand when either is NaN, so with s first a NaN s is dropped and
// never rejects, and -0 and +0 both stay "not below zero". A box is outside
// exactly when its lowest s is below zero.
inline uint32_t rejected_lanes(const plane_set& planes, const transposed_boxes& box) {
    vec lowest = zero();
    for (int p = 0; p < plane_count; ++p) {
        // The corner choice is fixed for the whole call, so these branches
        // always go the same way.
        const vec x = planes.x_max[p] ? box.field[3] : box.field[0];
        const vec y = planes.y_max[p] ? box.field[4] : box.field[1];
        const vec z = planes.z_max[p] ? box.field[5] : box.field[2];
        vec s = add(mul(broadcast(planes.a[p]), x), mul(broadcast(planes.b[p]), y));
        s = add(s, mul(broadcast(planes.c[p]), z));
        s = add(s, broadcast(planes.d[p]));
        lowest = running_min_ignoring_nan(s, lowest);
    }
    return sign_mask(less_than(lowest, zero()));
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

// The full groups: group by group on x86-64; on WebAssembly, whose engines
// keep fewer of a group's registers, in chunks with the planes outermost.
#if defined(__wasm_simd128__)
#include "culling/chunk_walk.inl"
#else
#include "culling/group_walk.inl"
#endif

namespace korvel::culling::KORVEL_ISA {
namespace {

uint32_t cull(const float* plane_values, const float* boxes, uint32_t count, uint8_t* bits) {
    const plane_set planes = read_planes(plane_values);
    const uint32_t full_groups = count / group_boxes;
    uint32_t visible = visible_full_groups(planes, boxes, full_groups, bits);

    // The last boxes go through a padded copy so no read passes box
    // count - 1; only their own bits of the last byte change. The padding
    // repeats the last box: its lanes then compute what a real box computes
    // and raise no floating-point flag the caller's own values do not. Zero
    // boxes would (inf * 0 is invalid; a subnormal d alone underflows under
    // flush-to-zero), and a host with traps on would die of it.
    const uint32_t rest = count % group_boxes;
    if (rest != 0) {
        const float* tail = boxes + size_t(full_groups) * group_floats;
        float padded[group_floats];
        std::memcpy(padded, tail, rest * box_fields * sizeof(float));
        for (uint32_t i = rest; i < group_boxes; ++i)
            std::memcpy(padded + i * box_fields, tail + (rest - 1) * box_fields, box_fields * sizeof(float));
        const uint32_t kept = (1u << rest) - 1u;
        const uint32_t byte = visible_group(planes, padded) & kept;
        bits[full_groups] = uint8_t((bits[full_groups] & ~kept) | byte);
        visible += count_bits8(byte);
    }
    return visible;
}

}  // namespace

// The path's row of the table (culling/paths.hpp).
uint32_t cull_boxes(const float* planes, const float* boxes, uint32_t count, uint8_t* bits) {
    return cull(planes, boxes, count, bits);
}

}  // namespace korvel::culling::KORVEL_ISA
