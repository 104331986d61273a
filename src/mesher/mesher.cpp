/*
 * Forwards a section's meshing to one row of the path table.
 */
#include "mesher/mesher.hpp"

#include "mesher/paths.hpp"

namespace korvel::mesher {

uint32_t mesh_section(const uint8_t* section, korvel_face_vertex* out, uint32_t capacity) {
    // The member pointer selects the row's whole call, not copy or mesh_copy.
    return call_best_path<paths, &path::mesh>(section, out, capacity);
}

}  // namespace korvel::mesher
