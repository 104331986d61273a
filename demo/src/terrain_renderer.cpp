/*
 * Draws the world mesh with OpenGL, feeding the face-vertex records to the shaders without
 * converting them. The constructor builds the program and the atlas texture, while vertex buffers
 * are made on demand: draw calls upload for each section it shows, and later draws reuse the
 * result. draw sets the uniforms shared by the view once, then changes only the origin and the
 * culled flag from section to section. The GL context must be current from construction to
 * destruction.
 */
#include "terrain_renderer.hpp"

#include "blocks.hpp"
#include "sky_colour.hpp"
#include "texture_atlas.hpp"

#include <cstddef>

namespace demo {
namespace {

// Corners are local to their section, and u_section_origin moves them into the world. Face and
// block are flat because GLSL cannot interpolate integers. Light example: 0x0080 holds block level
// 8 and sky level 0, so v_light is 8/15, about 0.53.
constexpr const char* vertex_source = R"(#version 330 core
layout(location = 0) in uvec3 a_corner;  // x, y, z: 0..16 within the section
layout(location = 1) in uint a_face;
layout(location = 2) in uvec2 a_uv;
layout(location = 3) in uint a_block;
layout(location = 4) in uint a_light;

uniform mat4 u_view_projection;
uniform vec3 u_section_origin;
uniform vec3 u_eye;

flat out uint v_face;
flat out uint v_block;
flat out float v_light;
out vec2 v_uv;
out float v_distance;
out vec3 v_world;

void main() {
    vec3 world = u_section_origin + vec3(a_corner);
    gl_Position = u_view_projection * vec4(world, 1.0);
    v_face = a_face;
    v_block = a_block;
    // Block light in the low byte, sky light in the high byte, each level in
    // the upper nibble: the brighter of the two lights the face.
    uint block_light = (a_light >> 4u) & 15u;
    uint sky_light = (a_light >> 12u) & 15u;
    v_light = float(max(block_light, sky_light)) / 15.0;
    v_uv = vec2(a_uv);
    v_distance = distance(world, u_eye);
    v_world = world;
}
)";

// The order of the colour steps matters: the frustum outline comes after the culled tint and so
// stays visible on culled sections, and fog is mixed in last. Plane distances are divided by the
// normal's length, so the planes need not be normalised. With fog from 700 to 1000, a distance of
// 850 gives 0.5, and the cap of 0.7 is reached at 910. An end not beyond the start, such as 0 and
// 0, turns fog off.
constexpr const char* fragment_source = R"(#version 330 core
flat in uint v_face;
flat in uint v_block;
flat in float v_light;
in vec2 v_uv;
in float v_distance;

uniform sampler2DArray u_atlas;
uniform int u_block_kinds;
uniform int u_grass;
uniform int u_dirt;
uniform int u_grass_side_layer;
uniform vec3 u_sky;
uniform vec2 u_fog;
uniform bool u_culled;
uniform bool u_show_frustum;
uniform vec4 u_planes[6];
uniform vec3 u_outline;

in vec3 v_world;

out vec4 colour;

// Signed distance to the nearest frustum plane, negative outside.
float frustum_distance(vec3 p) {
    float nearest = 1e30;
    for (int i = 0; i < 6; ++i)
        nearest = min(nearest, (dot(u_planes[i].xyz, p) + u_planes[i].w) / length(u_planes[i].xyz));
    return nearest;
}

// Sun from above, a little from +z: tops brightest, bottoms darkest, and
// the two side axes differ so adjacent walls stay distinguishable.
const float face_shade[6] = float[6](0.45, 1.0, 0.72, 0.86, 0.62, 0.78);
// Layer 0 is air's, which never draws, so its loud tile marks an id the
// demo does not know. Grass is dirt underneath and has a side tile of its
// own.
int layer_of(uint block, uint face) {
    if (block >= uint(u_block_kinds)) return 0;
    if (block == uint(u_grass) && face == 0u) return u_dirt;
    if (block == uint(u_grass) && face >= 2u) return u_grass_side_layer;
    return int(block);
}

void main() {
    // Tile rows run downwards, v upwards along the face.
    vec3 texel = texture(u_atlas, vec3(v_uv.x, 1.0 - v_uv.y, float(layer_of(v_block, v_face)))).rgb;
    vec3 lit = texel * face_shade[min(v_face, 5u)] * v_light;
    // Far from every plane when the frustum is not shown.
    float to_frustum = u_show_frustum ? frustum_distance(v_world) : 1e30;
    if (to_frustum < 0.0) lit *= 0.6;
    if (u_culled) lit = mix(vec3(dot(lit, vec3(0.3, 0.59, 0.11))), vec3(0.85, 0.12, 0.1), 0.5);
    if (abs(to_frustum) < 0.5) lit = u_outline;
    // Fog never reaches the pure sky colour, so terrain stays countable.
    float fog = u_fog.y > u_fog.x ? clamp((v_distance - u_fog.x) / (u_fog.y - u_fog.x), 0.0, 0.7) : 0.0;
    colour = vec4(mix(lit, u_sky, fog), 1.0);
}
)";

GLuint upload_atlas() {
    const std::vector<uint8_t> texels = generate_atlas();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    // Only level 0 is filled, so the minifying filter must be one without mipmaps; with GL's
    // default the texture would be incomplete.
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, tile_edge, tile_edge, atlas_layers, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    // Crisp texels, the voxel look; no mipmaps needed at these sizes.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Under the default repeat mode, a coordinate of exactly 1 at a face's edge would wrap to the
    // opposite side of the tile.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// While a buffer is bound to GL_ARRAY_BUFFER, GL takes the pointer argument as a byte offset into
// it.
const void* byte_offset(size_t offset) { return reinterpret_cast<const void*>(offset); }

// Every field is an integer in the record, and the shader reads it as one.
void declare_integer_attribute(GLuint location, GLint components, GLenum type, size_t offset) {
    glEnableVertexAttribArray(location);
    // glVertexAttribPointer would deliver floats, which the shader's uint inputs cannot take. The
    // call stores the currently bound buffer in the bound vertex array, so both must be bound
    // beforehand.
    glVertexAttribIPointer(location, components, type, sizeof(korvel_face_vertex), byte_offset(offset));
}

// The locations 0 to 4 and the component counts must match the layout lines in vertex_source.
void declare_record_layout() {
    declare_integer_attribute(0, 3, GL_UNSIGNED_BYTE, offsetof(korvel_face_vertex, x));
    declare_integer_attribute(1, 1, GL_UNSIGNED_BYTE, offsetof(korvel_face_vertex, face));
    declare_integer_attribute(2, 2, GL_UNSIGNED_SHORT, offsetof(korvel_face_vertex, u));
    declare_integer_attribute(3, 1, GL_UNSIGNED_SHORT, offsetof(korvel_face_vertex, block));
    declare_integer_attribute(4, 1, GL_UNSIGNED_SHORT, offsetof(korvel_face_vertex, light));
}

}  // namespace

// x, y, z are adjacent bytes and u, v adjacent shorts, so each pair or
// triple is one vector attribute.
static_assert(offsetof(korvel_face_vertex, y) == offsetof(korvel_face_vertex, x) + 1);
static_assert(offsetof(korvel_face_vertex, z) == offsetof(korvel_face_vertex, x) + 2);
static_assert(offsetof(korvel_face_vertex, v) == offsetof(korvel_face_vertex, u) + 2);

// Uniforms go to the program in use, so draw calls this after program_.use().
void terrain_renderer::set_frustum_uniforms(const korvel_frustum_planes* frustum) const {
    glUniform1i(program_.uniform("u_show_frustum"), frustum ? 1 : 0);
    // The planes and outline colour may keep old values: with the flag off, the shader's distance
    // is 1e30 and neither affects the picture.
    if (!frustum) return;
    glUniform4fv(program_.uniform("u_planes"), 6, &frustum->planes[0][0]);
    glUniform3f(program_.uniform("u_outline"), frustum_outline_colour.r, frustum_outline_colour.g,
                frustum_outline_colour.b);
}

// gpu_ gets one entry per section under the same index as mesh.sections; a buffer name of 0 means
// not uploaded yet.
terrain_renderer::terrain_renderer(const world_mesh& mesh)
    : mesh_(mesh), program_(vertex_source, fragment_source), atlas_(upload_atlas()), gpu_(mesh.sections.size()) {}

// Sections that were never uploaded still hold the name 0, which GL's delete calls ignore.
terrain_renderer::~terrain_renderer() {
    for (const gpu_section& section : gpu_) {
        glDeleteVertexArrays(1, &section.vertex_array);
        glDeleteBuffers(1, &section.buffer);
    }
    glDeleteTextures(1, &atlas_);
}

const terrain_renderer::gpu_section& terrain_renderer::upload(size_t index) {
    gpu_section& section = gpu_[index];
    // Records are read only on the first upload, so later changes to them would not reach the GPU.
    // This return binds nothing, which is why draw binds the vertex array itself.
    if (section.buffer != 0) return section;
    const std::vector<korvel_face_vertex>& records = mesh_.sections[index].records;
    glGenVertexArrays(1, &section.vertex_array);
    glBindVertexArray(section.vertex_array);
    glGenBuffers(1, &section.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, section.buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(records.size() * sizeof(korvel_face_vertex)), records.data(),
                 GL_STATIC_DRAW);
    declare_record_layout();
    return section;
}

// Counts sections drawn at least once by any view so far, so a top view after the camera view can
// raise it.
int terrain_renderer::uploaded_sections() const {
    int count = 0;
    for (const gpu_section& section : gpu_) count += section.buffer != 0 ? 1 : 0;
    return count;
}

// styles needs one entry per mesh section, in the same order.
void terrain_renderer::draw(const view_settings& view, const std::vector<section_style>& styles) {
    program_.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, atlas_);
    glUniform1i(program_.uniform("u_atlas"), 0);
    glUniform1i(program_.uniform("u_block_kinds"), block_kinds);
    glUniform1i(program_.uniform("u_grass"), grass);
    glUniform1i(program_.uniform("u_dirt"), dirt);
    glUniform1i(program_.uniform("u_grass_side_layer"), grass_side_layer);
    // glm stores matrices column by column as GL expects, hence no transpose.
    glUniformMatrix4fv(program_.uniform("u_view_projection"), 1, GL_FALSE, &view.view_projection[0][0]);
    glUniform3f(program_.uniform("u_eye"), view.eye.x, view.eye.y, view.eye.z);
    glUniform3f(program_.uniform("u_sky"), sky_colour.r / 255.0f, sky_colour.g / 255.0f, sky_colour.b / 255.0f);
    glUniform2f(program_.uniform("u_fog"), view.fog_start, view.fog_end);
    const GLint origin = program_.uniform("u_section_origin");
    const GLint culled = program_.uniform("u_culled");
    set_frustum_uniforms(view.frustum);

    for (size_t i = 0; i < mesh_.sections.size(); ++i) {
        const section_mesh& section = mesh_.sections[i];
        // Skipping before upload means hidden and empty sections cost no GPU memory.
        if (styles[i] == section_style::hidden || section.records.empty()) continue;
        glBindVertexArray(upload(i).vertex_array);
        glUniform3f(origin, float(section.coord.x * section_edge), float(section.coord.y * section_edge),
                    float(section.coord.z * section_edge));
        glUniform1i(culled, styles[i] == section_style::culled ? 1 : 0);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(section.records.size()));
    }
    // Unbinding keeps later vertex setup elsewhere from altering the last section's vertex array.
    glBindVertexArray(0);
}

}  // namespace demo
