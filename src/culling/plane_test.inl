// The plane test, every path's: boxes held as one register per field, lane
// j of each register holding box j, tested against the six planes. Part of
// the culler's loop; each walk (culling/cull.inl, culling/step_walk.inl)
// includes it in its path's translation unit, inside that path's namespace.
//
// Per box and plane, s = ((a*x + b*y) + c*z) + d at the plane's positive
// vertex (x, y, z), each product and sum rounded to float before the next
// (no FMA, no reassociation), so every lane computes the very bits the
// scalar test would. A box is outside when some plane's s is below zero:
// the test keeps the lowest s of each box over the planes and compares once
// with an ordered less-than, so that a NaN s (dropped by the running
// minimum, which starts at +0) never rejects, and -0 and +0 both stay "not
// below zero".
#pragma once

#include <cstddef>
#include <cstdint>

#include "culling/contract.inl"
#include "culling/plane_set.hpp"

namespace korvel::culling::KORVEL_ISA {
namespace {

static_assert(plane_test_vocabulary<vocabulary_types>,
              "the vocabulary lacks a word of the plane test (the note below names it; culling/contract.inl)");

// One register per box field, lane j holding box j of the register's boxes.
struct transposed_boxes {
    vec field[box_fields];
};

// The positive vertex of plane p (plane_set.hpp): per axis the max field or
// the min field of the boxes, `fields` being their six in record order
// (registers, or arrays of them). The choice is fixed for the whole call,
// so its branches always go the same way.
template <class Field>
inline void positive_vertex(const plane_set& planes, int p, const Field (&fields)[box_fields], Field& x, Field& y,
                            Field& z) {
    x = planes.x_max[p] ? fields[3] : fields[0];
    y = planes.y_max[p] ? fields[4] : fields[1];
    z = planes.z_max[p] ? fields[5] : fields[2];
}

// Plane p's coefficients in every lane.
struct plane_registers {
    vec a, b, c, d;
};

inline plane_registers broadcast_plane(const plane_set& planes, int p) {
    return {broadcast(planes.a[p]), broadcast(planes.b[p]), broadcast(planes.c[p]), broadcast(planes.d[p])};
}

// s of each lane, in the scalar formula's order.
inline vec plane_value(const plane_registers& plane, vec x, vec y, vec z) {
    vec s = add(mul(plane.a, x), mul(plane.b, y));
    s = add(s, mul(plane.c, z));
    return add(s, plane.d);
}

// Bit j set when lane j's box is outside, from its lowest s.
inline uint32_t lanes_outside(vec lowest) { return lanes_less_than(lowest, zero()); }

// Bit j set when box j of the register is outside some plane.
inline uint32_t rejected_lanes(const plane_set& planes, const transposed_boxes& box) {
    vec lowest = zero();
    for (int p = 0; p < plane_count; ++p) {
        vec x, y, z;
        positive_vertex(planes, p, box.field, x, y, z);
        lowest = running_min_ignoring_nan(plane_value(broadcast_plane(planes, p), x, y, z), lowest);
    }
    return lanes_outside(lowest);
}

// Asks for the cache lines of `bytes` bytes of boxes from `first`, which
// are all the batch's own: batches that no longer fit in the cache stream
// from memory, and asking for the boxes a few KiB ahead keeps the loads
// from waiting on it.
inline void prefetch_boxes(const float* first, size_t bytes) {
    const char* at = reinterpret_cast<const char*>(first);
    for (size_t line = 0; line < bytes; line += 64) prefetch(at + line);
}

}  // namespace
}  // namespace korvel::culling::KORVEL_ISA
