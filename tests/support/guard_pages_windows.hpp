// Guard pages on Windows (support/guard_pages.hpp): address space reserved
// with VirtualAlloc, committed when a page is first given access (reserved
// pages cannot be protected), access by VirtualProtect.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdlib>

namespace korvel::test::pages {

enum class access { none, read, read_write };

inline std::size_t size() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

inline void* reserve(std::size_t bytes) {
    void* base = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
    if (base == nullptr) std::abort();
    return base;
}

inline void set_access(void* at, std::size_t bytes, access a) {
    if (bytes == 0) return;  // a buffer of no bytes has no page of its own
    const DWORD protection = a == access::none ? PAGE_NOACCESS : a == access::read ? PAGE_READONLY : PAGE_READWRITE;
    DWORD previous = 0;
    if (VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) == nullptr ||
        VirtualProtect(at, bytes, protection, &previous) == 0)
        std::abort();
}

inline void release(void* at, std::size_t) { VirtualFree(at, 0, MEM_RELEASE); }

}  // namespace korvel::test::pages
