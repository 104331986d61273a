/* A host for the table of bundled-heap cases (bundle_cases.sh): it loads
 * the library, calls all five entry points and reports which heap file the
 * library mapped, if any.
 *
 *   bundle_host [--memfd] [--secure] [--name-taken FILE] KORVEL EXPECTED_HEAP|-
 *   bundle_host --is-secure      exits 0 in secure-execution mode, else 1
 *
 * The files the load maps (from /proc/self/maps, before and after dlopen)
 * must be the library itself plus exactly EXPECTED_HEAP, or nothing else
 * for "-". --memfd loads a copy of KORVEL from a memfd; --secure checks
 * that the process runs in secure-execution mode (a setgid copy);
 * --name-taken first loads FILE as /proc/self/fd/N for the N the library
 * will open its copy on, so that name is the loader's for another object.
 * Built
 * with KORVEL_LINKED, the host is linked with the library instead, and the
 * files mapped at start, bar the host's own and the C library's, are
 * checked the same way. Every line printed is "ok ...", "FAIL ..." or the
 * count: bundle_cases.sh fails a run that shows anything else. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include "korvel.h"
#include "mapped_files.h"

static int passed, failed;

static void check(int ok, const char *what) {
    if (ok) {
        ++passed;
        printf("ok   %s\n", what);
    } else {
        ++failed;
        printf("FAIL %s\n", what);
    }
}

#include "entry_points.h"

#ifndef KORVEL_LINKED
/* A copy of the file at `path` in a memfd, named by /proc/self/fd/N. */
static int memfd_copy(const char *path, char *name, size_t size) {
    char buffer[65536];
    ssize_t got;
    int in = open(path, O_RDONLY), out = memfd_create("korvel", 0);
    if (in < 0 || out < 0) return 0;
    while ((got = read(in, buffer, sizeof buffer)) > 0)
        if (write(out, buffer, (size_t)got) != got) return 0;
    close(in);
    snprintf(name, size, "/proc/self/fd/%d", out);
    return got == 0;
}
#endif

#ifndef KORVEL_LINKED
/* The library's heap opener opens /proc/self/maps on the lowest free
 * descriptor L and closes it, then its korvel/ folder on L and the copy on
 * L + 1: load FILE under the name /proc/self/fd/(L + 1) now. */
static int take_name(const char *file) {
    char name[64];
    int lowest = open("/dev/null", O_RDONLY), taken;
    void *object;
    if (lowest < 0) return 0;
    taken = open(file, O_RDONLY);
    if (taken != lowest + 1) return 0;
    snprintf(name, sizeof name, "/proc/self/fd/%d", taken);
    object = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    close(taken);
    close(lowest);
    return object != NULL;
}
#endif

static int in_list(const mapped_files *list, const char *path) {
    int i;
    for (i = 0; i < list->count; ++i)
        if (strcmp(list->path[i], path) == 0) return 1;
    return 0;
}

static const char *base_name(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

/* The files mapped now and not `before`, other than the library's own and
 * the host's own libraries, must be `expected` alone ("-": none). */
static void heap_mapped_is(const mapped_files *before, const char *library, const char *expected) {
    static mapped_files after;
    char real_expected[PATH_MAX], what[2 * PATH_MAX];
    int i, extra = 0, found = 0;
    if (strcmp(expected, "-") != 0 && realpath(expected, real_expected) == NULL) {
        check(0, "the expected heap file exists");
        return;
    }
    list_mapped_files(&after, "");
    for (i = 0; i < after.count; ++i) {
        const char *path = after.path[i], *name = base_name(path);
        if (in_list(before, path) || strcmp(path, library) == 0 || strncmp(path, "/memfd:korvel", 13) == 0 ||
            strcmp(name, "libc.so.6") == 0 || strcmp(name, "ld-linux-x86-64.so.2") == 0 ||
            strncmp(name, "libdl.so", 8) == 0)
            continue;
        if (strcmp(expected, "-") != 0 && strcmp(path, real_expected) == 0) {
            found = 1;
        } else {
            snprintf(what, sizeof what, "no other file mapped (%s is)", path);
            check(0, what);
            extra = 1;
        }
    }
    if (strcmp(expected, "-") == 0) {
        check(!extra, "the library mapped no heap");
    } else {
        snprintf(what, sizeof what, "the heap mapped is %s", real_expected);
        check(found, what);
    }
}

int main(int argc, char **argv) {
    static mapped_files before;
    entry_points e;
    char library[PATH_MAX], memfd_name[64];
    const char *load_path;
    const char *name_taken = NULL;
    int memfd = 0, secure = 0, i = 1;
    if (argc == 2 && strcmp(argv[1], "--is-secure") == 0) return getauxval(AT_SECURE) != 0 ? 0 : 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        memfd |= strcmp(argv[i], "--memfd") == 0;
        secure |= strcmp(argv[i], "--secure") == 0;
        if (strcmp(argv[i], "--name-taken") == 0 && i + 1 < argc) name_taken = argv[++i];
    }
    if (argc - i != 2) {
        printf("FAIL usage: %s [--memfd] [--secure] [--name-taken FILE] KORVEL EXPECTED_HEAP|-\n", argv[0]);
        return 2;
    }
    if (secure) check(getauxval(AT_SECURE) != 0, "the process runs in secure-execution mode");
    if (realpath(argv[i], library) == NULL) library[0] = '\0';
#ifdef KORVEL_LINKED
    (void)memfd;
    (void)name_taken;
    (void)load_path;
    (void)memfd_name;
    before.count = 0;
    e.init = korvel_init;
    e.get_version = korvel_get_version;
    e.vec3_dot = korvel_vec3_dot;
    e.mesh = korvel_mesh_chunk_section;
    e.cull = korvel_cull_aabb_batch;
    {
        /* The host's own files: everything mapped but the library and what
         * it brought in. */
        char self[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            self[n] = '\0';
            snprintf(before.path[before.count++], PATH_MAX, "%s", self);
        }
    }
#else
    if (name_taken != NULL) check(take_name(name_taken), "another object holds the name of the descriptor to come");
    list_mapped_files(&before, "");
    load_path = argv[i];
    if (memfd) {
        check(memfd_copy(argv[i], memfd_name, sizeof memfd_name), "the library copied into a memfd");
        load_path = memfd_name;
    }
    dlerror();
    {
        void *lib;
        const char *error;
        int loader_errno;
        errno = 0;
        lib = dlopen(load_path, RTLD_NOW | RTLD_LOCAL);
        loader_errno = errno;
        error = lib == NULL ? dlerror() : NULL;
        if (lib == NULL) {
            printf("FAIL loading %s: %s\n", load_path, error);
            return 1;
        }
        check(dlerror() == NULL, "loading left no dlerror() message");
        check(loader_errno == 0, "loading left errno as it was");
        check(resolve(lib, &e), "the five entry points resolve");
    }
#endif
    {
        /* A preloaded library is the host's own choice, mapped before. */
        const char *preload = getenv("LD_PRELOAD");
        char real[PATH_MAX];
        if (preload != NULL && realpath(preload, real) != NULL && before.count < MAPPED_FILES_MAX)
            snprintf(before.path[before.count++], PATH_MAX, "%s", real);
    }
    entry_points_work(&e);
    heap_mapped_is(&before, library, argv[i + 1]);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
