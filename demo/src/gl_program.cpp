/*
 * Compiles a vertex and a fragment shader and links them into a program that the object owns until
 * its destructor. The constructor either ends with a linked program or throws with the driver's
 * log, after deleting the shaders and program it had made. An OpenGL context must be current for
 * construction, use and destruction.
 */
#include "gl_program.hpp"

#include <stdexcept>
#include <string>

namespace demo {
namespace {

// A shader's or a program's info log: the two differ only in the getters.
template <typename GetParameter, typename GetLog>
std::string info_log(GLuint object, GetParameter get_parameter, GetLog get_log) {
    // The reported length counts the terminating null, and 0 means there is no log. The buffer
    // still gets one byte then, so the getter has room for its terminator.
    GLint length = 0;
    get_parameter(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(length > 0 ? length : 1), '\0');
    get_log(object, GLsizei(log.size()), nullptr, log.data());
    return log;
}

std::string shader_log(GLuint shader) { return info_log(shader, glGetShaderiv, glGetShaderInfoLog); }
std::string program_log(GLuint program) { return info_log(program, glGetProgramiv, glGetProgramInfoLog); }

GLuint compile(GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // The log belongs to the shader, so it must be copied out before the shader is deleted.
        const std::string log = shader_log(shader);
        glDeleteShader(shader);
        throw std::runtime_error(std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                                 " shader does not compile: " + log);
    }
    return shader;
}

}  // namespace

gl_program::gl_program(const char* vertex_source, const char* fragment_source) {
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertex_source);
    GLuint fragment = 0;
    try {
        fragment = compile(GL_FRAGMENT_SHADER, fragment_source);
    } catch (...) {
        // A failed compile has already deleted its own shader, which leaves only the vertex shader
        // to release.
        glDeleteShader(vertex);
        throw;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vertex);
    glAttachShader(id_, fragment);
    glLinkProgram(id_);
    // The program keeps what it needs; the stages are no longer referenced.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        const std::string log = program_log(id_);
        glDeleteProgram(id_);
        throw std::runtime_error("shader program does not link: " + log);
    }
}

gl_program::~gl_program() { glDeleteProgram(id_); }

}  // namespace demo
