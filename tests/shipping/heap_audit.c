/* An audit module for the clean-machine checks (LD_AUDIT): for every object
 * the loader opens by a /proc/.../fd/N name, as korvel opens its sealed heap
 * copy, it appends "NAME FILE" to the file named by KORVEL_HEAP_AUDIT_OUTPUT,
 * FILE being what that descriptor is (a memfd prints as /memfd:NAME
 * (deleted)). The descriptor is still open while the loader maps the
 * object, so this names the very memory that was loaded. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

unsigned la_version(unsigned version) {
    (void)version;
    return LAV_CURRENT;
}

unsigned la_objopen(struct link_map* map, Lmid_t lmid, uintptr_t* cookie) {
    (void)lmid;
    (void)cookie;
    const char* output = getenv("KORVEL_HEAP_AUDIT_OUTPUT");
    const char* fd = strstr(map->l_name, "/fd/");
    if (output == NULL || strncmp(map->l_name, "/proc/", 6) != 0 || fd == NULL) return 0;
    char link[64], file[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%s", fd + 4);
    const ssize_t length = readlink(link, file, sizeof file - 1);
    if (length <= 0) return 0;
    file[length] = '\0';
    char line[4096 + 256];
    const int size = snprintf(line, sizeof line, "%s %s\n", map->l_name, file);
    const int out = open(output, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (out < 0) return 0;
    if (size > 0 && write(out, line, (size_t)size) < 0) { /* nothing to do: the check reports the missing line */ }
    close(out);
    return 0;
}
