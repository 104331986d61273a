// The mesher: its worked cases as tables, then every implementation against
// the reference, byte for byte, on random sections with random capacities,
// with the section at odd addresses and the records at 2 mod 4, both ending
// at a guard page, and untouched tails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "korvel.h"
#include "mesher/section_layout.hpp"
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

// The header's face table: corners c(0,0), c(1,0), c(1,1), c(0,1) of each
// face code, relative to the voxel's minimum corner.
const int face_corners[6][4][3] = {
    {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}},
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
    {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}},
};
const int corner_of_vertex[6] = {0, 1, 2, 0, 2, 3};  // c(0,0) c(1,0) c(1,1) c(0,0) c(1,1) c(0,1)
const int corner_uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

record face_vertex(int x, int y, int z, int face, int vertex, int block) {
    const int c = corner_of_vertex[vertex];
    const int* corner = face_corners[face][c];
    return {x + corner[0], y + corner[1], z + corner[2], face, corner_uv[c][0], corner_uv[c][1], block, 0xF0F0};
}

// A section whose output starts with one voxel's faces: each row names the
// voxel and the faces it shows, in emission order, and the output's size.
struct first_voxel_case {
    const char* what;
    section_grid section;
    int x, y, z;
    std::vector<int> faces;
    size_t records;
};

section_grid one_voxel(int x, int y, int z, uint8_t block) {
    section_grid s = empty_section();
    s[voxel_index(x, y, z)] = block;
    return s;
}

const std::vector<int> all_faces = {0, 1, 4, 5, 2, 3};  // the header's order within a voxel

std::vector<first_voxel_case> first_voxel_cases() {
    return {
        {"one voxel at the origin", one_voxel(0, 0, 0, 7), 0, 0, 0, all_faces, 36},
        {"one voxel inside, coordinates in their fields", one_voxel(3, 4, 5, 9), 3, 4, 5, all_faces, 36},
        {"one voxel at the far corner: its far faces lie at 16, id 255 zero-extended", one_voxel(15, 15, 15, 255),
         15, 15, 15, all_faces, 36},
        {"full grid: the origin's three boundary faces come first", filled_section(1), 0, 0, 0, {0, 4, 2}, 9216},
    };
}

TEST_P(Mesher, FirstVoxelFacesFollowTheFaceTable) {
    for (const first_voxel_case& c : first_voxel_cases()) {
        const auto out = mesh_all(GetParam().mesh, c.section);
        ASSERT_EQ(out.size(), c.records) << c.what;
        const int block = c.section[size_t(voxel_index(c.x, c.y, c.z))];
        for (size_t f = 0; f < c.faces.size(); ++f)
            for (int v = 0; v < 6; ++v)
                EXPECT_TRUE(same(out[6 * f + size_t(v)], face_vertex(c.x, c.y, c.z, c.faces[f], v, block)))
                    << c.what << ": face " << c.faces[f] << " vertex " << v;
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

// Where the differential tests put their buffers. The header asks for no
// more than natural alignment (1 byte for the section, 2 for a record), so
// the section may start at an odd address and the records at 2 mod 4, the
// most a 2-byte-aligned pointer can be off. Each buffer still ends at a
// guard page, less the 1 to 3 bytes that misalignment costs (the buffer
// leaves them as a canary, poisoned under AddressSanitizer), and a canary
// of `lead` bytes sits in front of the records.
struct placement {
    size_t section_mod4;
    size_t records_mod4;
    size_t lead;
};

constexpr placement aligned = {0, 0, 0};
constexpr placement placements[] = {aligned, {1, 2, 2}, {3, 2, 4}, {2, 0, 6}};

size_t gap_for(size_t start_mod4) { return (4 - start_mod4) % 4; }

// The reference and the implementation on the same section and capacity,
// the section read-only, the buffers placed as `where` says.
void expect_same_as_reference(mesh_function mesh, const section_grid& content, int32_t capacity,
                              const placement& where) {
    guarded_buffer section(KORVEL_SECTION_BYTES, gap_for(where.section_mod4));
    std::memcpy(section.data(), content.data(), content.size());
    section.make_read_only();
    ASSERT_EQ(reinterpret_cast<uintptr_t>(section.data()) % 4, where.section_mod4);

    const size_t out_bytes = size_t(capacity) * sizeof(korvel_face_vertex);
    guarded_buffer out(where.lead + out_bytes, gap_for(where.records_mod4));
    std::memset(out.data(), 0xC3, out.size());
    auto* records = reinterpret_cast<korvel_face_vertex*>(out.data() + where.lead);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(records) % 4, where.records_mod4);

    std::vector<korvel_face_vertex> expected(static_cast<size_t>(capacity));
    std::memset(expected.data(), 0xC3, out_bytes);
    const int32_t want = reference::mesh_section(content.data(), expected.data(), capacity);

    const int32_t got = mesh(section.data(), records, capacity);
    ASSERT_EQ(got, want) << "capacity " << capacity;
    ASSERT_EQ(std::memcmp(records, expected.data(), out_bytes), 0) << "capacity " << capacity;
    for (size_t i = 0; i < where.lead; ++i) ASSERT_EQ(out.data()[i], 0xC3) << "wrote before the output";
    ASSERT_TRUE(out.gap_untouched()) << "wrote past the output";
}

// The records of `content`'s whole mesh.
int32_t whole_mesh_records(const section_grid& content) {
    std::vector<korvel_face_vertex> whole(KORVEL_MAX_SECTION_VERTICES);
    return reference::mesh_section(content.data(), whole.data(), int32_t(whole.size()));
}

// Adds the capacities from `from` to `to`, `step` apart, that a sweep over a
// mesh of `full` records visits: 1 up to 7 records past the whole mesh.
void add_capacities(std::set<int32_t>& capacities, int32_t full, int32_t from, int32_t to, int32_t step) {
    for (int32_t capacity = std::max(from, 1); capacity <= std::min(to, full + 7); capacity += step)
        capacities.insert(capacity);
}

// The reference and `mesh` on `content` at each of `capacities`, the buffers
// placed in turn each of the ways `placements` lists; stops at the first
// difference, naming the case and the capacity.
void expect_same_at_capacities(mesh_function mesh, const char* name, const section_grid& content,
                               const std::set<int32_t>& capacities) {
    for (const int32_t capacity : capacities) {
        expect_same_as_reference(mesh, content, capacity, placements[size_t(capacity) % 4]);
        if (::testing::Test::HasFatalFailure()) {
            ADD_FAILURE() << name << ", capacity " << capacity;
            return;
        }
    }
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
                    expect_same_as_reference(GetParam().mesh, s, capacity, placements[size_t(trial) % 4]);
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
        expect_same_as_reference(GetParam().mesh, s, KORVEL_MAX_SECTION_VERTICES, aligned);
        std::uniform_int_distribution<int32_t> any(1, 20000);
        expect_same_as_reference(GetParam().mesh, s, any(rng), placements[1 + size_t(trial) % 3]);
        if (::testing::Test::HasFatalFailure()) return;
    }
    expect_same_as_reference(GetParam().mesh, checkerboard_section(200), KORVEL_MAX_SECTION_VERTICES, placements[1]);
    expect_same_as_reference(GetParam().mesh, checkerboard_section(200), KORVEL_MAX_SECTION_VERTICES - 6,
                             placements[2]);
}

// The sections that take each writer, and the capacities that end inside
// its output. Two kinds of layer have writers of their own: those in which
// every voxel shows all six faces or none (one run per voxel), and solid
// layers whose neighbours in y are solid or outside the section (straight
// from the grid: the 64 wall faces of a buried layer; on the floor and the
// ceiling also every voxel's outer face, 320 in all). A scattered section is
// walked voxel by voxel, each voxel's faces told from its neighbours' bytes
// with indices that wrap around inside the grid at its edges, so a block
// beside the section's edge must show its edge face even where the wrapped
// index lands on another block. Every writer must stop on a whole face at
// every capacity, hand over to face-by-face writing near the end of the
// room, and give way to the ordinary walk when one voxel breaks its
// pattern.
struct writer_case {
    const char* name;
    section_grid content;
    int32_t ends;    // every capacity within this many records of either end
    int32_t stride;  // then one every `stride` in between
    int32_t dense_from = 0, dense_to = 0;  // and every one in this range
};

// The scattered walk takes a section whose solid voxels number at most
// mesher::max_scattered_voxels_per_word for each occupied 64-voxel word of
// the mask (four rows of a layer): on average, so one word may be full. This
// one has a full word (rows 0..3 of layer 5) and as few other words as bring
// the average to exactly the threshold, each with one voxel and some with
// more; `one_more` adds a voxel to an occupied word.
section_grid at_scattered_threshold(bool one_more) {
    constexpr int per_word = int(mesher::max_scattered_voxels_per_word);
    constexpr int word_voxels = 64, rows_per_word = 4;
    static_assert(per_word >= 2 && per_word < word_voxels, "a full word and single voxels can meet the threshold");
    // 64 + others + extra == per_word * (1 + others), others as small as that allows.
    constexpr int others = (word_voxels - 2) / (per_word - 1);
    constexpr int extra = per_word * (1 + others) - word_voxels - others;
    static_assert(others <= 9 * rows_per_word && 0 <= extra && extra <= (rows_per_word - 1) * others,
                  "the other words fit in layers 7..15, their extra voxels in their other rows");
    section_grid s{};
    for (int z = 0; z < rows_per_word; ++z)
        for (int x = 0; x < KORVEL_SECTION_EDGE; ++x) s[size_t(voxel_index(x, 5, z))] = uint8_t(1 + x + z);
    for (int k = 0; k < others; ++k) {
        const int y = 7 + k / rows_per_word, z = rows_per_word * (k % rows_per_word);
        s[size_t(voxel_index((3 + 5 * k) % KORVEL_SECTION_EDGE, y, z))] = uint8_t(100 + k);
    }
    for (int j = 0; j < extra; ++j) {
        const int k = j % others, y = 7 + k / rows_per_word, z = rows_per_word * (k % rows_per_word) + 1 + j / others;
        s[size_t(voxel_index((10 + 5 * k) % KORVEL_SECTION_EDGE, y, z))] = 90;
    }
    int voxels = 0;
    std::set<int> words;
    for (int i = 0; i < KORVEL_SECTION_BYTES; ++i)
        if (s[size_t(i)] != 0) ++voxels, words.insert(i / word_voxels);
    EXPECT_EQ(voxels, per_word * int(words.size())) << "the fixture is at the threshold";
    if (one_more) s[size_t(voxel_index(0, 7, rows_per_word - 1))] = 7;  // in the word of the first other voxel
    return s;
}

std::vector<writer_case> writer_cases() {
    section_grid isolated{};
    for (int y = 0; y < KORVEL_SECTION_EDGE; y += 3)
        for (int z = 0; z < KORVEL_SECTION_EDGE; z += 3)
            for (int x = 0; x < KORVEL_SECTION_EDGE; x += 3) isolated[size_t(voxel_index(x, y, z))] = uint8_t(1 + x + z);
    section_grid one_pair = isolated;
    one_pair[size_t(voxel_index(4, 6, 9))] = 77;  // beside (3, 6, 9): layer 6 is no longer all runs

    // Solid, with a different block in every voxel, so a face taken from the
    // wrong voxel shows.
    section_grid solid{};
    for (int i = 0; i < KORVEL_SECTION_BYTES; ++i) solid[size_t(i)] = uint8_t(1 + i % 251);
    constexpr int top = KORVEL_SECTION_EDGE - 1;
    const auto with_hole = [&solid](int x, int y, int z) {
        section_grid s = solid;
        s[size_t(voxel_index(x, y, z))] = 0;
        return s;
    };
    constexpr int layer = KORVEL_SECTION_EDGE * KORVEL_SECTION_EDGE;
    section_grid slab{}, top_slab{};
    for (int i = 0; i < 6 * layer; ++i) slab[size_t(i)] = uint8_t(200 + i % 50);
    for (int i = 10 * layer; i < KORVEL_SECTION_BYTES; ++i) top_slab[size_t(i)] = uint8_t(1 + i % 199);

    section_grid wrapped{};
    const auto put = [&](int x, int y, int z, uint8_t block) { wrapped[size_t(voxel_index(x, y, z))] = block; };
    // Each pair: a voxel on an edge and the one its wrapped index reads.
    put(0, 5, 5, 11), put(top, 5, 4, 12);      // -X reads x = 15 of the row before
    put(top, 9, 2, 13), put(0, 9, 3, 14);      // +X reads x = 0 of the row after
    put(6, 2, 0, 15), put(6, 2, top, 16);      // -Z and +Z read each other
    put(3, 0, 8, 17), put(3, top, 8, 18);      // -Y and +Y read each other
    put(0, 0, 0, 19), put(top, top, top, 20);  // the first and last voxel
    put(top, 0, top, 21), put(0, top, 0, 22);  // what they read across x and z
    put(8, 7, 8, 23), put(9, 7, 8, 24);        // an ordinary pair: five faces each

    section_grid clustered{};  // a few short rows inside one word: faces one by one
    for (int x = 4; x < 7; ++x) clustered[size_t(voxel_index(x, 3, 1))] = uint8_t(30 + x);
    clustered[size_t(voxel_index(5, 4, 1))] = 40;
    clustered[size_t(voxel_index(12, 12, 12))] = 41;

    std::mt19937 rng(515);
    // The layer writers: every capacity where the room is a few rows or
    // less, and in a solid section every one that ends inside or just after
    // its first buried layer (layer 0 shows 320 faces, 1920 records, the
    // buried ones 64 each).
    return {
        {"checkerboard", checkerboard_section(5), 700, 1237},
        {"isolated voxels", isolated, 700, 1237},
        {"one pair", one_pair, 700, 1237},
        {"solid", solid, 700, 1237, 1900, 2330},
        {"solid with a hole (layers 7..9 not buried)", with_hole(7, 8, 7), 700, 1237, 1900, 2330},
        {"solid, a hole in the floor", with_hole(0, 0, 9), 700, 1237, 1900, 2330},
        {"solid, a hole over the floor", with_hole(15, 1, 4), 700, 1237, 1900, 2330},
        {"solid, a hole under the ceiling", with_hole(3, top - 1, 0), 700, 1237, 1900, 2330},
        {"solid, a hole in the ceiling", with_hole(8, top, 15), 700, 1237, 1900, 2330},
        {"slab of six layers on the floor", slab, 700, 1237, 1900, 2330},
        {"slab of six layers under the ceiling", top_slab, 700, 1237, 1900, 2330},
        {"scattered: wrapped neighbours", wrapped, 500, 331},
        {"scattered: clustered", clustered, 500, 331},
        {"scattered: 0.5 % random", random_section(rng, 0.005), 500, 331},
        {"scattered: 1 % random", random_section(rng, 0.01), 500, 331},
        {"scattered: 3 % random", random_section(rng, 0.03), 500, 331},
        {"scattered: 6 % random", random_section(rng, 0.06), 500, 331},
        {"scattered: a full word, exactly at the threshold", at_scattered_threshold(false), 500, 331},
        {"layers: one voxel above the threshold", at_scattered_threshold(true), 500, 331},
    };
}

TEST_P(Mesher, EachWriterStopsOnWholeFaces) {
    for (const writer_case& c : writer_cases()) {
        const int32_t full = whole_mesh_records(c.content);
        std::set<int32_t> capacities;
        add_capacities(capacities, full, 1, c.ends, 1);
        add_capacities(capacities, full, full - c.ends, full + 7, 1);
        add_capacities(capacities, full, c.ends, full, c.stride);
        if (c.dense_to != 0) add_capacities(capacities, full, c.dense_from, c.dense_to, 1);
        expect_same_at_capacities(GetParam().mesh, c.name, c.content, capacities);
        if (::testing::Test::HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(EachPath, Mesher, ::testing::ValuesIn(mesher_impls()), impl_name<mesher_impl>);

// The steps of each path that the entry point never shows apart: the copy,
// which also tells a section of air, and the walk given air anyway.
class MesherSteps : public ::testing::TestWithParam<mesher_steps> {};

TEST_P(MesherSteps, CopyTakesEveryByteAndTellsAirFromASingleBlock) {
    // Every byte value, read from an odd address whose last byte sits before
    // a guard page (less the canary gap): a read past the section faults.
    guarded_buffer section(KORVEL_SECTION_BYTES, gap_for(1));
    section_grid content{};
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 7 + i / 256);
    std::memcpy(section.data(), content.data(), content.size());
    section.make_read_only();
    // The copy between two canaries: it writes its 4096 bytes and no more.
    struct alignas(64) fenced_grid {
        uint8_t before[64];
        uint8_t bytes[KORVEL_SECTION_BYTES];
        uint8_t after[64];
    } fenced;
    std::memset(&fenced, 0x5A, sizeof fenced);
    EXPECT_TRUE(GetParam().copy(fenced.bytes, section.data()));
    EXPECT_EQ(std::memcmp(fenced.bytes, content.data(), sizeof fenced.bytes), 0);
    for (size_t i = 0; i < sizeof fenced.before; ++i) ASSERT_EQ(fenced.before[i], 0x5A) << "wrote before the grid";
    for (size_t i = 0; i < sizeof fenced.after; ++i) ASSERT_EQ(fenced.after[i], 0x5A) << "wrote past the grid";
    alignas(64) uint8_t grid[KORVEL_SECTION_BYTES];

    const section_grid air = empty_section();
    EXPECT_FALSE(GetParam().copy(grid, air.data()));
    EXPECT_EQ(std::memcmp(grid, air.data(), sizeof grid), 0);
    // One block anywhere, of any id, is not air: each byte reaches the test.
    for (size_t at = 0; at < air.size(); ++at) {
        section_grid one = air;
        one[at] = uint8_t(1u << (at % 8));
        ASSERT_TRUE(GetParam().copy(grid, one.data())) << "a block at " << at << " taken for air";
        ASSERT_EQ(std::memcmp(grid, one.data(), sizeof grid), 0) << "block at " << at;
    }
}

TEST_P(MesherSteps, WalkOverAirWritesNothing) {
    alignas(64) const uint8_t air[KORVEL_SECTION_BYTES] = {};
    std::vector<korvel_face_vertex> out(64);
    std::memset(out.data(), 0xC3, out.size() * sizeof out[0]);
    EXPECT_EQ(GetParam().mesh_copy(air, out.data(), uint32_t(out.size())), 0u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
    for (size_t i = 0; i < out.size() * sizeof out[0]; ++i) ASSERT_EQ(bytes[i], 0xC3) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(EachPath, MesherSteps, ::testing::ValuesIn(mesher_paths()), impl_name<mesher_steps>);

}  // namespace
}  // namespace korvel::test
