// Wavefront OBJ of the meshes as the library produced them: one vertex per
// record, one triangle per three records (two per face), each section an
// object placed at its origin.
#pragma once

#include "meshing.hpp"

#include <string>
#include <vector>

namespace demo {

struct obj_totals {
    long long vertices = 0;
    long long triangles = 0;
};

// Exports the sections whose `include` entry is true. Throws
// std::runtime_error when the file cannot be written.
obj_totals write_obj(const std::string& path, const world_mesh& mesh, const std::vector<bool>& include);

}  // namespace demo
