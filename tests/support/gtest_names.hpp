// How parameterised tests over the implementations are named and printed.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/implementations.hpp"

namespace korvel::test {

// gtest prints parameters by these.
inline void PrintTo(const mesher_impl& impl, std::ostream* os) { *os << impl.name; }
inline void PrintTo(const culler_impl& impl, std::ostream* os) { *os << impl.name; }

// Names the parameterised cases after the implementation.
template <typename Impl>
std::string impl_name(const ::testing::TestParamInfo<Impl>& info) {
    return info.param.name;
}

}  // namespace korvel::test

namespace korvel::mesher {
inline void PrintTo(const path& p, std::ostream* os) { *os << p.name; }
}  // namespace korvel::mesher
