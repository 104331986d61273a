// Floating-point status flags are part of the caller's environment: an
// exported call may raise only the flags that the arithmetic on the caller's
// own values raises, and with those traps enabled it must never trap. The
// culler pads its last group of boxes; padding must not compute anything a
// real box does not (zero boxes did: inf * 0 is invalid, and a subnormal d
// alone underflows under flush-to-zero).
//
// The oracle evaluates, for each of the caller's boxes and each of the six
// planes, the same products and sums in the same order, then compares s
// with zero the way the kernel does (a running minimum and an ordered
// compare: a NaN s raises invalid), all under the very mode of the call.
// Every case runs in each rounding mode and in each of the architecture's
// flush-to-zero modes (support/fp_env.hpp), on every path, and the test
// restores the mode and clears the flags around each case.
#include <fenv.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "korvel.h"
#include "support/float_bits.hpp"
#include "support/fp_env.hpp"
#include "support/fp_traps.hpp"
#include "support/gtest_names.hpp"
#include "support/implementations.hpp"
#include "support/sections.hpp"

namespace korvel::test {
namespace {

constexpr int flags_of_interest = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT;

// A rounding mode and one of the architecture's flush-to-zero modes.
struct fp_mode {
    const char* rounding_name;
    int rounding;
    fp_env::flush_mode flush;
    std::string name() const { return std::string(rounding_name) + ", " + flush.name; }
};

std::vector<fp_mode> all_fp_modes() {
    const std::pair<const char*, int> roundings[] = {
        {"to nearest", FE_TONEAREST}, {"toward zero", FE_TOWARDZERO}, {"upward", FE_UPWARD}, {"downward", FE_DOWNWARD}};
    std::vector<fp_mode> modes;
    for (const auto& [name, rounding] : roundings)
        for (const fp_env::flush_mode& flush : fp_env::flush_modes) modes.push_back({name, rounding, flush});
    return modes;
}

const std::vector<fp_mode> fp_modes = all_fp_modes();

// Hides a value from the optimiser, so the oracle's arithmetic happens at
// run time, after the flags were cleared and before they are read.
inline float opaque(float f) { return fp_env::opaque(f); }

// Puts the environment in `mode`.
void enter(const fp_mode& mode) {
    fesetround(mode.rounding);
    fp_env::set_flush(mode.flush);
}

// Runs `work` in `mode` with the flags cleared, and returns the flags it
// raised; the mode is as it was before, flags clear, afterwards.
template <typename Work>
int flags_raised_by(const fp_mode& mode, Work&& work) {
    feclearexcept(FE_ALL_EXCEPT);
    const int saved_rounding = fegetround();
    const fp_env::control saved = fp_env::save_control();
    enter(mode);
    work();
    const int raised = fetestexcept(flags_of_interest);
    fp_env::restore_control(saved);
    fesetround(saved_rounding);
    feclearexcept(FE_ALL_EXCEPT);
    return raised;
}

// `call` with traps on for `trapping`, from clear flags.
template <typename Call>
void with_traps(int trapping, Call&& call) {
    feclearexcept(FE_ALL_EXCEPT);
    if (trapping != 0) fp_traps::enable(trapping);
    call();
    fp_traps::disable_all();
}

// Runs steps 0 .. count - 1 of `step` where a trap cannot end the suite
// (support/fp_traps.hpp): how the run ended, empty when no step trapped, and
// the step that did. A step enters its mode and enables the traps it wants
// (enter, with_traps).
using trap_outcome = fp_traps::outcome;

template <typename Step>
trap_outcome trap_outcome_of_steps(size_t count, Step&& step) {
    return fp_traps::outcome_of_steps(count, step);
}

// The traps' tests on an architecture whose CPUs cannot trap on a flag.
#define SKIP_WITHOUT_TRAPS() \
    if (!fp_env::traps_supported()) GTEST_SKIP() << "this CPU cannot trap on floating-point flags"

// Whether `work` traps in `mode` with the traps `trapping` on, asked in this
// process. Only for the test's own arithmetic, which keeps nothing a trap
// could leave half made.
template <typename Work>
bool traps_here(const fp_mode& mode, int trapping, Work&& work) {
    const int saved_rounding = fegetround();
    const fp_env::control saved = fp_env::save_control();
    const bool trapped = fp_traps::trapped_in([&] {
        enter(mode);
        with_traps(trapping, work);
    });
    fp_traps::disable_all();
    fp_env::restore_control(saved);
    fesetround(saved_rounding);
    feclearexcept(FE_ALL_EXCEPT);
    return trapped;
}

// The traps a caller may enable around `caller_work` and still finish:
// those whose flags its arithmetic does not raise. With its trap on,
// underflow is signalled for every tiny result, exact or not (IEEE 754
// 7.5), so an exact subnormal traps without ever raising the flag; whether
// the caller's own arithmetic does is asked of it.
template <typename Work>
int traps_allowed_around(const fp_mode& mode, Work&& caller_work) {
    int trapping = flags_of_interest & ~flags_raised_by(mode, caller_work);
    if ((trapping & FE_UNDERFLOW) != 0 && traps_here(mode, FE_UNDERFLOW, caller_work)) trapping &= ~FE_UNDERFLOW;
    return trapping;
}

std::string flag_names(int flags) {
    std::string names;
    const std::pair<int, const char*> all[] = {{FE_INVALID, "invalid"}, {FE_DIVBYZERO, "divbyzero"},
                                               {FE_OVERFLOW, "overflow"}, {FE_UNDERFLOW, "underflow"},
                                               {FE_INEXACT, "inexact"}};
    for (const auto& [flag, name] : all)
        if (flags & flag) names += names.empty() ? name : std::string("|") + name;
    return names.empty() ? "none" : names;
}

// ---- culling --------------------------------------------------------------

using plane_values = std::array<float, 24>;

// Plane 0 as given; planes 1..5 are `rest`, repeated.
plane_values planes_with(std::array<float, 4> first, std::array<float, 4> rest = {0, 0, 0, 1}) {
    plane_values p{};
    for (int k = 0; k < 6; ++k)
        for (int c = 0; c < 4; ++c) p[size_t(4 * k + c)] = k == 0 ? first[size_t(c)] : rest[size_t(c)];
    return p;
}

struct plane_case {
    const char* what;
    plane_values planes;
};

const plane_case plane_cases[] = {
    {"+inf a (inf * 0 on a zero box)", planes_with({inf, 0, 0, 0})},
    {"-inf b", planes_with({0, -inf, 0, 1})},
    {"+inf c, -inf d", planes_with({0, 0, inf, -inf})},
    {"NaN a", planes_with({qnan, 0, 0, 0})},
    {"negative NaN d", planes_with({1, 1, 1, negative_nan})},
    {"all-zero planes", plane_values{}},
    {"subnormal d (underflows alone under FTZ)", planes_with({1, 0, 0, min_subnormal})},
    {"tiny coefficients (products underflow)", planes_with({0x1p-100f, 0x1p-100f, 0x1p-100f, 0}, {0, 0, 0x1p-90f, 0})},
    {"huge coefficients (products overflow)", planes_with({0x1p100f, -0x1p100f, 0, 0})},
    {"a camera-like frustum",
     {0.7f, 0, -0.7f, 3, -0.7f, 0, -0.7f, 3, 0, 0.6f, -0.8f, 1, 0, -0.6f, -0.8f, 1, 0, 0, -1, -0.1f, 0, 0, 1, 500}},
};

// Boxes for counts 1..9; each family is nine boxes, the first `count` used.
struct box_family {
    const char* what;
    std::vector<float> boxes;
};

std::vector<box_family> box_families() {
    std::vector<box_family> families;
    std::vector<float> small;  // small integers: every product and sum exact
    for (int i = 0; i < 9; ++i)
        for (int f = 0; f < 6; ++f) small.push_back(float((i * 7 + f * 3) % 11 - 5));
    families.push_back({"small integers", small});
    std::vector<float> ordinary;  // rounding, so inexact is the callers' own
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-300.0f, 300.0f);
    for (int i = 0; i < 9 * 6; ++i) ordinary.push_back(coord(rng));
    families.push_back({"ordinary coordinates", ordinary});
    std::vector<float> special;  // the last box stays plain, so padding copies of it raise little
    const float values[] = {inf, -inf, qnan, 0x1p-140f, -0.0f, 0x1p120f, 1.5f, -2.0f};
    for (int i = 0; i < 9 * 6; ++i) special.push_back(i >= 8 * 6 ? 1.0f : values[size_t(i * 5 + i / 6) % 8]);
    families.push_back({"infinities, NaN, subnormals, huge", special});
    return families;
}

// The flags a caller's own arithmetic raises: every box against every
// plane, products and sums in the kernel's order, then a NaN-signalling
// comparison of s with zero.
__attribute__((noinline)) void caller_arithmetic(const float* planes, const float* boxes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const float* box = boxes + 6 * i;
        for (int k = 0; k < 6; ++k) {
            const float* p = planes + 4 * k;
            // The positive vertex by field position, with a quiet compare:
            // choosing a field is not arithmetic on the values.
            const float x = opaque(box[__builtin_isgreater(p[0], 0.0f) ? 3 : 0]);
            const float y = opaque(box[__builtin_isgreater(p[1], 0.0f) ? 4 : 1]);
            const float z = opaque(box[__builtin_isgreater(p[2], 0.0f) ? 5 : 2]);
            float s = opaque(p[0]) * x + opaque(p[1]) * y;
            s = s + opaque(p[2]) * z;
            s = opaque(s + opaque(p[3]));
            const bool below = fp_env::signalling_less_than(s, 0.0f);
            asm volatile("" ::"r"(below) : "memory");
        }
    }
}

struct cull_call {
    const plane_case* planes;
    const box_family* boxes;
    int32_t count;
    const fp_mode* mode;
    std::string describe() const {
        return std::string(planes->what) + ", " + boxes->what + ", " + std::to_string(count) + " boxes, " + mode->name();
    }
};

std::vector<cull_call> cull_calls(const std::vector<box_family>& families) {
    std::vector<cull_call> calls;
    for (const plane_case& planes : plane_cases)
        for (const box_family& boxes : families)
            for (const fp_mode& mode : fp_modes)
                for (int32_t count = 1; count <= 9; ++count) calls.push_back({&planes, &boxes, count, &mode});
    return calls;
}

void run_caller_arithmetic(const cull_call& c) {
    caller_arithmetic(c.planes->planes.data(), c.boxes->boxes.data(), c.count);
}

class CullerFlags : public ::testing::TestWithParam<culler_impl> {};

TEST_P(CullerFlags, RaisesExactlyWhatTheCallersBoxesRaise) {
    const auto families = box_families();
    for (const cull_call& c : cull_calls(families)) {
        const int expected = flags_raised_by(*c.mode, [&] { run_caller_arithmetic(c); });
        uint8_t bits[2] = {0, 0};
        const int got = flags_raised_by(*c.mode, [&] {
            GetParam().cull(c.planes->planes.data(), c.boxes->boxes.data(), c.count, bits);
        });
        EXPECT_EQ(flag_names(got), flag_names(expected)) << c.describe();
    }
}

// The original symptom: a host with invalid-operation traps on, one finite
// box, a plane with an infinite coefficient.
TEST_P(CullerFlags, OneFiniteBoxAgainstAnInfinitePlaneDoesNotTrap) {
    SKIP_WITHOUT_TRAPS();
    const plane_values planes = planes_with({inf, 0, 0, 0});
    const float box[6] = {1, 2, 3, 4, 5, 6};
    const trap_outcome outcome = trap_outcome_of_steps(1, [&](size_t) {
        uint8_t bits = 0;
        enter(fp_modes[0]);
        with_traps(FE_INVALID, [&] { GetParam().cull(planes.data(), box, 1, &bits); });
    });
    EXPECT_EQ(outcome.ending, "");
}

// The traps each call allows, the same for every path: asked once.
const std::vector<int>& traps_allowed_for(const std::vector<cull_call>& calls) {
    static const std::vector<int> allowed = [&] {
        std::vector<int> traps;
        for (const cull_call& c : calls) traps.push_back(traps_allowed_around(*c.mode, [&] { run_caller_arithmetic(c); }));
        return traps;
    }();
    return allowed;
}

// Every trap the caller's own values do not call for is enabled; the call
// must finish. One child runs every mode and count of a plane case and box
// family, each call with its own traps.
TEST_P(CullerFlags, NeverTrapsOnFlagsTheCallersBoxesDoNotRaise) {
    SKIP_WITHOUT_TRAPS();
    const auto families = box_families();
    const auto calls = cull_calls(families);
    const std::vector<int>& trapping = traps_allowed_for(calls);
    const size_t per_child = fp_modes.size() * 9;
    for (size_t first = 0; first < calls.size(); first += per_child) {
        const trap_outcome outcome = trap_outcome_of_steps(per_child, [&](size_t i) {
            const cull_call& call = calls[first + i];
            uint8_t bits[2] = {0, 0};
            enter(*call.mode);
            with_traps(trapping[first + i], [&] {
                GetParam().cull(call.planes->planes.data(), call.boxes->boxes.data(), call.count, bits);
            });
        });
        EXPECT_EQ(outcome.ending, "") << calls[first + outcome.step].describe() << ", traps on "
                                      << flag_names(trapping[first + outcome.step]);
    }
}

INSTANTIATE_TEST_SUITE_P(EachPath, CullerFlags, ::testing::ValuesIn(culler_impls()), impl_name<culler_impl>);

// ---- the dot product ------------------------------------------------------

struct dot_case {
    const char* what;
    float a[3], b[3];
};

const dot_case dot_cases[] = {
    {"exact", {1, 2, 3}, {4, 5, 6}},
    {"rounds", {0.1f, 0.2f, 0.3f}, {0.7f, 0.11f, 0.13f}},
    {"inf * 0", {inf, 1, 1}, {0, 1, 1}},
    {"inf - inf", {inf, 1, 0}, {1, -inf, 0}},
    {"quiet NaN", {qnan, 1, 1}, {1, 1, 1}},
    {"overflow", {0x1p100f, 0, 0}, {0x1p100f, 0, 0}},
    {"underflow", {0x1p-100f, 1, 0}, {0x1p-100f, 0, 0}},
    {"subnormal in", {min_subnormal, 0, 0}, {1, 0, 0}},
};

TEST(DotFlags, RaisesWhatItsOwnArithmeticRaises) {
    for (const dot_case& c : dot_cases)
        for (const fp_mode& mode : fp_modes) {
            const auto own_arithmetic = [&] {
                const float s = opaque(c.a[0]) * opaque(c.b[0]) + opaque(c.a[1]) * opaque(c.b[1]);
                opaque(s + opaque(c.a[2]) * opaque(c.b[2]));
            };
            const auto dot = [&] { opaque(korvel_vec3_dot(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2])); };
            EXPECT_EQ(flag_names(flags_raised_by(mode, dot)), flag_names(flags_raised_by(mode, own_arithmetic)))
                << c.what << ", " << mode.name();
        }
}

TEST(DotFlags, NeverTrapsOnFlagsItsOwnArithmeticDoesNotRaise) {
    SKIP_WITHOUT_TRAPS();
    for (const dot_case& c : dot_cases) {
        const auto own_arithmetic = [&] {
            const float s = opaque(c.a[0]) * opaque(c.b[0]) + opaque(c.a[1]) * opaque(c.b[1]);
            opaque(s + opaque(c.a[2]) * opaque(c.b[2]));
        };
        std::vector<int> trapping;
        for (const fp_mode& mode : fp_modes) trapping.push_back(traps_allowed_around(mode, own_arithmetic));
        const trap_outcome outcome = trap_outcome_of_steps(fp_modes.size(), [&](size_t m) {
            enter(fp_modes[m]);
            with_traps(trapping[m], [&] { opaque(korvel_vec3_dot(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2])); });
        });
        EXPECT_EQ(outcome.ending, "") << c.what << ", " << fp_modes[outcome.step].name() << ", traps on "
                                      << flag_names(trapping[outcome.step]);
    }
}

// ---- meshing --------------------------------------------------------------

// The mesher does no floating-point arithmetic on the caller's values, so
// it may raise nothing, and with every trap on it still finishes.
class MesherFlags : public ::testing::TestWithParam<mesher_impl> {};

TEST_P(MesherFlags, RaisesNothingAndNeverTraps) {
    std::mt19937 rng(3);
    const section_grid sections[] = {empty_section(), filled_section(1), checkerboard_section(255),
                                     random_section(rng, 0.3), terrain_section(rng, 8)};
    std::vector<korvel_face_vertex> out(KORVEL_MAX_SECTION_VERTICES);
    for (const section_grid& s : sections) {
        const auto mesh = [&] { GetParam().mesh(s.data(), out.data(), int32_t(out.size())); };
        for (const fp_mode& mode : fp_modes) EXPECT_EQ(flag_names(flags_raised_by(mode, mesh)), "none") << mode.name();
        if (!fp_env::traps_supported()) continue;
        const trap_outcome outcome = trap_outcome_of_steps(fp_modes.size(), [&](size_t m) {
            enter(fp_modes[m]);
            with_traps(flags_of_interest, mesh);
        });
        EXPECT_EQ(outcome.ending, "") << fp_modes[outcome.step].name();
    }
}

INSTANTIATE_TEST_SUITE_P(EachPath, MesherFlags, ::testing::ValuesIn(mesher_impls()), impl_name<mesher_impl>);

}  // namespace
}  // namespace korvel::test
