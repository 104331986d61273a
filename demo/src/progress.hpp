// A one-line counter on stderr for the long stages of a large world; silent
// for small ones so the usual run prints only its summary.
#pragma once

#include <cstdio>

namespace demo {

class progress {
public:
    progress(const char* stage, int total, bool enabled) : stage_(stage), total_(total), enabled_(enabled) {}
    ~progress() {
        if (enabled_) std::fprintf(stderr, "\r%s: %d/%d done\n", stage_, total_, total_);
    }
    progress(const progress&) = delete;
    progress& operator=(const progress&) = delete;

    void advance(int done) {
        // A few dozen updates per stage are plenty and keep logs short.
        if (enabled_ && (done % step() == 0)) std::fprintf(stderr, "\r%s: %d/%d", stage_, done, total_);
    }

private:
    int step() const { return total_ / 32 > 0 ? total_ / 32 : 1; }
    const char* stage_;
    int total_;
    bool enabled_;
};

// Worlds past this many columns take long enough to show progress.
inline bool is_large_world(int columns) { return columns * columns > 256; }

}  // namespace demo
