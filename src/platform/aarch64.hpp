// aarch64: its list of paths for the tables (the same list, in the same
// order, as src/platform/aarch64.cmake). NEON (Advanced SIMD) is part of
// every aarch64 CPU, so its one path runs everywhere and there is no CPU to
// ask.
#pragma once

#define KORVEL_PATHS(row) row(neon, runs_everywhere)

// aarch64's own float operations do not give x86's NaNs: their default NaN
// is the positive quiet NaN, a signalling operand is chosen before a quiet
// one whichever comes first, and FPCR.DN (set by the caller) replaces every
// NaN result with the default one. So the dot product chooses x86's NaN
// itself (exports.cpp).
#define KORVEL_NATIVE_NANS_ARE_X86S 0
