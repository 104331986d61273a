// Wall time of a benchmark's timed loop, for the per-item counters.
//
// Google Benchmark can derive rates itself, but prints them as "/s" (or
// "s" when inverted) whatever unit the value is in, so "ns_per_face=8.3s"
// would appear on the console. Timing the loop here keeps every counter a
// plain number in the unit its name gives. The clock starts just before the
// loop begins and is read just after it ends, so it covers the same
// iterations as the reported time.
#pragma once

#include <chrono>

namespace korvel::bench {

class loop_clock {
public:
    loop_clock() : start_(std::chrono::steady_clock::now()) {}

    double nanoseconds() const {
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace korvel::bench
