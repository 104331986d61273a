#include "preflight.hpp"

#include "progress.hpp"
#include "world.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace demo {
namespace {

// Opening is the only test that sees everything the write will meet
// (missing folders, permissions, read-only file systems, a folder in the
// file's place). An existing file is opened without truncating, and a file
// created only to test is removed again, so a failed run leaves the
// previous outputs as they were.
void require_writable(const char* option, const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const bool created = fd >= 0;
    if (!created && errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string(option) + ": cannot write " + path + ": " + std::strerror(errno));
    ::close(fd);
    if (created) ::unlink(path.c_str());
}

// Fitted to the peak resident memory of whole runs (default camera, seed
// 1, 16 to 64 columns): about 130 MB whatever the size (the GL driver, the
// images, the meshing scratch), plus about 220 KB per section for its
// voxels, its mesh and the driver's copy of the uploaded vertex buffer.
// 32 x 32 columns peaked at 2.4 GB in 11 s, 64 x 64 at 7.4 GB in 42 s on an
// idle machine: about 1.3 ms per section.
constexpr double fixed_bytes = 130e6;
constexpr double bytes_per_section = 220e3;
constexpr double seconds_per_section = 1.3e-3;

double physical_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page_size > 0 ? double(pages) * double(page_size) : 0;
}

}  // namespace

void require_writable_outputs(const options& o) {
    require_writable("--out", o.out);
    require_writable("--top-out", o.top_out);
    if (!o.obj.empty()) require_writable("--obj", o.obj);
}

void announce_large_world(int columns) {
    if (!is_large_world(columns)) return;
    const int sections = columns * columns * sections_per_column;
    const double bytes = fixed_bytes + bytes_per_section * sections;
    std::fprintf(stderr, "korvel_demo: %d x %d columns (%d sections) take about %.1f GB of memory and %.0f s\n",
                 columns, columns, sections, bytes / 1e9, seconds_per_section * sections);
    const double physical = physical_memory_bytes();
    if (physical > 0 && bytes > physical)
        std::fprintf(stderr, "korvel_demo: warning: this machine has %.1f GB; expect heavy swapping or the OOM killer\n",
                     physical / 1e9);
}

}  // namespace demo
