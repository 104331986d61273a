// An offscreen colour + depth target, multisampled for smooth block edges,
// resolved and read back as RGB rows.
#pragma once

#include "gl.hpp"

#include <cstdint>
#include <vector>

namespace demo {

class offscreen_target {
public:
    offscreen_target(int width, int height, int samples);  // throws if incomplete
    ~offscreen_target();
    offscreen_target(const offscreen_target&) = delete;
    offscreen_target& operator=(const offscreen_target&) = delete;

    void bind_for_drawing() const;  // also sets the viewport
    // Resolves the samples and returns width * height RGB pixels, bottom row
    // first as OpenGL stores them.
    std::vector<uint8_t> read_rgb() const;

private:
    int width_, height_;
    GLuint multisampled_ = 0, resolved_ = 0;
    GLuint colour_samples_ = 0, depth_samples_ = 0, colour_resolved_ = 0;
};

}  // namespace demo
