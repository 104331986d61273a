// Which instruction-set paths this CPU can run.
//
// __builtin_cpu_supports reads the feature word the toolchain's runtime
// (libgcc's __cpu_indicator_init, linked in hidden) fills once when the
// library is loaded. Asking it costs one load and a test: no cpuid per call,
// and no pointer or flag of the library's own to keep.
#pragma once

namespace korvel {

#if defined(__x86_64__)
inline bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }
#else
// Off x86-64 (the WebAssembly build) the baseline kernels, translated from
// SSE2, are the only path: there is no AVX2 to choose, and a constant lets
// the compiler drop the AVX2 calls, whose files are not built there.
constexpr bool cpu_has_avx2() { return false; }
#endif

}  // namespace korvel
