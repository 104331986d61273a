// The culler's vocabulary for NEON (Advanced SIMD), which every aarch64 CPU
// has: 4 boxes a register, the 8-box groups of culling/cull.inl. The words
// and what each must do: culling/contract.inl.
#pragma once

#include <arm_neon.h>
#include <cstdint>

#ifndef KORVEL_ISA
#error "define KORVEL_ISA before including a culler vocabulary"
#endif
#if !defined(__ARM_NEON)
#error "the NEON vocabulary needs a compiler targeting Advanced SIMD (every aarch64 compiler does)"
#endif

namespace korvel::culling::KORVEL_ISA {
namespace {

using vec = float32x4_t;
constexpr int lanes = 4;

// The halves of a register are its two 64-bit lanes.
inline float64x2_t as_halves(vec a) { return vreinterpretq_f64_f32(a); }
inline vec from_halves(float64x2_t a) { return vreinterpretq_f32_f64(a); }

inline vec load_quad(const float* boxes4, int k) { return vld1q_f32(boxes4 + 4 * k); }
inline vec low_halves(vec a, vec b) { return from_halves(vzip1q_f64(as_halves(a), as_halves(b))); }
inline vec high_halves(vec a, vec b) { return from_halves(vzip2q_f64(as_halves(a), as_halves(b))); }
inline vec high_low_halves(vec a, vec b) { return vextq_f32(a, b, 2); }
inline vec low_high_halves(vec a, vec b) { return from_halves(vcopyq_laneq_f64(as_halves(a), 1, as_halves(b), 1)); }
inline vec even_lanes(vec a, vec b) { return vuzp1q_f32(a, b); }
inline vec odd_lanes(vec a, vec b) { return vuzp2q_f32(a, b); }
inline vec interleave_low(vec a, vec b) { return vzip1q_f32(a, b); }
inline vec interleave_high(vec a, vec b) { return vzip2q_f32(a, b); }
inline vec broadcast(float f) { return vdupq_n_f32(f); }
inline vec mul(vec a, vec b) { return vmulq_f32(a, b); }
inline vec add(vec a, vec b) { return vaddq_f32(a, b); }
inline vec zero() { return vdupq_n_f32(0.0f); }
// MINPS's select, s < m ? s : m, so that a NaN s leaves m: NEON's own
// minimums are not it (FMIN returns the NaN, FMINNM the number, and both
// take -0 as below +0).
inline vec running_min_ignoring_nan(vec s, vec m) { return vbslq_f32(vcltq_f32(s, m), s, m); }
// FCMGT (with the operands swapped) is the ordered less-than: false for
// NaN, -0 < 0 false. Like x86's, it raises invalid on a NaN, and the running
// minimum it compares never is one. Lane j's mask becomes bit j.
alignas(16) constexpr uint32_t lane_bits[lanes] = {1, 2, 4, 8};
inline uint32_t lanes_less_than(vec a, vec b) { return vaddvq_u32(vandq_u32(vcltq_f32(a, b), vld1q_u32(lane_bits))); }
inline void prefetch(const void* line) { __builtin_prefetch(line, 0, 3); }

}  // namespace
}  // namespace korvel::culling::KORVEL_ISA
