// PNG output through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// `rgb` holds width * height pixels, bottom row first as OpenGL reads them;
// the file gets them top row first. Throws std::runtime_error on failure.
void write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace demo
