// The face-culling mesher, written once over an instruction set's
// vocabulary: a path's translation unit defines KORVEL_ISA (its namespace),
// includes its vocabulary (mesher/simd_*.hpp), then this file. Everything
// here but the path's row functions at the end has internal linkage, so the
// copies never merge across instruction sets.
//
// How it works. The section is read once, into a private copy on the
// stack, whose OR over the bytes tells a section of air on the way
// (section_copy.inl); one pass turns any other into a bit per voxel (the
// vocabulary's find_section_solids). Then one of two strategies writes the
// faces, in emission order: voxel by voxel along x, then z, then y, and -Y,
// +Y, -X, +X, -Z, +Z within a voxel.
//
// The layer walk (face_finding.inl, layer_writers.inl) takes most
// sections. It reads a layer a group of rows at a time (one row of 16
// voxels with SSE2, two with AVX2: one byte per voxel, each row in its own
// 16-byte lane). Comparing with zero gives each voxel's "empty" byte; the
// same bytes of the rows below and above (-Y/+Y), of the neighbouring rows
// in z (-Z/+Z) and the lane shifted by one byte (-X/+X) tell which
// neighbours are empty, with everything outside the section counting as
// empty so that boundary faces always show. One and-not then leaves, per
// voxel, a byte whose bit k says that face slot k shows: a row's visible
// faces are the set bits of two 64-bit words (voxel x on bits 8x .. 8x + 5),
// and walking them from the lowest yields the faces in emission order. The
// cost of finding faces is a few vector operations per group, whatever it
// shows; what is per face is only the face itself: its precomputed template
// plus one add of the voxel's (x, y, z) and block id, written with plain
// wide stores that end exactly at the face. Two kinds of layer skip that
// walk over face bits: one in which every voxel shows all six faces or none
// (the checkerboard) is written a voxel at a time, its six faces one
// 432-byte run; a solid layer between two solid layers (any layer deep in
// the ground) shows only the section's walls, 64 known faces written
// without finding any, and a solid floor or ceiling over a solid layer
// those walls and every voxel's outer face.
//
// The scattered-voxel walk (scattered_walk.inl) takes a section whose solid
// voxels number at most max_scattered_voxels_per_word (six) for each
// occupied word of its mask (a word is 64 voxels, four rows of a layer; it
// is occupied when it holds a solid voxel): on average at most six solid
// voxels in each 64 that hold any. It walks the solid voxels one by one from the mask, since there most show
// all six faces and the layer walk's cost per layer and per row would be
// paid for one or two voxels each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "korvel.h"
#include "mesher/contract.inl"
#include "mesher/face_output.inl"
#include "mesher/layer_writers.inl"
#include "mesher/paths.hpp"
#include "mesher/scattered_walk.inl"
#include "mesher/section_copy.inl"
#include "mesher/section_layout.hpp"

namespace korvel::mesher::KORVEL_ISA {
namespace {

// Meshes the copy `grid`: the scattered walk for a scattered section, the
// layer walk for the rest.
uint32_t mesh_grid(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity) {
    // No mesh has more records than KORVEL_MAX_SECTION_VERTICES, so clamping
    // first changes no result and keeps the end inside the caller's buffer.
    const uint32_t room = capacity < uint32_t{KORVEL_MAX_SECTION_VERTICES} ? capacity : uint32_t{KORVEL_MAX_SECTION_VERTICES};
    uint8_t* const first = reinterpret_cast<uint8_t*>(out);
    face_sink sink{first, first + size_t(room / KORVEL_VERTICES_PER_FACE) * face_record_bytes};
    // The copy has already answered a section of air; given one anyway,
    // either walk finds no solid voxel and writes nothing.
    section_solids solids;
    find_section_solids(solids, grid);
    if (is_scattered(solids)) {
        write_scattered_section(sink, grid, solids);
        return records_since(first, sink);
    }
    write_layers(sink, grid, solids);
    return records_since(first, sink);
}

}  // namespace

// The path's row of the table (mesher/paths.hpp): one read of the host's
// section into the copy on this stack, then the walk over the copy.
uint32_t mesh(const uint8_t* section, korvel_face_vertex* out, uint32_t capacity) {
    alignas(64) uint8_t grid[KORVEL_SECTION_BYTES];
    if (!copy_section(grid, section)) return 0;
    return mesh_grid(grid, out, capacity);
}

bool copy(uint8_t* grid, const uint8_t* section) { return copy_section(grid, section); }

uint32_t mesh_copy(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity) {
    return mesh_grid(grid, out, capacity);
}

}  // namespace korvel::mesher::KORVEL_ISA
