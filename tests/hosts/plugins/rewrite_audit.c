/* An LD_AUDIT module that rewrites korvel's heap between its checks and
 * the load: when the loader is about to open a name that holds "/fd/" (the
 * descriptor name korvel opens its heap by), it writes the bytes of
 * KORVEL_TEST_REWRITE_WITH over the file KORVEL_TEST_REWRITE, in place, and
 * over whatever that name opens for writing. A heap opener that lets the
 * loader map anything but the bytes it checked then runs the planted code. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

unsigned int la_version(unsigned int version) { return version; }

static void write_over(const char *target, const char *source) {
    static char bytes[1 << 22];
    ssize_t size;
    int in = open(source, O_RDONLY), out;
    if (in < 0) return;
    size = read(in, bytes, sizeof bytes);
    close(in);
    out = open(target, O_WRONLY);
    if (out < 0 || size <= 0) return;
    if (pwrite(out, bytes, (size_t)size, 0) != size) {
        /* a sealed copy refuses: nothing to do */
    }
    close(out);
}

char *la_objsearch(const char *name, uintptr_t *cookie, unsigned int flag) {
    const char *file = getenv("KORVEL_TEST_REWRITE"), *with = getenv("KORVEL_TEST_REWRITE_WITH");
    (void)cookie;
    if (flag == LA_SER_ORIG && file != NULL && with != NULL && strstr(name, "/fd/") != NULL) {
        write_over(file, with);
        write_over(name, with);
    }
    return (char *)name;
}
