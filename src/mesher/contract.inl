// What the mesher's algorithm asks of an instruction set's vocabulary
// (mesher/simd_*.hpp), written once and checked at compile time: a
// vocabulary that lacks a word, or gives it another type, fails the
// static_assert below, and the compiler's note names the word ("the
// required expression 'rows_after(g, g)' is invalid" from GCC, "because
// 'rows_after(g, g)' would be invalid" from Clang; a missing constant or
// type, or voxel_at, is an error naming it at its use here: "'voxel_at' was
// not declared in this scope" from GCC, "use of undeclared identifier
// 'voxel_at'" from Clang).
//
// A path's translation unit defines KORVEL_ISA (its namespace), includes
// one vocabulary, then mesher/mesh.inl, which includes this file first. The
// words are in four parts: a group of rows in vector registers and the few
// operations the face finder needs on it; a row's voxels in the form this
// set's shuffles spread fastest, and the face writers that spread them;
// the pass that turns the copy into its mask of solid voxels; and the
// isolated voxels found from that mask.
#pragma once

#include <concepts>
#include <cstdint>

#include "mesher/face_templates.hpp"
#include "mesher/section_layout.hpp"

#ifndef KORVEL_ISA
#error "define KORVEL_ISA and include the path's vocabulary before mesher/mesh.inl"
#endif

namespace korvel::mesher::KORVEL_ISA {
namespace {

// The vocabulary's types, handed to the contract by name: a vector type
// given as a template argument directly loses its attributes, which GCC
// warns of.
struct vocabulary_types {
    using group_type = group;
    using row_voxels_type = row_voxels;
    using voxel = decltype(voxel_at(0u, 0u, uint8_t{0}));
};

// Groups, the face finder's (face_finding.inl, section_copy.inl):
// - group: rows_per_group consecutive rows of the layer (group_bytes =
//   rows_per_group * row_bytes bytes), one byte per voxel, each row in its
//   own 16-byte lane;
// - load_group(p) (unaligned), store_group(p, g) (aligned to the group);
// - all_ones(), all_zeros(), broadcast(byte): every byte 0xFF, 0, `byte`;
// - zero_bytes_of(g): 0xFF where g's byte is 0, else 0;
// - bits_and(a, b), bits_or(a, b), bits_and_not(a, b) (~a & b);
// - any_solid(empty): some byte of `empty` (from zero_bytes_of) is 0;
// - all_bytes_set(g): every byte is 0xFF;
// - rows_with_bytes(g): bit r set when row r of g has a non-zero byte;
// - six_or_none_bytes(faces): 0xFF where a face byte is 0 or all_face_slots;
// - lane_bytes_up(g), lane_bytes_down(g): within each row, byte x gets
//   byte x - 1 (x + 1), 0 coming in at the end;
// - rows_before(previous, g), rows_after(g, next): the rows one before
//   (after) those of g in z, from g and its neighbouring group;
// - lane_ends(first, last): byte 0 of each row `first`, byte 15 `last`,
//   the rest 0.
//
// A row's voxels and the face writers (layer_writers.inl,
// scattered_walk.inl): a voxel is what one voxel adds to the words of its
// face records (x | y << 8 | z << 16 in the first word of each record, its
// block id in the third), in whatever form this set spreads fastest:
// - row_voxels, fill_row_voxels(voxels, row, row_yz): the sixteen of a row,
//   row_yz = y << 8 | z << 16;
// - voxel_of_x(voxels, x), voxel_of_bit(voxels, half, b): voxel x, and the
//   voxel of bit b (0..63) of the row's face word `half` (voxel 8 half + b / 8);
// - voxel_at(x, row_yz, block): one voxel built directly;
// - write_face(out, template, voxel): the face's 72 bytes, exactly;
// - write_six_faces(out, voxel): a voxel's six faces in emission order,
//   432 bytes, exactly.
//
// The mask (section_layout.hpp), layer_writers.inl and scattered_walk.inl:
// - find_section_solids(solids, grid): every word, `occupied` and `count`;
// - groups_of(words): bit g set when group g of the layer whose mask is
//   `words` has a solid voxel;
// - find_isolated_voxels(isolated, solids): the solid voxels whose six
//   neighbours are empty or outside.
template <class types>
concept mesher_vocabulary = requires(typename types::group_type g, const uint8_t* in, uint8_t* out, void* at,
                                     uint8_t byte, uint32_t u, int half, typename types::row_voxels_type& voxels,
                                     const typename types::row_voxels_type& row, typename types::voxel voxel,
                                     const face_template& face, const uint64_t* words, section_solids& solids,
                                     section_voxels& isolated) {
    requires group_bytes == rows_per_group * row_bytes && layer_bytes % group_bytes == 0;
    { load_group(in) } -> std::same_as<typename types::group_type>;
    store_group(at, g);
    { all_ones() } -> std::same_as<typename types::group_type>;
    { all_zeros() } -> std::same_as<typename types::group_type>;
    { broadcast(byte) } -> std::same_as<typename types::group_type>;
    { zero_bytes_of(g) } -> std::same_as<typename types::group_type>;
    { bits_and(g, g) } -> std::same_as<typename types::group_type>;
    { bits_or(g, g) } -> std::same_as<typename types::group_type>;
    { bits_and_not(g, g) } -> std::same_as<typename types::group_type>;
    { any_solid(g) } -> std::same_as<bool>;
    { all_bytes_set(g) } -> std::same_as<bool>;
    { rows_with_bytes(g) } -> std::same_as<uint32_t>;
    { six_or_none_bytes(g) } -> std::same_as<typename types::group_type>;
    { lane_bytes_up(g) } -> std::same_as<typename types::group_type>;
    { lane_bytes_down(g) } -> std::same_as<typename types::group_type>;
    { rows_before(g, g) } -> std::same_as<typename types::group_type>;
    { rows_after(g, g) } -> std::same_as<typename types::group_type>;
    { lane_ends(byte, byte) } -> std::same_as<typename types::group_type>;

    fill_row_voxels(voxels, in, u);
    { voxel_of_x(row, u) } -> std::same_as<typename types::voxel>;
    { voxel_of_bit(row, half, u) } -> std::same_as<typename types::voxel>;
    write_face(out, face, voxel);
    write_six_faces(out, voxel);

    find_section_solids(solids, in);
    { groups_of(words) } -> std::same_as<uint32_t>;
    find_isolated_voxels(isolated, solids);
};

static_assert(mesher_vocabulary<vocabulary_types>,
              "the vocabulary lacks a word of the mesher's contract (the note below names it; mesher/contract.inl)");

}  // namespace
}  // namespace korvel::mesher::KORVEL_ISA
