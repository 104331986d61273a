// Face finding: per voxel of a layer, the faces that show.
// Part of the mesher's algorithm, written once over an instruction set's
// vocabulary (mesher/simd_*.hpp): mesher/mesh.inl includes it in each
// path's translation unit, inside that path's namespace.
#pragma once

#include <cstdint>

#include "mesher/contract.inl"
#include "mesher/face_output.inl"
#include "mesher/face_templates.hpp"
#include "mesher/section_layout.hpp"

namespace korvel::mesher::KORVEL_ISA {
namespace {

constexpr int groups_per_layer = layer_bytes / group_bytes;

// The "empty" bytes (0xFF for an empty voxel) of a group and of its six
// neighbours' voxels, with 0xFF standing in outside the section.
struct neighbourhood {
    group self, below, above, before, after;
};

// Per voxel of the group, the bits of the face slots that show: solid
// voxels whose neighbour across that face is empty.
inline group face_bytes(const neighbourhood& n) {
    // Voxel 0's -X and voxel 15's +X neighbours are outside the section, so
    // those slots show whenever the voxel is solid; the lane shifts bring in
    // zero bytes there, which the edge bits make up for.
    const group x_edges = lane_ends(slot_bit(slot_neg_x), slot_bit(slot_pos_x));
    group open = bits_and(n.below, broadcast(slot_bit(slot_neg_y)));
    open = bits_or(open, bits_and(n.above, broadcast(slot_bit(slot_pos_y))));
    open = bits_or(open, bits_and(lane_bytes_up(n.self), broadcast(slot_bit(slot_neg_x))));
    open = bits_or(open, bits_and(lane_bytes_down(n.self), broadcast(slot_bit(slot_pos_x))));
    open = bits_or(open, bits_and(n.before, broadcast(slot_bit(slot_neg_z))));
    open = bits_or(open, bits_and(n.after, broadcast(slot_bit(slot_pos_z))));
    return bits_and_not(n.self, bits_or(open, x_edges));
}

// The face bytes of one layer, row by row: voxel x of row z on byte x of
// rows[z] (the two words of a row are voxels 0..7 and 8..15).
struct layer_faces {
    alignas(32) uint64_t rows[edge][2];
};

// A group of empty voxels: the neighbour rows outside the section, read
// instead of the grid so that picking them takes a select, not a branch.
struct alignas(32) empty_rows {
    uint8_t bytes[group_bytes];
};
constexpr empty_rows outside{};

// The face bytes of the group at `at` in layer y, from its empty bytes and
// those of the groups before and after it in z.
inline group group_faces(const uint8_t* at, int y, group self, group before_group, group after_group) {
    const uint8_t* const none = outside.bytes;
    const neighbourhood n{self, zero_bytes_of(load_group(y > 0 ? at - layer_bytes : none)),
                          zero_bytes_of(load_group(y < edge - 1 ? at + layer_bytes : none)),
                          rows_before(before_group, self), rows_after(self, after_group)};
    return face_bytes(n);
}

// What the face finder tells the writer about a layer: the rows that show a
// face (bit z), and whether every voxel shows all six faces or none (the
// checkerboard, scattered blocks), in which case the layer is written in
// six-face runs. Told per layer, not per row: one branch that such layers
// take every time and the others never, where a test per row would be
// paid by every row of the ground.
struct layer_summary {
    uint32_t showing_rows = 0;
    group six_or_none = all_ones();
};

// Records the faces of group g in `faces` and in the summary.
inline void keep_group_faces(layer_faces& faces, layer_summary& summary, int g, group found) {
    store_group(&faces.rows[g * rows_per_group][0], found);
    summary.showing_rows |= rows_with_bytes(found) << (g * rows_per_group);
    summary.six_or_none = bits_and(summary.six_or_none, six_or_none_bytes(found));
}

// Finds the faces of layer y, every group of which has a solid voxel.
// Walking the groups in order lets each group's empty bytes serve its
// neighbours too.
inline layer_summary find_full_layer_faces(layer_faces& faces, const uint8_t* grid, int y) {
    const uint8_t* layer = grid + y * layer_bytes;
    layer_summary summary;
    group before_group = all_ones();
    group self = zero_bytes_of(load_group(layer));
    for (int g = 0; g < groups_per_layer; ++g) {
        const uint8_t* at = layer + g * group_bytes;
        const group after_group = g + 1 < groups_per_layer ? zero_bytes_of(load_group(at + group_bytes)) : all_ones();
        const group found = group_faces(at, y, self, before_group, after_group);
        keep_group_faces(faces, summary, g, found);
        before_group = self;
        self = after_group;
    }
    return summary;
}

// The same for a layer where only the groups `groups` have a solid voxel
// (scattered blocks, the top of the ground): the others are skipped, and
// each group reads its neighbours itself.
inline layer_summary find_partial_layer_faces(layer_faces& faces, const uint8_t* grid, int y, uint32_t groups) {
    const uint8_t* layer = grid + y * layer_bytes;
    const uint8_t* const none = outside.bytes;
    layer_summary summary;
    for (; groups != 0; groups &= groups - 1) {
        const int g = __builtin_ctz(groups);
        const uint8_t* at = layer + g * group_bytes;
        const group before_group = zero_bytes_of(load_group(g > 0 ? at - group_bytes : none));
        const group after_group = zero_bytes_of(load_group(g < groups_per_layer - 1 ? at + group_bytes : none));
        keep_group_faces(faces, summary, g, group_faces(at, y, zero_bytes_of(load_group(at)), before_group, after_group));
    }
    return summary;
}

}  // namespace
}  // namespace korvel::mesher::KORVEL_ISA
