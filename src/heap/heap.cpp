#include "heap/heap.hpp"

#include <mimalloc.h>

// The build checks the installed mimalloc's version too; this catches a
// mismatched header all the same.
static_assert(MI_MALLOC_VERSION >= 300, "korvel needs mimalloc 3.x (mimalloc.h reports an older version)");

namespace korvel::heap {

void* allocate_aligned(std::size_t size, std::size_t alignment) { return mi_malloc_aligned(size, alignment); }

void* allocate_zeroed_aligned(std::size_t size, std::size_t alignment) { return mi_zalloc_aligned(size, alignment); }

void* reallocate_aligned(void* block, std::size_t size, std::size_t alignment) {
    return mi_realloc_aligned(block, size, alignment);
}

void release(void* block) { mi_free(block); }

}  // namespace korvel::heap
