/* The public header as a C host sees it: it must compile as C99 and C11
 * with every warning as an error, and the entry points link and run. */
#include "korvel.h"

#include <stdio.h>
#include <string.h>

int main(void) {
    static uint8_t section[KORVEL_SECTION_BYTES];
    static korvel_face_vertex out[KORVEL_MAX_SECTION_VERTICES];
    korvel_frustum_planes planes;
    korvel_aabb box = {0, 0, 0, 1, 1, 1};
    uint8_t bits[KORVEL_BITSET_BYTES(1)] = {0};
    int32_t n;

    memset(&planes, 0, sizeof planes);
    section[0] = 7;
    if (korvel_init() != 0 || korvel_get_version() != KORVEL_VERSION) return 1;
    if (korvel_vec3_dot(1, 2, 3, 4, 5, 6) != 32.0f) return 2;
    n = korvel_mesh_chunk_section(section, out, KORVEL_MAX_SECTION_VERTICES);
    if (n != 36 || out[0].face != KORVEL_FACE_NEG_Y || out[0].light != KORVEL_LIGHT || out[0].block != 7) return 3;
    if (korvel_cull_aabb_batch(&planes, &box, 1, bits) != 1 || bits[0] != 1) return 4;
    if (korvel_mesh_chunk_section(NULL, out, 1) != -1) return 5;
    printf("C host: %d records, version %d\n", (int)n, (int)korvel_get_version());
    return 0;
}
