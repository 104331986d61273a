/* A host that hot-reloads korvel from a fresh copy of its folder each time
 * (the library, and its korvel/ heap unless told otherwise, copied to a new
 * folder, loaded from there, unloaded): one heap stays resident for all of
 * them, and every load has it.
 *
 *   fresh_copies_host PROBE WORK CYCLES [--system-copy FILE [--host-opens NAME] [--upgraded-at CYCLE]]
 *
 * PROBE is a library of korvel's internal objects (heap_probe.cpp) with its
 * korvel/libmimalloc.so.3 beside it; WORK a folder for the copies. After
 * each load the probe's heap must be mimalloc 3 and allocate, and exactly
 * one mimalloc heap file (korvel's sealed copy, or any libmimalloc.so.3) be
 * mapped.
 *
 * --system-copy FILE: the copies have no korvel/ folder, so korvel takes
 * the system's FILE (the one the system's library folders give): the heap
 * must be korvel's sealed copy of FILE, named for FILE's identity.
 * --host-opens NAME: after the first load, the host dlopens NAME itself
 * (libmimalloc.so.3 by its SONAME, or FILE by its path) and keeps it: that
 * must be an object of the host's own, another mimalloc than korvel's,
 * neither owning the other's blocks, and korvel's heap must keep working.
 * --upgraded-at CYCLE: before that cycle FILE is replaced, as an upgrade
 * replaces it (a copy of it is bind-mounted over it, in a mount namespace
 * of this process's own; root only, else the run is skipped with status
 * 77): from then on korvel's heap is a new sealed copy, of the new file,
 * beside the old one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mapped_files.h"
#include "quiet_checks.h"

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

static int make_folder(const char *folder) {
    return (mkdir(folder, 0755) == 0 || errno == EEXIST) && chmod(folder, 0755) == 0;
}

/* WORK/copy_N: the probe and, `with_heap`, korvel/libmimalloc.so.3, as
 * installed. */
static int fresh_copy(const char *probe, const char *work, int n, int with_heap, char *copied, size_t size) {
    char folder[PATH_MAX], heap_from[PATH_MAX], heap_to[PATH_MAX + 32];
    const char *slash = strrchr(probe, '/');
    snprintf(heap_from, sizeof heap_from, "%.*s/korvel/libmimalloc.so.3", (int)(slash - probe), probe);
    snprintf(folder, sizeof folder, "%s/copy_%d", work, n);
    snprintf(copied, size, "%s/%s", folder, slash + 1);
    snprintf(heap_to, sizeof heap_to, "%s/korvel", folder);
    if (!make_folder(folder) || !copy_file(probe, copied, 0755)) return 0;
    if (!with_heap) return 1;
    if (!make_folder(heap_to)) return 0;
    strcat(heap_to, "/libmimalloc.so.3");
    return copy_file(heap_from, heap_to, 0644);
}

/* The system file replaced by a copy of itself (a new inode, as an upgrade
 * gives), bind-mounted over it in a mount namespace of this process's own. */
static int upgrade(const char *file, const char *work) {
    char copy[PATH_MAX];
    snprintf(copy, sizeof copy, "%s/upgraded-libmimalloc.so.3", work);
    return copy_file(file, copy, 0644) && mount(copy, file, NULL, MS_BIND, NULL) == 0;
}

typedef struct {
    void *handle;
    void *(*malloc)(size_t);
    void (*free)(void *);
    int (*owns)(const void *);
    int (*version)(void);
    uintptr_t base;
} mimalloc;

static int find_mimalloc(void *handle, mimalloc *m) {
    struct link_map *map = NULL;
    m->handle = handle;
    if (handle == NULL || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return 0;
    m->base = map->l_addr;
    *(void **)&m->malloc = dlsym(handle, "mi_malloc");
    *(void **)&m->free = dlsym(handle, "mi_free");
    *(void **)&m->owns = dlsym(handle, "mi_is_in_heap_region");
    *(void **)&m->version = dlsym(handle, "mi_version");
    return m->malloc != NULL && m->free != NULL && m->owns != NULL && m->version != NULL;
}

/* The host's own dlopen of `name`, after korvel took its heap (the probe
 * `probe`): an object of its own, neither mimalloc owning a block of the
 * other's. Kept open. */
static void host_opens(const char *name, void *probe) {
    mimalloc korvels, hosts;
    void *(*probe_allocate)(size_t);
    void (*probe_release)(void *);
    void *korvel_block, *host_block;
    /* The host has no mimalloc yet: the one object mapped from a heap file
     * is korvel's, whichever file it is. */
    check(find_mimalloc(open_any_heap(), &korvels), "korvel's mimalloc is found");
    check(find_mimalloc(dlopen(name, RTLD_NOW | RTLD_LOCAL), &hosts), "the host opens a mimalloc of its own");
    *(void **)&probe_allocate = dlsym(probe, "heap_probe_allocate");
    *(void **)&probe_release = dlsym(probe, "heap_probe_release");
    if (korvels.handle == NULL || hosts.handle == NULL || probe_allocate == NULL || probe_release == NULL) {
        check(0, "the host's and korvel's mimallocs and the probe's allocation can be compared");
        return;
    }
    check(hosts.base != korvels.base, "the host's object is not korvel's copy (another base address)");
    check(hosts.version != korvels.version, "the host's mi_version is not korvel's");
    check(hosts.version() >= 300 && hosts.version() < 400, "the host's mimalloc is 3.x");
    korvel_block = probe_allocate(4096);
    host_block = hosts.malloc(4096);
    check(korvel_block != NULL && host_block != NULL, "both heaps allocate");
    check(korvels.owns(korvel_block) && !hosts.owns(korvel_block), "korvel's block is in korvel's heap alone");
    check(hosts.owns(host_block) && !korvels.owns(host_block), "the host's block is in the host's heap alone");
    hosts.free(host_block);
    probe_release(korvel_block);
    dlclose(korvels.handle);
}

int main(int argc, char **argv) {
    char probe[PATH_MAX], copied[2 * PATH_MAX], what[2 * PATH_MAX];
    const char *system_file = NULL, *host_name = NULL;
    int cycles, cycle, upgraded_at = -1, most_heaps = 0, i;
    if (argc < 4 || realpath(argv[1], probe) == NULL) {
        fprintf(stderr, "usage: %s PROBE WORK CYCLES [--system-copy FILE [--host-opens NAME] [--upgraded-at CYCLE]]\n",
                argv[0]);
        return 2;
    }
    cycles = atoi(argv[3]);
    for (i = 4; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--system-copy") == 0) system_file = argv[i + 1];
        if (strcmp(argv[i], "--host-opens") == 0) host_name = argv[i + 1];
        if (strcmp(argv[i], "--upgraded-at") == 0) upgraded_at = atoi(argv[i + 1]);
    }
    if (mkdir(argv[2], 0755) != 0 && errno != EEXIST) return 1;
    if (upgraded_at >= 0 && (unshare(CLONE_NEWNS) != 0 || mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0)) {
        printf("skip: no mount namespace of this process's own (%s)\n", strerror(errno));
        return 77;
    }
    for (cycle = 0; cycle < cycles; ++cycle) {
        const int failed_before = failed;
        void *lib;
        int (*version)(void), (*allocates)(void), heaps, copies;
        mapped_files korvel_copies;
        if (cycle == upgraded_at) check(upgrade(system_file, argv[2]), "the system file replaced");
        if (!fresh_copy(probe, argv[2], cycle, system_file == NULL, copied, sizeof copied)) {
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
        check(version != NULL && version() >= 300 && version() < 400 && allocates != NULL && allocates(),
              "korvel's heap is mimalloc 3 and allocates");
        list_mapped_files(&korvel_copies, KORVEL_HEAP_PREFIX);
        copies = korvel_copies.count;
        heaps = count_mapped_heaps();
        if (heaps > most_heaps) most_heaps = heaps;
        if (system_file == NULL) {
            check(heaps == 1, "one heap file mapped");
        } else {
            char printed[PATH_MAX + 128];
            int named = 0;
            check(system_copy_printed(system_file, printed, sizeof printed), "the system file is found");
            for (i = 0; i < korvel_copies.count; ++i) named |= strcmp(korvel_copies.file[i].path, printed) == 0;
            snprintf(what, sizeof what, "korvel's heap is its sealed copy of the system file (%s)", printed);
            check(named, what);
            check(copies == (upgraded_at >= 0 && cycle >= upgraded_at ? 2 : 1),
                  "one sealed copy of each system file korvel has taken is resident");
            check(heaps == copies + (host_name != NULL && cycle > 0), "no other heap file mapped but the host's own");
        }
        free_mapped_files(&korvel_copies);
        if (host_name != NULL && cycle == 0) host_opens(host_name, lib);
        if (failed > failed_before)
            printf("FAIL cycle %d: heap version %d, %d heap files mapped, %d of them korvel's sealed copies\n", cycle,
                   version ? version() : -1, heaps, copies);
        dlclose(lib);
    }
    printf("%d fresh copies loaded: at most %d heap file(s) mapped\n", cycles, most_heaps);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
