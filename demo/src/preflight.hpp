// Checks made before any work, so that a run which cannot finish says so in
// the first second rather than after minutes of generating and rendering.
#pragma once

#include "options.hpp"

namespace demo {

// Throws std::runtime_error naming the option, the path and the OS's reason
// when an output file (--out, --top-out, --obj) cannot be opened for writing.
void require_writable_outputs(const options& o);

// For worlds large enough to take a while, tells on stderr how much memory
// and time the run will take, and warns when that is more memory than the
// machine has.
void announce_large_world(int columns);

}  // namespace demo
