// korvel_demo: a rendering host for libkorvel.so. Generates a world, meshes
// every section and culls the sections against the camera through the
// library, then draws what survived with OpenGL (headless) to PNG.
#include "camera.hpp"
#include "culling.hpp"
#include "flat_shapes.hpp"
#include "framebuffer.hpp"
#include "gl_context.hpp"
#include "korvel_library.hpp"
#include "meshing.hpp"
#include "obj_export.hpp"
#include "options.hpp"
#include "png_writer.hpp"
#include "preflight.hpp"
#include "scene.hpp"
#include "summary.hpp"
#include "terrain_renderer.hpp"
#include "world.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

namespace demo {
namespace {

// In world units. A perspective projection needs a value above zero, and a much smaller one would
// cost depth precision far from the eye.
constexpr float near_distance = 0.5f;
constexpr int samples_per_pixel = 4;

// Sums the records of the sections that passed culling. It indexes both arguments together, so
// culling must come from the boxes of this same mesh.
long long visible_record_count(const world_mesh& mesh, const culling_result& culling) {
    long long total = 0;
    for (size_t i = 0; i < mesh.sections.size(); ++i)
        total += culling.visible[i] ? (long long)mesh.sections[i].records.size() : 0;
    return total;
}

// Keeps the camera and its matrix together, so culling and drawing work from one view. The aspect
// ratio is divided as floats: 1920 by 1080 gives about 1.78, where integer division would give 1.
camera_view camera_of(const options& o) {
    const camera cam{o.eye, o.target, o.fov_y_degrees, near_distance, o.far_distance};
    return {cam, view_projection(cam, float(o.width) / float(o.height))};
}

struct render_outcome {
    std::string renderer;
    int camera_view_sections;  // sections the camera view sent to the GPU
};

// Both images come from one context; the meshes upload as sections are
// first drawn, so the camera view sends only the visible ones.
render_outcome render_images(const options& o, const world_mesh& mesh, const camera_view& view,
                             const culling_result& culling) {
    // Declared first and so destroyed last: the shapes and targets below delete OpenGL objects in
    // their destructors, which needs the context to be current.
    gl_context context;
    terrain_renderer terrain(mesh);
    {
        // The block releases this target before the top view's is created, so the two are not held
        // in memory together.
        const offscreen_target target(o.width, o.height, samples_per_pixel);
        write_png(o.out, o.width, o.height, render_camera_view(terrain, target, view, culling));
    }
    // Read between the two images, because the top view draws through the same renderer and may
    // upload further sections.
    const int camera_view_sections = terrain.uploaded_sections();
    {
        flat_shapes shapes;
        const offscreen_target target(o.top_size, o.top_size, samples_per_pixel);
        write_png(o.top_out, o.top_size, o.top_size,
                  render_top_view(terrain, shapes, target, o.columns * section_edge, view, culling));
    }
    return {context.renderer(), camera_view_sections};
}

int run(const options& o) {
    // An exception from this call ends the run before the library is loaded or any world is
    // generated.
    require_writable_outputs(o);
    announce_large_world(o.columns);
    // Must outlive each use of korvel below, since destroying it closes the library its function
    // pointers lead into.
    const korvel_library library(o.library.empty() ? default_library_path() : o.library);
    const korvel_functions& korvel = library.functions();

    const auto generation_start = std::chrono::steady_clock::now();
    const world w = generate_world(o.columns, o.seed);
    const auto generation_time = std::chrono::steady_clock::now() - generation_start;

    const world_mesh mesh = mesh_world(korvel, w);
    const camera_view view = camera_of(o);
    // The planes come from the same matrix the camera view is drawn with, so the flags match that
    // image. The top view receives the same result.
    const culling_result culling = cull_sections(korvel, frustum_planes(view.view_projection), section_boxes(mesh));
    const render_outcome rendered = render_images(o, mesh, view, culling);

    // Has no value when no OBJ path was given, which keeps that case distinct from an export whose
    // totals are zero.
    std::optional<obj_totals> obj;
    if (!o.obj.empty()) {
        // One true flag per section, the same shape as culling.visible, so write_obj takes either
        // selection.
        const std::vector<bool> everything(mesh.sections.size(), true);
        obj = write_obj(o.obj, mesh, o.obj_visible_only ? culling.visible : everything);
    }
    print_summary({.opts = o,
                   .library_path = library.path(),
                   .library_version = korvel.get_version(),
                   .renderer = rendered.renderer,
                   .generation_time = generation_time,
                   .mesh = mesh,
                   .culling = culling,
                   .visible_records = visible_record_count(mesh, culling),
                   .drawn_sections = rendered.camera_view_sections,
                   .obj = obj});
    return 0;
}

}  // namespace
}  // namespace demo

int main(int argc, char** argv) {
    const demo::parse_outcome outcome = demo::parse_options(argc, argv);
    // Without parsed options there is nothing to run, and the exit code is the one parse_options
    // chose.
    if (!outcome.parsed) return outcome.exit_code;
    try {
        return demo::run(*outcome.parsed);
    } catch (const std::exception& error) {
        // By now unwinding has destroyed the locals of run, so the OpenGL context and the library
        // are already released.
        std::fprintf(stderr, "korvel_demo: error: %s\n", error.what());
        return 1;
    }
}
