// The two pictures: the camera's view of the sections the library kept, and
// a map from straight above with the camera's frustum outlined and laid
// onto the terrain, and the sections the library culled greyed and reddened.
#pragma once

#include "camera.hpp"
#include "culling.hpp"
#include "flat_shapes.hpp"
#include "framebuffer.hpp"
#include "terrain_renderer.hpp"

#include <cstdint>
#include <vector>

namespace demo {

struct camera_view {
    camera cam;
    glm::mat4 view_projection;  // the matrix the frustum planes came from
};

// RGB rows, bottom first.
std::vector<uint8_t> render_camera_view(terrain_renderer& terrain, const offscreen_target& target,
                                        const camera_view& view, const culling_result& culling);

std::vector<uint8_t> render_top_view(terrain_renderer& terrain, flat_shapes& shapes, const offscreen_target& target,
                                     int world_width, const camera_view& view, const culling_result& culling);

// The convex outline, seen from above, of the part of the frustum between
// the world's floor and ceiling: where sections can be seen at all.
// Counter-clockwise in the x-z plane; empty when the frustum misses the slab.
std::vector<glm::vec2> frustum_footprint(const glm::mat4& view_projection, float floor_y, float ceiling_y);

}  // namespace demo
