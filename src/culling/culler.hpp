// Batch box-versus-frustum culling.
//
// planes: 24 floats; boxes: `count` records of 6 floats; bits: (count+7)/8
// bytes. count is non-zero and the pointers valid: the entry point has
// turned the rest away. Returns the number of visible boxes.
#pragma once

#include <cstdint>

namespace korvel::culling {

// Picks the fastest implementation this CPU runs.
uint32_t cull_boxes(const float* planes, const float* boxes, uint32_t count, uint8_t* bits);

// The implementations, one per instruction set, with identical results; tests
// call each directly (cull_boxes_avx2 only where cpu_has_avx2()).
uint32_t cull_boxes_baseline(const float* planes, const float* boxes, uint32_t count, uint8_t* bits);
uint32_t cull_boxes_avx2(const float* planes, const float* boxes, uint32_t count, uint8_t* bits);

}  // namespace korvel::culling
