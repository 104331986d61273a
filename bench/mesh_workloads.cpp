// Meshing workloads: sets of sections a renderer meets, each meshed through
// every implementation the tests check (the export, and each
// instruction-set path's own copy of the section and walk over it, as the
// export calls them) and the reference peer, next to the plain-store
// ceiling for the same output bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ceilings.hpp"
#include "korvel.h"
#include "loop_clock.hpp"
#include "reference/reference.hpp"
#include "support/implementations.hpp"
#include "support/sections.hpp"
#include "workloads.hpp"

namespace korvel::bench {
namespace {

// Enough distinct sections that branch predictors cannot learn one mesh by
// heart, few enough (256 KiB) that they stay in L2 like a host's working
// set. A power of two, so cycling through them costs a mask.
constexpr size_t sections_per_workload = 64;

// Where the library's private copy lives too: a kernel called directly sees
// the same alignment as behind the export.
struct alignas(64) aligned_section {
    uint8_t bytes[KORVEL_SECTION_BYTES];
};

struct mesh_workload {
    std::string name;
    std::vector<aligned_section> sections;
    std::vector<uint32_t> output_bytes;  // each section's whole mesh, as the peer writes it
};

using section_maker = std::function<test::section_bytes(std::mt19937& rng, size_t index)>;

std::vector<std::pair<std::string, section_maker>> workload_makers() {
    using namespace korvel::test;
    return {
        {"empty", [](std::mt19937&, size_t) { return empty_section(); }},
        {"sparse_1pct", [](std::mt19937& rng, size_t) { return random_section(rng, 0.01); }},
        {"terrain", [](std::mt19937& rng, size_t i) { return terrain_section(rng, int(4 + i % 9)); }},
        {"caves", [](std::mt19937& rng, size_t) { return cave_section(rng); }},
        {"random_30pct", [](std::mt19937& rng, size_t) { return random_section(rng, 0.30); }},
        {"full", [](std::mt19937&, size_t i) { return filled_section(uint8_t(1 + i)); }},
        {"checkerboard", [](std::mt19937&, size_t i) { return checkerboard_section(uint8_t(1 + i)); }},
    };
}

uint32_t peer_mesh_bytes(const uint8_t* section) {
    std::vector<korvel_face_vertex> out(KORVEL_MAX_SECTION_VERTICES);
    return uint32_t(reference::mesh_section(section, out.data(), KORVEL_MAX_SECTION_VERTICES)) *
           uint32_t(sizeof(korvel_face_vertex));
}

std::shared_ptr<const mesh_workload> make_workload(const std::string& name, const section_maker& make,
                                                   uint32_t seed) {
    auto w = std::make_shared<mesh_workload>();
    w->name = name;
    w->sections.resize(sections_per_workload);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < sections_per_workload; ++i) {
        const test::section_bytes s = make(rng, i);
        std::copy(s.begin(), s.end(), w->sections[i].bytes);
        w->output_bytes.push_back(peer_mesh_bytes(w->sections[i].bytes));
    }
    return w;
}

// Output bytes the first `iterations` sections of the cycle produce.
int64_t expected_bytes(const mesh_workload& w, int64_t iterations) {
    int64_t per_cycle = 0;
    for (uint32_t bytes : w.output_bytes) per_cycle += bytes;
    const int64_t cycles = iterations / int64_t(sections_per_workload);
    int64_t total = cycles * per_cycle;
    for (int64_t i = cycles * int64_t(sections_per_workload); i < iterations; ++i)
        total += w.output_bytes[size_t(i) % sections_per_workload];
    return total;
}

// `bytes` were written in `ns` over all iterations, one section each;
// GB/s is decimal gigabytes, bytes per nanosecond.
void report_mesh_counters(benchmark::State& state, const mesh_workload& w, int64_t bytes, double ns) {
    const auto sections = double(state.iterations());
    if (bytes != expected_bytes(w, int64_t(state.iterations())))
        state.SkipWithError("output size differs from the peer's mesh");
    const double faces = double(bytes) / (sizeof(korvel_face_vertex) * KORVEL_VERTICES_PER_FACE);
    state.counters["ns_per_section"] = ns / sections;
    state.counters["faces_per_section"] = faces / sections;
    if (faces > 0) state.counters["ns_per_face"] = ns / faces;
    state.counters["out_GBps"] = double(bytes) / ns;
}

// One reused output array, as a host reuses its staging buffer, starting on
// a cache line as a mapped vertex buffer does (so the ceiling's stores never
// split a line); allocated zeroed so page faults happen before timing.
class output_array {
public:
    korvel_face_vertex* records() { return reinterpret_cast<korvel_face_vertex*>(lines_.data()); }
    uint8_t* bytes() { return lines_.front().bytes; }

private:
    struct alignas(64) cache_line {
        uint8_t bytes[64];
    };
    static constexpr size_t array_bytes = KORVEL_MAX_SECTION_VERTICES * sizeof(korvel_face_vertex);
    static_assert(array_bytes % sizeof(cache_line) == 0);
    std::vector<cache_line> lines_ = std::vector<cache_line>(array_bytes / sizeof(cache_line));
};

void time_mesher(benchmark::State& state, const mesh_workload& w, test::mesh_function mesh) {
    output_array out;
    int64_t records = 0;
    size_t next = 0;
    const loop_clock clock;
    for (auto _ : state) {
        const int32_t written = mesh(w.sections[next].bytes, out.records(), KORVEL_MAX_SECTION_VERTICES);
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
        records += written;
        next = (next + 1) % sections_per_workload;
    }
    report_mesh_counters(state, w, records * int64_t(sizeof(korvel_face_vertex)), clock.nanoseconds());
}

void time_store_ceiling(benchmark::State& state, const mesh_workload& w) {
    output_array out;
    uint8_t* dst = out.bytes();
    int64_t bytes = 0;
    size_t next = 0;
    const loop_clock clock;
    for (auto _ : state) {
        const uint32_t section_bytes = w.output_bytes[next];
        write_with_plain_stores(dst, section_bytes);
        benchmark::ClobberMemory();
        bytes += section_bytes;
        next = (next + 1) % sections_per_workload;
    }
    const double ns = clock.nanoseconds();
    state.SetLabel(std::to_string(ceiling_vector_bytes()) + "-byte stores");
    report_mesh_counters(state, w, bytes, ns);
}

void register_mesher(const std::shared_ptr<const mesh_workload>& w, const std::string& implementation,
                     test::mesh_function mesh) {
    benchmark::RegisterBenchmark(("mesh/" + w->name + "/" + implementation).c_str(),
                                 [w, mesh](benchmark::State& state) { time_mesher(state, *w, mesh); })
        ->UseRealTime();
}

void register_workload(const std::shared_ptr<const mesh_workload>& w) {
    for (const test::mesher_impl& impl : test::mesher_impls()) register_mesher(w, impl.name, impl.mesh);
    register_mesher(w, "peer", reference::mesh_section);
    benchmark::RegisterBenchmark(("mesh/" + w->name + "/ceiling").c_str(),
                                 [w](benchmark::State& state) { time_store_ceiling(state, *w); })
        ->UseRealTime();
}

}  // namespace

void register_mesh_benchmarks() {
    uint32_t seed = 1;
    for (const auto& [name, make] : workload_makers()) register_workload(make_workload(name, make, seed++));
}

}  // namespace korvel::bench
