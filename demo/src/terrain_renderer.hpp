// Draws section meshes exactly as the library wrote them: each section's
// record prefix becomes one vertex buffer (uploaded the first time the
// section is drawn), its fields read by integer vertex attributes at their
// byte offsets, placed by a per-section origin uniform.
#pragma once

#include "gl.hpp"
#include "gl_program.hpp"
#include "meshing.hpp"

#include <glm/glm.hpp>
#include <vector>

namespace demo {

enum class section_style : uint8_t {
    hidden,  // not drawn at all
    normal,
    culled,  // for the top view: greyed and reddened
};

struct view_settings {
    glm::mat4 view_projection;
    glm::vec3 eye;
    float fog_start, fog_end;  // distances; equal values turn fog off
    // When set, surfaces outside these planes are dimmed and their border
    // with the inside drawn as a line: the frustum laid onto the terrain.
    const korvel_frustum_planes* frustum = nullptr;
};

// The top view's frustum markings, on the terrain and as an outline.
inline constexpr glm::vec3 frustum_outline_colour{1.0f, 0.85f, 0.1f};

class terrain_renderer {
public:
    explicit terrain_renderer(const world_mesh& mesh);
    ~terrain_renderer();
    terrain_renderer(const terrain_renderer&) = delete;
    terrain_renderer& operator=(const terrain_renderer&) = delete;

    // One style per section of the mesh, in its order.
    void draw(const view_settings& view, const std::vector<section_style>& styles);

    // Sections whose vertex buffer exists: drawn at least once.
    int uploaded_sections() const;

private:
    struct gpu_section {
        GLuint vertex_array = 0, buffer = 0;
    };
    const gpu_section& upload(size_t index);
    void set_frustum_uniforms(const korvel_frustum_planes* frustum) const;

    const world_mesh& mesh_;
    gl_program program_;
    GLuint atlas_ = 0;
    std::vector<gpu_section> gpu_;
};

}  // namespace demo
