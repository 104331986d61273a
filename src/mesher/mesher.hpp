// The face-culling section mesher, in two steps the entry point takes in
// turn.
//
// copy_section makes the private copy the mesher reads: all 4096 bytes of
// the host's section, read once, into `grid` (4096 bytes on the caller's
// stack, 64-byte aligned). It returns false when the section holds no
// block, which shows no face: the caller then has its answer, 0 records,
// without meshing.
//
// mesh_section meshes that copy into the host's face_vertex array with its
// capacity in records (non-zero: the entry point has already rejected the
// rest). It returns the number of records written, a multiple of 6: the
// longest run of whole faces, in emission order, that fits. Nothing past
// that prefix is written.
#pragma once

#include <cstdint>

#include "korvel.h"

namespace korvel::mesher {

// Each picks the fastest implementation this CPU runs.
bool copy_section(uint8_t* grid, const uint8_t* section);
uint32_t mesh_section(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity);

// The implementations, one per instruction set. They give identical bytes;
// tests call each directly (the avx2 ones only where cpu_has_avx2()).
bool copy_section_baseline(uint8_t* grid, const uint8_t* section);
bool copy_section_avx2(uint8_t* grid, const uint8_t* section);
uint32_t mesh_section_baseline(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity);
uint32_t mesh_section_avx2(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity);

}  // namespace korvel::mesher
