/* A plain C host that checks korvel's heap stays korvel's own, however the
 * library is loaded:
 *
 *   scope_host MODE KORVEL [--fill-static-tls FILLER...] [--expect-no-heap] [PLUGIN...]
 *
 * MODE is "linked" (this executable was linked with -lkorvel), "global",
 * "local" or "deepbind" (dlopen with RTLD_GLOBAL, RTLD_LOCAL or
 * RTLD_LOCAL | RTLD_DEEPBIND). After loading it checks that no mimalloc name
 * of korvel's can be found through the global scope, that korvel's heap is
 * one mimalloc 3.x copy, its sealed copy of the file bundled beside it, and
 * that every entry point works; then it loads each PLUGIN (RTLD_LOCAL), a library that would
 * break if mimalloc's names had reached the global scope, and calls its
 * plugin_run().
 *
 * --fill-static-tls loads the FILLER libraries (each with initial-exec TLS
 * of its own size) first, greedily, until the process has next to no static
 * TLS left, as a host with many such libraries may. Then korvel's heap
 * cannot be opened: with --expect-no-heap the check is that the library
 * still loads and every entry point still works.
 *
 * KORVEL_TEST_HOST_MIMALLOC names a mimalloc the host itself preloaded; its
 * names are the host's and allowed in the global scope. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "korvel.h"
#include "mapped_files.h"

#include "quiet_checks.h"

#include "entry_points.h"

/* Names mimalloc 3's library defines and glibc does not (its override
 * build adds BSD, Windows and C++ allocation names to its own). */
static const char *const mimalloc_names[] = {
    "mi_malloc", "mi_free", "mi_version", "mi_malloc_aligned", "mi_process_init", "reallocf", "reallocarr",
    "_aligned_malloc", "_aligned_free", "malloc_size", "malloc_good_size", "vfree", "_Znwm", "_Znam", "_ZdlPv",
    "_ZdlPvm", "_ZdaPv", "_ZnwmSt11align_val_t",
};

/* The loader names a preloaded library by the path it was given, which may
 * be a symlink to the file the host named. */
static int is_same_file(const char *a, const char *b) {
    char real_a[PATH_MAX], real_b[PATH_MAX];
    return realpath(a, real_a) != NULL && realpath(b, real_b) != NULL && strcmp(real_a, real_b) == 0;
}

static void no_mimalloc_name_is_global(void) {
    const char *host_mimalloc = getenv("KORVEL_TEST_HOST_MIMALLOC");
    size_t i;
    for (i = 0; i < sizeof mimalloc_names / sizeof mimalloc_names[0]; ++i) {
        Dl_info info;
        char what[256];
        void *sym = dlsym(RTLD_DEFAULT, mimalloc_names[i]);
        if (sym == NULL) continue;
        if (dladdr(sym, &info) != 0 && info.dli_fname != NULL && host_mimalloc != NULL &&
            is_same_file(info.dli_fname, host_mimalloc))
            continue;
        snprintf(what, sizeof what, "%s is in the global scope, from %s", mimalloc_names[i],
                 dladdr(sym, &info) && info.dli_fname ? info.dli_fname : "?");
        check(0, what);
    }
    check(1, "no mimalloc name of korvel's in the global scope");
}

/* One mimalloc 3 copy mapped: korvel's sealed copy of its bundled file (a
 * memfd, whatever the loader calls it), reporting 3.x, and no other. */
static void heap_is_private_mimalloc3(void) {
    mapped_files found;
    void *copy;
    int (*version)(void);
    list_mapped_files(&found, KORVEL_HEAP_PREFIX);
    check(found.count == 1, "exactly one sealed heap copy of korvel's is mapped");
    check(count_mapped_heaps() == 1, "no other mimalloc 3 is mapped");
    free_mapped_files(&found);
    copy = open_korvel_heap();
    *(void **)&version = copy ? dlsym(copy, "mi_version") : NULL;
    check(version != NULL && version() >= 300 && version() < 400, "the heap reports mimalloc 3.x");
    if (copy) dlclose(copy);
}

static void no_heap_is_loaded(void) {
    check(count_mapped_heaps() == 0, "no heap could be opened (static TLS exhausted)");
}

static void fill_static_tls(char **fillers, int count) {
    int i, loaded = 0;
    for (i = 0; i < count; ++i) loaded += dlopen(fillers[i], RTLD_NOW | RTLD_LOCAL) != NULL;
    check(loaded > 0 && loaded < count, "static TLS filled up (some fillers no longer fit)");
}

static void run_plugin(const char *path) {
    char what[4200];
    void *plugin = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    int (*run)(void);
    snprintf(what, sizeof what, "plugin %s", path);
    if (plugin == NULL) {
        printf("  %s\n", dlerror());
        check(0, what);
        return;
    }
    *(void **)&run = dlsym(plugin, "plugin_run");
    check(run != NULL && run() == 0, what);
}

int main(int argc, char **argv) {
    entry_points e;
    void *lib = NULL;
    int i = 3, expect_heap = 1;
    if (argc < 3) {
        fprintf(stderr, "usage: %s linked|global|local|deepbind KORVEL [--fill-static-tls FILLER...] "
                        "[--expect-no-heap] [PLUGIN...]\n", argv[0]);
        return 2;
    }
    if (i < argc && strcmp(argv[i], "--fill-static-tls") == 0) {
        int first = ++i;
        while (i < argc && strncmp(argv[i], "--", 2) != 0) ++i;
        fill_static_tls(argv + first, i - first);
    }
    if (i < argc && strcmp(argv[i], "--expect-no-heap") == 0) expect_heap = 0, ++i;

    if (strcmp(argv[1], "linked") == 0) {
#ifdef KORVEL_LINKED
        e.init = korvel_init;
        e.get_version = korvel_get_version;
        e.vec3_dot = korvel_vec3_dot;
        e.mesh = korvel_mesh_chunk_section;
        e.cull = korvel_cull_aabb_batch;
#else
        fprintf(stderr, "this host was not linked with korvel\n");
        return 2;
#endif
    } else {
        int flags = RTLD_NOW | (strcmp(argv[1], "global") == 0 ? RTLD_GLOBAL : RTLD_LOCAL);
        if (strcmp(argv[1], "deepbind") == 0) flags |= RTLD_DEEPBIND;
        lib = dlopen(argv[2], flags);
        if (lib == NULL || !resolve(lib, &e)) {
            printf("FAIL loading %s: %s\n", argv[2], dlerror());
            return 1;
        }
    }

    no_mimalloc_name_is_global();
    if (expect_heap)
        heap_is_private_mimalloc3();
    else
        no_heap_is_loaded();
    entry_points_work(&e);
    for (; i < argc; ++i) run_plugin(argv[i]);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
