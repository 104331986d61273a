// x86-64: which of its paths this CPU runs, and its list of paths for the
// tables (the same list, in the same order, as src/platform/x86_64.cmake).
//
// __builtin_cpu_supports reads the feature word the toolchain's runtime
// (libgcc's __cpu_indicator_init, linked in hidden) fills once when the
// library is loaded. Asking it costs one load and a test: no cpuid per call,
// and no pointer or flag of the library's own to keep.
#pragma once

namespace korvel {

inline bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }

// The AVX-512 paths need F (16 floats a register, the mask registers,
// masked loads), BW (byte shuffles of 64 bytes), VL (the same instructions
// on 16 and 32 bytes, which the compiler may pick) and POPCNT. The runtime
// reports AVX-512 only where the operating system saves the 512-bit and
// mask registers.
inline bool cpu_has_avx512() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("popcnt");
}

}  // namespace korvel

// The paths, best first: row(name, predicate) each; the last is the
// baseline (SSE2), which runs everywhere.
#define KORVEL_PATHS(row) \
    row(avx512, cpu_has_avx512) row(avx2, cpu_has_avx2) row(baseline, runs_everywhere)

// x86's own float operations give x86's NaNs: nothing to pin.
#define KORVEL_NATIVE_NANS_ARE_X86S 1
