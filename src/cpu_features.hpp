// Which instruction-set paths this CPU can run, and how an operation picks
// one from its table of paths.
//
// __builtin_cpu_supports reads the feature word the toolchain's runtime
// (libgcc's __cpu_indicator_init, linked in hidden) fills once when the
// library is loaded. Asking it costs one load and a test: no cpuid per call,
// and no pointer or flag of the library's own to keep.
#pragma once

#include <cstddef>
#include <iterator>

namespace korvel {

#if defined(__x86_64__)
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
#else
// Off x86-64 (the WebAssembly build) the baseline kernels, translated from
// SSE2, are the only path: there is no AVX2 to choose.
constexpr bool cpu_has_avx2() { return false; }
#endif

// The predicate of a table's last row, the baseline path.
constexpr bool runs_everywhere() { return true; }

// A table of paths is a constexpr array of rows {name, runs, functions...},
// best first, whose last row runs everywhere: the first row this CPU runs
// is the one to call. The rows are constants, so each test below is the
// predicate's own load and test and each call a direct one: no pointer is
// read at run time, and nothing is kept between calls.
template <class Row, std::size_t rows>
constexpr bool ends_with_baseline(const Row (&table)[rows]) {
    return table[rows - 1].runs == runs_everywhere;
}

// Calls `function` (a member pointer of the row type) of the best row of
// `table` with `args`.
template <const auto& table, auto function, std::size_t row = 0, class... Args>
inline auto call_best_path(Args... args) {
    constexpr auto target = table[row].*function;
    if constexpr (row + 1 == std::size(table)) {
        return target(args...);
    } else {
        constexpr auto runs = table[row].runs;
        if (runs()) return target(args...);
        return call_best_path<table, function, row + 1>(args...);
    }
}

}  // namespace korvel
