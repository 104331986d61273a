/*
 * Binds the generic dispatcher to the culling table, passing arguments and visible count through
 * unchanged.
 */
#include "culling/culler.hpp"

#include "culling/paths.hpp"

namespace korvel::culling {

uint32_t cull_boxes(const float* planes, const float* boxes, uint32_t count, uint8_t* bits) {
    return call_best_path<paths, &path::cull>(planes, boxes, count, bits);
}

}  // namespace korvel::culling
