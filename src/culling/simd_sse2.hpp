// The culler's vocabulary for SSE, which every x86-64 CPU has: 4 boxes a
// register, the 8-box groups of culling/cull.inl. The WebAssembly build
// compiles it too, emscripten translating the intrinsics to SIMD128. The
// words and what each must do: culling/contract.inl.
#pragma once

#include <xmmintrin.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif
#include <cstdint>

#ifndef KORVEL_ISA
#error "define KORVEL_ISA before including a culler vocabulary"
#endif

namespace korvel::culling::KORVEL_ISA {
namespace {

using vec = __m128;
constexpr int lanes = 4;
inline vec load_quad(const float* boxes4, int k) { return _mm_loadu_ps(boxes4 + 4 * k); }
inline vec low_halves(vec a, vec b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0)); }
inline vec high_halves(vec a, vec b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2)); }
inline vec high_low_halves(vec a, vec b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 3, 2)); }
inline vec low_high_halves(vec a, vec b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 1, 0)); }
inline vec even_lanes(vec a, vec b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }
inline vec odd_lanes(vec a, vec b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)); }
inline vec interleave_low(vec a, vec b) { return _mm_unpacklo_ps(a, b); }
inline vec interleave_high(vec a, vec b) { return _mm_unpackhi_ps(a, b); }
inline vec broadcast(float f) { return _mm_set1_ps(f); }
inline vec mul(vec a, vec b) { return _mm_mul_ps(a, b); }
inline vec add(vec a, vec b) { return _mm_add_ps(a, b); }
inline vec zero() { return _mm_setzero_ps(); }
#if defined(__wasm_simd128__)
// emscripten's _mm_min_ps copies MINPS (s < m ? s : m) but may change;
// f32x4.pmin(m, s) is that very select (f32x4.min propagates NaN instead).
// (__builtin_bit_cast: emscripten 3.1.6's libc++ has no std::bit_cast.)
inline vec running_min_ignoring_nan(vec s, vec m) {
    return __builtin_bit_cast(vec, wasm_f32x4_pmin(__builtin_bit_cast(v128_t, m), __builtin_bit_cast(v128_t, s)));
}
#else
// MINPS returns its second operand when either is NaN: with s first, a NaN
// s leaves m.
inline vec running_min_ignoring_nan(vec s, vec m) { return _mm_min_ps(s, m); }
#endif
// CMPLTPS is the ordered less-than: false for NaN, -0 < 0 false. It would
// signal on a NaN, but the running minimum it compares never is one.
inline uint32_t lanes_less_than(vec a, vec b) { return uint32_t(_mm_movemask_ps(_mm_cmplt_ps(a, b))); }
inline void prefetch(const void* line) { _mm_prefetch(static_cast<const char*>(line), _MM_HINT_T0); }

}  // namespace
}  // namespace korvel::culling::KORVEL_ISA
