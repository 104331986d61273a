// The layer walk's writers: the faces of a layer's rows, and the layers
// enclosed in solid that need no face finding.
// Part of the mesher's algorithm, written once over an instruction set's
// vocabulary (mesher/simd_*.hpp): mesher/mesh.inl includes it in each
// path's translation unit, inside that path's namespace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesher/contract.inl"
#include "mesher/face_finding.inl"
#include "mesher/face_output.inl"
#include "mesher/face_templates.hpp"
#include "mesher/section_layout.hpp"

namespace korvel::mesher::KORVEL_ISA {
namespace {

// Writes the faces of one word of a row's face bytes (`half` 0: voxels
// 0..7, 1: 8..15), with no test for room: the caller has checked that the
// whole row fits.
inline uint8_t* write_word_faces_unchecked(uint8_t* next, uint64_t bits, int half, const row_voxels& voxels) {
    const auto* templates = reinterpret_cast<const uint8_t*>(templates_by_bit.bit);
    for (; bits != 0; bits &= bits - 1) {
        const uint32_t b = uint32_t(__builtin_ctzll(bits));
        write_face(next, *reinterpret_cast<const face_template*>(templates + (size_t(b) << padded_template_shift)), voxel_of_bit(voxels, half, b));
        next += face_record_bytes;
    }
    return next;
}

// The faces of one row, whose face bytes are the two words `low` (voxels
// 0..7) and `high` (8..15), with no test for room. A loop per word: one
// loop over both had to pick the word for every face, which the compiler
// makes a jump that mispredicts where the row passes from voxel 7 to 8,
// as the second loop's exit does, and costs more per face; picking the word
// by masks instead lengthens the dependency from one face to the next.
inline uint8_t* write_row_faces_unchecked(uint8_t* next, uint64_t low, uint64_t high, const row_voxels& voxels) {
    return write_word_faces_unchecked(write_word_faces_unchecked(next, low, 0, voxels), high, 1, voxels);
}

// The same one face at a time, stopping when the output is full (false
// then): for the rows near the end of the room, so rarely.
inline bool write_row_faces_checked(face_sink& sink, uint64_t low, uint64_t high, const row_voxels& voxels) {
    uint8_t* next = sink.next;
    bool fits = true;
    for (int half = 0; half < 2 && fits; ++half)
        for (uint64_t bits = half == 0 ? low : high; bits != 0; bits &= bits - 1) {
            if (next == sink.end) {
                fits = false;
                break;
            }
            const uint32_t b = uint32_t(__builtin_ctzll(bits));
            write_face(next, slot_template(b & 7u), voxel_of_bit(voxels, half, b));
            next += face_record_bytes;
        }
    sink.next = next;
    return fits;
}

using unchecked_row_writer = uint8_t* (*)(uint8_t* next, uint64_t low, uint64_t high, const row_voxels& voxels);

// Writes the faces of one row with `write_unchecked` while a whole row
// fits, face by face near the end of the room; false once the output is
// full.
template <unchecked_row_writer write_unchecked>
inline bool write_row(face_sink& sink, uint64_t low, uint64_t high, const row_voxels& voxels) {
    if (sink.end - sink.next < max_row_faces * face_record_bytes) return write_row_faces_checked(sink, low, high, voxels);
    // Through a local pointer: the face stores are bytes, which may alias
    // the sink, so through the reference every face would reload it.
    sink.next = write_unchecked(sink.next, low, high, voxels);
    return true;
}

// The faces of a row in which every voxel shows all six faces or none: a
// voxel's slot 0 bit (bit 8x of its word) says which, and each such voxel is
// one six-face run. One loop over the row's voxels, not one per word: a loop
// exit, and its misprediction, fewer per row.
inline uint8_t* write_six_face_row_unchecked(uint8_t* next, uint64_t low, uint64_t high, const row_voxels& voxels) {
    // Bit 8x of a word to bit x of a byte: one multiply gathers them, no sum
    // carrying into the top byte.
    const auto voxel_bits = [](uint64_t word) {
        return uint32_t(((word & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
    };
    for (uint32_t voxels_of_row = voxel_bits(low) | voxel_bits(high) << 8; voxels_of_row != 0;
         voxels_of_row &= voxels_of_row - 1) {
        write_six_faces(next, voxel_of_x(voxels, uint32_t(__builtin_ctz(voxels_of_row))));
        next += six_faces_bytes;
    }
    return next;
}

// The two ways to write a row: by walking its face bits, and as six-face
// runs.
constexpr auto write_row_faces = write_row<write_row_faces_unchecked>;
constexpr auto write_six_face_row = write_row<write_six_face_row_unchecked>;

// Writes the faces of the rows `rows` of layer y with `write_row`; false
// once the output is full.
template <bool (*write_row)(face_sink&, uint64_t, uint64_t, const row_voxels&)>
inline bool write_layer_rows(face_sink& sink, const uint8_t* grid, int y, const layer_faces& faces, uint32_t rows) {
    for (; rows != 0; rows &= rows - 1) {
        const int z = __builtin_ctz(rows);
        const uint32_t row_yz = uint32_t(y) << 8 | uint32_t(z) << 16;
        row_voxels voxels;
        fill_row_voxels(voxels, grid + y * layer_bytes + z * row_bytes, row_yz);
        if (!write_row(sink, faces.rows[z][0], faces.rows[z][1], voxels)) return false;
    }
    return true;
}

// A solid layer whose neighbours in y are solid or outside the section
// shows only the section's walls and, on the floor (y = 0) and the ceiling
// (y = 15), every voxel's face towards the outside: -X of voxel 0 and +X of
// voxel 15 in every row, -Z of every voxel in row 0 and +Z in row 15, and -Y
// or +Y of every voxel. That is any layer deep in the ground (64 faces) and
// the floor and ceiling of a section cut from underground (320 faces), all
// written straight from the grid, with no face finding and no walk over
// face bits.
constexpr int buried_layer_faces = 2 * (edge + 2) + 2 * (edge - 2);  // rows 0 and 15, then rows 1..14
constexpr int capped_layer_faces = layer_bytes + buried_layer_faces;
static_assert(buried_layer_faces == 64 && capped_layer_faces == 320);

inline bool layer_is_solid(const uint64_t* words) {
    return (words[0] & words[1] & words[2] & words[3]) == ~uint64_t{0};
}

// Whether layer y, whose mask is `words`, and its neighbours in the section
// are solid.
inline bool layer_is_enclosed(const uint64_t* words, int y) {
    return layer_is_solid(words) && (y == 0 || layer_is_solid(words - layer_words)) &&
           (y == edge - 1 || layer_is_solid(words + layer_words));
}

// One row of such a layer, each voxel's faces in emission order: `cap`
// (floor and ceiling only), the wall in x (voxels 0 and 15), `z_face` (rows
// 0 and 15 only). Unrolled, so that each voxel is its few stores and a
// buried layer's inner rows touch voxels 0 and 15 alone. Each voxel is built
// from its byte, since a buried row needs two of them: filling the row's
// voxel table first, as the walk does, costs more than it saves here.
template <bool capped, bool end_row>
inline uint8_t* write_enclosed_row(uint8_t* next, const uint8_t* row, uint32_t row_yz, const face_template& cap,
                                   const face_template& z_face) {
    const auto put = [&next](const face_template& t, const auto& voxel) {
        write_face(next, t, voxel);
        next += face_record_bytes;
    };
#pragma GCC unroll 16
    for (uint32_t x = 0; x < edge; ++x) {
        if (!capped && !end_row && x != 0 && x != edge - 1) continue;
        const auto voxel = voxel_at(x, row_yz, row[x]);
        if (capped) put(cap, voxel);
        if (x == 0) put(slot_template(slot_neg_x), voxel);
        if (x == edge - 1) put(slot_template(slot_pos_x), voxel);
        if (end_row) put(z_face, voxel);
    }
    return next;
}

template <bool capped>
inline void write_enclosed_layer(face_sink& sink, const uint8_t* grid, int y) {
    const uint8_t* layer = grid + y * layer_bytes;
    const face_template& cap = slot_template(y == 0 ? slot_neg_y : slot_pos_y);
    uint8_t* next = sink.next;
    for (int z = 0; z < edge; ++z) {
        const uint8_t* row = layer + z * row_bytes;
        const uint32_t row_yz = uint32_t(y) << 8 | uint32_t(z) << 16;
        next = z == 0          ? write_enclosed_row<capped, true>(next, row, row_yz, cap, slot_template(slot_neg_z))
               : z == edge - 1 ? write_enclosed_row<capped, true>(next, row, row_yz, cap, slot_template(slot_pos_z))
                               : write_enclosed_row<capped, false>(next, row, row_yz, cap, cap);  // no z face
    }
    sink.next = next;
}

// Writes an enclosed layer y when its faces fit; false leaves it, and the
// truncation near the end of the room, to the walk.
inline bool write_enclosed_layer_if_room(face_sink& sink, const uint8_t* grid, int y) {
    const bool capped = y == 0 || y == edge - 1;
    if (sink.end - sink.next < (capped ? capped_layer_faces : buried_layer_faces) * face_record_bytes) return false;
    if (capped)
        write_enclosed_layer<true>(sink, grid, y);
    else
        write_enclosed_layer<false>(sink, grid, y);
    return true;
}

// Writes the faces of layer y, whose solid-voxel mask is `words` (those of
// the layers below and above are next to it); false once the output is
// full.
inline bool write_layer(face_sink& sink, const uint8_t* grid, int y, const uint64_t* words) {
    if ((words[0] | words[1] | words[2] | words[3]) == 0) return true;
    if (layer_is_enclosed(words, y) && write_enclosed_layer_if_room(sink, grid, y)) return true;
    const uint32_t groups = groups_of(words);
    layer_faces faces;
    constexpr uint32_t all_groups = (1u << groups_per_layer) - 1;
    const layer_summary summary = groups == all_groups ? find_full_layer_faces(faces, grid, y)
                                                       : find_partial_layer_faces(faces, grid, y, groups);
    return all_bytes_set(summary.six_or_none) ? write_layer_rows<write_six_face_row>(sink, grid, y, faces, summary.showing_rows)
                                              : write_layer_rows<write_row_faces>(sink, grid, y, faces, summary.showing_rows);
}

// Writes the section's faces layer by layer, up to the end of the room.
inline void write_layers(face_sink& sink, const uint8_t* grid, const section_solids& solids) {
    for (int y = 0; y < edge; ++y)
        if (!write_layer(sink, grid, y, solids.words + layer_words * y)) break;
}

}  // namespace
}  // namespace korvel::mesher::KORVEL_ISA
