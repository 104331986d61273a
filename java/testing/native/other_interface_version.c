/*
 * A test fixture, never shipped: a shared object that calls itself
 * libkorvel.so.1 and has the five entry points, but answers interface
 * version 99, for the loading test to check that korvel.jar refuses it by
 * name. The binding stops at the version, so the other four are only there
 * for the JNI library to bind to; they reject every call.
 */
#include "korvel.h"

int32_t korvel_init(void) { return 0; }

int32_t korvel_get_version(void) { return 99; }

float korvel_vec3_dot(float ax, float ay, float az, float bx, float by, float bz) {
    (void)ax, (void)ay, (void)az, (void)bx, (void)by, (void)bz;
    return 0.0f;
}

int32_t korvel_mesh_chunk_section(const uint8_t *section, korvel_face_vertex *out, int32_t capacity) {
    (void)section, (void)out, (void)capacity;
    return -1;
}

int32_t korvel_cull_aabb_batch(const korvel_frustum_planes *planes, const korvel_aabb *boxes, int32_t count,
                               uint8_t *bits) {
    (void)planes, (void)boxes, (void)count, (void)bits;
    return -1;
}
