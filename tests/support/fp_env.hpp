// The floating-point environment the flag tests set and read, per
// architecture: what <fenv.h> does not say portably. Each
// support/fp_env_<arch>.hpp gives, in namespace korvel::test::fp_env:
//
// - flush_mode, flush_modes[]: the architecture's modes that flush tiny
//   values to zero ({name, bits}), the first being none;
// - control, save_control(), restore_control(c): the control register that
//   holds them (rounding included), saved and put back as it was;
// - set_flush(mode): that mode, the register's other bits kept;
// - traps_supported(): whether feenableexcept can turn traps on here;
// - opaque(f): f, hidden from the optimiser in a register;
// - signalling_less_than(a, b): a < b by the compare that raises invalid on
//   any NaN, as the culler's ordered compare of a NaN would.
//
// Flags, traps and rounding are <fenv.h>'s: feclearexcept, fetestexcept,
// feenableexcept, fesetround.
#pragma once

#if defined(__x86_64__)
#include "support/fp_env_x86_64.hpp"
#elif defined(__aarch64__)
#include "support/fp_env_aarch64.hpp"
#else
#error "no floating-point environment helper for this architecture (tests/support/fp_env_<arch>.hpp)"
#endif
