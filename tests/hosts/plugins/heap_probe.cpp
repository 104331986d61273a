// A library made of korvel's own internal objects, heap opener included,
// that exports what hosts cannot otherwise see: which heap the opener took
// and whether it allocates. Hosts load it as they load korvel (it takes the
// copy in korvel/ beside its file, of the same bundled identity).
#include <cstddef>
#include <cstring>

#include "heap/heap.hpp"

extern "C" {

[[gnu::visibility("default")]] int heap_probe_version() { return korvel::heap::version(); }

// A block of the heap, and giving it back: for hosts that ask which
// mimalloc owns it.
[[gnu::visibility("default")]] void* heap_probe_allocate(std::size_t size) {
    return korvel::heap::allocate_aligned(size, 64);
}
[[gnu::visibility("default")]] void heap_probe_release(void* block) { korvel::heap::release(block); }

// 1 when a block of the heap can be written and given back.
[[gnu::visibility("default")]] int heap_probe_allocates() {
    void* block = korvel::heap::allocate_aligned(4096, 64);
    if (block == nullptr) return 0;
    std::memset(block, 0x5A, 4096);
    korvel::heap::release(block);
    return 1;
}
}
