// Batch box-versus-frustum culling.
//
// planes: 24 floats; boxes: `count` records of 6 floats; bits: (count+7)/8
// bytes. count is non-zero and the pointers valid: the entry point has
// turned the rest away. Returns the number of visible boxes. cull_boxes
// picks the best path this CPU runs from the table in culling/paths.hpp and
// calls it, once.
#pragma once

#include <cstdint>

namespace korvel::culling {

uint32_t cull_boxes(const float* planes, const float* boxes, uint32_t count, uint8_t* bits);

}  // namespace korvel::culling
