// The dispatcher's view of the CPU, and its tables of paths. The suite also
// runs under an emulated x86-64 CPU without AVX2 (see CMakeLists.txt);
// there the exported calls must take the baseline path, and this checks
// the emulation really hides AVX2 rather than passing the host CPU through.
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

TEST(Dispatch, EmulatedCpuWithoutAvx2IsSeenAsSuch) {
    if (std::getenv("KORVEL_TEST_CPU_WITHOUT_AVX2") == nullptr) GTEST_SKIP() << "checks the emulated CPU: it runs in cpu_without_avx2.suite, under QEMU";
    EXPECT_FALSE(cpu_has_avx2());
}

// The paths the build compiled (src/paths.cmake), as CMake tells them.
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
