// WebAssembly: one path, the baseline (src/platform/wasm32.cmake), so no
// CPU to ask.
#pragma once

#define KORVEL_PATHS(row) row(baseline, runs_everywhere)

// WebAssembly leaves a NaN result's bits unspecified (and V8 swaps
// operands), so the dot product chooses x86's NaN itself (exports.cpp).
#define KORVEL_NATIVE_NANS_ARE_X86S 0
