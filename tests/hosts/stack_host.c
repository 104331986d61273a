/* Loading a library from a thread with a small stack, as hosts that load
 * plugins from worker threads do: korvel's constructor opens its heap on
 * the loading thread's stack, and must fit where a trivial library does.
 *
 *   stack_host BYTES LIBRARY       a thread of BYTES (pthread_attr_setstacksize)
 *                                  loads LIBRARY; a stack overflow ends the
 *                                  process with SIGSEGV; BYTES "smallest" is
 *                                  the smallest the C library makes,
 *                                  PTHREAD_STACK_MIN (16 KiB on x86-64,
 *                                  128 KiB on aarch64)
 *   stack_host --measure LIBRARY...
 *                                  for each, in fresh processes, loaded on a
 *                                  fiber whose stack ends at a guard page:
 *                                  the stack its load used (painted) and the
 *                                  smallest such stack, to 256 bytes, that it
 *                                  loads on */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

static const char *library;

static void *load(void *unused) {
    (void)unused;
    return dlopen(library, RTLD_NOW | RTLD_LOCAL);
}

/* Loads `library` on a thread of `bytes` (rounded up to whole pages by the
 * C library); 1 if it loaded. */
static int load_on_thread(size_t bytes) {
    pthread_attr_t attributes;
    pthread_t thread;
    void *handle = NULL;
    pthread_attr_init(&attributes);
    if (pthread_attr_setstacksize(&attributes, bytes) != 0 || pthread_create(&thread, &attributes, load, NULL) != 0)
        return 0;
    pthread_join(thread, &handle);
    return handle != NULL;
}

static ucontext_t caller, fiber;
static void *fiber_handle;

static void load_on_fiber(void) {
    fiber_handle = load(NULL);
    swapcontext(&fiber, &caller);
}

/* Loads `library` on a stack of exactly `bytes` of our own, ending above an
 * inaccessible page (so it can be smaller than a thread's least), after
 * painting it; the bytes it used, or 0 if it did not load. */
static size_t load_on_own_stack(size_t bytes) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE), pages = (bytes + page - 1) / page;
    unsigned char *mapping = mmap(NULL, (pages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    unsigned char *bottom;
    size_t untouched = 0;
    if (mapping == MAP_FAILED || mprotect(mapping, page, PROT_NONE) != 0) return 0;
    bottom = mapping + page;
    memset(bottom, 0xA5, bytes);
    getcontext(&fiber);
    fiber.uc_stack.ss_sp = bottom;
    fiber.uc_stack.ss_size = bytes;
    fiber.uc_link = NULL;
    makecontext(&fiber, load_on_fiber, 0);
    swapcontext(&caller, &fiber);
    while (untouched < bytes && bottom[untouched] == 0xA5) ++untouched;
    return fiber_handle != NULL ? bytes - untouched : 0;
}

/* In a child process, a load on a stack of `bytes`: what it used, or 0 if
 * it did not load (or overflowed). */
static size_t in_child(size_t bytes) {
    int status, pipe_ends[2];
    size_t used = 0;
    pid_t child;
    if (pipe(pipe_ends) != 0) return 0;
    child = fork();
    if (child == 0) {
        used = load_on_own_stack(bytes);
        _exit(write(pipe_ends[1], &used, sizeof used) == sizeof used ? 0 : 1);
    }
    close(pipe_ends[1]);
    if (read(pipe_ends[0], &used, sizeof used) != sizeof used) used = 0;
    close(pipe_ends[0]);
    if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) used = 0;
    return used;
}

static void measure(void) {
    const size_t step = 256;
    size_t low = 1, high = 256; /* steps */
    printf("%s: stack used %zu bytes", library, in_child(1 << 20));
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (in_child(mid * step) != 0)
            high = mid;
        else
            low = mid + 1;
    }
    printf("; smallest stack it loads on: %zu bytes\n", low * step);
}

int main(int argc, char **argv) {
    int i;
    if (argc >= 3 && strcmp(argv[1], "--measure") == 0) {
        for (i = 2; i < argc; ++i) {
            library = argv[i];
            measure();
        }
        return 0;
    }
    if (argc != 3) {
        fprintf(stderr, "usage: %s BYTES LIBRARY | --measure LIBRARY...\n", argv[0]);
        return 2;
    }
    library = argv[2];
    const size_t bytes = strcmp(argv[1], "smallest") == 0 ? (size_t)PTHREAD_STACK_MIN : (size_t)strtoul(argv[1], NULL, 10);
    if (!load_on_thread(bytes)) {
        printf("FAIL %s did not load on a thread of %zu bytes\n1 passed, 1 failed\n", library, bytes);
        return 1;
    }
    printf("ok   %s loads on a thread of %zu bytes\n1 passed, 0 failed\n", library, bytes);
    return 0;
}
