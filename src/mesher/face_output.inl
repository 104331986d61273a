// Where the faces go, and the templates they are made from.
// Part of the mesher's algorithm, written once over an instruction set's
// vocabulary (mesher/simd_*.hpp): mesher/mesh.inl includes it in each
// path's translation unit, inside that path's namespace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "korvel.h"
#include "mesher/contract.inl"
#include "mesher/face_templates.hpp"
#include "mesher/section_layout.hpp"

namespace korvel::mesher::KORVEL_ISA {
namespace {

// Face slot k's bit in a voxel's face byte.
constexpr uint8_t slot_bit(uint32_t slot) { return uint8_t(1u << slot); }

// The face templates in emission-slot order, each padded to 128 bytes, and
// the eight slots (6 and 7 never occur) repeated for each voxel of a face
// word, so that face bit b (0..63) finds its template at b << 7: one shift
// per face, no mask, on the dependency from one face to the next (8 KiB of
// tables instead of one set of eight found at (b & 7) << 7). The first
// eight are the slots themselves.
constexpr int padded_template_shift = 7;
constexpr size_t padded_template_bytes = size_t{1} << padded_template_shift;
struct alignas(padded_template_bytes) padded_template {
    face_template face;
};
static_assert(sizeof(padded_template) == padded_template_bytes);

struct bit_templates {
    padded_template bit[64];
};

constexpr bit_templates make_templates_by_bit() {
    bit_templates set{};
    for (int b = 0; b < 64; ++b)
        if (b % 8 < face_count) set.bit[b].face = face_templates.face[emission_order[b % 8]];
    return set;
}

constexpr bit_templates templates_by_bit = make_templates_by_bit();

// The template of emission slot `slot` (0..5).
constexpr const face_template& slot_template(uint32_t slot) { return templates_by_bit.bit[slot].face; }

// Where the faces go: the next record and the end of the room for whole
// faces. Faces only get later in the walk, so once one does not fit none
// does, and what was written is the complete prefix.
struct face_sink {
    uint8_t* next;
    uint8_t* end;
};

// The most faces a row can show: six for each of its sixteen voxels.
constexpr int max_row_faces = edge * face_count;

// Records written since `first`.
inline uint32_t records_since(const uint8_t* first, const face_sink& sink) {
    return uint32_t(size_t(sink.next - first) / sizeof(korvel_face_vertex));
}

}  // namespace
}  // namespace korvel::mesher::KORVEL_ISA
