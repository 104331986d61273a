// The voxel as one 64-bit word, the form the SSE2 and NEON vocabularies
// share (each includes this file in its own namespace, so every path keeps
// its own copy; the words and what each must do: mesher/contract.inl).
// What one voxel adds to its faces' records: a face is 18 words (72 bytes)
// with period 3 (12-byte records), the voxel's packed x | y << 8 | z << 16,
// then 0 (face, u), then its block id (v and light come from the template
// alone). The voxel's word holds xyz in its low half and the block in its
// high one; a row's table holds voxel x at byte 8x, so that bit b of the
// row's face words finds its voxel at byte b & ~7. Each vocabulary fills the
// table (fill_row_voxels) with its own instructions.
#pragma once

#include <cstdint>

#include "mesher/section_layout.hpp"

#ifndef KORVEL_ISA
#error "define KORVEL_ISA before including a mesher vocabulary"
#endif

namespace korvel::mesher::KORVEL_ISA {
namespace {

struct alignas(16) row_voxels {
    uint64_t word[edge];
};

inline uint64_t voxel_of_x(const row_voxels& voxels, uint32_t x) { return voxels.word[x]; }

inline uint64_t voxel_at(uint32_t x, uint32_t row_yz, uint8_t block) {
    return uint64_t(x | row_yz) | uint64_t(block) << 32;
}

inline uint64_t voxel_of_bit(const row_voxels& voxels, int half, uint32_t b) {
    uint64_t voxel;
    __builtin_memcpy(&voxel, reinterpret_cast<const uint8_t*>(voxels.word) + 64 * half + (b & ~7u), sizeof voxel);
    return voxel;
}

}  // namespace
}  // namespace korvel::mesher::KORVEL_ISA
