// Many host threads calling all five entry points at once get exactly what
// one thread gets: nothing is shared between calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "korvel.h"
#include "support/frustum.hpp"
#include "support/sections.hpp"

namespace korvel::test {
namespace {

// Boxes are packed six floats each. Jobs are finished before the threads start and only read
// afterwards, so threads share them without a lock.
struct job {
    section_grid section;
    int32_t capacity;
    planes_array planes;
    std::vector<float> boxes;
    float dot_args[6];
};

struct answer {
    int32_t records = 0;
    std::vector<korvel_face_vertex> mesh;
    int32_t visible = 0;
    std::vector<uint8_t> bits;
    float dot = 0;
    int32_t version = 0, init = 0;

    // Both answers must come from the same job: the mesh comparison takes its length from this
    // side alone. The dot product is compared by its bits, so equal NaNs match and -0 differs from
    // +0.
    bool operator==(const answer& o) const {
        return records == o.records && visible == o.visible && bits == o.bits && version == o.version &&
               init == o.init && std::memcmp(&dot, &o.dot, sizeof dot) == 0 &&
               std::memcmp(mesh.data(), o.mesh.data(), mesh.size() * sizeof mesh[0]) == 0;
    }
};

answer run(const job& j) {
    answer a;
    a.init = korvel_init();
    a.version = korvel_get_version();
    // The whole buffer is compared, not just the records reported, so it needs the same known
    // contents on every run.
    a.mesh.assign(size_t(j.capacity), korvel_face_vertex{});
    a.records = korvel_mesh_chunk_section(j.section.data(), a.mesh.data(), j.capacity);
    const int32_t count = int32_t(j.boxes.size() / 6);
    // Bits past count in the last byte keep their prior value, so a fixed fill makes them
    // comparable: with 9 boxes, bits 9 to 15 still come from 0xA5.
    a.bits.assign(size_t(KORVEL_BITSET_BYTES(count)), 0xA5);
    a.visible = korvel_cull_aabb_batch(reinterpret_cast<const korvel_frustum_planes*>(j.planes.data()),
                                       reinterpret_cast<const korvel_aabb*>(j.boxes.data()), count, a.bits.data());
    a.dot = korvel_vec3_dot(j.dot_args[0], j.dot_args[1], j.dot_args[2], j.dot_args[3], j.dot_args[4], j.dot_args[5]);
    return a;
}

TEST(Concurrency, ManyThreadsGetTheSingleThreadedResults) {
    std::mt19937 rng(11);
    std::vector<job> jobs;
    for (int i = 0; i < 48; ++i) {
        job j;
        j.section = i % 3 == 0 ? terrain_section(rng, 4 + i % 10) : random_section(rng, 0.05 * (i % 20));
        // Every fourth job gets 1 to 5000 vertices of room, which may be less than its mesh needs.
        j.capacity = i % 4 == 0 ? 1 + int32_t(rng() % 5000) : KORVEL_MAX_SECTION_VERTICES;
        j.planes = random_camera(rng);
        j.boxes = scene_boxes(rng, 1 + rng() % 3000);
        for (float& f : j.dot_args) f = float(int(rng() % 2001) - 1000) / 7.0f;
        jobs.push_back(std::move(j));
    }
    std::vector<answer> expected;
    for (const job& j : jobs) expected.push_back(run(j));

    constexpr int thread_count = 24;
    std::atomic<int> mismatches{0};
    // Holds early threads back until all are created, so that their calls overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            // Every thread walks all jobs, each from its own starting point,
            // so the same inputs are in flight on many threads at once.
            for (int round = 0; round < 4; ++round)
                for (size_t k = 0; k < jobs.size(); ++k) {
                    // 7 shares no factor with the 48 jobs, so the 24 threads start at different
                    // jobs: thread 7 starts at 49 % 48 = 1.
                    const size_t i = (k + size_t(t) * 7) % jobs.size();
                    if (!(run(jobs[i]) == expected[i])) ++mismatches;
                }
        });
    go = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace korvel::test
