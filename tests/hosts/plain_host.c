/* A plain C host: it checks that the allocator it gets is the C library's,
 * whether it linked libkorvel.so at build time ("linked") or loads it with
 * dlopen ("dlopen" PATH). The library opens its mimalloc with local scope,
 * so none of mimalloc's names can take the place of these; the names glibc
 * lacks, which a global mimalloc would supply to later libraries, are
 * checked by the plugins in scope_host.c. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "korvel.h"

static int from_libc(const char *name) {
    Dl_info info;
    void *sym = dlsym(RTLD_DEFAULT, name);
    if (sym == NULL || dladdr(sym, &info) == 0 || info.dli_fname == NULL) {
        printf("FAIL %s: not found\n", name);
        return 0;
    }
    if (strstr(info.dli_fname, "libc.so") == NULL) {
        printf("FAIL %s comes from %s\n", name, info.dli_fname);
        return 0;
    }
    return 1;
}

static int allocator_is_libc(void) {
    static const char *const names[] = {"malloc", "free", "calloc", "realloc", "aligned_alloc", "posix_memalign"};
    int ok = 1;
    size_t i;
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) ok &= from_libc(names[i]);
    /* And the pointer this host gets back is one libc's free accepts. */
    free(malloc(100));
    return ok;
}

int main(int argc, char **argv) {
    typedef int32_t (*version_fn)(void);
    version_fn version = NULL;
    void *lib = NULL;
    int ok;

    if (argc >= 3 && strcmp(argv[1], "dlopen") == 0) {
        lib = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
        if (lib == NULL) {
            printf("FAIL dlopen: %s\n", dlerror());
            return 1;
        }
        version = (version_fn)dlsym(lib, "korvel_get_version");
    } else {
#ifdef KORVEL_LINKED
        version = korvel_get_version;
#endif
    }
    if (version == NULL || version() != KORVEL_VERSION) {
        printf("FAIL the library did not load\n");
        return 1;
    }
    ok = allocator_is_libc();
    if (lib != NULL) {
        dlclose(lib);
        ok &= allocator_is_libc();
    }
    printf("%d passed, %d failed\n", ok, !ok);
    return ok ? 0 : 1;
}
