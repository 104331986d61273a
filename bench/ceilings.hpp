// What the memory system allows for the bytes a workload moves, measured on
// the same buffers: the mesher can never write its output faster than plain
// stores of as many bytes, nor the culler read its boxes faster than one
// vectorised pass over them. A workload's time next to its ceiling tells
// whether it is bound by memory or by its own instructions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel::bench {

// Writes `bytes` bytes at `dst` with a loop of unaligned stores of the widest
// vector this CPU has (32 bytes with AVX2, else 16); the last store may
// overlap the one before it so that exactly `bytes` are written.
// `bytes` is 0 or at least one vector.
void write_with_plain_stores(uint8_t* dst, size_t bytes);

// ORs together every 32-bit word of `src` (`bytes` a multiple of 4) with
// the widest vector loads this CPU has, so each byte is read exactly once.
uint32_t or_of_all_words(const uint8_t* src, size_t bytes);

// The width write_with_plain_stores and or_of_all_words use, in bytes.
size_t ceiling_vector_bytes();

// For the architecture's loops, which define the three functions above
// (ceilings_<arch>.cpp, the one bench/CMakeLists.txt builds):
//
// Each step of the store loop stores four vectors, two cache lines with
// AVX2: with one store per step the loop itself is the limit on a CPU that
// retires two stores a cycle, and more than four per step change nothing.
inline constexpr size_t stores_per_step = 4;

// The load loop ORs into eight independent accumulators, which keep every
// load port busy instead of waiting on one chain of ORs (fewer leave the
// loads short of the CPU's rate; more change nothing).
inline constexpr int accumulators = 8;

// The OR of the words past the last whole vector, one at a time.
uint32_t or_of_words(const uint8_t* src, size_t bytes);

}  // namespace korvel::bench
