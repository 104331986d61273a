/* A host that hot-reloads korvel from a fresh copy of its folder each time
 * (the library and its korvel/ heap copied to a new folder, loaded from
 * there, unloaded): one heap stays resident for all of them, and every load
 * has it.
 *
 *   fresh_copies_host PROBE WORK CYCLES
 *
 * PROBE is a library of korvel's internal objects (heap_probe.cpp) with its
 * korvel/libmimalloc.so.3 beside it; WORK a folder for the copies. After
 * each load the probe's heap must be mimalloc 3 and allocate, and exactly
 * one mimalloc heap file (korvel's sealed copy, or any libmimalloc.so.3) be
 * mapped. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mapped_files.h"

static int copy_file(const char *from, const char *to, mode_t mode) {
    char buffer[65536];
    ssize_t got;
    int in = open(from, O_RDONLY), out = open(to, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (in < 0 || out < 0) return 0;
    while ((got = read(in, buffer, sizeof buffer)) > 0)
        if (write(out, buffer, (size_t)got) != got) return 0;
    close(in);
    return close(out) == 0 && got == 0 && chmod(to, mode) == 0;
}

/* WORK/copy_N: the probe and korvel/libmimalloc.so.3, as installed. */
static int fresh_copy(const char *probe, const char *work, int n, char *copied, size_t size) {
    char folder[PATH_MAX], heap_from[PATH_MAX], heap_to[PATH_MAX + 32];
    const char *slash = strrchr(probe, '/');
    snprintf(heap_from, sizeof heap_from, "%.*s/korvel/libmimalloc.so.3", (int)(slash - probe), probe);
    snprintf(folder, sizeof folder, "%s/copy_%d", work, n);
    snprintf(copied, size, "%s/%s", folder, slash + 1);
    snprintf(heap_to, sizeof heap_to, "%s/korvel", folder);
    if ((mkdir(folder, 0755) != 0 && errno != EEXIST) || chmod(folder, 0755) != 0 ||
        (mkdir(heap_to, 0755) != 0 && errno != EEXIST) || chmod(heap_to, 0755) != 0)
        return 0;
    strcat(heap_to, "/libmimalloc.so.3");
    return copy_file(probe, copied, 0755) && copy_file(heap_from, heap_to, 0644);
}

int main(int argc, char **argv) {
    char probe[PATH_MAX], copied[2 * PATH_MAX];
    int cycles, cycle, wrong = 0, most_heaps = 0;
    if (argc != 4 || realpath(argv[1], probe) == NULL) {
        fprintf(stderr, "usage: %s PROBE WORK CYCLES\n", argv[0]);
        return 2;
    }
    cycles = atoi(argv[3]);
    if (mkdir(argv[2], 0755) != 0 && errno != EEXIST) return 1;
    for (cycle = 0; cycle < cycles; ++cycle) {
        void *lib;
        int (*version)(void), (*allocates)(void), heaps;
        if (!fresh_copy(probe, argv[2], cycle, copied, sizeof copied)) {
            printf("FAIL copying the probe's folder (cycle %d)\n", cycle);
            return 1;
        }
        lib = dlopen(copied, RTLD_NOW | RTLD_LOCAL);
        if (lib == NULL) {
            printf("FAIL loading %s: %s\n", copied, dlerror());
            return 1;
        }
        *(void **)&version = dlsym(lib, "heap_probe_version");
        *(void **)&allocates = dlsym(lib, "heap_probe_allocates");
        heaps = count_mapped_heaps();
        if (heaps > most_heaps) most_heaps = heaps;
        if (version == NULL || allocates == NULL || version() < 300 || version() >= 400 || !allocates() ||
            heaps != 1) {
            printf("FAIL cycle %d: heap version %d, %d heap files mapped\n", cycle, version ? version() : -1, heaps);
            ++wrong;
        }
        dlclose(lib);
    }
    printf("%d fresh copies loaded: at most %d heap file(s) mapped, %d load(s) without a working heap\n", cycles,
           most_heaps, wrong);
    printf("%d passed, %d failed\n", wrong == 0 ? 1 : 0, wrong == 0 ? 0 : 1);
    return wrong == 0 ? 0 : 1;
}
