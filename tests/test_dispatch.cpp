// The dispatcher's view of the CPU, and its tables of paths. On an
// architecture with more than one path the suite also runs on an emulated
// CPU that has none but the baseline (tests/CMakeLists.txt; x86-64: a CPU
// without AVX2), where every exported call must take the baseline path;
// this checks that the emulation really hides the others rather than
// passing the host CPU through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_features.hpp"
#include "support/implementations.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace korvel::test {
namespace {

// The rows of `table` this CPU runs.
template <class Row, std::size_t rows>
std::vector<std::string> names_run_here(const Row (&table)[rows]) {
    std::vector<std::string> names;
    for (const Row& row : table)
        if (row.runs()) names.push_back(row.name);
    return names;
}

TEST(Dispatch, EmulatedBaselineCpuRunsOnlyTheBaseline) {
    if (std::getenv("KORVEL_TEST_BASELINE_CPU") == nullptr)
        GTEST_SKIP() << "checks the emulated CPU: it runs in the suite's emulated-CPU test, under QEMU";
    EXPECT_EQ(names_run_here(mesher::paths), std::vector<std::string>{std::end(mesher::paths)[-1].name});
    EXPECT_EQ(names_run_here(culling::paths), std::vector<std::string>{std::end(culling::paths)[-1].name});
}

#if defined(__x86_64__)
// What x86-64's predicates must say, asked of the CPU and the operating
// system directly: a feature counts only when CPUID has it and XCR0 shows
// the system saves its registers (the YMM halves for AVX2; the opmask and
// both ZMM parts as well for AVX-512), as on Linux so on Windows. A
// runtime whose feature word was never filled says no to all.
TEST(Dispatch, PredicatesAgreeWithCpuidAndTheSavedRegisterState) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    ASSERT_TRUE(__get_cpuid(1, &eax, &ebx, &ecx, &edx));
    const bool osxsave = (ecx & bit_OSXSAVE) != 0, avx = (ecx & bit_AVX) != 0, popcnt = (ecx & bit_POPCNT) != 0;
    unsigned long long xcr0 = 0;
    if (osxsave) {
        unsigned low = 0, high = 0;
        asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        xcr0 = (static_cast<unsigned long long>(high) << 32) | low;
    }
    unsigned leaf7_ebx = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) leaf7_ebx = ebx;
    const bool ymm_saved = (xcr0 & 0x6) == 0x6, zmm_saved = (xcr0 & 0xE6) == 0xE6;
    const bool avx2 = avx && ymm_saved && (leaf7_ebx & bit_AVX2) != 0;
    const bool avx512 = avx && zmm_saved && popcnt && (leaf7_ebx & bit_AVX512F) != 0 &&
                        (leaf7_ebx & bit_AVX512BW) != 0 && (leaf7_ebx & bit_AVX512VL) != 0;
    EXPECT_EQ(cpu_has_avx2(), avx2);
    EXPECT_EQ(cpu_has_avx512(), avx512);
}
#endif

// The paths the build compiled (src/platform/<arch>.cmake), as CMake tells
// them.
std::vector<std::string> built_paths() {
    std::vector<std::string> names;
    std::istringstream list(KORVEL_BUILT_PATHS);
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    return names;
}

// A path built but left out of a table would never be dispatched to, tested
// or timed; one in a table but not built would not link. Both tables name
// exactly the built paths, in the same order (best first).
TEST(Dispatch, EachTableNamesExactlyTheBuiltPaths) {
    const std::vector<std::string> built = built_paths();
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(names_of(mesher::paths), built);
    EXPECT_EQ(names_of(culling::paths), built);
}

// The rows this CPU cannot run are not tested here: said in one line, the
// reason of this skip, so that it is never silently lost.
template <class Row, std::size_t rows>
void add_paths_not_run(const char* operation, const Row (&table)[rows], std::string& out) {
    for (const Row& row : table)
        if (!row.runs()) out += std::string(out.empty() ? "" : ", ") + operation + " " + row.name;
}

TEST(Dispatch, EveryPathRunsOnThisCpu) {
    std::string not_run;
    add_paths_not_run("mesher", mesher::paths, not_run);
    add_paths_not_run("culler", culling::paths, not_run);
    if (!not_run.empty()) GTEST_SKIP() << "PATHS NOT TESTED ON THIS CPU (it cannot run them): " << not_run;
}

}  // namespace
}  // namespace korvel::test
