/*
 * Renders into multisampled storage and hands the result back as plain pixels. Drawing goes to one
 * framebuffer with colour and depth; read_rgb blits its colour into a second, single-sampled
 * framebuffer, because glReadPixels cannot read a multisampled one. Call bind_for_drawing before
 * drawing, and again after read_rgb, which leaves the resolve framebuffer bound.
 */
#include "framebuffer.hpp"

#include <stdexcept>

namespace demo {
namespace {

GLuint renderbuffer(GLenum format, int width, int height, int samples) {
    GLuint id = 0;
    glGenRenderbuffers(1, &id);
    glBindRenderbuffer(GL_RENDERBUFFER, id);
    // A sample count of 0 allocates ordinary single-sampled storage, so one helper serves both
    // framebuffers.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    return id;
}

// Checks whichever framebuffer is bound at the moment, so it must follow the attachments and
// precede the next bind.
void require_complete(const char* which) {
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error(std::string("OpenGL: the ") + which + " framebuffer is incomplete");
}

}  // namespace

offscreen_target::offscreen_target(int width, int height, int samples) : width_(width), height_(height) {
    colour_samples_ = renderbuffer(GL_RGBA8, width, height, samples);
    depth_samples_ = renderbuffer(GL_DEPTH_COMPONENT24, width, height, samples);
    glGenFramebuffers(1, &multisampled_);
    glBindFramebuffer(GL_FRAMEBUFFER, multisampled_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_samples_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_samples_);
    require_complete("multisampled");

    colour_resolved_ = renderbuffer(GL_RGBA8, width, height, 0);
    glGenFramebuffers(1, &resolved_);
    glBindFramebuffer(GL_FRAMEBUFFER, resolved_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_resolved_);
    require_complete("resolve");
}

offscreen_target::~offscreen_target() {
    glDeleteFramebuffers(1, &multisampled_);
    glDeleteFramebuffers(1, &resolved_);
    const GLuint buffers[] = {colour_samples_, depth_samples_, colour_resolved_};
    glDeleteRenderbuffers(3, buffers);
}

void offscreen_target::bind_for_drawing() const {
    glBindFramebuffer(GL_FRAMEBUFFER, multisampled_);
    glViewport(0, 0, width_, height_);
}

std::vector<uint8_t> offscreen_target::read_rgb() const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved_);
    // Resolving samples requires source and destination rectangles of the same size, so both cover
    // the full target.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved_);
    std::vector<uint8_t> pixels(size_t(width_) * size_t(height_) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);  // rows of 3-byte pixels are not 4-byte multiples
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // Error flags stay set until glGetError fetches them, so an error left by an earlier OpenGL
    // call is also reported here.
    if (glGetError() != GL_NO_ERROR) throw std::runtime_error("OpenGL: reading the rendered image failed");
    return pixels;
}

}  // namespace demo
