/* A plugin with its own Windows-style aligned allocation shim, as portable
 * code often carries: its calls go through its PLT and bind to the first
 * _aligned_malloc in the global scope, which must be its own. */
#include <stdlib.h>
#include <string.h>

void *_aligned_malloc(size_t size, size_t alignment) {
    void *block = NULL;
    return posix_memalign(&block, alignment, size) == 0 ? block : NULL;
}

void _aligned_free(void *block) { free(block); }

int plugin_run(void) {
    char *block = _aligned_malloc(1000, 64);
    if (block == NULL || (size_t)block % 64 != 0) return 1;
    memset(block, 0, 1000);
    _aligned_free(block);
    return 0;
}
