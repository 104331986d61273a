/* The files a process has mapped, as the kernel names them in
 * /proc/self/maps: each by its device, inode and printed path (a newline in
 * a name printed as \012, " (deleted)" after a deleted file or a memfd,
 * any length). korvel's heap is a sealed memfd, whatever name the loader was
 * given for it: printed "/memfd:korvel-heap-DIGEST (deleted)" for its copy
 * of the bundled file, "/memfd:korvel-heap-system-IDENTITY (deleted)" for
 * its copy of the system's file.
 *
 * KORVEL_TEST_PROC names another mount of the process filesystem to read
 * instead of /proc (a case that puts a forged folder over /proc reads the
 * real one there). */
#ifndef KORVEL_TESTS_MAPPED_FILES_H
#define KORVEL_TESTS_MAPPED_FILES_H

#include <dlfcn.h>
#include <link.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#define MAPPED_FILES_MAX 256
#define KORVEL_HEAP_PREFIX "/memfd:korvel-heap-"

typedef struct {
    char device[32];
    unsigned long inode;
    char *path; /* as printed, owned */
} mapped_file;

typedef struct {
    int count;
    mapped_file file[MAPPED_FILES_MAX];
} mapped_files;

static inline FILE *open_own_maps(void) {
    const char *proc = getenv("KORVEL_TEST_PROC");
    char name[4096];
    snprintf(name, sizeof name, "%s/self/maps", proc != NULL ? proc : "/proc");
    return fopen(name, "r");
}

/* Parses one line; the path (NULL for none) points into `line`. */
static inline int parse_maps_line(char *line, uintptr_t *start, uintptr_t *end, mapped_file *out) {
    int consumed = 0;
    unsigned long long s, e;
    if (sscanf(line, "%llx-%llx %*s %*s %31s %lu %n", &s, &e, out->device, &out->inode, &consumed) < 4) return 0;
    *start = (uintptr_t)s;
    *end = (uintptr_t)e;
    line[strcspn(line, "\n")] = '\0';
    out->path = line[consumed] != '\0' ? line + consumed : NULL;
    return 1;
}

static inline void free_mapped_files(mapped_files *list) {
    int i;
    for (i = 0; i < list->count; ++i) free(list->file[i].path);
    list->count = 0;
}

/* Every distinct mapped file (device, inode and path) whose path contains
 * `part` ("" for all files; anonymous mappings and [stack] and the like are
 * left out). */
static inline void list_mapped_files(mapped_files *out, const char *part) {
    char *line = NULL;
    size_t capacity = 0;
    FILE *maps = open_own_maps();
    out->count = 0;
    if (maps == NULL) return;
    while (getline(&line, &capacity, maps) > 0) {
        mapped_file f;
        uintptr_t start, end;
        int i, seen = 0;
        if (!parse_maps_line(line, &start, &end, &f) || f.path == NULL || f.path[0] != '/') continue;
        if (strstr(f.path, part) == NULL) continue;
        for (i = 0; i < out->count && !seen; ++i)
            seen = out->file[i].inode == f.inode && strcmp(out->file[i].device, f.device) == 0 &&
                   strcmp(out->file[i].path, f.path) == 0;
        if (!seen && out->count < MAPPED_FILES_MAX) {
            f.path = strdup(f.path);
            out->file[out->count++] = f;
        }
    }
    free(line);
    fclose(maps);
}

/* The device and inode of the file mapped at `address`; 0 if none. */
static inline int file_mapped_at(uintptr_t address, mapped_file *out) {
    char *line = NULL;
    size_t capacity = 0;
    int found = 0;
    FILE *maps = open_own_maps();
    if (maps == NULL) return 0;
    while (!found && getline(&line, &capacity, maps) > 0) {
        uintptr_t start, end;
        found = parse_maps_line(line, &start, &end, out) && address >= start && address < end;
    }
    out->path = NULL;
    free(line);
    fclose(maps);
    return found;
}

/* The printed name of the memfd of korvel's sealed copy of the system file
 * `file`, named for the file's device, inode, size and modification time; 0
 * if `file` cannot be read. */
static inline int system_copy_printed(const char *file, char *printed, size_t size) {
    struct stat st;
    if (stat(file, &st) != 0) return 0;
    snprintf(printed, size, "%ssystem-%llx-%llu-%lld-%lld.%09ld (deleted)", KORVEL_HEAP_PREFIX,
             (unsigned long long)st.st_dev, (unsigned long long)st.st_ino, (long long)st.st_size,
             (long long)st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return 1;
}

static inline int is_korvel_copy(const char *path) {
    return strncmp(path, KORVEL_HEAP_PREFIX, strlen(KORVEL_HEAP_PREFIX)) == 0;
}

/* A mimalloc heap: korvel's sealed copy, or any file named libmimalloc.so.3. */
static inline int is_heap_file(const char *path) {
    const char *slash = strrchr(path, '/');
    return is_korvel_copy(path) || (slash != NULL && strncmp(slash + 1, "libmimalloc.so.3", 16) == 0);
}

/* How many distinct files mapped now are a mimalloc heap. */
static inline int count_mapped_heaps(void) {
    mapped_files all;
    int i, heaps = 0;
    list_mapped_files(&all, "");
    for (i = 0; i < all.count; ++i) heaps += is_heap_file(all.file[i].path);
    free_mapped_files(&all);
    return heaps;
}

/* A handle (RTLD_NOLOAD) of an object whose first segment is mapped from a
 * file `is_wanted` accepts; NULL if none is loaded. */
typedef struct {
    int (*is_wanted)(const char *path);
    void *handle;
} heap_search;

static inline int find_heap_object(struct dl_phdr_info *info, size_t size, void *data) {
    heap_search *search = (heap_search *)data;
    mapped_file f;
    int i;
    (void)size;
    for (i = 0; i < info->dlpi_phnum; ++i) {
        char *line = NULL;
        size_t capacity = 0;
        FILE *maps;
        const void *address = (const void *)(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
        maps = open_own_maps();
        while (maps != NULL && getline(&line, &capacity, maps) > 0) {
            uintptr_t start, end;
            if (parse_maps_line(line, &start, &end, &f) && (uintptr_t)address >= start && (uintptr_t)address < end) {
                if (f.path != NULL && search->is_wanted(f.path))
                    search->handle = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
                break;
            }
        }
        free(line);
        if (maps != NULL) fclose(maps);
        return search->handle != NULL;
    }
    return 0;
}

/* The object mapped from korvel's sealed heap copy. */
static inline void *open_korvel_heap(void) {
    heap_search search = {is_korvel_copy, NULL};
    dl_iterate_phdr(find_heap_object, &search);
    return search.handle;
}

/* The first object mapped from a mimalloc heap file, whichever. */
static inline void *open_any_heap(void) {
    heap_search search = {is_heap_file, NULL};
    dl_iterate_phdr(find_heap_object, &search);
    return search.handle;
}

#endif
