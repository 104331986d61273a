// korvel.hpp against the C interface it wraps: its constants and types are
// the C ones, and every call gives what the same C call gives, with
// "rejected" kept apart from a count of zero.
#include "korvel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/frustum.hpp"
#include "support/guard_pages.hpp"
#include "support/sections.hpp"

namespace {

using korvel::test::section_grid;

// ---- constants and types: compile-time agreement with korvel.h ----------

static_assert(std::is_same_v<korvel::face_vertex, korvel_face_vertex>);
// The aliases must be the very same types, since the tests below pass one object to both the C and
// the C++ call without converting it.
static_assert(std::is_same_v<korvel::frustum_planes, korvel_frustum_planes>);
static_assert(std::is_same_v<korvel::aabb, korvel_aabb>);
static_assert(korvel::interface_version == KORVEL_VERSION);
static_assert(korvel::section_edge == KORVEL_SECTION_EDGE);
static_assert(korvel::section_bytes == KORVEL_SECTION_BYTES);
static_assert(korvel::vertices_per_face == KORVEL_VERTICES_PER_FACE);
static_assert(korvel::max_section_vertices == KORVEL_MAX_SECTION_VERTICES);
static_assert(korvel::light == KORVEL_LIGHT);
// The enumerators are cast to numbers because a record's face field holds the plain C value.
static_assert(uint8_t(korvel::face::neg_y) == KORVEL_FACE_NEG_Y && uint8_t(korvel::face::pos_y) == KORVEL_FACE_POS_Y);
static_assert(uint8_t(korvel::face::neg_z) == KORVEL_FACE_NEG_Z && uint8_t(korvel::face::pos_z) == KORVEL_FACE_POS_Z);
static_assert(uint8_t(korvel::face::neg_x) == KORVEL_FACE_NEG_X && uint8_t(korvel::face::pos_x) == KORVEL_FACE_POS_X);

constexpr bool bitset_bytes_match_c_macro() {
    for (std::size_t count = 0; count < 100; ++count)
        if (korvel::bitset_bytes(count) != KORVEL_BITSET_BYTES(count)) return false;
    // SIZE_MAX is not a multiple of 8, so rounding up gives SIZE_MAX / 8 + 1. Written as (count +
    // 7) / 8, the sum would wrap to 6 and the result would be 0.
    return korvel::bitset_bytes(SIZE_MAX) == SIZE_MAX / 8 + 1;  // no wrap-around at the top
}
static_assert(bitset_bytes_match_c_macro());

// Compares all 4096 positions with the test support's own formula at compile time, so swapping two
// axes in either one stops the build.
constexpr bool voxel_index_matches_layout() {
    for (int y = 0; y < 16; ++y)
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x)
                if (korvel::voxel_index(x, y, z) != std::size_t(korvel::test::voxel_index(x, y, z))) return false;
    return true;
}
static_assert(voxel_index_matches_layout());

static_assert(!korvel::result::rejected().ok() && korvel::result::rejected().count() == 0);
static_assert(korvel::result(0).ok() && korvel::result(0).count() == 0);
static_assert(korvel::result(36).ok() && korvel::result(36).count() == 36);
// At the limits of the C result: the largest count survives whole, and
// every negative value, not only -1, is a refusal that counts nothing.
constexpr int32_t largest_c_count = std::numeric_limits<int32_t>::max();
static_assert(korvel::result(largest_c_count).ok() && korvel::result(largest_c_count).count() == 2147483647u);
static_assert(!korvel::result(-2).ok() && korvel::result(-2).count() == 0);
static_assert(!korvel::result(std::numeric_limits<int32_t>::min()).ok() &&
              korvel::result(std::numeric_limits<int32_t>::min()).count() == 0);
static_assert(!static_cast<bool>(korvel::result::rejected()) && static_cast<bool>(korvel::result(0)));
static_assert(korvel::result(-1) == korvel::result::rejected() && korvel::result(0) != korvel::result::rejected());

// Address space for spans longer than int32_t can count, without the
// memory: the whole range is inaccessible except its first `usable` bytes,
// so a call that reaches past them faults.
class reserved_range {
public:
    reserved_range(std::size_t bytes, std::size_t usable) : bytes_(bytes) {
        base_ = korvel::test::pages::reserve(bytes);
        if (usable > 0) korvel::test::pages::set_access(base_, usable, korvel::test::pages::access::read_write);
    }
    reserved_range(const reserved_range&) = delete;
    reserved_range& operator=(const reserved_range&) = delete;
    ~reserved_range() { korvel::test::pages::release(base_, bytes_); }

    template <typename T>
    std::span<T> as_span(std::size_t count) {
        return std::span<T>(static_cast<T*>(base_), count);
    }

private:
    std::size_t bytes_;
    void* base_;
};

// Element counts past int32_t: 2^31 would reach the C call as INT32_MIN,
// 2^32 + 8 as 8, which a plain cast would turn into a call on 8 elements.
constexpr std::size_t past_int32_counts[] = {std::size_t(1) << 31, (std::size_t(1) << 32) + 8};

// ---- meshing ------------------------------------------------------------

struct named_section {
    std::string name;
    section_grid bytes;
};

// The generator is seeded afresh on each call, so every test gets the same sections. Braced
// initialisers run left to right and share it, so adding or moving a random entry changes the ones
// after it.
std::vector<named_section> sections_of_every_kind() {
    std::mt19937 rng(20240611);
    section_grid single{};
    // Away from every border, so all six neighbours lie inside the section and are empty.
    single[korvel::voxel_index(3, 7, 11)] = 42;
    return {{"empty", korvel::test::empty_section()},
            {"single voxel", single},
            {"filled", korvel::test::filled_section(9)},
            {"checkerboard", korvel::test::checkerboard_section(200)},
            {"terrain", korvel::test::terrain_section(rng, 8)},
            {"caves", korvel::test::cave_section(rng)},
            {"random sparse", korvel::test::random_section(rng, 0.1)},
            {"random dense", korvel::test::random_section(rng, 0.7)}};
}

// Fill byte for output buffers: a place that still holds it was not written, or was written with
// the same value.
constexpr uint8_t untouched = 0xA5;

std::vector<korvel_face_vertex> poisoned_records(std::size_t count) {
    std::vector<korvel_face_vertex> records(count);
    std::memset(records.data(), untouched, count * sizeof(korvel_face_vertex));
    return records;
}

// Also false when the lengths differ, so callers need no separate size check.
bool same_bytes(const std::vector<korvel_face_vertex>& a, const std::vector<korvel_face_vertex>& b) {
    return std::ranges::equal(std::as_bytes(std::span(a)), std::as_bytes(std::span(b)));
}

// Both calls start from identical poisoned buffers, so a difference in how far they write shows up
// as well as one in the records. Capacity 4000 is not a multiple of six: when whole faces are
// written, 666 of them take 3996 records and the last four keep their poison.
TEST(KorvelHpp, MeshSectionWritesWhatTheCCallWrites) {
    // Whole meshes, truncated ones, and capacities below one face.
    const std::array<std::size_t, 6> capacities = {korvel::max_section_vertices, 4000, 36, 6, 5, 1};
    for (const auto& [name, bytes] : sections_of_every_kind())
        for (const std::size_t capacity : capacities) {
            SCOPED_TRACE(name + ", capacity " + std::to_string(capacity));
            auto through_c = poisoned_records(capacity);
            auto through_cpp = poisoned_records(capacity);
            const int32_t c_result = korvel_mesh_chunk_section(bytes.data(), through_c.data(), int32_t(capacity));
            const korvel::result cpp_result = korvel::mesh_section(bytes, through_cpp);
            // Holds for capacities 5 and 1 too: room for less than one face gives a count of zero,
            // not a rejection.
            ASSERT_TRUE(cpp_result.ok());
            // A negative C result would turn into a huge size_t here and fail the comparison.
            EXPECT_EQ(cpp_result.count(), std::size_t(c_result));
            EXPECT_TRUE(same_bytes(through_c, through_cpp));  // the prefix and the untouched rest
        }
}

TEST(KorvelHpp, MeshSectionRejectsAnEmptyOutputButNotAnEmptyMesh) {
    const section_grid solid = korvel::test::filled_section(1);
    // The braces make an empty span, which is rejected even though the section has faces to write.
    EXPECT_EQ(korvel::mesh_section(solid, {}), korvel::result::rejected());

    auto out = poisoned_records(korvel::max_section_vertices);
    const korvel::result nothing_to_mesh = korvel::mesh_section(korvel::test::empty_section(), out);
    EXPECT_TRUE(nothing_to_mesh.ok());
    EXPECT_EQ(nothing_to_mesh.count(), 0u);
}

TEST(KorvelHpp, MeshSectionTakesSpansLargerThanAnyMesh) {
    // More room than int32_t counts must still mean "room for everything".
    const section_grid worst = korvel::test::checkerboard_section();
    auto out = poisoned_records(korvel::max_section_vertices + 600);
    const korvel::result written = korvel::mesh_section(worst, out);
    ASSERT_TRUE(written.ok());
    // A checkerboard fills 2048 of the 4096 voxels and no two share a face, so each shows all six:
    // 2048 * 6 * 6 = 73728 records.
    EXPECT_EQ(written.count(), korvel::max_section_vertices);
    // The first record past the largest mesh must keep its poison; one field is enough, as face
    // numbers run from 0 to 5.
    EXPECT_EQ(out[korvel::max_section_vertices].face, untouched);
}

TEST(KorvelHpp, MeshSectionTakesSpansLongerThanInt32Counts) {
    // Only the largest mesh's records are accessible: a capacity passed on
    // unclamped would either be refused (2^31) or cut the mesh short (8).
    const section_grid worst = korvel::test::checkerboard_section();
    for (const std::size_t count : past_int32_counts) {
        SCOPED_TRACE("records " + std::to_string(count));
        constexpr std::size_t record_bytes = sizeof(korvel::face_vertex);
        reserved_range out(count * record_bytes, korvel::max_section_vertices * record_bytes);
        const korvel::result written = korvel::mesh_section(worst, out.as_span<korvel::face_vertex>(count));
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(written.count(), korvel::max_section_vertices);
    }
}

TEST(KorvelHpp, MeshSectionToVectorHoldsExactlyTheWholeMesh) {
    for (const auto& [name, bytes] : sections_of_every_kind()) {
        SCOPED_TRACE(name);
        auto through_c = poisoned_records(korvel::max_section_vertices);
        // The mesh size is known only after the call, so the buffer starts at the maximum and is
        // cut to the returned count.
        through_c.resize(std::size_t(korvel_mesh_chunk_section(bytes.data(), through_c.data(),
                                                               KORVEL_MAX_SECTION_VERTICES)));
        EXPECT_TRUE(same_bytes(korvel::mesh_section_to_vector(bytes), through_c));
    }
}

TEST(KorvelHpp, FaceOfNamesTheVertexFace) {
    section_grid single{};
    single[0] = 1;
    const auto mesh = korvel::mesh_section_to_vector(single);
    ASSERT_EQ(mesh.size(), 36u);
    using enum korvel::face;
    // The order in which a voxel's faces are written, with X before Z. The face numbers put Z
    // before X, so this table cannot be replaced by counting from 0 to 5.
    const std::array<korvel::face, 6> voxel_face_order = {neg_y, pos_y, neg_x, pos_x, neg_z, pos_z};
    // Six vertices per face: records 0 to 5 are neg_y, records 12 to 17 are neg_x.
    for (std::size_t i = 0; i < mesh.size(); ++i) EXPECT_EQ(korvel::face_of(mesh[i]), voxel_face_order[i / 6]);
}

// ---- culling ------------------------------------------------------------

korvel::frustum_planes as_planes(const korvel::test::planes_array& floats) {
    korvel::frustum_planes planes;
    std::memcpy(&planes, floats.data(), sizeof planes);
    return planes;
}

std::vector<korvel::aabb> as_boxes(const std::vector<float>& floats) {
    // The float count must be a multiple of six, because the division rounds down while the copy
    // below moves every float.
    std::vector<korvel::aabb> boxes(floats.size() / 6);
    std::memcpy(boxes.data(), floats.data(), floats.size() * sizeof(float));
    return boxes;
}

TEST(KorvelHpp, CullBoxesSetsWhatTheCCallSets) {
    std::mt19937 rng(7);
    // Counts on both sides of a byte boundary: 8 boxes fill one byte exactly, and the ninth starts
    // a second.
    for (const std::size_t count : {1u, 7u, 8u, 9u, 1000u}) {
        SCOPED_TRACE("boxes " + std::to_string(count));
        const auto planes = as_planes(korvel::test::random_camera(rng));
        const auto boxes = as_boxes(korvel::test::scene_boxes(rng, count, 64.0f));
        // One spare byte past the bitset: neither call may reach it.
        std::vector<uint8_t> through_c(korvel::bitset_bytes(count) + 1, untouched);
        std::vector<uint8_t> through_cpp = through_c;
        const int32_t c_result = korvel_cull_aabb_batch(&planes, boxes.data(), int32_t(count), through_c.data());
        const korvel::result cpp_result = korvel::cull_boxes(planes, boxes, through_cpp);
        ASSERT_TRUE(cpp_result.ok());
        EXPECT_EQ(cpp_result.count(), std::size_t(c_result));
        // Compares the unused high bits of the last byte too, not just the bits that belong to
        // boxes.
        EXPECT_EQ(through_cpp, through_c);

        std::size_t visible = 0;
        // Stops at count because the poison past the last box has set bits of its own. The sum
        // checks the returned count against the bits themselves.
        for (std::size_t i = 0; i < count; ++i) visible += korvel::is_visible(through_cpp, i);
        EXPECT_EQ(visible, cpp_result.count());
    }
}

TEST(KorvelHpp, CullBoxesRejectsMissingBoxesAndShortBitsets) {
    std::mt19937 rng(11);
    const auto planes = as_planes(korvel::test::random_camera(rng));
    const auto boxes = as_boxes(korvel::test::scene_boxes(rng, 17));
    struct rejected_case {
        const char* name;
        std::size_t box_count;
        std::size_t bits_bytes;
    };
    // 17 boxes need three bytes, so two are one short; the case without boxes gets enough room,
    // leaving the missing boxes as the only reason to reject.
    const rejected_case cases[] = {
        {"no boxes", 0, 3},
        {"no bitset", 17, 0},
        {"bitset a byte short", 17, 2},
    };
    for (const auto& [name, box_count, bits_bytes] : cases) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bits(bits_bytes, untouched);
        const auto result = korvel::cull_boxes(planes, std::span(boxes).first(box_count), bits);
        EXPECT_EQ(result, korvel::result::rejected());
        // A rejected call must leave the bitset as it was.
        EXPECT_EQ(bits, std::vector<uint8_t>(bits_bytes, untouched));
    }
}

TEST(KorvelHpp, CullBoxesRejectsMoreBoxesThanInt32Counts) {
    // Boxes and bits all inaccessible: the refusal must come before any
    // call, and a count wrapped to 8 would fault on the first box.
    const auto planes = as_planes(korvel::test::planes_array{});
    for (const std::size_t count : past_int32_counts) {
        SCOPED_TRACE("boxes " + std::to_string(count));
        reserved_range boxes(count * sizeof(korvel::aabb), 0);
        reserved_range bits(korvel::bitset_bytes(count), 0);
        const auto result = korvel::cull_boxes(planes, boxes.as_span<const korvel::aabb>(count),
                                               bits.as_span<uint8_t>(korvel::bitset_bytes(count)));
        EXPECT_EQ(result, korvel::result::rejected());
    }
}

// ---- scalars ------------------------------------------------------------

TEST(KorvelHpp, Vec3DotIsTheCCallBitForBit) {
    struct dot_case {
        std::array<float, 3> a, b;
    };
    // In the second case, adding left to right loses the 1, as floats near 1e8 are 8 apart, and
    // gives 0; cancelling the large terms first would give 1.
    const dot_case cases[] = {
        {{1, 2, 3}, {4, 5, 6}},
        {{1e8f, 1, -1e8f}, {1, 1, 1}},  // the order of the sums shows in the result
        {{0.1f, 0.2f, 0.3f}, {0.7f, 0.11f, 0.13f}},
        {{-0.0f, 0.0f, 0.0f}, {1, 1, 1}},
    };
    // Comparing bit patterns tells -0 from +0, which == treats as equal.
    for (const auto& [a, b] : cases)
        EXPECT_EQ(std::bit_cast<uint32_t>(korvel::vec3_dot(a, b)),
                  std::bit_cast<uint32_t>(korvel_vec3_dot(a[0], a[1], a[2], b[0], b[1], b[2])));
}

TEST(KorvelHpp, VersionIsTheHeaderVersion) { EXPECT_EQ(korvel::version(), korvel::interface_version); }

}  // namespace
