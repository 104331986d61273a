// The dispatcher's view of the CPU. The suite also runs under an emulated
// x86-64 CPU without AVX2 (see CMakeLists.txt); there the exported calls
// must take the baseline path, and this checks the emulation really hides
// AVX2 rather than passing the host CPU through.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cpu_features.hpp"

namespace korvel::test {
namespace {

TEST(Dispatch, EmulatedCpuWithoutAvx2IsSeenAsSuch) {
    if (std::getenv("KORVEL_TEST_CPU_WITHOUT_AVX2") == nullptr) GTEST_SKIP() << "not under the emulated CPU";
    EXPECT_FALSE(cpu_has_avx2());
}

}  // namespace
}  // namespace korvel::test
