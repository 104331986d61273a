/* A plugin linked with libbsd, which calls reallocf: with mimalloc's names
 * in the global scope, reallocf would bind to mimalloc's and be handed a
 * block of glibc's malloc. */
#define _GNU_SOURCE
#include <bsd/stdlib.h>
#include <dlfcn.h>
#include <string.h>

int plugin_run(void) {
    Dl_info info;
    void *(*bound)(void *, size_t) = reallocf;
    void *address;
    char *block = malloc(16);
    if (block == NULL) return 1;
    memset(block, 'k', 16);
    block = reallocf(block, 1 << 16);
    if (block == NULL || block[15] != 'k') return 1;
    free(block);
    /* And it is libbsd's reallocf this plugin is bound to. */
    memcpy(&address, &bound, sizeof address);
    if (dladdr(address, &info) == 0 || info.dli_fname == NULL) return 1;
    return strstr(info.dli_fname, "libbsd") == NULL;
}
