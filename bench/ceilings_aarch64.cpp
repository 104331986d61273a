// The ceilings' loops on aarch64 (ceilings.hpp): NEON's 16-byte vectors,
// which every aarch64 CPU has. The empty asm makes the stored value opaque
// once per step (in a vector register: "w"), so the compiler can neither
// recognise a store loop as a memset nor merge or drop its stores: what
// runs is exactly the stores.
#include <arm_neon.h>

#include "ceilings.hpp"

namespace korvel::bench {

void write_with_plain_stores(uint8_t* dst, size_t bytes) {
    uint8x16_t value = vdupq_n_u8(0x0F);
    size_t offset = 0;
    for (; offset + 16 * stores_per_step <= bytes; offset += 16 * stores_per_step) {
        __asm__ volatile("" : "+w"(value));
#pragma GCC unroll 4
        for (size_t k = 0; k < stores_per_step; ++k) vst1q_u8(dst + offset + 16 * k, value);
    }
    for (; offset + 16 <= bytes; offset += 16) vst1q_u8(dst + offset, value);
    if (offset < bytes) vst1q_u8(dst + bytes - 16, value);
}

uint32_t or_of_all_words(const uint8_t* src, size_t bytes) {
    uint32x4_t acc[accumulators];
    for (uint32x4_t& a : acc) a = vdupq_n_u32(0);
    size_t offset = 0;
    for (; offset + 16 * accumulators <= bytes; offset += 16 * accumulators)
#pragma GCC unroll 8
        for (int k = 0; k < accumulators; ++k)
            acc[k] = vorrq_u32(acc[k], vreinterpretq_u32_u8(vld1q_u8(src + offset + 16 * k)));
    for (; offset + 16 <= bytes; offset += 16) acc[0] = vorrq_u32(acc[0], vreinterpretq_u32_u8(vld1q_u8(src + offset)));
    for (int k = 1; k < accumulators; ++k) acc[0] = vorrq_u32(acc[0], acc[k]);
    const uint32x2_t half = vorr_u32(vget_low_u32(acc[0]), vget_high_u32(acc[0]));
    return (vget_lane_u32(half, 0) | vget_lane_u32(half, 1)) | or_of_words(src + offset, bytes - offset);
}

size_t ceiling_vector_bytes() { return 16; }

}  // namespace korvel::bench
