// The culler's loop in steps of one register of boxes, two output bytes a
// step with AVX-512's 16, written over an instruction set's vocabulary
// whose own means transpose a whole step and load a partial one
// (box_step_vocabulary below): a path's translation unit
// defines KORVEL_ISA, includes its vocabulary, then this file. Everything
// here but the path's row function has internal linkage.
//
// In a long batch the boxes before the first that starts a cache line are
// a partial step, so that every full step's loads are aligned; a short one
// is read 16 bytes at a time from its start. The last boxes are a partial
// step; the bits go out through a writer that stores each whole step's
// bytes. Each step is put to the plane test (culling/plane_test.inl).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "culling/contract.inl"
#include "culling/plane_set.hpp"
#include "culling/plane_test.inl"

namespace korvel::culling::KORVEL_ISA {
namespace {

// The words of the steps, one register of boxes a step, transposed by the
// instruction set's own means (with those of the plane test,
// culling/contract.inl):
// - load_step(boxes, field): `lanes` consecutive boxes, field f of box j
//   into lane j of field[f], read in whole registers (for boxes that start
//   a cache line: then no load is split across two);
// - load_step_in_quads(boxes, field): the same, read 16 bytes at a time
//   (none of them split across lines when the boxes are 16-byte aligned);
// - load_partial_step(boxes, count, field): the same for the first `count`
//   boxes (1 .. lanes - 1), reading nothing past them, with the last of them
//   again in the lanes past them;
// - count_bits(bits): the set bits of a step's `lanes` bits.
template <class types>
concept box_step_vocabulary = requires(const float* boxes, uint32_t count,
                                       typename types::vector (&field)[box_fields]) {
    load_step(boxes, field);
    load_step_in_quads(boxes, field);
    load_partial_step(boxes, count, field);
    { count_bits(count) } -> std::same_as<uint32_t>;
};

static_assert(box_step_vocabulary<vocabulary_types>,
              "the vocabulary lacks a word of the steps (the note below names it; culling/step_walk.inl)");

constexpr int step_boxes = lanes;
constexpr int step_floats = step_boxes * box_fields;
static_assert(step_boxes % 8 == 0 && step_boxes <= 32, "a step is whole bytes of bits, at most 32");

// The boxes 12 KiB ahead with 16 boxes a step (plane_test.inl's
// prefetch_boxes): twice as far as the 8-box groups, since a step eats its
// boxes about twice as fast as they do, and half the distance left it short
// of the memory's pace.
constexpr uint32_t prefetch_steps = 32;

// Boxes before the first one that starts a cache line, given the batch's
// address modulo 64: a box is 24 bytes, so from an address that is a
// multiple of 8 some box among the first eight starts one, and with those
// boxes done first every later step's loads are aligned, none split across
// two lines. Other addresses keep the split loads (0 boxes first).
constexpr uint32_t boxes_before_line(uintptr_t offset) {
    for (uint32_t k = 0; k < 8; ++k)
        if ((offset + 24 * k) % 64 == 0) return k;
    return 0;
}

// The bits of consecutive boxes, into the bitset in order: a step's bits go
// after those still pending, and every whole step's worth is stored.
class bit_writer {
public:
    explicit bit_writer(uint8_t* bits) : out_(bits) {}
    void put(uint32_t seen, uint32_t boxes) {
        pending_ |= uint64_t(seen) << pending_count_;
        pending_count_ += boxes;
        visible_ += count_bits(seen);
    }
    // Stores the next step's bytes; at least step_boxes bits are pending.
    void store_step() {
        const auto step_bits = uint32_t(pending_);  // little-endian: the earlier boxes' bytes first
        std::memcpy(out_, &step_bits, step_boxes / 8);
        out_ += step_boxes / 8;
        pending_ >>= step_boxes;
        pending_count_ -= step_boxes;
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

constexpr uint32_t all_step_bits = step_boxes == 32 ? ~0u : (1u << step_boxes) - 1u;

// How a whole step's boxes are read: in whole registers from a cache line's
// start, or 16 bytes at a time from anywhere.
enum class step_loads { whole_lines, quads };

// The visibility bits of the whole step at `boxes`, and of a partial one of
// `count` boxes.
template <step_loads loads>
inline uint32_t visible_step(const plane_set& planes, const float* boxes) {
    transposed_boxes box;
    if constexpr (loads == step_loads::whole_lines) load_step(boxes, box.field);
    else load_step_in_quads(boxes, box.field);
    return ~rejected_lanes(planes, box) & all_step_bits;
}

inline uint32_t visible_partial_step(const plane_set& planes, const float* boxes, uint32_t count) {
    transposed_boxes box;
    load_partial_step(boxes, count, box.field);
    return ~rejected_lanes(planes, box) & ((1u << count) - 1u);
}

// The `count` boxes at `boxes`: their whole steps, read as `loads` says,
// then the rest as a partial step.
template <step_loads loads>
inline void visible_steps(const plane_set& planes, const float* boxes, uint32_t count, bit_writer& out) {
    const uint32_t full_steps = count / step_boxes;
    for (uint32_t s = 0; s < full_steps; ++s) {
        if (s + prefetch_steps < full_steps)
            prefetch_boxes(boxes + size_t(s + prefetch_steps) * step_floats, step_floats * sizeof(float));
        out.put(visible_step<loads>(planes, boxes + size_t(s) * step_floats), step_boxes);
        out.store_step();
    }
    const uint32_t rest = count % step_boxes;
    if (rest != 0) out.put(visible_partial_step(planes, boxes + size_t(full_steps) * step_floats, rest), rest);
}

// Batches of at least this many boxes first take the boxes before a cache
// line's start as a partial step, so that every whole step after them reads
// whole lines. Shorter ones read their steps 16 bytes at a time from their
// first box: on them that extra partial step costs more than whole-line
// loads gain (docs/design/culler.md).
constexpr uint32_t line_aligned_from_boxes = 1024;

uint32_t cull(const float* plane_values, const float* boxes, uint32_t count, uint8_t* bits) {
    const plane_set planes = read_planes(plane_values);
    bit_writer out(bits);
    if (count < line_aligned_from_boxes) {
        visible_steps<step_loads::quads>(planes, boxes, count, out);
        return out.finish();
    }
    const uint32_t head = boxes_before_line(reinterpret_cast<uintptr_t>(boxes) % 64);
    if (head != 0) out.put(visible_partial_step(planes, boxes, head), head);
    visible_steps<step_loads::whole_lines>(planes, boxes + size_t(head) * box_fields, count - head, out);
    return out.finish();
}

}  // namespace

// The path's row of the table (culling/paths.hpp).
uint32_t cull_boxes(const float* planes, const float* boxes, uint32_t count, uint8_t* bits) {
    return cull(planes, boxes, count, bits);
}

}  // namespace korvel::culling::KORVEL_ISA
