/* The files a process has mapped, as the kernel names them in
 * /proc/self/maps: by each file's own path, whatever name the loader was
 * given (korvel opens its heap through /proc/self/fd/N, which is all the
 * loader's own list knows of it). */
#ifndef KORVEL_TESTS_MAPPED_FILES_H
#define KORVEL_TESTS_MAPPED_FILES_H

#include <limits.h>
#include <stdio.h>
#include <string.h>

#define MAPPED_FILES_MAX 256

typedef struct {
    int count;
    char path[MAPPED_FILES_MAX][PATH_MAX];
} mapped_files;

/* Every distinct file mapped now whose path contains `part` ("" for all). */
static void list_mapped_files(mapped_files *out, const char *part) {
    char line[PATH_MAX + 256];
    FILE *maps = fopen("/proc/self/maps", "r");
    out->count = 0;
    if (maps == NULL) return;
    while (fgets(line, sizeof line, maps) != NULL) {
        char *path = strchr(line, '/');
        int i, seen = 0;
        if (path == NULL) continue;
        path[strcspn(path, "\n")] = '\0';
        if (strstr(path, part) == NULL) continue;
        for (i = 0; i < out->count && !seen; ++i) seen = strcmp(out->path[i], path) == 0;
        if (!seen && out->count < MAPPED_FILES_MAX) snprintf(out->path[out->count++], PATH_MAX, "%s", path);
    }
    fclose(maps);
}

#endif
