// A headless OpenGL 3.3 core context: EGL on Mesa's surfaceless platform,
// which needs neither a display server nor a GPU (llvmpipe renders it).
// All drawing goes to framebuffer objects, so no window surface exists.
#pragma once

#include <string>

namespace demo {

class gl_context {
public:
    gl_context();  // throws std::runtime_error naming the failed EGL step
    ~gl_context();
    gl_context(const gl_context&) = delete;
    gl_context& operator=(const gl_context&) = delete;

    std::string renderer() const;  // GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace demo
