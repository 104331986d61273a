/* A host for the table of bundled-heap cases (bundle_cases.sh): it loads
 * the library, calls all five entry points and reports which heap the
 * library mapped, if any.
 *
 *   bundle_host [OPTION...] KORVEL EXPECTED_HEAP
 *   bundle_host --is-secure      exits 0 in secure-execution mode, else 1
 *
 * The files the load maps (from /proc/self/maps, before and after dlopen),
 * other than the library's own (known by the device and inode of the
 * mapping that holds its code, whatever its path) and the C library's, must
 * be exactly EXPECTED_HEAP: "-" for none, "bundled:DIGEST" for korvel's
 * sealed copy of a file of that SHA-256 (a memfd printed as
 * /memfd:korvel-heap-DIGEST), "system:FILE" for korvel's sealed copy of the
 * system's FILE (a memfd named for FILE's identity), or the path of a file
 * mapped as it is; "A|B" for either of two.
 * Options:
 *   --memfd       load a copy of KORVEL from a memfd instead
 *   --secure      check that the process runs in secure-execution mode (a
 *                 setgid copy)
 *   --name-taken FILE
 *                 first load FILE under the names korvel gives its copy for
 *                 the next few descriptor numbers, so those names are the
 *                 loader's for another object
 *   --rewrite-after-unload FILE
 *                 after the checks, unload korvel and rewrite FILE in place
 *                 with its own bytes (as cp over it does), then exit: the
 *                 heap korvel left resident must not change with it
 * Built with KORVEL_LINKED, the host is linked with the library instead, and
 * the files mapped at start, bar the host's own and the C library's, are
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

static mapped_files after_preload_scratch;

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

/* The dynamic loader of the architecture, which maps itself too. */
#if defined(__aarch64__)
#define TARGET_LOADER "ld-linux-aarch64.so.1"
#else
#define TARGET_LOADER "ld-linux-x86-64.so.2"
#endif

#ifndef KORVEL_LINKED
/* A copy of the file at `path` in a memfd, named by /proc/self/fd/N. */
static int memfd_copy(const char *path, char *name, size_t size) {
    char buffer[65536];
    ssize_t got;
    int in = open(path, O_RDONLY), out = memfd_create("host-copy-of-korvel", 0);
    if (in < 0 || out < 0) return 0;
    while ((got = read(in, buffer, sizeof buffer)) > 0)
        if (write(out, buffer, (size_t)got) != got) return 0;
    close(in);
    snprintf(name, size, "/proc/self/fd/%d", out);
    return got == 0;
}
#endif

#ifndef KORVEL_LINKED
/* Loads FILE under the names /proc/PID/task/TID/fd/N that korvel's heap
 * opener would give its sealed copy, for the lowest free descriptors: each
 * is then the loader's name for FILE's object. */
static int take_names(const char *file) {
    char thread[64], name[128];
    int fds[6], i, ok = 1;
    ssize_t length = readlink("/proc/thread-self", thread, sizeof thread - 1);
    if (length <= 0) return 0;
    thread[length] = '\0';
    for (i = 0; i < 6; ++i) fds[i] = open(file, O_RDONLY);
    for (i = 0; i < 6; ++i) {
        snprintf(name, sizeof name, "/proc/%s/fd/%d", thread, fds[i]);
        ok &= fds[i] >= 0 && dlopen(name, RTLD_NOW | RTLD_LOCAL) != NULL;
    }
    for (i = 0; i < 6; ++i) close(fds[i]);
    return ok;
}

/* FILE rewritten in place with the bytes it holds: truncated, then written
 * again, as cp does to an existing file. */
static int rewrite_in_place(const char *file) {
    static char bytes[1 << 22];
    ssize_t size;
    int fd = open(file, O_RDONLY);
    if (fd < 0) return 0;
    size = read(fd, bytes, sizeof bytes);
    close(fd);
    fd = open(file, O_WRONLY | O_TRUNC);
    if (fd < 0 || size <= 0) return 0;
    if (write(fd, bytes, (size_t)size) != size) return 0;
    return close(fd) == 0;
}
#endif

static int in_list(const mapped_files *list, const mapped_file *f) {
    int i;
    for (i = 0; i < list->count; ++i)
        if (list->file[i].inode == f->inode && strcmp(list->file[i].device, f->device) == 0) return 1;
    return 0;
}

static const char *base_name(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

/* One check of a heap's: counted and printed when `report`, else only
 * gathered into *ok. */
static void heap_check(int report, int *ok, int passes, const char *what) {
    *ok &= passes;
    if (report) check(passes, what);
}

/* The files mapped now and not `before`, other than the library's own (the
 * file of the mapping at `library_code`) and the C library's, are
 * `expected` alone (of `length` characters); 1 if so. */
static int heap_is(const mapped_files *before, uintptr_t library_code, const char *expected, size_t length,
                   int report) {
    static mapped_files after;
    mapped_file library;
    char wanted[PATH_MAX + 64], what[2 * PATH_MAX];
    int i, ok = 1, extra = 0, found = 0;
    const int none = length == 1 && expected[0] == '-';
    if (length > 8 && strncmp(expected, "bundled:", 8) == 0) {
        snprintf(wanted, sizeof wanted, "%s%.*s (deleted)", KORVEL_HEAP_PREFIX, (int)(length - 8), expected + 8);
    } else if (length > 7 && strncmp(expected, "system:", 7) == 0) {
        char file[PATH_MAX];
        snprintf(file, sizeof file, "%.*s", (int)(length - 7), expected + 7);
        if (!system_copy_printed(file, wanted, sizeof wanted)) {
            heap_check(report, &ok, 0, "the system's heap file exists");
            return ok;
        }
    } else if (!none) {
        char file[PATH_MAX];
        snprintf(file, sizeof file, "%.*s", (int)length, expected);
        if (realpath(file, wanted) == NULL) {
            heap_check(report, &ok, 0, "the expected heap file exists");
            return ok;
        }
    }
    heap_check(report, &ok, file_mapped_at(library_code, &library), "the library's own mapping is found");
    list_mapped_files(&after, "");
    for (i = 0; i < after.count; ++i) {
        const mapped_file *f = &after.file[i];
        const char *name = base_name(f->path);
        if (in_list(before, f) || (f->inode == library.inode && strcmp(f->device, library.device) == 0) ||
            strcmp(name, "libc.so.6") == 0 || strcmp(name, TARGET_LOADER) == 0 ||
            strncmp(name, "libdl.so", 8) == 0)
            continue;
        if (!none && strcmp(f->path, wanted) == 0) {
            found = 1;
        } else {
            snprintf(what, sizeof what, "no other file mapped (%.4000s is)", f->path);
            heap_check(report, &ok, 0, what);
            extra = 1;
        }
    }
    free_mapped_files(&after);
    if (none) {
        heap_check(report, &ok, !extra, "the library mapped no heap");
    } else {
        snprintf(what, sizeof what, "the heap mapped is %s", wanted);
        heap_check(report, &ok, found, what);
    }
    return ok;
}

/* EXPECTED is one heap, or two as "A|B", either of which will do. */
static void heap_mapped_is(const mapped_files *before, uintptr_t library_code, const char *expected) {
    const char *bar = strchr(expected, '|');
    if (bar != NULL && heap_is(before, library_code, expected, (size_t)(bar - expected), 0)) {
        check(1, "the heap mapped is one of those expected");
        return;
    }
    if (bar != NULL) expected = bar + 1;
    heap_is(before, library_code, expected, strlen(expected), 1);
}

int main(int argc, char **argv) {
    static mapped_files before;
    entry_points e;
    const char *name_taken = NULL, *rewrite = NULL;
    int memfd = 0, secure = 0, i = 1;
    void *lib = NULL;
    if (argc == 2 && strcmp(argv[1], "--is-secure") == 0) return getauxval(AT_SECURE) != 0 ? 0 : 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        memfd |= strcmp(argv[i], "--memfd") == 0;
        secure |= strcmp(argv[i], "--secure") == 0;
        if (strcmp(argv[i], "--name-taken") == 0 && i + 1 < argc) name_taken = argv[++i];
        if (strcmp(argv[i], "--rewrite-after-unload") == 0 && i + 1 < argc) rewrite = argv[++i];
    }
    if (argc - i != 2) {
        printf("FAIL usage: %s [--memfd] [--secure] [--name-taken FILE] [--rewrite-after-unload FILE] "
               "KORVEL EXPECTED_HEAP\n", argv[0]);
        return 2;
    }
    if (secure) check(getauxval(AT_SECURE) != 0, "the process runs in secure-execution mode");
#ifdef KORVEL_LINKED
    (void)memfd;
    (void)name_taken;
    (void)rewrite;
    (void)lib;
    before.count = 0;
    e.init = korvel_init;
    e.get_version = korvel_get_version;
    e.vec3_dot = korvel_vec3_dot;
    e.mesh = korvel_mesh_chunk_section;
    e.cull = korvel_cull_aabb_batch;
    {
        /* The host's own file: everything else mapped came with the library. */
        mapped_file self;
        if (file_mapped_at((uintptr_t)&main, &self)) {
            self.path = strdup("");
            before.file[before.count++] = self;
        }
    }
#else
    if (name_taken != NULL) check(take_names(name_taken), "another object holds the names of the descriptors to come");
    list_mapped_files(&before, "");
    {
        char memfd_name[64];
        const char *load_path = argv[i], *error;
        int loader_errno;
        if (memfd) {
            check(memfd_copy(argv[i], memfd_name, sizeof memfd_name), "the library copied into a memfd");
            load_path = memfd_name;
        }
        dlerror();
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
        if (preload != NULL && realpath(preload, real) != NULL && before.count < MAPPED_FILES_MAX) {
            list_mapped_files(&after_preload_scratch, real);
            if (after_preload_scratch.count > 0) before.file[before.count++] = after_preload_scratch.file[0];
        }
    }
    entry_points_work(&e);
    heap_mapped_is(&before, (uintptr_t)e.init, argv[i + 1]);
#ifndef KORVEL_LINKED
    if (rewrite != NULL) {
        check(dlclose(lib) == 0, "the library unloaded");
        check(rewrite_in_place(rewrite), "the bundled file rewritten in place after the unload");
    }
#endif
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
