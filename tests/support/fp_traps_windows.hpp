// Floating-point traps on Windows (support/fp_traps.hpp), x86-64: the traps
// are MXCSR's mask bits, and a trap is a STATUS_FLOAT_* exception. A
// vectored exception handler records the first trap, masks every trap in
// the interrupted context and lets the instruction run again, so the test
// program goes on: the steps run in this process, one after another, and
// the environment is put back afterwards.
#pragma once

#if !defined(__x86_64__)
#error "floating-point traps on Windows are MXCSR's here (x86-64 only)"
#endif

#include <fenv.h>
#include <windows.h>
#include <xmmintrin.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace korvel::test::fp_traps {

// <fenv.h>'s flags are MXCSR's flag bits, and each flag's mask bit is 7
// places above it.
static_assert(FE_INVALID == 0x01 && FE_DIVBYZERO == 0x04 && FE_OVERFLOW == 0x08 && FE_UNDERFLOW == 0x10 &&
              FE_INEXACT == 0x20);
inline constexpr unsigned int all_masks = 0x3Fu << 7;

inline void enable(int excepts) { _mm_setcsr(_mm_getcsr() & ~((unsigned(excepts) & 0x3Fu) << 7)); }
inline void disable_all() { _mm_setcsr(_mm_getcsr() | all_masks); }

inline bool is_float_trap(DWORD code) {
    switch (code) {
        case STATUS_FLOAT_DENORMAL_OPERAND:
        case STATUS_FLOAT_DIVIDE_BY_ZERO:
        case STATUS_FLOAT_INEXACT_RESULT:
        case STATUS_FLOAT_INVALID_OPERATION:
        case STATUS_FLOAT_OVERFLOW:
        case STATUS_FLOAT_STACK_CHECK:
        case STATUS_FLOAT_UNDERFLOW:
        case STATUS_FLOAT_MULTIPLE_FAULTS:
        case STATUS_FLOAT_MULTIPLE_TRAPS:
            return true;
        default:
            return false;
    }
}

// The traps seen since the handler was installed, and the first one's code.
inline volatile LONG traps_seen = 0;
inline volatile DWORD first_trap_code = 0;

inline LONG CALLBACK mask_and_resume(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (!is_float_trap(code)) return EXCEPTION_CONTINUE_SEARCH;
    if (InterlockedIncrement(&traps_seen) == 1) first_trap_code = code;
    exception->ContextRecord->MxCsr |= all_masks;
    exception->ContextRecord->FltSave.MxCsr |= all_masks;
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The handler, installed for one run; the floating-point environment is
// put back when the run ends.
class trap_watch {
public:
    trap_watch() : handler_(AddVectoredExceptionHandler(1, mask_and_resume)) {
        fegetenv(&saved_);
        traps_seen = 0;
        first_trap_code = 0;
    }
    trap_watch(const trap_watch&) = delete;
    trap_watch& operator=(const trap_watch&) = delete;
    ~trap_watch() {
        RemoveVectoredExceptionHandler(handler_);
        fesetenv(&saved_);
        feclearexcept(FE_ALL_EXCEPT);
    }
    bool trapped() const { return traps_seen != 0; }
    std::string ending() const {
        char text[48];
        std::snprintf(text, sizeof text, "trapped (exception 0x%08lX)", static_cast<unsigned long>(first_trap_code));
        return text;
    }

private:
    void* handler_;
    fenv_t saved_;
};

template <typename Step>
outcome outcome_of_steps(std::size_t count, Step&& step) {
    const trap_watch watch;
    for (std::size_t i = 0; i < count; ++i) {
        feclearexcept(FE_ALL_EXCEPT);
        step(i);
        if (watch.trapped()) return {watch.ending(), i};
    }
    return {};
}

template <typename Work>
bool trapped_in(Work&& work) {
    const trap_watch watch;
    work();
    return watch.trapped();
}

}  // namespace korvel::test::fp_traps
