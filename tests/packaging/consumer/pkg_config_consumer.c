/* Built with nothing but `pkg-config --cflags --libs korvel`: proves the
 * flags find korvel.h and libkorvel.so, and calls every entry point. */
#include <korvel.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    static uint8_t section[KORVEL_SECTION_BYTES];
    static korvel_face_vertex mesh[KORVEL_MAX_SECTION_VERTICES];
    korvel_frustum_planes planes;
    korvel_aabb box = {0, 0, 0, 1, 1, 1};
    uint8_t bits = 0;
    int32_t records, visible, ok;

    memset(section, 1, sizeof section);
    memset(&planes, 0, sizeof planes);
    planes.planes[0][0] = -1.0f; /* -x + 0.5 >= 0 holds at the box's min corner: kept */
    planes.planes[0][3] = 0.5f;
    records = korvel_mesh_chunk_section(section, mesh, KORVEL_MAX_SECTION_VERTICES);
    visible = korvel_cull_aabb_batch(&planes, &box, 1, &bits);

    /* A full section shows only its outside: six sides of 256 faces. */
    ok = korvel_init() == 0 && korvel_get_version() == KORVEL_VERSION && records == 6 * 256 * 6 &&
         visible == 1 && bits == 1 && korvel_vec3_dot(1, 2, 3, 4, 5, 6) == 32.0f;
    printf("korvel pkg-config consumer: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
