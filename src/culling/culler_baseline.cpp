// The culler for every x86-64 CPU: SSE, 4 boxes a register.
#define KORVEL_ISA baseline
#include "culling/cull_kernel.inl"

namespace korvel::culling {

uint32_t cull_boxes_baseline(const float* planes, const float* boxes, uint32_t count, uint8_t* bits) {
    return baseline::cull(planes, boxes, count, bits);
}

}  // namespace korvel::culling
