/*
 * Writes a bottom-up RGB buffer to a PNG file through libpng's simplified API and turns a failure
 * into an exception.
 */
#include "png_writer.hpp"

#include <png.h>

#include <stdexcept>

namespace demo {

void write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    // The simplified API expects the fields not set below, its opaque pointer among them, to be
    // zero.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // A negative row stride tells libpng the buffer runs bottom-up.
    const png_int_32 row_stride = -png_int_32(width * 3);
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), row_stride, nullptr)) {
        const std::string reason = image.message;
        png_image_free(&image);
        throw std::runtime_error("cannot write " + path + ": " + reason);
    }
}

}  // namespace demo
