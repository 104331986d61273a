// The viewer's camera, its OpenGL view-projection matrix and the frustum
// the library culls against, taken from that same matrix.
#pragma once

#include <korvel.h>

#include <array>
#include <glm/glm.hpp>

namespace demo {

struct camera {
    glm::vec3 eye;
    glm::vec3 target;
    float fov_y_degrees;
    float near_distance;
    float far_distance;
};

glm::mat4 view_projection(const camera& cam, float aspect);

// The six clip-space half-spaces -w <= x, y, z <= w written as planes of
// world space: row 3 of the matrix plus or minus rows 0, 1 and 2 (Gribb and
// Hartmann). Not normalised; the library does not need it.
korvel_frustum_planes frustum_planes(const glm::mat4& view_projection);

// The frustum's eight corners in world space, near face first.
std::array<glm::vec3, 8> frustum_corners(const glm::mat4& view_projection);

}  // namespace demo
