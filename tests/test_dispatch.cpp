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
