// The run's numbers as a two-column table on stdout. The labels are stable:
// the demo's tests read them.
#pragma once

#include "culling.hpp"
#include "meshing.hpp"
#include "obj_export.hpp"
#include "options.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace demo {

struct run_report {
    const options& opts;
    std::string library_path;
    int library_version;
    std::string renderer;
    std::chrono::nanoseconds generation_time;
    const world_mesh& mesh;
    const culling_result& culling;
    long long visible_records;
    int drawn_sections;  // by the camera view
    std::optional<obj_totals> obj;
};

void print_summary(const run_report& report);

}  // namespace demo
