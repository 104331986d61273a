// Which instruction-set paths this CPU can run, and how an operation picks
// one from its table of paths.
//
// Each architecture's list of paths and its CPU predicates are in
// src/platform/<arch>.hpp; this is the one place that picks the file, by
// the architecture the compiler targets.
#pragma once

#include <cstddef>
#include <iterator>

namespace korvel {

// The predicate of a table's last row, the baseline path.
constexpr bool runs_everywhere() { return true; }

}  // namespace korvel

#if defined(__x86_64__)
#include "platform/x86_64.hpp"
#elif defined(__aarch64__)
#include "platform/aarch64.hpp"
#elif defined(__wasm__)
#include "platform/wasm32.hpp"
#else
#error "no paths for this architecture (src/platform/; docs/design/paths.md, Adding an architecture)"
#endif

namespace korvel {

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
