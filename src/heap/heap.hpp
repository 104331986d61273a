// The library's private heap: mimalloc 3.x, reached only through these four
// functions. No entry point allocates; this module is where any of the
// library's own allocations must go, so they never touch the host's malloc.
//
// The library does not link mimalloc. When it is loaded, this module opens
// its own copy (korvel/libmimalloc.so.3 beside libkorvel.so when one is
// shipped there, else the system's by its SONAME) with RTLD_LOCAL, so no
// mimalloc name ever enters the process's global scope, and, outside
// sanitizer builds, RTLD_DEEPBIND, so mimalloc's calls to its own functions
// stay inside that copy even when the host has a mimalloc of its own. The
// copy is opened RTLD_NODELETE: mimalloc's arenas outlive nothing of ours
// but would otherwise leak their address space on every unload, so one copy
// stays for the life of the process and every later load of korvel reuses it.
//
// If the heap cannot be opened (the file is missing, or the process has no
// static TLS left for it), the library still loads and every entry point
// works: none of them allocates. The four functions then return null.
#pragma once

#include <cstddef>

namespace korvel::heap {

// `alignment` is a power of two. All return null on failure.
void* allocate_aligned(std::size_t size, std::size_t alignment);
void* allocate_zeroed_aligned(std::size_t size, std::size_t alignment);
// Keeps the contents up to the smaller size; the alignment must match the
// original allocation's. A null `block` allocates.
void* reallocate_aligned(void* block, std::size_t size, std::size_t alignment);
// Null is ignored.
void release(void* block);

// mimalloc's own version number (e.g. 301 for 3.0.1) of the heap in use,
// or 0 when no heap could be opened.
int version();

}  // namespace korvel::heap
