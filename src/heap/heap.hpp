// The library's private heap: mimalloc 3.x, reached only through these four
// functions. No entry point allocates; this module is where any of the
// library's own allocations must go, so they never touch the host's malloc.
// mimalloc is a dependency, not an override: it is called by its mi_* names
// and never replaces malloc in the host process.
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

}  // namespace korvel::heap
