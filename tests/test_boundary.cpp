// The library's outward face, seen only through the shared library: the
// scalar entry points, argument rejection by both work entry points, and the
// export list as the system's loader sees it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "korvel.h"
#include "support/float_bits.hpp"
#include "support/guarded_buffer.hpp"
#include "support/shared_library.hpp"

namespace korvel::test {
namespace {

// korvel_init has nothing to set up: it returns 0 on every call, and no
// entry point answers differently before it, after it or after many.
TEST(Scalars, InitChangesNothingAndVersionIsTheHeaders) {
    const int32_t version_before = korvel_get_version();
    const float dot_before = korvel_vec3_dot(0x1p24f, 1, 3, 1, 1, 1);  // rounding shows a changed mode
    EXPECT_EQ(version_before, KORVEL_VERSION);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(korvel_init(), 0);
        ASSERT_EQ(korvel_get_version(), version_before);
        ASSERT_EQ(bits_of(korvel_vec3_dot(0x1p24f, 1, 3, 1, 1, 1)), bits_of(dot_before));
    }
}

struct dot_case {
    const char* what;
    float a[3], b[3];
    float expected;
};

// Each row's answer depends on exactly how the sum is rounded.
const dot_case dot_cases[] = {
    {"first three arguments are one vector", {1, 2, 3}, {4, 5, 6}, 32},
    {"(x + y) + z: 2^24 + 1 rounds away first", {0x1p24f, 1, 1}, {1, 1, 1}, 0x1p24f},
    {"(x + y) + z: 1 + 1 first, then 2^24", {1, 1, 0x1p24f}, {1, 1, 1}, 0x1p24f + 2},
    {"-0 throughout stays -0", {-0.0f, -0.0f, -0.0f}, {1, 1, 1}, -0.0f},
    {"product rounded before the sum (FMA gives 2^-25)",
     {1 + 0x1p-12f, 1, 0}, {1 + 0x1p-13f, -(1 + 0x1p-12f + 0x1p-13f), 0}, 0.0f},
    {"product overflows to +inf", {0x1p100f, 0, 0}, {0x1p100f, 0, 0}, inf},
    {"product underflows to +0", {0x1p-100f, 0, 0}, {0x1p-100f, 0, 0}, 0.0f},
    {"subnormals are kept", {min_subnormal, 0, 0}, {1, 0, 0}, min_subnormal},
    {"inf - inf is NaN", {inf, 1, 0}, {1, -inf, 0}, qnan},
    {"inf * 0 is NaN", {inf, 0, 0}, {0, 0, 0}, qnan},
    {"NaN in x", {qnan, 1, 1}, {1, 1, 1}, qnan},
    {"NaN in y", {1, 1, 1}, {1, qnan, 1}, qnan},
    {"NaN in z", {1, 1, qnan}, {1, 1, 1}, qnan},
};

TEST(Scalars, DotProductRoundsEveryStepInOrder) {
    for (const dot_case& c : dot_cases) {
        const float got = korvel_vec3_dot(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2]);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.what;
        } else {
            EXPECT_EQ(bits_of(got), bits_of(c.expected)) << c.what << ": got " << got;
        }
    }
}

// An oracle that shares no code with the library: every product and every
// sum is computed in double and rounded to float at once, in the documented
// order ((x + y) + z). A product of two floats is exact in double (24 + 24
// significant bits fit in 53, and double's exponent range holds every such
// product, subnormal factors included), so rounding it gives the float
// product. A sum computed in double and rounded to float gives the float sum,
// because double carries at least 2 * 24 + 2 significant bits, which makes
// the second rounding innocuous (S. A. Figueroa, "When is double rounding
// innocuous?", ACM SIGNUM Newsletter 30(3), 1995). Overflow, underflow, NaN
// and the sign of zero come out of the same conversions.
float to_float(double x) { return static_cast<float>(x); }

float dot_in_double_steps(const float a[3], const float b[3]) {
    const float x = to_float(double(a[0]) * double(b[0]));
    const float y = to_float(double(a[1]) * double(b[1]));
    const float z = to_float(double(a[2]) * double(b[2]));
    const float xy = to_float(double(x) + double(y));
    return to_float(double(xy) + double(z));
}

TEST(Scalars, DotProductMatchesDoubleStepsOnRandomBitPatterns) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<uint32_t> any;
    std::uniform_real_distribution<float> ordinary(-1000.0f, 1000.0f);
    for (int i = 0; i < 200000; ++i) {
        float a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            // Half raw bit patterns (NaN, inf, subnormals), half ordinary
            // values whose products cancel and round.
            a[k] = i % 2 ? float_of(any(rng)) : ordinary(rng);
            b[k] = i % 2 ? float_of(any(rng)) : ordinary(rng);
        }
        const float expected = dot_in_double_steps(a, b);
        const float got = korvel_vec3_dot(a[0], a[1], a[2], b[0], b[1], b[2]);
        if (std::isnan(expected))
            ASSERT_TRUE(std::isnan(got)) << i;
        else
            ASSERT_EQ(bits_of(got), bits_of(expected)) << i;
    }
}

// A page that faults on any access: passing it with bad arguments proves
// that a rejected call reads and writes nothing, its outputs included.
struct untouchable {
    guarded_buffer page{4096};
    untouchable() { page.make_inaccessible(); }
};

TEST(Boundary, MesherRejectsBadArgumentsWithoutTouchingMemory) {
    untouchable section, out;
    const uint8_t* s = section.page.data();
    korvel_face_vertex* o = out.page.as<korvel_face_vertex>();
    struct row {
        const uint8_t* section;
        korvel_face_vertex* out;
        int32_t capacity;
    };
    const row rows[] = {
        {nullptr, o, 100}, {s, nullptr, 100}, {nullptr, nullptr, 100},
        {s, o, 0}, {s, o, -1}, {s, o, -6}, {s, o, INT32_MIN}, {nullptr, o, 0},
    };
    for (const row& r : rows) EXPECT_EQ(korvel_mesh_chunk_section(r.section, r.out, r.capacity), -1);
}

TEST(Boundary, CullerRejectsBadArgumentsWithoutTouchingMemory) {
    untouchable planes, boxes, bits;
    const auto* p = reinterpret_cast<const korvel_frustum_planes*>(planes.page.data());
    const auto* b = reinterpret_cast<const korvel_aabb*>(boxes.page.data());
    uint8_t* o = bits.page.data();
    struct row {
        const korvel_frustum_planes* planes;
        const korvel_aabb* boxes;
        int32_t count;
        uint8_t* bits;
    };
    const row rows[] = {
        {nullptr, b, 8, o}, {p, nullptr, 8, o}, {p, b, 8, nullptr}, {nullptr, nullptr, 8, nullptr},
        {p, b, 0, o}, {p, b, -1, o}, {p, b, -8, o}, {p, b, INT32_MIN, o}, {nullptr, b, 0, o},
    };
    for (const row& r : rows) EXPECT_EQ(korvel_cull_aabb_batch(r.planes, r.boxes, r.count, r.bits), -1);
}

// The loader's view: the five names resolve to the library itself, and no
// internal or dependency name does.
TEST(Boundary, OnlyTheFiveEntryPointsResolveInTheLibrary) {
    namespace library = shared_library;
    const library::handle lib = library::open(KORVEL_LIBRARY_PATH);
    ASSERT_NE(lib, nullptr) << library::last_error();
    const void* self = library::module_of(library::symbol(lib, "korvel_init"));
    ASSERT_NE(self, nullptr);
    for (const char* name : {"korvel_init", "korvel_get_version", "korvel_vec3_dot", "korvel_mesh_chunk_section",
                             "korvel_cull_aabb_batch"}) {
        void* sym = library::symbol(lib, name);
        ASSERT_NE(sym, nullptr) << name;
        EXPECT_EQ(library::module_of(sym), self) << name;
    }
    // Where the loader's lookup on a handle also searches the library's
    // dependencies (dlsym does), a name found there must not come from
    // korvel itself.
    for (const char* name : {"korvel_mesh_section", "mesh_section", "cull_boxes", "korvel_cull_boxes",
                             "_ZN6korvel6mesher12mesh_sectionEPKhP18korvel_face_vertexj",
                             "_ZN6korvel7culling10cull_boxesEPKfS2_jPh", "__cpu_model",
                             "__cpu_indicator_init", "mi_malloc_aligned", "malloc", "memcpy"}) {
        void* sym = library::symbol(lib, name);
        if (sym == nullptr) continue;
        const void* module = library::module_of(sym);
        ASSERT_NE(module, nullptr) << name;
        EXPECT_NE(module, self) << name << " is exported by korvel";
    }
    library::close(lib);
}

}  // namespace
}  // namespace korvel::test
