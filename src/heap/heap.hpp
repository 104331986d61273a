// The library's private heap: mimalloc 3.x, reached only through these four
// functions. No entry point allocates; this module is where any of the
// library's own allocations must go, so they never touch the host's malloc.
//
// The library does not link mimalloc. When it is loaded, this module opens
// its own copy with RTLD_LOCAL, so no mimalloc name ever enters the
// process's global scope, and, outside sanitizer builds, RTLD_DEEPBIND, so
// mimalloc's calls to its own functions stay inside that copy even when the
// host has a mimalloc of its own. Whichever copy it takes is loaded the
// same way: copied into a memfd, its SONAME entry unnamed, the memfd sealed
// against any write, checked there, and mapped from there by the loader
// under a name no host gives its own files (/proc/PID/task/TID/fd/N). What
// is checked is what is mapped; nothing can change it; none of any other
// file's code runs; and with no SONAME and no file of its own a host's own
// dlopen("libmimalloc.so.3"), or of the file's path, never meets it. This
// needs /proc to be the kernel's process filesystem: where it is not, there
// is no heap. Which copy, in this order:
//
// - The sealed copy of the bundled file an earlier load of the same build
//   left in this process: the object whose file /proc/self/maps names as the
//   memfd of this build's digest. It cannot have changed since it was
//   checked, so it is taken as it is, and a host that reloads the library,
//   even from a fresh copy of its folder each time, keeps one heap resident.
// - korvel/libmimalloc.so.3 beside the library's real file (found by the
//   device and inode of the library's own mapping; symlinks, relative names,
//   the working directory and how the kernel prints the path do not matter),
//   if it and its folder are owned by root or by the owner of the library's
//   own file and writable by no one else. On its sealed copy it must be an
//   ELF object for this machine whose segments lie within it and that is,
//   but for the unnamed entry (at the offset recorded at build time), the
//   file whose SHA-256 was recorded at build time. Never in
//   secure-execution processes.
// - Otherwise the system's libmimalloc.so.3, looked for only in the loader's
//   system folders (never along the search path), as a regular file of
//   root's in folders of root's, writable by no one else. The sealed copy an
//   earlier load left of that very file (its memfd named for the file's
//   device, inode, size and modification time, so an upgrade gives a new
//   one) is taken as it is. Else, unless the process already has an object
//   of that file (that is someone else's heap, and then there is none), a
//   new copy: its SONAME entry found in a mapping of the file (which only
//   root can change), and on the sealed copy an ELF object for this machine
//   whose segments lie within it, whose unnamed entry says
//   libmimalloc.so.3 (the 3.x line), and whose bytes are the file's but for
//   that entry's tag.
//
// The copy is opened RTLD_NODELETE: mimalloc's arenas outlive nothing of
// ours but would otherwise leak their address space on every unload, so one
// copy stays for the life of the process.
//
// All of this runs in the library's constructor, on the stack of the thread
// that loads it, under the loader's lock: it reads /proc in small pieces,
// hashes and compares from mappings of the files, and keeps no large buffer
// live while it opens the heap, so the library loads on the smallest thread
// stack the C library makes (16 KiB).
//
// If no heap can be opened (none is valid, /proc is not the kernel's, no
// executable memfd can be made, or the process has no static TLS left for
// it), the library still loads and every entry point works: none
// of them allocates. The four functions then return null and version()
// returns 0. Nothing here prints, calls malloc (only the loader does, for
// the objects it opens), or leaves a dlerror() message or an errno.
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
