// The floating-point environment on aarch64 (support/fp_env.hpp): FPCR,
// whose bit 24 (FZ) flushes subnormal inputs and results to zero, and FPSR,
// whose cumulative flags <fenv.h> reads. aarch64 CPUs need not trap on the
// flags: most do not, and QEMU's user-mode emulator does not, so whether
// feenableexcept took is asked of the CPU.
#pragma once

#include <fenv.h>

#include <cstdint>

namespace korvel::test::fp_env {

inline constexpr uint64_t fz_bit = uint64_t{1} << 24;

struct flush_mode {
    const char* name;
    uint64_t bits;
};
inline constexpr flush_mode flush_modes[] = {{"ieee", 0}, {"fz", fz_bit}};

using control = uint64_t;
inline control save_control() {
    uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
}
inline void restore_control(control saved) { asm volatile("msr fpcr, %0" ::"r"(saved) : "memory"); }
inline void set_flush(const flush_mode& mode) { restore_control((save_control() & ~fz_bit) | mode.bits); }

// The trap enable bits of FPCR read as zero where the CPU cannot trap.
inline bool traps_supported() {
    static const bool supported = [] {
        const int before = fegetexcept();
        const bool took = feenableexcept(FE_INVALID) != -1 && (fegetexcept() & FE_INVALID) != 0;
        fedisableexcept(FE_ALL_EXCEPT);
        feenableexcept(before);
        return took;
    }();
    return supported;
}

inline float opaque(float f) {
    asm volatile("" : "+w"(f)::"memory");
    return f;
}

// FCMPE: invalid on any NaN.
inline bool signalling_less_than(float a, float b) {
    uint64_t less;
    asm volatile("fcmpe %s1, %s2\n\tcset %0, mi" : "=r"(less) : "w"(a), "w"(b) : "cc");
    return less != 0;
}

}  // namespace korvel::test::fp_env
