/* A host that, after loading and unloading korvel, loads its own plugin the
 * common way for code held in memory: a memfd with the plugin copied in,
 * opened as /proc/self/fd/N. The loader matches a name against the objects
 * it already has before it opens anything, so if korvel's heap were still
 * known by such a name, the host would be handed korvel's mimalloc instead
 * of its plugin. Every descriptor number korvel may have used is tried, by
 * each name a host may build for it.
 *
 *   name_host KORVEL PLUGIN global|local
 *
 * For each name: the handle's plugin_run() is the plugin's and works, the
 * handle finds no mi_version, and (RTLD_GLOBAL) no mi_malloc reaches the
 * global scope. And a dlopen of libmimalloc.so.3 by its SONAME, which the
 * loader would match to any loaded object of that SONAME, finds none. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "quiet_checks.h"

#include "entry_points.h"

enum { descriptors = 16 };

/* A memfd holding a copy of `path`. */
static int memfd_copy_of(const char *path) {
    char buffer[65536];
    ssize_t got;
    int in = open(path, O_RDONLY), out = memfd_create("host-plugin", MFD_CLOEXEC);
    if (in < 0 || out < 0) return -1;
    while ((got = read(in, buffer, sizeof buffer)) > 0)
        if (write(out, buffer, (size_t)got) != got) return -1;
    close(in);
    return got == 0 ? out : -1;
}

static void plugin_is_the_hosts(const char *name, int flags) {
    char what[256];
    void *plugin = dlopen(name, RTLD_NOW | flags);
    int (*run)(void);
    snprintf(what, sizeof what, "%s opens the host's plugin", name);
    check(plugin != NULL, what);
    if (plugin == NULL) return;
    *(void **)&run = dlsym(plugin, "plugin_run");
    snprintf(what, sizeof what, "%s: the plugin's entry is found and works", name);
    check(run != NULL && run() == 0, what);
    snprintf(what, sizeof what, "%s: the handle exports no mi_version", name);
    check(dlsym(plugin, "mi_version") == NULL, what);
    snprintf(what, sizeof what, "%s: no mi_malloc in the global scope", name);
    check(dlsym(RTLD_DEFAULT, "mi_malloc") == NULL, what);
}

int main(int argc, char **argv) {
    int fds[descriptors], i, round;
    const int flags = argc == 4 && strcmp(argv[3], "global") == 0 ? RTLD_GLOBAL : RTLD_LOCAL;
    if (argc != 4) {
        fprintf(stderr, "usage: %s KORVEL PLUGIN global|local\n", argv[0]);
        return 2;
    }
    /* Loads at other descriptor numbers too: each would leave a name. */
    for (round = 0; round < 3; ++round) {
        entry_points e;
        int held[3], h;
        for (h = 0; h < round; ++h) held[h] = open("/dev/null", O_RDONLY);
        {
            void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
            check(lib != NULL && resolve(lib, &e), "korvel loads");
            if (lib == NULL) return 1;
            entry_points_work(&e);
            check(dlclose(lib) == 0, "korvel unloads");
        }
        for (h = 0; h < round; ++h) close(held[h]);
    }
    /* Nor is the SONAME of korvel's copy one the loader would match: the
     * host has no mimalloc of its own, so by that name there is none. */
    check(dlopen("libmimalloc.so.3", RTLD_NOW | RTLD_NOLOAD) == NULL,
          "libmimalloc.so.3 by SONAME finds no object korvel left");
    for (i = 0; i < descriptors; ++i) fds[i] = memfd_copy_of(argv[2]);
    for (i = 0; i < descriptors; ++i) {
        static const char *const forms[] = {"/proc/self/fd/%1$d", "/proc/%2$d/fd/%1$d", "/proc/thread-self/fd/%1$d",
                                            "/dev/fd/%1$d"};
        size_t f;
        if (fds[i] < 0) {
            check(0, "the plugin copied into a memfd");
            continue;
        }
        for (f = 0; f < sizeof forms / sizeof forms[0]; ++f) {
            char name[64];
            snprintf(name, sizeof name, forms[f], fds[i], (int)getpid());
            plugin_is_the_hosts(name, flags);
        }
    }
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
