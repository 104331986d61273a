#include "camera.hpp"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace demo {
namespace {

// World up is +y, except when looking straight up or down, where it would
// be parallel to the view direction and leave the roll undefined.
glm::vec3 up_for(const glm::vec3& direction) {
    const glm::vec3 world_up(0, 1, 0);
    const float alignment = std::fabs(glm::dot(glm::normalize(direction), world_up));
    return alignment > 0.999f ? glm::vec3(0, 0, -1) : world_up;
}

// glm matrices are column-major: m[column][row].
glm::vec4 row(const glm::mat4& m, int r) { return {m[0][r], m[1][r], m[2][r], m[3][r]}; }

}  // namespace

glm::mat4 view_projection(const camera& cam, float aspect) {
    const glm::mat4 projection =
        glm::perspective(glm::radians(cam.fov_y_degrees), aspect, cam.near_distance, cam.far_distance);
    const glm::mat4 view = glm::lookAt(cam.eye, cam.target, up_for(cam.target - cam.eye));
    return projection * view;
}

korvel_frustum_planes frustum_planes(const glm::mat4& view_projection) {
    korvel_frustum_planes planes{};
    const glm::vec4 w_row = row(view_projection, 3);
    for (int axis = 0; axis < 3; ++axis) {
        const glm::vec4 axis_row = row(view_projection, axis);
        const glm::vec4 lower = w_row + axis_row;  // -w <= axis
        const glm::vec4 upper = w_row - axis_row;  // axis <= w
        for (int c = 0; c < 4; ++c) {
            planes.planes[2 * axis][c] = lower[c];
            planes.planes[2 * axis + 1][c] = upper[c];
        }
    }
    return planes;
}

std::array<glm::vec3, 8> frustum_corners(const glm::mat4& view_projection) {
    const glm::mat4 clip_to_world = glm::inverse(view_projection);
    std::array<glm::vec3, 8> corners{};
    int next = 0;
    for (float z : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
            for (float x : {-1.0f, 1.0f}) {
                const glm::vec4 p = clip_to_world * glm::vec4(x, y, z, 1);
                corners[size_t(next++)] = glm::vec3(p) / p.w;
            }
    return corners;
}

}  // namespace demo
