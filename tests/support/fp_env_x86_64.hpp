// The floating-point environment on x86-64 (support/fp_env.hpp): MXCSR, whose
// bit 15 flushes tiny results to zero and bit 6 reads subnormal inputs as
// zero.
#pragma once

#include <fenv.h>
#include <xmmintrin.h>

#include <cstdint>

namespace korvel::test::fp_env {

inline constexpr uint32_t ftz_bit = 1u << 15, daz_bit = 1u << 6;

struct flush_mode {
    const char* name;
    uint32_t bits;
};
inline constexpr flush_mode flush_modes[] = {
    {"ieee", 0}, {"ftz", ftz_bit}, {"daz", daz_bit}, {"ftz+daz", ftz_bit | daz_bit}};

using control = uint32_t;
inline control save_control() { return _mm_getcsr(); }
inline void restore_control(control saved) { _mm_setcsr(saved); }
inline void set_flush(const flush_mode& mode) { _mm_setcsr((_mm_getcsr() & ~(ftz_bit | daz_bit)) | mode.bits); }

inline bool traps_supported() { return true; }

inline float opaque(float f) {
    asm volatile("" : "+x"(f)::"memory");
    return f;
}

// COMISS: invalid on any NaN.
inline bool signalling_less_than(float a, float b) { return _mm_comilt_ss(_mm_set_ss(a), _mm_set_ss(b)) != 0; }

}  // namespace korvel::test::fp_env
