// Guard pages on Linux (support/guard_pages.hpp): anonymous private
// mappings, reserved without swap (MAP_NORESERVE), access by mprotect.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

namespace korvel::test::pages {

enum class access { none, read, read_write };

inline std::size_t size() { return std::size_t(sysconf(_SC_PAGESIZE)); }

inline void* reserve(std::size_t bytes) {
    void* base = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) std::abort();
    return base;
}

inline void set_access(void* at, std::size_t bytes, access a) {
    if (bytes == 0) return;  // a buffer of no bytes has no page of its own
    const int prot = a == access::none ? PROT_NONE : a == access::read ? PROT_READ : PROT_READ | PROT_WRITE;
    if (mprotect(at, bytes, prot) != 0) std::abort();
}

inline void release(void* at, std::size_t bytes) { munmap(at, bytes); }

}  // namespace korvel::test::pages
