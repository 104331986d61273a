/*
 * Prints the figures of a finished run to stdout, one labelled row each. print_summary turns
 * values into text with formatted and passes them to row, which aligns them in a column. Most come
 * straight from the report; faces, culled sections and the time per section are worked out here.
 */
#include "summary.hpp"

#include <cstdio>

namespace demo {
namespace {

// Durations count nanoseconds: 1500000 becomes 1.5 ms here and 1500 us in the function below.
double milliseconds(std::chrono::nanoseconds t) { return double(t.count()) / 1e6; }
double microseconds(std::chrono::nanoseconds t) { return double(t.count()) / 1e3; }

// Labels are padded to 22 characters; a longer one would push its value to the right rather than
// be cut.
void row(const char* label, const std::string& value) { std::printf("  %-22s %s\n", label, value.c_str()); }

// The values go through C varargs, so each must match its specifier exactly and strings must come
// in as c_str().
std::string formatted(const char* pattern, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

}  // namespace

void print_summary(const run_report& r) {
    const int sections = int(r.mesh.sections.size());
    const long long records = r.mesh.record_count();
    std::printf("korvel demo\n");
    row("library", r.library_path + formatted(" (interface version %d)", r.library_version));
    row("renderer", r.renderer);
    row("world", formatted("%d x %d columns of %d sections, seed %llu", r.opts.columns, r.opts.columns,
                        sections_per_column, (unsigned long long)r.opts.seed));
    row("generation time", formatted("%.1f ms", milliseconds(r.generation_time)));
    row("sections", formatted("%d", sections));
    row("non-empty sections", formatted("%d", r.mesh.non_empty_count()));
    row("faces", formatted("%lld", records / KORVEL_VERTICES_PER_FACE));
    row("records", formatted("%lld", records));
    row("meshing time", formatted("%.2f ms", milliseconds(r.mesh.meshing_time)));
    // The average is over all sections, empty ones included.
    row("meshing per section", formatted("%.2f us", microseconds(r.mesh.meshing_time) / sections));
    row("visible sections", formatted("%d", r.culling.visible_count));
    row("culled sections", formatted("%d", sections - r.culling.visible_count));
    row("visible records", formatted("%lld", r.visible_records));
    row("drawn sections", formatted("%d", r.drawn_sections));
    row("culling time", formatted("%.2f us (one call, %d boxes)", microseconds(r.culling.time), sections));
    row("camera", formatted("(%.1f, %.1f, %.1f) -> (%.1f, %.1f, %.1f)", r.opts.eye.x, r.opts.eye.y, r.opts.eye.z,
                         r.opts.target.x, r.opts.target.y, r.opts.target.z));
    row("image", formatted("%s (%d x %d)", r.opts.out.c_str(), r.opts.width, r.opts.height));
    row("top view", formatted("%s (%d x %d)", r.opts.top_out.c_str(), r.opts.top_size, r.opts.top_size));
    // The row appears only when the report carries export totals.
    if (r.obj)
        row("obj", formatted("%s (%lld vertices, %lld triangles%s)", r.opts.obj.c_str(), r.obj->vertices,
                          r.obj->triangles, r.opts.obj_visible_only ? ", visible sections only" : ""));
}

}  // namespace demo
