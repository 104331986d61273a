// The WebAssembly build against tests/reference, under Node: the exported
// mesher and culler on random sections of every density and id range at
// every capacity class, world-like sections, camera frusta, boxes within a
// few ulps of a plane and hostile values (NaN of both signs, +-inf, +-0,
// subnormals, min above max, raw bit patterns). Outputs carry a canary past
// the bytes the call may write. Prints one line per group and exits non-zero
// on the first difference.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "korvel.h"
#include "reference/reference.hpp"
#include "support/frustum.hpp"
#include "support/hostile_values.hpp"
#include "support/sections.hpp"

namespace korvel::test {
namespace {

constexpr uint8_t canary = 0xA5;
constexpr size_t canary_bytes = 64;

[[noreturn]] void fail(const char* group, int trial, const char* what) {
    std::printf("FAIL %s, trial %d: %s\n", group, trial, what);
    std::exit(1);
}

// The library and the reference on one section and capacity, outputs
// prefilled alike and followed by a canary.
void check_mesh(const char* group, int trial, const section_bytes& section, int32_t capacity) {
    const size_t bytes = size_t(capacity) * sizeof(korvel_face_vertex);
    std::vector<uint8_t> got(bytes + canary_bytes, canary), want(bytes + canary_bytes, canary);
    const int32_t n = korvel_mesh_chunk_section(section.data(), reinterpret_cast<korvel_face_vertex*>(got.data()),
                                                capacity);
    const int32_t m = reference::mesh_section(section.data(), reinterpret_cast<korvel_face_vertex*>(want.data()),
                                              capacity);
    if (n != m) fail(group, trial, "record count differs");
    if (got != want) fail(group, trial, "records or bytes past them differ");
}

// Capacities that matter: everything, exactly the mesh, one short, a few
// faces, and less than one face.
std::vector<int32_t> capacities(std::mt19937& rng, int32_t records) {
    std::vector<int32_t> c = {KORVEL_MAX_SECTION_VERTICES, 1, 5, 6, 7};
    if (records > 0) c.insert(c.end(), {records, records - 1, records + 1, 1 + int32_t(rng() % uint32_t(records))});
    return c;
}

int mesh_group(const char* group, std::mt19937& rng, const std::vector<section_bytes>& sections) {
    std::vector<korvel_face_vertex> full(KORVEL_MAX_SECTION_VERTICES);
    int calls = 0, trial = 0;
    for (const section_bytes& s : sections) {
        const int32_t records = reference::mesh_section(s.data(), full.data(), KORVEL_MAX_SECTION_VERTICES);
        for (int32_t capacity : capacities(rng, records)) {
            check_mesh(group, trial, s, capacity);
            ++calls;
        }
        ++trial;
    }
    std::printf("ok   mesher %-22s %5zu sections, %6d calls\n", group, sections.size(), calls);
    return calls;
}

int mesher_tests() {
    std::mt19937 rng(2024);
    int calls = 0;
    std::vector<section_bytes> random;
    for (double density : {0.0, 0.002, 0.01, 0.05, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99, 1.0})
        for (int max_block : {1, 2, 255})
            for (int k = 0; k < 90; ++k) random.push_back(random_section(rng, density, max_block));
    calls += mesh_group("random", rng, random);

    std::vector<section_bytes> world;
    for (int k = 0; k < 300; ++k) world.push_back(terrain_section(rng, 1 + k % 15));
    for (int k = 0; k < 100; ++k) world.push_back(cave_section(rng));
    calls += mesh_group("terrain and caves", rng, world);

    std::vector<section_bytes> shapes = {empty_section(), filled_section(1), filled_section(255),
                                         checkerboard_section(1), checkerboard_section(200)};
    calls += mesh_group("worked shapes", rng, shapes);
    return calls;
}

void check_cull(const char* group, int trial, const planes_array& planes, const std::vector<float>& boxes,
                std::mt19937& rng) {
    const int32_t count = int32_t(boxes.size() / 6);
    const size_t bytes = size_t(KORVEL_BITSET_BYTES(count));
    std::vector<uint8_t> got(bytes + canary_bytes, canary);
    for (size_t i = 0; i < bytes; ++i) got[i] = uint8_t(rng());  // the prior bits
    std::vector<uint8_t> want = got;
    const int32_t n = korvel_cull_aabb_batch(reinterpret_cast<const korvel_frustum_planes*>(planes.data()),
                                             reinterpret_cast<const korvel_aabb*>(boxes.data()), count, got.data());
    const int32_t m = reference::cull_boxes(planes.data(), boxes.data(), count, want.data());
    if (n != m) fail(group, trial, "visible count differs");
    if (got != want) fail(group, trial, "bits or bytes past them differ");
}

// A box touching plane k of `planes` (k drawn here), within a few ulps.
void touching_box(std::mt19937& rng, const planes_array& planes, float* b) {
    box_touching_plane(rng, &planes[size_t(4 * (rng() % 6))], b);
}

int culler_tests() {
    std::mt19937 rng(31337);
    int trial = 0;
    for (; trial < 400; ++trial) {
        const int32_t count = trial % 10 == 0 ? 4000 + trial : 1 + int32_t(rng() % 40);
        check_cull("camera scenes", trial, random_camera(rng), scene_boxes(rng, size_t(count)), rng);
    }
    std::printf("ok   culler %-22s %5d calls\n", "camera scenes", trial);

    for (trial = 0; trial < 300; ++trial) {
        const planes_array planes = random_camera(rng);
        std::vector<float> boxes(size_t(1 + trial % 37) * 6);
        for (size_t i = 0; i < boxes.size(); i += 6) touching_box(rng, planes, &boxes[i]);
        check_cull("touching planes", trial, planes, boxes, rng);
    }
    std::printf("ok   culler %-22s %5d calls\n", "touching planes", trial);

    for (trial = 0; trial < 2000; ++trial) {
        planes_array planes = random_camera(rng);
        for (float& f : planes)
            if (rng() % 3 == 0) f = hostile_value(rng);
        // Every tenth batch spans several of the WebAssembly loop's
        // 128-box chunks and ends in a partial one.
        std::vector<float> boxes = scene_boxes(rng, trial % 10 == 0 ? 129 + rng() % 400 : 1 + rng() % 70);
        for (float& f : boxes)
            if (rng() % 4 == 0) f = hostile_value(rng);
        // Some boxes with min above max on an axis.
        for (size_t i = 0; i < boxes.size(); i += 6)
            if (rng() % 8 == 0) std::swap(boxes[i + rng() % 3], boxes[i + 3 + rng() % 3]);
        check_cull("hostile values", trial, planes, boxes, rng);
    }
    std::printf("ok   culler %-22s %5d calls\n", "hostile values", trial);
    return 2700;
}

}  // namespace
}  // namespace korvel::test

int main() {
    const int mesh_calls = korvel::test::mesher_tests();
    const int cull_calls = korvel::test::culler_tests();
    std::printf("all %d mesher and %d culler calls match the reference\n", mesh_calls, cull_calls);
    return 0;
}
