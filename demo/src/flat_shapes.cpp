/*
 * Draws lists of world-space triangles in one flat colour, and builds such lists from line
 * segments and squares. The append functions add six vertices per shape to a vector the caller
 * owns, and draw uploads the whole vector and renders it in one call. The vertex array and buffer
 * are made once and refilled by each draw, so an OpenGL context must be current from construction
 * through destruction.
 */
#include "flat_shapes.hpp"

namespace demo {
namespace {

constexpr const char* vertex_source = R"(#version 330 core
layout(location = 0) in vec3 a_position;
uniform mat4 u_view_projection;
void main() { gl_Position = u_view_projection * vec4(a_position, 1.0); }
)";

constexpr const char* fragment_source = R"(#version 330 core
uniform vec3 u_colour;
out vec4 colour;
void main() { colour = vec4(u_colour, 1.0); }
)";

}  // namespace

flat_shapes::flat_shapes() : program_(vertex_source, fragment_source) {
    glGenVertexArrays(1, &vertex_array_);
    glBindVertexArray(vertex_array_);
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(0);
    // Records the buffer currently bound to GL_ARRAY_BUFFER in the vertex array, so both must be
    // bound before this call.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
    glBindVertexArray(0);
}

flat_shapes::~flat_shapes() {
    glDeleteVertexArrays(1, &vertex_array_);
    glDeleteBuffers(1, &buffer_);
}

void flat_shapes::draw(const glm::mat4& view_projection, const std::vector<glm::vec3>& triangles, glm::vec3 colour) {
    program_.use();
    glUniformMatrix4fv(program_.uniform("u_view_projection"), 1, GL_FALSE, &view_projection[0][0]);
    glUniform3f(program_.uniform("u_colour"), colour.r, colour.g, colour.b);
    glBindVertexArray(vertex_array_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(triangles.size() * sizeof(glm::vec3)), triangles.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(triangles.size()));
    glBindVertexArray(0);
}

void append_segment(std::vector<glm::vec3>& triangles, glm::vec2 a, glm::vec2 b, float width, float y) {
    const glm::vec2 along = b - a;
    // A zero-length segment has no direction to normalise, so it adds nothing.
    if (glm::dot(along, along) == 0.0f) return;
    // Perpendicular to the segment and half the width long. From (0, 0) to (4, 0) with width 2,
    // side is (0, 1) and the band reaches from z = -1 to z = 1; the second component of a
    // glm::vec2 is world z here.
    const glm::vec2 side = glm::normalize(glm::vec2(-along.y, along.x)) * (width / 2);
    const glm::vec3 corners[4] = {{a.x - side.x, y, a.y - side.y}, {a.x + side.x, y, a.y + side.y},
                                  {b.x + side.x, y, b.y + side.y}, {b.x - side.x, y, b.y - side.y}};
    triangles.insert(triangles.end(), {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]});
}

void append_square(std::vector<glm::vec3>& triangles, glm::vec2 centre, float size, float y) {
    const float h = size / 2;
    const glm::vec3 corners[4] = {{centre.x - h, y, centre.y - h}, {centre.x + h, y, centre.y - h},
                                  {centre.x + h, y, centre.y + h}, {centre.x - h, y, centre.y + h}};
    triangles.insert(triangles.end(), {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]});
}

}  // namespace demo
