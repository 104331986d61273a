// Floating-point traps on Linux (support/fp_traps.hpp): glibc's
// feenableexcept; a trap is SIGFPE. The steps run in a forked child, which
// writes each step's index to a pipe before it starts it: a trap kills the
// child instead of the suite, and the last index read tells in which step.
// One child runs many steps: forking a process the size of the suite costs
// more than the steps, under an emulator by far.
#pragma once

#include <fenv.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace korvel::test::fp_traps {

inline void enable(int excepts) { feenableexcept(excepts); }
inline void disable_all() { fedisableexcept(FE_ALL_EXCEPT); }

template <typename Step>
outcome outcome_of_steps(std::size_t count, Step&& step) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {"pipe failed"};
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        for (std::size_t i = 0; i < count; ++i) {
            if (write(pipe_ends[1], &i, sizeof i) != ssize_t(sizeof i)) _exit(3);
            feclearexcept(FE_ALL_EXCEPT);
            step(i);
        }
        _exit(0);
    }
    close(pipe_ends[1]);
    outcome result;
    for (std::size_t i; read(pipe_ends[0], &i, sizeof i) == ssize_t(sizeof i);) result.step = i;
    close(pipe_ends[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) result.ending = "fork or wait failed";
    else if (WIFSIGNALED(status)) result.ending = "killed by signal " + std::to_string(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0) result.ending = "exited " + std::to_string(WEXITSTATUS(status));
    return result;
}

// The trap's SIGFPE is caught and jumped out of.
inline sigjmp_buf trap_return;
inline void return_from_trap(int) { siglongjmp(trap_return, 1); }

template <typename Work>
bool trapped_in(Work&& work) {
    struct sigaction catcher {}, previous{};
    catcher.sa_handler = return_from_trap;
    sigemptyset(&catcher.sa_mask);
    sigaction(SIGFPE, &catcher, &previous);
    bool trapped = true;
    if (sigsetjmp(trap_return, 1) == 0) {
        work();
        trapped = false;
    }
    sigaction(SIGFPE, &previous, nullptr);
    return trapped;
}

}  // namespace korvel::test::fp_traps
