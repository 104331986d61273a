// The library's private heap: mimalloc 3.x, reached only through these four
// functions. No entry point allocates; this module is where any of the
// library's own allocations must go, so they never touch the host's malloc.
//
// The library does not link mimalloc. When it is loaded, this module opens
// its own copy with RTLD_LOCAL, so no mimalloc name ever enters the
// process's global scope, and, outside sanitizer builds, RTLD_DEEPBIND, so
// mimalloc's calls to its own functions stay inside that copy even when the
// host has a mimalloc of its own. Which copy:
//
// - korvel/libmimalloc.so.3 beside the library's real file (symlinks,
//   relative names and the working directory do not matter), only if it is
//   the very file the build bundled (its size and SHA-256, recorded at build
//   time), an x86-64 ELF object whose segments lie within it, a regular
//   file that, like its folder, is owned by root or by the owner of the
//   library's own file and writable by no one else, and only outside
//   secure-execution processes. All of that is checked on one descriptor
//   before the loader sees the file, and the loader then opens that same
//   descriptor (/proc/self/fd/N): anything else in that place is never
//   mapped, so none of its code runs.
// - Otherwise the system's libmimalloc.so.3 by SONAME, unless the process
//   already has an object of that name: that is someone else's heap (or one
//   an earlier load of korvel opened, which cannot be told apart from it),
//   and then there is none.
//
// The copy is opened RTLD_NODELETE: mimalloc's arenas outlive nothing of
// ours but would otherwise leak their address space on every unload, so one
// copy stays for the life of the process and every later load of korvel
// reuses it.
//
// If no heap can be opened (none is valid, or the process has no static TLS
// left for it), the library still loads and every entry point works: none
// of them allocates. The four functions then return null and version()
// returns 0. Nothing here prints or leaves a dlerror() message.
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
