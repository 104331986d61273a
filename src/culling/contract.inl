// What the culler asks of an instruction set's vocabulary (culling/simd_*.hpp),
// written once and checked at compile time. The words of the plane test,
// which every path uses, are here; each walk's own are listed the same way
// at the top of its file: culling/box_groups.inl (groups of 8 boxes, which
// culling/cull.inl walks) and culling/step_walk.inl (a register of boxes a
// step). A vocabulary that lacks a word, or gives it another type, fails
// the static_assert of the file that needs it, and the compiler's note
// names the word ("the required expression 'lanes_less_than(a, b)' is
// invalid" from GCC, "because 'lanes_less_than(a, b)' would be invalid"
// from Clang). A word whose arguments are all plain types (count_bits) is
// named at its line in the list instead: "there are no arguments to
// 'count_bits' that depend on a template parameter" (GCC), "use of
// undeclared identifier 'count_bits'" (Clang).
//
// A path's translation unit defines KORVEL_ISA (its namespace), includes
// its vocabulary, then its walk: culling/cull.inl or culling/step_walk.inl.
// Every word is the very IEEE operation of the scalar formula or a move of
// bits: none rounds, fuses or reorders anything.
#pragma once

#include <concepts>
#include <cstdint>

#include "culling/plane_set.hpp"

#ifndef KORVEL_ISA
#error "define KORVEL_ISA and include the path's vocabulary before the culler's loop"
#endif

namespace korvel::culling::KORVEL_ISA {
namespace {

// The vocabulary's register type, handed to the contracts by name: a vector
// type given as a template argument directly loses its attributes, which
// GCC warns of.
struct vocabulary_types {
    using vector = vec;
};

// Every path's words, those of the plane test (culling/plane_test.inl):
// - vec, a register of `lanes` floats (lanes, a constant), one box a lane;
// - broadcast(f): f in every lane; zero(): +0 in every lane;
// - mul(a, b), add(a, b): the rounded IEEE product and sum, lane by lane;
// - running_min_ignoring_nan(s, m): per lane s < m ? s : m, so that a NaN s
//   leaves m, and a NaN never enters the minimum that starts at zero();
// - lanes_less_than(a, b): bit j set when lane j of a is below lane j of b,
//   ordered (false for NaN; -0 < 0 is false);
// - prefetch(p): asks for the cache line at p, reading nothing.
template <class types>
concept plane_test_vocabulary = requires(typename types::vector a, typename types::vector b, float f,
                                         const void* line) {
    requires lanes > 0;
    { broadcast(f) } -> std::same_as<typename types::vector>;
    { zero() } -> std::same_as<typename types::vector>;
    { mul(a, b) } -> std::same_as<typename types::vector>;
    { add(a, b) } -> std::same_as<typename types::vector>;
    { running_min_ignoring_nan(a, b) } -> std::same_as<typename types::vector>;
    { lanes_less_than(a, b) } -> std::same_as<uint32_t>;
    prefetch(line);
};

}  // namespace
}  // namespace korvel::culling::KORVEL_ISA
