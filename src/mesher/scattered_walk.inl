// The scattered-voxel walk: a section of blocks apart, voxel by voxel.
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

// Scattered blocks (a sparse section, a few blocks floating in the air)
// cost the layer walk far more per face than the ground does: every layer
// and every showing row pays its finder, its loops and their exits for one
// or two voxels. Such a section is walked voxel by voxel instead, in one
// loop over its solid voxels taken from the mask, each voxel's faces told
// from its six neighbours' bytes. That pays only where the voxels are
// apart: most show all six faces, one run each. Clustered voxels (a slab, a
// small build) show a few faces each, face by face, and the layer walk
// handles them better. So the voxel walk is taken when the section's solid
// voxels number at most max_scattered_voxels_per_word for each occupied
// word of its mask (section_layout.hpp).

// Bits 0..5 set where the voxel's -Y, +Y, -X, +X, -Z, +Z neighbour is
// outside the section, for the faces that show whatever the grid holds.
struct edge_table {
    uint8_t by_xz[layer_bytes];
    uint8_t by_y[edge];
};

constexpr edge_table make_edge_table() {
    edge_table t{};
    for (int xz = 0; xz < layer_bytes; ++xz) {
        const int x = xz % edge, z = xz / edge;
        t.by_xz[xz] = uint8_t((x == 0 ? slot_bit(slot_neg_x) : 0) | (x == edge - 1 ? slot_bit(slot_pos_x) : 0) |
                              (z == 0 ? slot_bit(slot_neg_z) : 0) | (z == edge - 1 ? slot_bit(slot_pos_z) : 0));
    }
    t.by_y[0] = slot_bit(slot_neg_y);
    t.by_y[edge - 1] = slot_bit(slot_pos_y);
    return t;
}

constexpr edge_table section_edges = make_edge_table();

// The face slots that show on voxel i: those whose neighbour is outside the
// section or holds 0. Each neighbour's index wraps around within the
// section (y) or the layer (x, z), so every read is inside the grid; where
// it wraps the neighbour is outside, and its edge bit shows the face
// whatever the wrapped byte holds.
inline uint32_t voxel_face_slots(const uint8_t* grid, uint32_t i) {
    constexpr uint32_t section_index_mask = edge * layer_bytes - 1;
    const uint32_t xz = i % layer_bytes, y = i / layer_bytes;
    const uint8_t* layer = grid + (i - xz);
    const uint32_t open = uint32_t(grid[(i - layer_bytes) & section_index_mask] == 0) << slot_neg_y |
                          uint32_t(grid[(i + layer_bytes) & section_index_mask] == 0) << slot_pos_y |
                          uint32_t(layer[uint8_t(xz - 1)] == 0) << slot_neg_x |
                          uint32_t(layer[uint8_t(xz + 1)] == 0) << slot_pos_x |
                          uint32_t(layer[uint8_t(xz - edge)] == 0) << slot_neg_z |
                          uint32_t(layer[uint8_t(xz + edge)] == 0) << slot_pos_z;
    return open | section_edges.by_xz[xz] | section_edges.by_y[y];
}

// Writes the faces of the section's solid voxels, voxel by voxel: an
// isolated voxel as one six-face run, any other face by face. The next
// occupied word is kept ready in a register, so that moving on to it is a
// conditional move, not a load on the path from one voxel to the next.
inline void write_scattered_voxels(face_sink& sink, const uint8_t* grid, const section_solids& solids,
                                   const section_voxels& isolated) {
    constexpr uint64_t last_word = uint64_t{1} << (section_words - 1);  // stands in once no word is left
    uint64_t words_left = solids.occupied;
    const uint32_t first = uint32_t(__builtin_ctzll(words_left | last_word));
    words_left &= words_left - 1;
    uint32_t following = uint32_t(__builtin_ctzll(words_left | last_word));
    uint64_t bits = solids.words[first], following_bits = solids.words[following];
    uint32_t base = 64u * first;
    uint8_t* next = sink.next;
    for (uint32_t left = solids.count; left != 0; --left) {
        const uint32_t i = base + uint32_t(__builtin_ctzll(bits));
        bits &= bits - 1;
        const bool word_done = bits == 0;
        bits = word_done ? following_bits : bits;
        base = word_done ? 64u * following : base;
        words_left = word_done ? words_left & (words_left - 1) : words_left;
        following = uint32_t(__builtin_ctzll(words_left | last_word));
        following_bits = solids.words[following];

        const uint32_t row_yz = (i / layer_bytes) << 8 | (i / edge % edge) << 16;
        const auto voxel = voxel_at(i % edge, row_yz, grid[i]);
        if ((isolated.words[i / 64] >> (i % 64) & 1) != 0 && sink.end - next >= six_faces_bytes) {
            write_six_faces(next, voxel);
            next += six_faces_bytes;
            continue;
        }
        for (uint32_t open = voxel_face_slots(grid, i); open != 0; open &= open - 1) {
            if (next == sink.end) {
                sink.next = next;
                return;
            }
            write_face(next, slot_template(uint32_t(__builtin_ctz(open))), voxel);
            next += face_record_bytes;
        }
    }
    sink.next = next;
}

// The number of set bits (the baseline instruction set has no popcnt; this
// is counted once per section).
constexpr uint32_t bit_count(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return uint32_t((v * 0x0101010101010101ull) >> 56);
}
static_assert(bit_count(0) == 0 && bit_count(~0ull) == 64 && bit_count(0x8000000000000001ull) == 2);

// Whether the section is scattered: whether its solid voxels number at most
// max_scattered_voxels_per_word times its occupied mask words.
inline bool is_scattered(const section_solids& solids) {
    return solids.count <= max_scattered_voxels_per_word * bit_count(solids.occupied);
}

// Writes a scattered section's faces.
inline void write_scattered_section(face_sink& sink, const uint8_t* grid, const section_solids& solids) {
    section_voxels isolated;
    find_isolated_voxels(isolated, solids);
    write_scattered_voxels(sink, grid, solids, isolated);
}

}  // namespace
}  // namespace korvel::mesher::KORVEL_ISA
