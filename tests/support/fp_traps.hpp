// Floating-point traps for the flag tests, per operating system: turning
// them on and off, and running code that may trap without losing the test
// program. Each system's file gives, in namespace korvel::test::fp_traps:
//
// - enable(excepts), disable_all(): the traps of <fenv.h>'s FE_* flags;
// - outcome, outcome_of_steps(count, step): runs step(0) .. step(count - 1),
//   each from clear flags, until one traps: how the run ended (empty when
//   no step trapped) and the step that trapped; the test program's own
//   floating-point environment is as it was afterwards;
// - trapped_in(work): whether `work` trapped, asked in this process, for
//   the test's own arithmetic only, which keeps nothing a trap could leave
//   half made (a system may end `work` at the trap, or let it go on).
#pragma once

#include <cstddef>
#include <string>

namespace korvel::test::fp_traps {

struct outcome {
    std::string ending;
    std::size_t step = 0;
};

}  // namespace korvel::test::fp_traps

#if defined(_WIN32)
#include "support/fp_traps_windows.hpp"
#elif defined(__linux__)
#include "support/fp_traps_linux.hpp"
#else
#error "no floating-point traps for this operating system (tests/support/fp_traps_<os>.hpp)"
#endif
