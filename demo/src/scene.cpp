#include "scene.hpp"

#include "sky_colour.hpp"
#include "world.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <glm/gtc/matrix_transform.hpp>

namespace demo {
namespace {

void clear_to_sky() {
    glClearColor(sky_colour.r / 255.0f, sky_colour.g / 255.0f, sky_colour.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Faces of one axis wind opposite ways, so culling by winding would drop
// half the world: depth alone decides what is seen.
void terrain_state() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
}

// The camera view draws only the sections the library kept; the top view
// draws all, marking the culled ones.
std::vector<section_style> styles_for(const culling_result& culling, section_style culled_style) {
    std::vector<section_style> styles;
    styles.reserve(culling.visible.size());
    for (bool visible : culling.visible) styles.push_back(visible ? section_style::normal : culled_style);
    return styles;
}

// Corner indices as frustum_corners orders them (bit 0 x, bit 1 y, bit 2
// near/far): four edges around each face and four from near to far.
constexpr std::array<std::pair<int, int>, 12> frustum_edges{{
    {0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
}};

float cross(glm::vec2 o, glm::vec2 a, glm::vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Andrew's monotone chain.
std::vector<glm::vec2> convex_hull(std::vector<glm::vec2> points) {
    std::sort(points.begin(), points.end(), [](glm::vec2 a, glm::vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<glm::vec2> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    hull.resize(k > 1 ? k - 1 : k);
    return hull;
}

glm::mat4 top_projection(int world_width) {
    const float centre = float(world_width) / 2;
    const float half = centre * 1.08f;  // a small border around the world
    const float above = float(world_height) + 16;
    // Looking down -y with -z as screen up: +x right, +z down the image.
    const glm::mat4 view = glm::lookAt(glm::vec3(centre, above, centre), glm::vec3(centre, 0, centre), glm::vec3(0, 0, -1));
    return glm::ortho(-half, half, -half, half, 1.0f, above + 1) * view;
}

void draw_markings(flat_shapes& shapes, const glm::mat4& projection, int world_width, const camera_view& view) {
    const float y = float(world_height) + 1;
    const float line = float(world_width) / 160;
    std::vector<glm::vec3> outline;
    const std::vector<glm::vec2> footprint = frustum_footprint(view.view_projection, 0, float(world_height));
    for (size_t i = 0; i < footprint.size(); ++i) {
        append_segment(outline, footprint[i], footprint[(i + 1) % footprint.size()], line, y);
        append_square(outline, footprint[i], line, y);  // fills the joints
    }
    shapes.draw(projection, outline, frustum_outline_colour);

    std::vector<glm::vec3> eye;
    const glm::vec2 eye_xz(view.cam.eye.x, view.cam.eye.z), target_xz(view.cam.target.x, view.cam.target.z);
    append_square(eye, eye_xz, 3 * line, y);
    append_segment(eye, eye_xz, target_xz, line / 2, y);
    shapes.draw(projection, eye, {1.0f, 1.0f, 1.0f});
}

}  // namespace

std::vector<glm::vec2> frustum_footprint(const glm::mat4& view_projection, float floor_y, float ceiling_y) {
    // The clipped frustum is convex; its corners are the frustum's corners
    // inside the slab and the points where frustum edges cross the slab's
    // two planes. The outline from above is the hull of those, flattened.
    const std::array<glm::vec3, 8> corners = frustum_corners(view_projection);
    std::vector<glm::vec2> points;
    for (const glm::vec3& corner : corners)
        if (corner.y >= floor_y && corner.y <= ceiling_y) points.emplace_back(corner.x, corner.z);
    for (const auto& [a, b] : frustum_edges) {
        const glm::vec3 p = corners[a], q = corners[b];
        for (float plane_y : {floor_y, ceiling_y})
            if ((p.y - plane_y) * (q.y - plane_y) < 0) {
                const glm::vec3 crossing = p + (q - p) * ((plane_y - p.y) / (q.y - p.y));
                points.emplace_back(crossing.x, crossing.z);
            }
    }
    return points.size() < 3 ? std::vector<glm::vec2>{} : convex_hull(points);
}

std::vector<uint8_t> render_camera_view(terrain_renderer& terrain, const offscreen_target& target,
                                        const camera_view& view, const culling_result& culling) {
    target.bind_for_drawing();
    clear_to_sky();
    terrain_state();
    // Haze towards the far plane hides sections popping out there.
    const float far = view.cam.far_distance;
    terrain.draw({view.view_projection, view.cam.eye, 0.7f * far, far}, styles_for(culling, section_style::hidden));
    return target.read_rgb();
}

std::vector<uint8_t> render_top_view(terrain_renderer& terrain, flat_shapes& shapes, const offscreen_target& target,
                                     int world_width, const camera_view& view, const culling_result& culling) {
    target.bind_for_drawing();
    clear_to_sky();
    terrain_state();
    const glm::mat4 projection = top_projection(world_width);
    const korvel_frustum_planes planes = frustum_planes(view.view_projection);
    terrain.draw({projection, glm::vec3(0), 0, 0, &planes}, styles_for(culling, section_style::culled));
    glDisable(GL_DEPTH_TEST);  // markings lie on top of everything
    draw_markings(shapes, projection, world_width, view);
    return target.read_rgb();
}

}  // namespace demo
