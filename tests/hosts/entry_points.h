/* The five entry points as a host holds them, found with dlsym or taken
 * from the linked library, and one call of each that must give its known
 * answer. The includer defines check(ok, what) first: each host counts and
 * prints its checks in its own way. */
#ifndef KORVEL_TESTS_ENTRY_POINTS_H
#define KORVEL_TESTS_ENTRY_POINTS_H

#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

#include "korvel.h"

typedef struct {
    int32_t (*init)(void);
    int32_t (*get_version)(void);
    float (*vec3_dot)(float, float, float, float, float, float);
    int32_t (*mesh)(const uint8_t *, korvel_face_vertex *, int32_t);
    int32_t (*cull)(const korvel_frustum_planes *, const korvel_aabb *, int32_t, uint8_t *);
} entry_points;

/* Non-zero when all five were found in `lib`. */
static inline int resolve(void *lib, entry_points *e) {
    *(void **)&e->init = dlsym(lib, "korvel_init");
    *(void **)&e->get_version = dlsym(lib, "korvel_get_version");
    *(void **)&e->vec3_dot = dlsym(lib, "korvel_vec3_dot");
    *(void **)&e->mesh = dlsym(lib, "korvel_mesh_chunk_section");
    *(void **)&e->cull = dlsym(lib, "korvel_cull_aabb_batch");
    return e->init && e->get_version && e->vec3_dot && e->mesh && e->cull;
}

static inline void entry_points_work(const entry_points *e) {
    static uint8_t section[KORVEL_SECTION_BYTES];
    static korvel_face_vertex mesh[64];
    korvel_frustum_planes planes;
    korvel_aabb box = {0, 0, 0, 1, 1, 1};
    uint8_t bits = 0;
    int p;
    memset(&planes, 0, sizeof planes);
    for (p = 0; p < 6; ++p) planes.planes[p][3] = 1;
    section[0] = 7;
    check(e->init() == 0 && e->get_version() == KORVEL_VERSION, "korvel_init and korvel_get_version");
    check(e->vec3_dot(1, 2, 3, 4, 5, 6) == 32.0f, "korvel_vec3_dot");
    check(e->mesh(section, mesh, 64) == 36 && mesh[0].block == 7, "korvel_mesh_chunk_section");
    check(e->cull(&planes, &box, 1, &bits) == 1 && bits == 1, "korvel_cull_aabb_batch");
}

#endif
