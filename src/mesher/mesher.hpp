// The face-culling section mesher.
//
// mesh_section meshes the host's section (4096 bytes) into its face_vertex
// array with its capacity in records (non-zero: the entry point has already
// rejected the rest). It returns the number of records written, a multiple
// of 6: the longest run of whole faces, in emission order, that fits.
// Nothing past that prefix is written. It picks the best path this CPU runs
// from the table in mesher/paths.hpp and calls it, once.
//
// Each path reads the host's section exactly once, into a private copy on
// its own stack (4096 bytes, 64-byte aligned), and meshes only that copy, so
// a host writing its section meanwhile cannot make the mesh inconsistent
// with itself. The copy tells a section of air (no face, 0 records) on the
// way.
#pragma once

#include <cstdint>

#include "korvel.h"

namespace korvel::mesher {

uint32_t mesh_section(const uint8_t* section, korvel_face_vertex* out, uint32_t capacity);

}  // namespace korvel::mesher
