// Culling workloads: batches of boxes scattered around a camera, about a
// quarter of them in view, culled through the export, each instruction-set
// path and the reference peer, next to one plain vectorised read of the
// same boxes.
//
// Each batch size runs twice. "repeating" culls the same boxes against the
// same frustum every iteration, so from 4096 boxes on they sit in L1/L2.
// "streaming" walks a pool of distinct boxes several times the size of the
// last-level cache and rotates through several frusta, so every iteration
// reads boxes that are not cached (the pool is walked in order, so the
// hardware prefetcher helps, as it would for a host's own box array).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ceilings.hpp"
#include "korvel.h"
#include "loop_clock.hpp"
#include "reference/reference.hpp"
#include "support/frustum.hpp"
#include "support/implementations.hpp"
#include "workloads.hpp"

namespace korvel::bench {
namespace {

constexpr size_t batch_sizes[] = {256, 4096, 65536, 1048576};
constexpr size_t largest_batch = 1048576;
constexpr size_t box_bytes = sizeof(korvel_aabb);
constexpr size_t frustum_count = 8;

// Field of view and far distance put roughly a quarter of the scene (boxes
// over 1024 x 128 x 1024 units, as test::scene_boxes lays them out) in
// view of a camera near the middle looking along the ground.
constexpr float fov_y = 1.2f;
constexpr float far_distance = 500.0f;

struct cull_scene {
    std::vector<float> boxes;  // the pool, KORVEL_AABB_FLOATS floats a box
    size_t box_count = 0;
    std::vector<test::planes_array> frusta;
};

// At least three times the largest cache, and never under 96 MiB, so even
// the biggest batch has been evicted by the time the walk comes back to it.
size_t pool_box_count() {
    size_t largest_cache = 0;
    for (const auto& cache : benchmark::CPUInfo::Get().caches)
        largest_cache = std::max(largest_cache, size_t(cache.size));
    const size_t pool_bytes = std::max<size_t>(size_t{96} << 20, 3 * largest_cache);
    const size_t batches = (pool_bytes / box_bytes + largest_batch - 1) / largest_batch;
    return batches * largest_batch;
}

std::shared_ptr<const cull_scene> make_scene() {
    auto scene = std::make_shared<cull_scene>();
    std::mt19937 rng(2024);
    scene->box_count = pool_box_count();
    scene->boxes = test::scene_boxes(rng, scene->box_count);
    for (size_t k = 0; k < frustum_count; ++k)
        scene->frusta.push_back(camera_facing(rng, 6.2831853f * float(k) / frustum_count));
    return scene;
}

// Which boxes and frustum each iteration uses: the first batch and frustum
// over and over, or the next batch of the pool and the next frustum.
class batch_walk {
public:
    batch_walk(const cull_scene& scene, size_t batch_boxes, bool streaming)
        : scene_(scene),
          batch_boxes_(batch_boxes),
          batches_(streaming ? scene.box_count / batch_boxes : 1),
          frusta_(streaming ? scene.frusta.size() : 1) {}

    const float* boxes() const { return scene_.boxes.data() + batch_ * batch_boxes_ * KORVEL_AABB_FLOATS; }
    const float* planes() const { return scene_.frusta[frustum_].data(); }
    void advance() {
        batch_ = batch_ + 1 == batches_ ? 0 : batch_ + 1;
        frustum_ = frustum_ + 1 == frusta_ ? 0 : frustum_ + 1;
    }

private:
    const cull_scene& scene_;
    size_t batch_boxes_, batches_, frusta_;
    size_t batch_ = 0, frustum_ = 0;
};

// One batch per iteration, all of them in `ns`; GB/s is decimal gigabytes
// of boxes read, bytes per nanosecond.
void report_cull_counters(benchmark::State& state, size_t batch_boxes, double ns) {
    const double boxes = double(batch_boxes) * double(state.iterations());
    state.counters["ns_per_box"] = ns / boxes;
    state.counters["boxes_per_s"] = boxes / ns * 1e9;
    state.counters["in_GBps"] = boxes * box_bytes / ns;
}

void time_culler(benchmark::State& state, const cull_scene& scene, size_t batch_boxes, bool streaming,
                 test::cull_function cull) {
    std::vector<uint8_t> bits(KORVEL_BITSET_BYTES(batch_boxes));
    batch_walk walk(scene, batch_boxes, streaming);
    int64_t visible = 0;
    const loop_clock clock;
    for (auto _ : state) {
        const int32_t kept = cull(walk.planes(), walk.boxes(), int32_t(batch_boxes), bits.data());
        benchmark::DoNotOptimize(kept);
        benchmark::ClobberMemory();
        visible += kept;
        walk.advance();
    }
    report_cull_counters(state, batch_boxes, clock.nanoseconds());
    state.counters["visible_fraction"] = double(visible) / (double(batch_boxes) * double(state.iterations()));
}

void time_read_ceiling(benchmark::State& state, const cull_scene& scene, size_t batch_boxes, bool streaming) {
    batch_walk walk(scene, batch_boxes, streaming);
    const loop_clock clock;
    for (auto _ : state) {
        const uint32_t all = or_of_all_words(reinterpret_cast<const uint8_t*>(walk.boxes()), batch_boxes * box_bytes);
        benchmark::DoNotOptimize(all);
        walk.advance();
    }
    const double ns = clock.nanoseconds();
    state.SetLabel(std::to_string(ceiling_vector_bytes()) + "-byte loads");
    report_cull_counters(state, batch_boxes, ns);
}

std::string case_name(size_t batch_boxes, bool streaming, const std::string& implementation) {
    return "cull/" + std::to_string(batch_boxes) + (streaming ? "/streaming/" : "/repeating/") + implementation;
}

void register_culler(const std::shared_ptr<const cull_scene>& scene, size_t batch_boxes, bool streaming,
                     const std::string& implementation, test::cull_function cull) {
    benchmark::RegisterBenchmark(case_name(batch_boxes, streaming, implementation).c_str(),
                                 [=](benchmark::State& state) {
                                     time_culler(state, *scene, batch_boxes, streaming, cull);
                                 })
        ->UseRealTime();
}

void register_case(const std::shared_ptr<const cull_scene>& scene, size_t batch_boxes, bool streaming) {
    for (const test::culler_impl& impl : test::culler_impls())
        register_culler(scene, batch_boxes, streaming, impl.name, impl.cull);
    register_culler(scene, batch_boxes, streaming, "peer", reference::cull_boxes);
    benchmark::RegisterBenchmark(case_name(batch_boxes, streaming, "ceiling").c_str(),
                                 [=](benchmark::State& state) {
                                     time_read_ceiling(state, *scene, batch_boxes, streaming);
                                 })
        ->UseRealTime();
}

}  // namespace

test::planes_array camera_facing(std::mt19937& rng, float heading) {
    std::uniform_real_distribution<float> shift(-16.0f, 16.0f), tilt(-0.1f, 0.1f);
    const float eye[3] = {shift(rng), 8.0f + shift(rng) / 2, shift(rng)};
    const float pitch = tilt(rng);
    const float target[3] = {eye[0] + std::cos(pitch) * std::sin(heading), eye[1] + std::sin(pitch),
                             eye[2] + std::cos(pitch) * std::cos(heading)};
    const test::mat4 projection = test::perspective(fov_y, 16.0f / 9.0f, 0.1f, far_distance);
    return test::planes_of(test::multiply(projection, test::look_at(eye, target)));
}

void register_cull_benchmarks() {
    const std::shared_ptr<const cull_scene> scene = make_scene();
    for (size_t batch_boxes : batch_sizes)
        for (bool streaming : {false, true}) register_case(scene, batch_boxes, streaming);
}

}  // namespace korvel::bench
