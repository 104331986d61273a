// The culler for CPUs with AVX2: 8 boxes a register. Only this file is
// compiled with -mavx2 (never -mfma), and nothing in it has external linkage
// but the entry below.
#define KORVEL_ISA avx2
#include "culling/cull_kernel.inl"

namespace korvel::culling {

uint32_t cull_boxes_avx2(const float* planes, const float* boxes, uint32_t count, uint8_t* bits) {
    return avx2::cull(planes, boxes, count, bits);
}

}  // namespace korvel::culling
