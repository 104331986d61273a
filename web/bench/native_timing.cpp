// The native library's kernels timed on the inputs the Node benchmark
// (bench.mjs) wrote, the same way it times the WebAssembly build and the
// plain JavaScript: repetitions of a timed loop, median of the repetitions.
// Linked from the library's own objects (CMakeLists.txt here, the
// web-native preset); bench.mjs builds it before it runs it.
//
//   korvel_native_timing mesh SECTIONS_FILE REPETITIONS    (4096 bytes a section)
//   korvel_native_timing cull PLANES_FILE BOXES_FILE REPETITIONS
//
// Prints one JSON object: nanoseconds per call for the baseline (SSE2)
// path, the one every x86-64 CPU runs and the WebAssembly build is compiled
// from, and for the path the library picks on this CPU ("dispatch").
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "culling/culler.hpp"
#include "culling/paths.hpp"
#include "korvel.h"
#include "mesher/mesher.hpp"
#include "mesher/paths.hpp"

namespace {

// As long as the Node side's loops run (bench.mjs, MIN_LOOP_NS), so timer
// cost and warm-up vanish in both.
constexpr double min_loop_ns = 50e6;

std::vector<uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "korvel_native_timing: cannot read %s\n", path);
        std::exit(2);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Nanoseconds per call of `op` (called with the call's index): the loop is
// doubled until it runs min_loop_ns, like the Node side's.
template <class Op>
double time_loop(Op op) {
    for (long calls = 1;; calls *= 2) {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < calls; ++i) op(i);
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        if (ns >= min_loop_ns) return ns / double(calls);
    }
}

template <class Op>
double median_of(int repetitions, Op op) {
    std::vector<double> times;
    for (int r = 0; r < repetitions; ++r) times.push_back(time_loop(op));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

using mesh_path = uint32_t (*)(const uint8_t*, korvel_face_vertex*, uint32_t);
using cull_path = uint32_t (*)(const float*, const float*, uint32_t, uint8_t*);

// The baseline path is the last row of each table of paths.
template <class Row, size_t rows>
const Row& baseline_of(const Row (&table)[rows]) {
    return table[rows - 1];
}

// As the exported entry point calls the mesher.
double time_mesher(mesh_path mesh, const std::vector<uint8_t>& sections, int repetitions,
                   std::vector<korvel_face_vertex>& out) {
    const size_t count = sections.size() / KORVEL_SECTION_BYTES;
    return median_of(repetitions, [&](long i) {
        mesh(sections.data() + size_t(i) % count * KORVEL_SECTION_BYTES, out.data(), KORVEL_MAX_SECTION_VERTICES);
    });
}

int mesh(const char* path, int repetitions) {
    const std::vector<uint8_t> sections = read_file(path);
    std::vector<korvel_face_vertex> out(KORVEL_MAX_SECTION_VERTICES);
    const double baseline = time_mesher(baseline_of(korvel::mesher::paths).mesh, sections, repetitions, out);
    const double dispatch = time_mesher(korvel::mesher::mesh_section, sections, repetitions, out);
    std::printf("{\"baseline\": %.3f, \"dispatch\": %.3f}\n", baseline, dispatch);
    return 0;
}

std::vector<float> floats_of(const std::vector<uint8_t>& bytes) {
    std::vector<float> floats(bytes.size() / sizeof(float));
    std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
    return floats;
}

int cull(const char* planes_path, const char* boxes_path, int repetitions) {
    const std::vector<float> planes = floats_of(read_file(planes_path));
    const std::vector<float> boxes = floats_of(read_file(boxes_path));
    const auto count = uint32_t(boxes.size() / 6);
    std::vector<uint8_t> bits(size_t(KORVEL_BITSET_BYTES(count)));
    auto time_culler = [&](cull_path path) {
        return median_of(repetitions, [&](long) { path(planes.data(), boxes.data(), count, bits.data()); });
    };
    const double baseline = time_culler(baseline_of(korvel::culling::paths).cull);
    const double dispatch = time_culler(korvel::culling::cull_boxes);
    std::printf("{\"baseline\": %.3f, \"dispatch\": %.3f}\n", baseline, dispatch);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    if (kind == "mesh" && argc == 4) return mesh(argv[2], std::atoi(argv[3]));
    if (kind == "cull" && argc == 5) return cull(argv[2], argv[3], std::atoi(argv[4]));
    std::fprintf(stderr, "usage: korvel_native_timing mesh SECTIONS REPETITIONS | cull PLANES BOXES REPETITIONS\n");
    return 2;
}
