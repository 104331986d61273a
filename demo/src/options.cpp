#include "options.hpp"

#include "world.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace demo {
namespace {

constexpr int max_columns = 64;  // 32768 sections, a few GB of meshes at worst

// The generator derives its noise seeds as 4 * seed + k in 64-bit
// arithmetic, so from 2^62 on a seed would repeat a smaller seed's world.
constexpr uint64_t max_seed = (uint64_t(1) << 62) - 1;

// Plain decimal only: no sign, so -1 cannot wrap to 2^64 - 1, and no base
// prefix, so a leading zero does not turn the number octal.
std::optional<uint64_t> parse_seed(const std::string& text) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value > max_seed) return std::nullopt;
    return value;
}

// Rewrites the seed in canonical decimal for the integer conversion that
// follows, or refuses it.
CLI::Validator seed_check() {
    return {[](std::string& text) {
                const std::optional<uint64_t> seed = parse_seed(text);
                if (!seed) return "must be a whole number from 0 to " + std::to_string(max_seed) + ", got " + text;
                text = std::to_string(*seed);
                return std::string();
            },
            "UINT in [0 - " + std::to_string(max_seed) + "]"};
}

// CLI::Range compares with < and >, which NaN passes; infinities get a
// clearer message here than "not in range" too.
CLI::Validator finite_check() {
    return {[](const std::string& text) {
                double value = 0;
                const bool finite = CLI::detail::lexical_cast(text, value) && std::isfinite(value);
                return finite ? std::string() : "must be a finite number, got " + text;
            },
            ""};
}

// Camera defaults follow the world's size: above the west edge, over the
// highest peaks, looking east across and down, so part of the world lies
// behind or beside the frustum.
glm::vec3 default_eye(int width) { return {0.05f * float(width), 110.0f, 0.23f * float(width)}; }
glm::vec3 default_target(int width) { return {0.7f * float(width), 55.0f, 0.55f * float(width)}; }
// Far enough to reach well past the target, near enough that the far end
// of a large world falls outside.
float default_far(int width, glm::vec3 eye, glm::vec3 target) {
    return std::max(0.95f * float(width), 1.15f * glm::distance(eye, target));
}

glm::vec3 to_vec3(const std::vector<float>& v) { return {v[0], v[1], v[2]}; }

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void add_point_option(CLI::App& app, const char* name, std::vector<float>& values, const char* what) {
    app.add_option(name, values, std::string(what) + " as X,Y,Z in world voxels (default: from the world size)")
        ->expected(3)
        ->delimiter(',');
}

// Fills in size-dependent defaults and rejects combinations no single
// option validator can see.
void finish(options& o, const std::vector<float>& eye, const std::vector<float>& target) {
    const int width = o.columns * section_edge;
    o.eye = eye.empty() ? default_eye(width) : to_vec3(eye);
    o.target = target.empty() ? default_target(width) : to_vec3(target);
    if (o.far_distance == 0) o.far_distance = default_far(width, o.eye, o.target);
    if (!finite(o.eye) || !finite(o.target)) throw CLI::ValidationError("--camera/--target", "coordinates must be finite");
    if (o.eye == o.target) throw CLI::ValidationError("--camera/--target", "the camera must not sit on its target");
}

}  // namespace

parse_outcome parse_options(int argc, char** argv) {
    CLI::App app{"korvel_demo: generates a voxel world, meshes and culls it with libkorvel.so (loaded with "
                 "dlopen) and renders it offscreen with OpenGL to PNG, optionally exporting OBJ."};
    options o;
    std::vector<float> eye, target;
    app.add_option("--columns", o.columns, "World size: columns along x and along z, each 8 sections high")
        ->check(CLI::Range(1, max_columns))
        ->capture_default_str();
    app.add_option("--seed", o.seed, "World generator seed")->transform(seed_check())->capture_default_str();
    add_point_option(app, "--camera", eye, "Camera position");
    add_point_option(app, "--target", target, "Point the camera looks at");
    app.add_option("--fov", o.fov_y_degrees, "Vertical field of view in degrees")
        ->check(finite_check())
        ->check(CLI::Range(1.0f, 170.0f))
        ->capture_default_str();
    app.add_option("--far", o.far_distance, "Far plane distance (default: from the world size and the camera)")
        ->check(finite_check())
        ->check(CLI::Range(1.0f, 1.0e5f));
    app.add_option("--width", o.width, "Image width in pixels")->check(CLI::Range(16, 8192))->capture_default_str();
    app.add_option("--height", o.height, "Image height in pixels")->check(CLI::Range(16, 8192))->capture_default_str();
    app.add_option("--top-size", o.top_size, "Top view edge in pixels")->check(CLI::Range(16, 8192))->capture_default_str();
    app.add_option("--out", o.out, "Camera view PNG")->capture_default_str();
    app.add_option("--top-out", o.top_out, "Top-down view PNG")->capture_default_str();
    CLI::Option* obj = app.add_option("--obj", o.obj, "Also export the meshes as Wavefront OBJ here");
    app.add_flag("--obj-visible-only", o.obj_visible_only, "Export only sections the culler kept")->needs(obj);
    app.add_option("--library", o.library, "libkorvel.so to load (default: the one built beside korvel_demo)");

    try {
        app.parse(argc, argv);
        finish(o, eye, target);
    } catch (const CLI::ParseError& error) {
        return {std::nullopt, app.exit(error)};
    }
    return {o, 0};
}

}  // namespace demo
