// How parameterised tests over the implementations are named and printed.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

#include "support/implementations.hpp"

namespace korvel::test {

// Anything the suites are parameterised over that carries a name: a path, a
// step of a path, an entry point.
template <typename Impl>
concept named_impl = requires(const Impl& impl) {
    { impl.name } -> std::convertible_to<std::string>;
};

// gtest prints a parameter by this (found by argument-dependent lookup, and
// preferred to gtest's own catch-all as the more constrained), so a case
// reads `GetParam() = avx2` rather than the object's raw bytes.
template <named_impl Impl>
void PrintTo(const Impl& impl, std::ostream* os) {
    *os << impl.name;
}

// Names the parameterised cases after the implementation.
template <named_impl Impl>
std::string impl_name(const ::testing::TestParamInfo<Impl>& info) {
    return info.param.name;
}

}  // namespace korvel::test

namespace korvel::mesher {
inline void PrintTo(const path& p, std::ostream* os) { *os << p.name; }
}  // namespace korvel::mesher
