// Checks on the demo's outputs, read back the way any consumer would: PNG
// through libpng, OBJ as text. Each subcommand prints what it measured and
// exits non-zero when the measurement is outside the expected range.
//
//   output_check sky-fraction IMAGE MIN MAX     share of pixels in the sky colour
//   output_check not-blank IMAGE                many colours, not one flat fill
//   output_check differ A B MIN                 share of pixels that changed
//   output_check top-view IMAGE culled|all-visible
//                                            culled (reddened) sections and the
//                                            frustum outline present, or no
//                                            reddened pixel at all
//   output_check obj FILE VERTICES [OBJECTS]    v/f/o counts and indices agree
#include "sky_colour.hpp"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct pixel {
    int r, g, b;
};

struct image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    pixel at(size_t i) const { return {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}; }
    size_t count() const { return size_t(width) * size_t(height); }
};

image read_png(const std::string& path) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&header, path.c_str()))
        throw std::runtime_error("cannot read " + path + ": " + header.message);
    header.format = PNG_FORMAT_RGB;
    image result{int(header.width), int(header.height), std::vector<uint8_t>(PNG_IMAGE_SIZE(header))};
    if (!png_image_finish_read(&header, nullptr, result.rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot decode " + path + ": " + header.message);
    return result;
}

bool near(pixel p, pixel q, int tolerance) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance;
}

double share(const image& img, const std::function<bool(pixel)>& matches) {
    size_t hits = 0;
    for (size_t i = 0; i < img.count(); ++i) hits += matches(img.at(i)) ? 1 : 0;
    return double(hits) / double(img.count());
}

constexpr pixel sky{demo::sky_colour.r, demo::sky_colour.g, demo::sky_colour.b};
bool is_sky(pixel p) { return near(p, sky, 2); }
// The frustum outline's flat colour (1.0, 0.85, 0.1).
bool is_outline(pixel p) { return near(p, {255, 217, 26}, 3); }
// Culled sections are greyed and pulled half way to red; no block's own
// colour is that much redder than both its green and blue.
bool is_culled_tint(pixel p) { return p.r - p.g > 70 && p.r - p.b > 70; }

bool within(const char* what, double value, double low, double high) {
    std::printf("%s = %.4f (expected %.4f .. %.4f)\n", what, value, low, high);
    return value >= low && value <= high;
}

bool sky_fraction(const std::vector<std::string>& args) {
    return within("sky fraction", share(read_png(args.at(0)), is_sky), std::stod(args.at(1)), std::stod(args.at(2)));
}

bool not_blank(const std::vector<std::string>& args) {
    const image img = read_png(args.at(0));
    std::set<int> colours;
    for (size_t i = 0; i < img.count(); ++i) {
        const pixel p = img.at(i);
        colours.insert((p.r << 16) | (p.g << 8) | p.b);
    }
    std::printf("distinct colours = %zu (expected >= 64)\n", colours.size());
    return colours.size() >= 64;
}

bool differ(const std::vector<std::string>& args) {
    const image a = read_png(args.at(0)), b = read_png(args.at(1));
    if (a.width != b.width || a.height != b.height) throw std::runtime_error("images differ in size");
    size_t changed = 0;
    for (size_t i = 0; i < a.count(); ++i) changed += near(a.at(i), b.at(i), 8) ? 0 : 1;
    return within("changed fraction", double(changed) / double(a.count()), std::stod(args.at(2)), 1.0);
}

bool top_view(const std::vector<std::string>& args) {
    const image img = read_png(args.at(0));
    const std::string expectation = args.at(1);
    if (expectation != "culled" && expectation != "all-visible") throw std::runtime_error("expect culled or all-visible");
    const double tint = share(img, is_culled_tint);
    if (expectation == "all-visible") return within("culled tint fraction", tint, 0.0, 0.0);
    // Something culled means the frustum ends inside the picture.
    const bool outline = within("outline fraction", share(img, is_outline), 0.001, 0.5);
    return within("culled tint fraction", tint, 0.01, 1.0) && outline;
}

// Each f line must name three vertices defined earlier in the file.
bool obj(const std::vector<std::string>& args) {
    std::ifstream file(args.at(0));
    if (!file) throw std::runtime_error("cannot open " + args.at(0));
    long long vertices = 0, faces = 0, objects = 0, bad = 0;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "v") {
            double x, y, z;
            bad += (fields >> x >> y >> z) ? 0 : 1;
            ++vertices;
        } else if (kind == "f") {
            long long index, corners = 0;
            while (fields >> index) {
                bad += (index >= 1 && index <= vertices) ? 0 : 1;
                ++corners;
            }
            bad += corners == 3 ? 0 : 1;
            ++faces;
        } else if (kind == "o") {
            ++objects;
        }
    }
    const long long expected = std::stoll(args.at(1));
    const long long expected_objects = args.size() > 2 ? std::stoll(args.at(2)) : objects;
    std::printf("v = %lld (expected %lld), f = %lld (expected %lld), objects = %lld (expected %lld), malformed = %lld\n",
                vertices, expected, faces, expected / 3, objects, expected_objects, bad);
    return vertices == expected && faces * 3 == expected && objects == expected_objects && bad == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, std::function<bool(const std::vector<std::string>&)>> checks{
        {"sky-fraction", sky_fraction}, {"not-blank", not_blank}, {"differ", differ},
        {"top-view", top_view},         {"obj", obj}};
    if (argc < 2 || !checks.count(argv[1])) {
        std::fprintf(stderr, "usage: output_check sky-fraction|not-blank|differ|top-view|obj ARGS...\n");
        return 2;
    }
    try {
        return checks.at(argv[1])({argv + 2, argv + argc}) ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "output_check: %s\n", error.what());
        return 2;
    }
}
