/* What a load and unload of a library costs, for the heap opener's figures
 * (docs/design/heap.md): each library in its own processes, the libraries
 * taking turns, so two builds are compared in the same run. It checks
 * nothing and is no test; pin it to one core (taskset) when timing.
 *
 *   load_cost reload CYCLES LIBRARY...   per process: one load, then the
 *                                        median of CYCLES load+unload cycles
 *                                        (5 processes per library)
 *   load_cost first RUNS LIBRARY...      the first load+unload of a fresh
 *                                        process, RUNS processes per library;
 *                                        their median, minimum and maximum
 * Times in milliseconds. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static double load_and_unload(const char *library) {
    const double start = now_ms();
    void *lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        exit(1);
    }
    dlclose(lib);
    return now_ms() - start;
}

static int by_value(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

static double median(double *values, int count) {
    qsort(values, (size_t)count, sizeof *values, by_value);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

/* The figure one child process measures, read back through a pipe. */
static double in_child(const char *library, int reload_cycles) {
    int pipe_ends[2];
    double figure = -1;
    pid_t child;
    if (pipe(pipe_ends) != 0) return -1;
    child = fork();
    if (child == 0) {
        if (reload_cycles > 0) {
            double *times = malloc(sizeof *times * (size_t)reload_cycles);
            int i;
            dlclose(dlopen(library, RTLD_NOW | RTLD_LOCAL));
            for (i = 0; i < reload_cycles; ++i) times[i] = load_and_unload(library);
            figure = median(times, reload_cycles);
        } else {
            figure = load_and_unload(library);
        }
        if (write(pipe_ends[1], &figure, sizeof figure) != sizeof figure) _exit(1);
        _exit(0);
    }
    close(pipe_ends[1]);
    if (read(pipe_ends[0], &figure, sizeof figure) != sizeof figure) figure = -1;
    close(pipe_ends[0]);
    waitpid(child, NULL, 0);
    return figure;
}

int main(int argc, char **argv) {
    const int reload = argc >= 4 && strcmp(argv[1], "reload") == 0;
    const int count = argc >= 4 ? atoi(argv[2]) : 0;
    const int libraries = argc - 3, runs = reload ? 5 : count;
    double *figures;
    int run, l;
    if (argc < 4 || (!reload && strcmp(argv[1], "first") != 0) || count <= 0) {
        fprintf(stderr, "usage: %s reload CYCLES LIBRARY... | first RUNS LIBRARY...\n", argv[0]);
        return 2;
    }
    figures = malloc(sizeof *figures * (size_t)(runs * libraries));
    for (run = 0; run < runs; ++run)
        for (l = 0; l < libraries; ++l) figures[l * runs + run] = in_child(argv[3 + l], reload ? count : 0);
    for (l = 0; l < libraries; ++l) {
        double *mine = figures + l * runs;
        const double middle = median(mine, runs);
        printf("%s: %s median %.3f ms (min %.3f, max %.3f over %d processes)\n", argv[3 + l],
               reload ? "reload" : "first load", middle, mine[0], mine[runs - 1], runs);
    }
    return 0;
}
