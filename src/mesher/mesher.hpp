// The face-culling section mesher.
//
// Input is the caller's private 4096-byte copy of a section; output is the
// host's face_vertex array and its capacity in records (non-zero: the entry
// point has already rejected the rest). Returns the number of records
// written, a multiple of 6: the longest run of whole faces, in emission
// order, that fits. Nothing past that prefix is written.
#pragma once

#include <cstdint>

#include "korvel.h"

namespace korvel::mesher {

// Picks the fastest implementation this CPU runs.
uint32_t mesh_section(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity);

// The implementations, one per instruction set. They give identical bytes;
// tests call each directly (mesh_section_avx2 only where cpu_has_avx2()).
uint32_t mesh_section_baseline(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity);
uint32_t mesh_section_avx2(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity);

}  // namespace korvel::mesher
