// A linked GLSL program, owned.
#pragma once

#include "gl.hpp"

namespace demo {

class gl_program {
public:
    // Throws std::runtime_error with the compiler's or linker's log.
    gl_program(const char* vertex_source, const char* fragment_source);
    ~gl_program();
    gl_program(const gl_program&) = delete;
    gl_program& operator=(const gl_program&) = delete;

    void use() const { glUseProgram(id_); }
    GLint uniform(const char* name) const { return glGetUniformLocation(id_, name); }

private:
    GLuint id_ = 0;
};

}  // namespace demo
