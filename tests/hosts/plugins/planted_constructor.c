/* A library that must never be run by korvel's heap opener: its
 * constructor prints and writes the marker file named by
 * KORVEL_TEST_MARKER, so a case that loads it shows both. It also has the
 * names of mimalloc's that the opener looks up. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

__attribute__((constructor)) static void planted(void) {
    const char *marker = getenv("KORVEL_TEST_MARKER");
    printf("planted constructor ran\n");
    fflush(stdout);
    if (marker != NULL) {
        FILE *f = fopen(marker, "w");
        if (f != NULL) fclose(f);
    }
}

int mi_version(void) { return 301; }
void *mi_malloc_aligned(size_t size, size_t alignment) { return aligned_alloc(alignment, size); }
void *mi_zalloc_aligned(size_t size, size_t alignment) {
    void *p = aligned_alloc(alignment, size);
    if (p != NULL) memset(p, 0, size);
    return p;
}
void *mi_realloc_aligned(void *p, size_t size, size_t alignment) {
    (void)alignment;
    return realloc(p, size);
}
void mi_free(void *p) { free(p); }
