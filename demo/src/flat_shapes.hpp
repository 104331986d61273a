// Single-colour triangles in world space, for the top view's markings.
#pragma once

#include "gl.hpp"
#include "gl_program.hpp"

#include <glm/glm.hpp>
#include <vector>

namespace demo {

class flat_shapes {
public:
    flat_shapes();
    ~flat_shapes();
    flat_shapes(const flat_shapes&) = delete;
    flat_shapes& operator=(const flat_shapes&) = delete;

    void draw(const glm::mat4& view_projection, const std::vector<glm::vec3>& triangles, glm::vec3 colour);

private:
    gl_program program_;
    GLuint vertex_array_ = 0, buffer_ = 0;
};

// Two triangles covering a band of `width` around the segment a-b, lying
// in the horizontal plane at height y.
void append_segment(std::vector<glm::vec3>& triangles, glm::vec2 a, glm::vec2 b, float width, float y);

// A filled square of side `size` centred on `centre`, at height y.
void append_square(std::vector<glm::vec3>& triangles, glm::vec2 centre, float size, float y);

}  // namespace demo
