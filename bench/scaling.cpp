// Thread scaling: one job, split evenly over 1, 2, 4, ... threads up to the
// machine's CPUs, each thread on its own slice of the inputs and its own
// output buffers, as a host's worker pool would run it.
//
//   scale/mesh   4096 distinct world-like sections (terrain and caves), each
//                meshed through the export into the thread's own buffer
//   scale/mesh/<path>  the same job through each mesher path this CPU runs,
//                called directly
//   scale/cull   16 M boxes (384 MiB, far beyond the last-level cache) culled
//                through the export in batches of 64 K, each batch's bits in
//                the thread's own bitset
//   scale/cull/<path>  the same job through each culler path this CPU runs,
//                called directly
//
// One iteration of a thread is its share of the job, and every iteration
// ends at a barrier of all the threads, so that an iteration lasts as long
// as the whole job: Google Benchmark times each thread on its own and takes
// the mean, which without the barrier counts a thread that finished early
// as if the job had (on a 15-core Zen 5 guest that made the cull job look
// 2.3 times as fast at 15 threads as a harness timing the job's wall time
// measured). Google Benchmark sums the iterations of all threads, so its
// "time per iteration" is a share's time over the thread count; the counter
// job_items_per_second (items of each share, summed over the threads, per
// second of wall time) is the figure that means something, and summarise.py
// turns it into the job's wall time and an efficiency against linear
// scaling.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <barrier>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "korvel.h"
#include "support/frustum.hpp"
#include "support/implementations.hpp"
#include "support/sections.hpp"
#include "workloads.hpp"

namespace korvel::bench {
namespace {

constexpr size_t job_sections = 4096;
constexpr size_t job_boxes = size_t{16} << 20;
constexpr size_t batch_boxes = size_t{64} << 10;
constexpr size_t job_batches = job_boxes / batch_boxes;
constexpr size_t frustum_count = 8;

struct alignas(64) aligned_section {
    uint8_t bytes[KORVEL_SECTION_BYTES];
};

struct mesh_job {
    std::vector<aligned_section> sections;
};

struct cull_job {
    std::vector<float> boxes;
    std::vector<test::planes_array> frusta;
};

// Three terrain sections of varied height to one of caves, all distinct.
const mesh_job& the_mesh_job() {
    static const mesh_job job = [] {
        mesh_job j;
        j.sections.resize(job_sections);
        std::mt19937 rng(4096);
        for (size_t i = 0; i < job_sections; ++i) {
            const test::section_grid s =
                i % 4 == 3 ? test::cave_section(rng) : test::terrain_section(rng, int(4 + i % 9));
            std::copy(s.begin(), s.end(), j.sections[i].bytes);
        }
        return j;
    }();
    return job;
}

// Built on first use (a function-local static, so once even when every
// thread asks), so filtering the scaling cases out costs nothing.
const cull_job& the_cull_job() {
    static const cull_job job = [] {
        cull_job j;
        std::mt19937 rng(16);
        j.boxes = test::scene_boxes(rng, job_boxes);
        for (size_t k = 0; k < frustum_count; ++k)
            j.frusta.push_back(camera_facing(rng, 6.2831853f * float(k) / frustum_count));
        return j;
    }();
    return job;
}

// One barrier per thread count, made before any case runs: the threads of
// one case meet at it after every share.
std::vector<std::unique_ptr<std::barrier<>>>& job_barriers() {
    static std::vector<std::unique_ptr<std::barrier<>>> barriers;
    return barriers;
}

void end_of_share(const benchmark::State& state) { job_barriers()[size_t(state.threads())]->arrive_and_wait(); }

// Items first .. last of a job of `total` split over the benchmark's threads.
struct share {
    size_t first, last;
};

share share_of(const benchmark::State& state, size_t total) {
    const auto threads = size_t(state.threads()), index = size_t(state.thread_index());
    return {total * index / threads, total * (index + 1) / threads};
}

// The items this thread handled, as a rate: Google Benchmark sums a counter
// over the threads and divides a rate by their mean wall time.
benchmark::Counter items_per_second(const benchmark::State& state, share mine, size_t items_per_unit = 1) {
    return benchmark::Counter(double(state.iterations()) * double((mine.last - mine.first) * items_per_unit),
                              benchmark::Counter::kIsRate);
}

void scale_mesh(benchmark::State& state, test::mesh_function mesh) {
    const mesh_job& job = the_mesh_job();
    const share mine = share_of(state, job_sections);
    std::vector<korvel_face_vertex> out(KORVEL_MAX_SECTION_VERTICES);
    for (auto _ : state) {
        int64_t records = 0;
        for (size_t i = mine.first; i < mine.last; ++i)
            records += mesh(job.sections[i].bytes, out.data(), KORVEL_MAX_SECTION_VERTICES);
        benchmark::DoNotOptimize(records);
        benchmark::ClobberMemory();
        end_of_share(state);
    }
    state.counters["job_items_per_second"] = items_per_second(state, mine);
}

void scale_cull(benchmark::State& state, test::cull_function cull) {
    const cull_job& job = the_cull_job();
    const share mine = share_of(state, job_batches);
    std::vector<uint8_t> bits((mine.last - mine.first) * KORVEL_BITSET_BYTES(batch_boxes));
    size_t frustum = size_t(state.thread_index()) % frustum_count;
    for (auto _ : state) {
        int64_t visible = 0;
        for (size_t batch = mine.first; batch < mine.last; ++batch) {
            const float* boxes = job.boxes.data() + batch * batch_boxes * KORVEL_AABB_FLOATS;
            visible += cull(job.frusta[frustum].data(), boxes, int32_t(batch_boxes),
                            bits.data() + (batch - mine.first) * KORVEL_BITSET_BYTES(batch_boxes));
        }
        benchmark::DoNotOptimize(visible);
        benchmark::ClobberMemory();
        frustum = (frustum + 1) % frustum_count;
        end_of_share(state);
    }
    state.counters["job_items_per_second"] = items_per_second(state, mine, batch_boxes);
}

// Registers `job` once for each implementation: "scale/<job>" for the
// export, "scale/<job>/<path>" for each path called directly.
template <class Impl, class Run>
void register_per_path(const std::string& job, const std::vector<Impl>& impls, int cpus, Run run) {
    for (const Impl& impl : impls) {
        const std::string name = impl.name == "export" ? "scale/" + job : "scale/" + job + "/" + impl.name;
        benchmark::RegisterBenchmark(name.c_str(), [run, impl](benchmark::State& state) { run(state, impl); })
            ->ThreadRange(1, cpus)
            ->UseRealTime();
    }
}

}  // namespace

void register_scaling_benchmarks() {
    const int cpus = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int threads = 0; threads <= cpus; ++threads)
        job_barriers().push_back(std::make_unique<std::barrier<>>(std::max(threads, 1)));
    register_per_path("mesh", test::mesher_impls(), cpus,
                      [](benchmark::State& state, const test::mesher_impl& impl) { scale_mesh(state, impl.mesh); });
    register_per_path("cull", test::culler_impls(), cpus,
                      [](benchmark::State& state, const test::culler_impl& impl) { scale_cull(state, impl.cull); });
}

}  // namespace korvel::bench
