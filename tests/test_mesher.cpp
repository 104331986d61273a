// The mesher: its worked cases as tables, then every implementation against
// the reference, byte for byte, on random sections with random capacities,
// unaligned buffers that end at a guard page, and untouched tails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "korvel.h"
#include "reference/reference.hpp"
#include "support/guarded_buffer.hpp"
#include "support/gtest_names.hpp"
#include "support/implementations.hpp"
#include "support/sections.hpp"

namespace korvel::test {
namespace {

struct record {
    int x, y, z, face, u, v, block, light;
};

bool same(const korvel_face_vertex& got, const record& want) {
    return got.x == want.x && got.y == want.y && got.z == want.z && got.face == want.face && got.u == want.u &&
           got.v == want.v && got.block == want.block && got.light == want.light;
}

std::vector<korvel_face_vertex> mesh_all(mesh_function mesh, const section_grid& section) {
    std::vector<korvel_face_vertex> out(KORVEL_MAX_SECTION_VERTICES);
    const int32_t n = mesh(section.data(), out.data(), int32_t(out.size()));
    EXPECT_GE(n, 0);
    out.resize(size_t(std::max(n, 0)));
    return out;
}

class Mesher : public ::testing::TestWithParam<mesher_impl> {};

TEST_P(Mesher, SingleVoxelGivesSixFacesInEmissionOrder) {
    section_grid s = empty_section();
    s[0] = 7;
    const auto out = mesh_all(GetParam().mesh, s);
    ASSERT_EQ(out.size(), 36u);
    const int order[6] = {0, 1, 4, 5, 2, 3};
    for (int f = 0; f < 6; ++f)
        for (int v = 0; v < 6; ++v) EXPECT_EQ(out[size_t(6 * f + v)].face, order[f]) << f << "," << v;
    const record first_face[6] = {
        {0, 0, 0, 0, 0, 0, 7, 0xF0F0}, {1, 0, 0, 0, 1, 0, 7, 0xF0F0}, {1, 0, 1, 0, 1, 1, 7, 0xF0F0},
        {0, 0, 0, 0, 0, 0, 7, 0xF0F0}, {1, 0, 1, 0, 1, 1, 7, 0xF0F0}, {0, 0, 1, 0, 0, 1, 7, 0xF0F0},
    };
    for (int v = 0; v < 6; ++v) EXPECT_TRUE(same(out[size_t(v)], first_face[v])) << "vertex " << v;
}

// Every corner of every face of one voxel, from the face table.
TEST_P(Mesher, CornersFollowTheFaceTable) {
    section_grid s = empty_section();
    s[voxel_index(3, 4, 5)] = 9;
    const auto out = mesh_all(GetParam().mesh, s);
    ASSERT_EQ(out.size(), 36u);
    // c(0,0), c(1,0), c(1,1), c(0,1) per face code, relative to (3, 4, 5).
    const int corners[6][4][3] = {
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}},
    };
    const int corner_of_vertex[6] = {0, 1, 2, 0, 2, 3};  // c(0,0) c(1,0) c(1,1) c(0,0) c(1,1) c(0,1)
    const int uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int f = 0; f < 6; ++f) {
        const int face = out[size_t(6 * f)].face;
        for (int v = 0; v < 6; ++v) {
            const int c = corner_of_vertex[v];
            const record want = {3 + corners[face][c][0], 4 + corners[face][c][1], 5 + corners[face][c][2], face,
                                 uv[c][0], uv[c][1], 9, 0xF0F0};
            EXPECT_TRUE(same(out[size_t(6 * f + v)], want)) << "face " << face << " vertex " << v;
        }
    }
}

struct shape_case {
    const char* what;
    section_grid section;
    size_t records;
};

std::vector<shape_case> shape_cases() {
    std::vector<shape_case> cases;
    cases.push_back({"empty", empty_section(), 0});
    cases.push_back({"full: only the 6 x 256 boundary faces", filled_section(1), 9216});
    cases.push_back({"checkerboard fills the documented maximum", checkerboard_section(), KORVEL_MAX_SECTION_VERTICES});
    section_grid pair = empty_section();
    pair[voxel_index(5, 9, 3)] = 1;
    pair[voxel_index(6, 9, 3)] = 1;
    cases.push_back({"neighbours along x hide their shared faces", pair, 60});
    section_grid mixed = empty_section();
    mixed[voxel_index(5, 5, 5)] = 1;
    mixed[voxel_index(5, 5, 6)] = 255;
    cases.push_back({"ids 1 and 255 hide each other", mixed, 60});
    section_grid plus = empty_section();
    const int arms[7][3] = {{8, 8, 8}, {7, 8, 8}, {9, 8, 8}, {8, 7, 8}, {8, 9, 8}, {8, 8, 7}, {8, 8, 9}};
    for (const auto& a : arms) plus[voxel_index(a[0], a[1], a[2])] = 3;
    cases.push_back({"a voxel enclosed on six sides shows nothing", plus, 6 * 5 * 6});
    section_grid column = empty_section();
    for (int y = 0; y < 16; ++y) column[voxel_index(0, y, 15)] = 4;
    cases.push_back({"a column through the section", column, (16 * 4 + 2) * 6});
    return cases;
}

TEST_P(Mesher, WorkedShapesGiveTheirRecordCounts) {
    for (const shape_case& c : shape_cases()) {
        const auto out = mesh_all(GetParam().mesh, c.section);
        EXPECT_EQ(out.size(), c.records) << c.what;
    }
}

TEST_P(Mesher, FullGridStartsAtTheOrigin) {
    const auto out = mesh_all(GetParam().mesh, filled_section(1));
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(same(out[0], {0, 0, 0, 0, 0, 0, 1, 0xF0F0}));
}

TEST_P(Mesher, FarCornerFacesLieAtSixteen) {
    section_grid s = empty_section();
    s[voxel_index(15, 15, 15)] = 255;
    const auto out = mesh_all(GetParam().mesh, s);
    ASSERT_EQ(out.size(), 36u);
    for (const auto& r : out) {
        EXPECT_EQ(r.block, 0x00FF);
        EXPECT_EQ(r.light, 0xF0F0);
        const int fixed = r.face == 1 ? r.y : r.face == 3 ? r.z : r.face == 5 ? r.x : -1;
        if (fixed >= 0) {
            EXPECT_EQ(fixed, 16) << "face " << int(r.face);
        }
        EXPECT_LE(std::max({r.x, r.y, r.z}), 16);
        EXPECT_GE(std::min({r.x, r.y, r.z}), 15);
    }
}

// Capacity runs out: whole faces only, and nothing written past them.
TEST_P(Mesher, CapacityKeepsWholeFacesAndTouchesNothingAfter) {
    section_grid s = empty_section();
    s[0] = 7;
    const struct {
        int32_t capacity, records;
    } rows[] = {{1, 0}, {5, 0}, {6, 6}, {11, 6}, {12, 12}, {35, 30}, {36, 36}, {37, 36}, {1000, 36}};
    for (const auto& row : rows) {
        std::vector<korvel_face_vertex> out(size_t(row.capacity) + 4);
        std::memset(out.data(), 0xA5, out.size() * sizeof out[0]);
        EXPECT_EQ(GetParam().mesh(s.data(), out.data(), row.capacity), row.records) << row.capacity;
        const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
        const size_t written = size_t(row.records) * sizeof(korvel_face_vertex);
        for (size_t i = written; i < out.size() * sizeof out[0]; ++i)
            ASSERT_EQ(bytes[i], 0xA5) << "capacity " << row.capacity << " byte " << i;
    }
}

TEST_P(Mesher, NeverWritesTheSection) {
    std::mt19937 rng(7);
    guarded_buffer section(KORVEL_SECTION_BYTES);
    const section_grid content = random_section(rng, 0.4);
    std::memcpy(section.data(), content.data(), content.size());
    section.make_read_only();  // a write would fault
    std::vector<korvel_face_vertex> out(KORVEL_MAX_SECTION_VERTICES);
    EXPECT_GT(GetParam().mesh(section.data(), out.data(), int32_t(out.size())), 0);
    EXPECT_EQ(std::memcmp(section.data(), content.data(), content.size()), 0);
}

// The reference and the implementation on the same section and capacity:
// the section at an odd address and read-only, the output starting at a
// 2-byte-aligned odd multiple and ending exactly at a guard page, a canary
// in front of it.
void expect_same_as_reference(mesh_function mesh, const section_grid& content, int32_t capacity,
                              size_t section_offset, size_t out_offset) {
    guarded_buffer section(KORVEL_SECTION_BYTES + section_offset);
    std::memcpy(section.data() + section_offset, content.data(), content.size());
    section.make_read_only();

    const size_t out_bytes = size_t(capacity) * sizeof(korvel_face_vertex);
    guarded_buffer out(out_bytes + out_offset);
    std::memset(out.data(), 0xC3, out.size());
    auto* records = reinterpret_cast<korvel_face_vertex*>(out.data() + out_offset);

    std::vector<korvel_face_vertex> expected(static_cast<size_t>(capacity));
    std::memset(expected.data(), 0xC3, out_bytes);
    const int32_t want = reference::mesh_section(content.data(), expected.data(), capacity);

    const int32_t got = mesh(section.data() + section_offset, records, capacity);
    ASSERT_EQ(got, want) << "capacity " << capacity;
    ASSERT_EQ(std::memcmp(records, expected.data(), out_bytes), 0) << "capacity " << capacity;
    for (size_t i = 0; i < out_offset; ++i) ASSERT_EQ(out.data()[i], 0xC3) << "wrote before the output";
}

TEST_P(Mesher, MatchesReferenceOnRandomSections) {
    std::mt19937 rng(2024);
    const double densities[] = {0.0, 0.001, 0.01, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99, 1.0};
    const int max_blocks[] = {1, 3, 255};
    for (double density : densities)
        for (int max_block : max_blocks)
            for (int trial = 0; trial < 6; ++trial) {
                const section_grid s = random_section(rng, density, max_block);
                std::vector<korvel_face_vertex> whole(KORVEL_MAX_SECTION_VERTICES);
                const int32_t full = reference::mesh_section(s.data(), whole.data(), int32_t(whole.size()));
                // Capacities around the full size, tiny ones, and one random.
                std::uniform_int_distribution<int32_t> any(1, full + 13);
                const int32_t capacities[] = {1, 5, 6, 7, std::max(full - 7, 1), std::max(full - 1, 1),
                                              std::max(full, 1), full + 1, full + 6, any(rng)};
                for (int32_t capacity : capacities) {
                    const size_t section_offset = size_t(trial % 4) * 3;   // 0, 3, 6, 9
                    const size_t out_offset = size_t(trial % 3) * 2 + 2;   // 2, 4, 6
                    expect_same_as_reference(GetParam().mesh, s, capacity, section_offset, out_offset);
                    if (::testing::Test::HasFatalFailure()) {
                        ADD_FAILURE() << "density " << density << " max block " << max_block << " trial " << trial;
                        return;
                    }
                }
            }
}

TEST_P(Mesher, MatchesReferenceOnWorldLikeSections) {
    std::mt19937 rng(99);
    for (int trial = 0; trial < 40; ++trial) {
        const section_grid s = trial % 2 ? terrain_section(rng, 2 + trial % 12) : cave_section(rng);
        expect_same_as_reference(GetParam().mesh, s, KORVEL_MAX_SECTION_VERTICES, 0, 0);
        std::uniform_int_distribution<int32_t> any(1, 20000);
        expect_same_as_reference(GetParam().mesh, s, any(rng), 1, 2);
        if (::testing::Test::HasFatalFailure()) return;
    }
    expect_same_as_reference(GetParam().mesh, checkerboard_section(200), KORVEL_MAX_SECTION_VERTICES, 5, 4);
    expect_same_as_reference(GetParam().mesh, checkerboard_section(200), KORVEL_MAX_SECTION_VERTICES - 6, 5, 4);
}

INSTANTIATE_TEST_SUITE_P(EachPath, Mesher, ::testing::ValuesIn(mesher_impls()), impl_name<mesher_impl>);

}  // namespace
}  // namespace korvel::test
