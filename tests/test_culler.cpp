// The culler: the documented cases as tables, the bitset's tail rules, and
// every implementation against the reference on camera frusta, boxes within
// a few ulps of a plane and hostile special values, with every buffer ending
// at a guard page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "korvel.h"
#include "reference/reference.hpp"
#include "support/float_bits.hpp"
#include "support/frustum.hpp"
#include "support/guarded_buffer.hpp"
#include "support/gtest_names.hpp"
#include "support/hostile_values.hpp"
#include "support/implementations.hpp"

namespace korvel::test {
namespace {

// Plane 0 as given; the other five (0, 0, 0, 1) reject no finite box.
planes_array single_plane(float a, float b, float c, float d) {
    planes_array p{};
    for (int k = 1; k < 6; ++k) p[size_t(4 * k + 3)] = 1;
    p[0] = a, p[1] = b, p[2] = c, p[3] = d;
    return p;
}

struct box {
    float min[3], max[3];
};
box point_box(float x, float y, float z) { return {{x, y, z}, {x, y, z}}; }

struct plane_case {
    const char* what;
    planes_array planes;
    box b;
    bool visible;
};

const float big = 0x1p24f;

std::vector<plane_case> plane_cases() {
    return {
        {"s = 0 does not reject", single_plane(1, 0, 0, -10), {{0, 0, 0}, {10, 0, 0}}, true},
        {"s < 0 rejects", single_plane(1, 0, 0, -10), {{0, 0, 0}, {9.5f, 0, 0}}, false},
        {"all-zero planes keep every box", planes_array{}, {{-inf, qnan, 1}, {inf, -1, -inf}}, true},
        {"2^24 + 1 rounds to 2^24: culled", single_plane(1, 1, 1, -(big + 2)), point_box(big, 1, 1), false},
        {"1 + 1 first, then 2^24: exactly 0", single_plane(1, 1, 1, -(big + 2)), point_box(1, 1, big), true},
        {"NaN coefficient: s is NaN, never rejects", single_plane(qnan, 0, 0, 0), {{-5, 0, 0}, {-5, 0, 0}}, true},
        {"negative NaN s never rejects", single_plane(negative_nan, 0, 0, -1), point_box(1, 1, 1), true},
        {"0 * -inf is NaN: kept", single_plane(0, 0, 0, -1), {{-inf, 0, 0}, {0, 0, 0}}, true},
        {"max x (not read) is -inf: culled", single_plane(0, 0, 0, -1), {{0, 0, 0}, {-inf, 0, 0}}, false},
        {"a > 0 reads max x even when it is below min", single_plane(1, 0, 0, 0), {{5, 0, 0}, {-5, 0, 0}}, false},
        {"a < 0 reads min x even when it is above max", single_plane(-1, 0, 0, 0), {{5, 0, 0}, {-5, 0, 0}}, false},
        {"+0 picks min", single_plane(0.0f, 0, 0, -1), {{qnan, 0, 0}, {1, 0, 0}}, true},
        {"-0 picks min", single_plane(-0.0f, 0, 0, -1), {{qnan, 0, 0}, {1, 0, 0}}, true},
        {"positive subnormal picks max", single_plane(min_subnormal, 0, 0, 0), {{-1, 0, 0}, {1, 0, 0}}, true},
        {"negative subnormal picks min", single_plane(-min_subnormal, 0, 0, 0), {{-1, 0, 0}, {1, 0, 0}}, true},
        {"+inf picks max", single_plane(inf, 0, 0, 0), {{-1, 0, 0}, {1, 0, 0}}, true},
        {"b > 0 picks max y", single_plane(0, 1, 0, 0), {{0, -1, 0}, {0, 2, 0}}, true},
        {"c > 0 picks max z", single_plane(0, 0, 1, 0), {{0, 0, -1}, {0, 0, 2}}, true},
        {"c < 0 picks min z", single_plane(0, 0, -1, 0), {{0, 0, -1}, {0, 0, 2}}, true},
        {"-0 s does not reject", single_plane(-1, -1, -1, -0.0f), point_box(0, 0, 0), true},
        {"smallest negative subnormal rejects", single_plane(0, 0, 0, -min_subnormal), point_box(0, 0, 0), false},
        {"-inf s rejects", single_plane(0, 0, 0, -inf), point_box(0, 0, 0), false},
        {"products overflow to -inf", single_plane(0x1p100f, 0, 0, 0), point_box(-0x1p100f, 0, 0), false},
        {"inf - inf is NaN: kept", single_plane(1, 1, 0, 0), {{0, 0, 0}, {inf, -inf, 0}}, true},
        {"the last plane rejects too",
         [] {
             planes_array p = single_plane(0, 0, 0, 1);
             p[20] = 1, p[23] = -3;
             return p;
         }(),
         point_box(2, 0, 0), false},
    };
}

class Culler : public ::testing::TestWithParam<culler_impl> {};

TEST_P(Culler, DocumentedPlaneCases) {
    for (const plane_case& c : plane_cases()) {
        float boxes[6] = {c.b.min[0], c.b.min[1], c.b.min[2], c.b.max[0], c.b.max[1], c.b.max[2]};
        for (uint8_t prior : {uint8_t(0x00), uint8_t(0xFF)}) {
            uint8_t bits = prior;
            const int32_t visible = GetParam().cull(c.planes.data(), boxes, 1, &bits);
            EXPECT_EQ(visible, c.visible ? 1 : 0) << c.what;
            EXPECT_EQ(bits, uint8_t((prior & 0xFE) | (c.visible ? 1 : 0))) << c.what;
        }
    }
}

TEST_P(Culler, OnlyTheSecondOfThreeCulledLeaves0xFD) {
    const planes_array p = single_plane(1, 0, 0, 0);
    const float boxes[18] = {0, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 0};
    uint8_t bits = 0xFF;
    EXPECT_EQ(GetParam().cull(p.data(), boxes, 3, &bits), 2);
    EXPECT_EQ(bits, 0xFD);
}

// Tails: all boxes visible or all culled, over prior contents of all ones
// and all zeros; the bitset ends at a guard page, and the bits past count
// must keep their value.
TEST_P(Culler, TailBitsKeepTheirValueAndNoByteAfterIsTouched) {
    for (int32_t count : {1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65, 100}) {
        for (bool visible : {true, false}) {
            for (uint8_t prior : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x5A)}) {
                const planes_array p = single_plane(0, 0, 0, visible ? 1.0f : -1.0f);
                std::vector<float> boxes(size_t(count) * 6, 1.0f);
                const size_t bytes = size_t(KORVEL_BITSET_BYTES(count));
                guarded_buffer bits(bytes);
                std::memset(bits.data(), prior, bytes);
                ASSERT_EQ(GetParam().cull(p.data(), boxes.data(), count, bits.data()), visible ? count : 0);
                for (int32_t i = 0; i < int32_t(bytes) * 8; ++i) {
                    const bool bit = bits.data()[i / 8] >> (i % 8) & 1;
                    const bool want = i < count ? visible : bool(prior >> (i % 8) & 1);
                    ASSERT_EQ(bit, want) << "count " << count << " bit " << i << " prior " << int(prior);
                }
            }
        }
    }
}

// Compares one call with the reference, every input in a buffer of its
// exact size that ends at a guard page (the boxes `box_gap` bytes before
// it, which moves where they start against the cache lines).
void expect_same_as_reference(cull_function cull, const planes_array& planes, const std::vector<float>& boxes,
                              const std::vector<uint8_t>& prior, size_t box_gap = 0) {
    const int32_t count = int32_t(boxes.size() / 6);
    guarded_buffer plane_buf(sizeof(float) * 24), box_buf(boxes.size() * sizeof(float), box_gap), bits_buf(prior.size());
    std::memcpy(plane_buf.data(), planes.data(), plane_buf.size());
    std::memcpy(box_buf.data(), boxes.data(), box_buf.size());
    std::memcpy(bits_buf.data(), prior.data(), prior.size());
    plane_buf.make_read_only();
    box_buf.make_read_only();

    std::vector<uint8_t> expected = prior;
    const int32_t want = reference::cull_boxes(planes.data(), boxes.data(), count, expected.data());
    const int32_t got = cull(plane_buf.as<float>(), box_buf.as<float>(), count, bits_buf.data());
    ASSERT_EQ(got, want) << "count " << count;
    ASSERT_EQ(std::memcmp(bits_buf.data(), expected.data(), prior.size()), 0) << "count " << count;
}

std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

TEST_P(Culler, MatchesReferenceOnCameraScenes) {
    std::mt19937 rng(31337);
    std::uniform_int_distribution<int32_t> small(1, 40);
    for (int trial = 0; trial < 200; ++trial) {
        const planes_array planes = random_camera(rng);
        const int32_t count = trial % 10 == 0 ? 4000 + trial : small(rng);
        const std::vector<float> boxes = scene_boxes(rng, size_t(count));
        expect_same_as_reference(GetParam().cull, planes, boxes,
                                 random_bytes(rng, size_t(KORVEL_BITSET_BYTES(count))));
        if (HasFatalFailure()) return;
    }
}

// Batches on either side of each length where a walk changes how it steps
// (a register of boxes, a byte of bits, the length from which a batch is
// first brought to a cache line's start), starting at every 4-byte offset
// into a cache line.
TEST_P(Culler, MatchesReferenceAtEveryLengthBoundaryAndStart) {
    std::mt19937 rng(2718);
    for (int32_t count : {15, 16, 17, 255, 256, 257, 1023, 1024, 1025, 1041}) {
        for (size_t gap = 0; gap < 64; gap += 4) {
            const planes_array planes = random_camera(rng);
            const std::vector<float> boxes = scene_boxes(rng, size_t(count));
            expect_same_as_reference(GetParam().cull, planes, boxes,
                                     random_bytes(rng, size_t(KORVEL_BITSET_BYTES(count))), gap);
            if (HasFatalFailure()) return;
        }
    }
}

// Boxes whose positive vertex lies within a few ulps of a plane: the sign of
// s then hangs on every rounding step.
TEST_P(Culler, MatchesReferenceOnBoxesTouchingPlanes) {
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> plane_index(0, 5);
    for (int trial = 0; trial < 100; ++trial) {
        const planes_array planes = random_camera(rng);
        const int32_t count = 1 + trial % 37;
        std::vector<float> boxes(size_t(count) * 6);
        for (int32_t i = 0; i < count; ++i)
            box_touching_plane(rng, &planes[size_t(4 * plane_index(rng))], &boxes[size_t(6 * i)]);
        expect_same_as_reference(GetParam().cull, planes, boxes, random_bytes(rng, size_t(KORVEL_BITSET_BYTES(count))));
        if (HasFatalFailure()) return;
    }
}

TEST_P(Culler, MatchesReferenceOnHostileValues) {
    std::mt19937 rng(777);
    for (int trial = 0; trial < 400; ++trial) {
        planes_array planes = random_camera(rng);
        for (float& f : planes)
            if (rng() % 3 == 0) f = hostile_value(rng);
        const int32_t count = 1 + int32_t(rng() % 70);
        std::vector<float> boxes = scene_boxes(rng, size_t(count));
        for (float& f : boxes)
            if (rng() % 4 == 0) f = hostile_value(rng);
        expect_same_as_reference(GetParam().cull, planes, boxes, random_bytes(rng, size_t(KORVEL_BITSET_BYTES(count))));
        if (HasFatalFailure()) return;
    }
}

// The planes' order can only show where a plane's verdict is not a plain
// sign: a NaN coefficient (s is NaN, which never culls, whatever the other
// planes say) and a +0 or -0 one (the min field is read, and 0 times a
// finite field is +-0). Every other trial makes a third of the coefficients
// such values, so a kernel that lets one plane's NaN or zero leak into the
// next plane's test, or stops early at the wrong plane, differs between
// orders; the trials between keep plain camera planes.
float nan_or_zero(std::mt19937& rng) {
    const float values[] = {qnan, negative_nan, 0.0f, -0.0f};
    return values[rng() % 4];
}

TEST_P(Culler, PlaneOrderDoesNotMatter) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 40; ++trial) {
        planes_array planes = random_camera(rng);
        if (trial % 2 == 1)
            for (float& f : planes)
                if (rng() % 3 == 0) f = nan_or_zero(rng);
        const int32_t count = 333;
        const std::vector<float> boxes = scene_boxes(rng, size_t(count));
        std::vector<uint8_t> first(size_t(KORVEL_BITSET_BYTES(count)), 0);
        const int32_t visible = GetParam().cull(planes.data(), boxes.data(), count, first.data());
        int order[6];
        std::iota(order, order + 6, 0);
        for (int shuffle = 0; shuffle < 10; ++shuffle) {
            std::shuffle(order, order + 6, rng);
            planes_array permuted;
            for (int k = 0; k < 6; ++k)
                std::copy_n(&planes[size_t(4 * order[k])], 4, &permuted[size_t(4 * k)]);
            std::vector<uint8_t> bits(first.size(), 0);
            ASSERT_EQ(GetParam().cull(permuted.data(), boxes.data(), count, bits.data()), visible) << trial;
            ASSERT_EQ(bits, first) << trial;
        }
    }
}

// A scene around a camera is a realistic mix: some visible, most not.
TEST_P(Culler, CameraScenesKeepSomeAndCullSome) {
    std::mt19937 rng(8);
    const float eye[3] = {0, 0, 0}, target[3] = {0, 0, -1};
    const planes_array planes = planes_of(multiply(perspective(1.2f, 16.0f / 9, 0.1f, 600.0f), look_at(eye, target)));
    const std::vector<float> boxes = scene_boxes(rng, 10000);
    std::vector<uint8_t> bits(KORVEL_BITSET_BYTES(10000));
    const int32_t visible = GetParam().cull(planes.data(), boxes.data(), 10000, bits.data());
    EXPECT_GT(visible, 500);
    EXPECT_LT(visible, 5000);
    // A box straight ahead is kept; one behind the camera is not.
    const float ahead[6] = {-1, -1, -20, 1, 1, -18}, behind[6] = {-1, -1, 18, 1, 1, 20};
    uint8_t bit = 0;
    EXPECT_EQ(GetParam().cull(planes.data(), ahead, 1, &bit), 1);
    EXPECT_EQ(GetParam().cull(planes.data(), behind, 1, &bit), 0);
}

INSTANTIATE_TEST_SUITE_P(EachPath, Culler, ::testing::ValuesIn(culler_impls()), impl_name<culler_impl>);

}  // namespace
}  // namespace korvel::test
