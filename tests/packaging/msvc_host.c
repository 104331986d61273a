/* A C host as MSVC builds one: compiled by clang for the MSVC target in
 * MSVC's mode, linked by lld-link with korvel.lib and no C runtime (its
 * entry point is its own), so that only korvel.h and the import library
 * are under test. Its exit status is 0 when every entry point gave its
 * known answer, else the number of the first that did not. */
#include "korvel.h"

/* Without a C runtime: MSVC's compilers ask for this symbol from any
 * program that uses floating point, and the runtime would define it. The
 * buffers are static, zeroed by the loader (a zeroed local would be a call
 * of the runtime's memset). */
int _fltused = 0;
static uint8_t section[KORVEL_SECTION_BYTES];
static korvel_face_vertex mesh[64];
static korvel_frustum_planes planes;

int korvel_msvc_host_start(void) {
    korvel_aabb box = {0, 0, 0, 1, 1, 1};
    uint8_t bits = 0;
    int p;
    for (p = 0; p < 6; ++p) planes.planes[p][3] = 1;
    section[0] = 7;
    if (korvel_init() != 0 || korvel_get_version() != KORVEL_VERSION) return 1;
    if (korvel_vec3_dot(1, 2, 3, 4, 5, 6) != 32.0f) return 2;
    if (korvel_mesh_chunk_section(section, mesh, 64) != 36 || mesh[0].block != 7) return 3;
    if (korvel_cull_aabb_batch(&planes, &box, 1, &bits) != 1 || bits != 1) return 4;
    if (korvel_mesh_chunk_section(0, mesh, 64) != -1) return 5;
    return 0;
}
