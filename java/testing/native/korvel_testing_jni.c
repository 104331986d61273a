/*
 * Test and benchmark support, never shipped: libkorvel.so called the
 * plainest way, for the binding to be compared with.
 *
 * - The oracle copies Java arrays into C memory, calls the library, and
 *   copies the whole output back: no pinning, no offsets, no shared code
 *   with the binding's native part.
 * - The timing loops call the library from C, N times over the same direct
 *   buffers the binding is timed on, so the benchmark can set the cost of a
 *   call through the binding against the C call in the same process.
 */
#include <jni.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include "korvel.h"
#include "korvel_testing_CLibrary.h"

JNIEXPORT jint JNICALL Java_korvel_testing_CLibrary_mesh(JNIEnv *env, jclass cls, jbyteArray section,
                                                         jbyteArray out, jint capacity) {
    (void)cls;
    uint8_t grid[KORVEL_SECTION_BYTES];
    (*env)->GetByteArrayRegion(env, section, 0, KORVEL_SECTION_BYTES, (jbyte *)grid);
    const jsize out_bytes = (*env)->GetArrayLength(env, out);
    korvel_face_vertex *records = malloc((size_t)out_bytes + sizeof(korvel_face_vertex));
    if (records == NULL) return -100;
    (*env)->GetByteArrayRegion(env, out, 0, out_bytes, (jbyte *)records);
    const jint result = korvel_mesh_chunk_section(grid, records, capacity);
    (*env)->SetByteArrayRegion(env, out, 0, out_bytes, (const jbyte *)records);
    free(records);
    return result;
}

JNIEXPORT jint JNICALL Java_korvel_testing_CLibrary_cull(JNIEnv *env, jclass cls, jfloatArray planes,
                                                         jfloatArray boxes, jint count, jbyteArray bits) {
    (void)cls;
    korvel_frustum_planes p;
    (*env)->GetFloatArrayRegion(env, planes, 0, KORVEL_FRUSTUM_PLANE_FLOATS, &p.planes[0][0]);
    const jsize box_floats = (*env)->GetArrayLength(env, boxes);
    const jsize bits_bytes = (*env)->GetArrayLength(env, bits);
    float *b = malloc(((size_t)box_floats + 1) * sizeof(float));
    uint8_t *v = malloc((size_t)bits_bytes + 1);
    jint result = -100;
    if (b != NULL && v != NULL) {
        (*env)->GetFloatArrayRegion(env, boxes, 0, box_floats, b);
        (*env)->GetByteArrayRegion(env, bits, 0, bits_bytes, (jbyte *)v);
        result = korvel_cull_aabb_batch(&p, (const korvel_aabb *)(const void *)b, count, v);
        (*env)->SetByteArrayRegion(env, bits, 0, bits_bytes, (const jbyte *)v);
    }
    free(b);
    free(v);
    return result;
}

static jlong now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (jlong)t.tv_sec * 1000000000 + t.tv_nsec;
}

/* The results are summed and returned beside the time so that no call can
 * be dropped as unused; sink[0] gets the sum. */
JNIEXPORT jlong JNICALL Java_korvel_testing_CLibrary_meshLoopNanos(JNIEnv *env, jclass cls, jobject section,
                                                                   jobject out, jint iterations,
                                                                   jlongArray sink) {
    (void)cls;
    const uint8_t *s = (*env)->GetDirectBufferAddress(env, section);
    korvel_face_vertex *o = (*env)->GetDirectBufferAddress(env, out);
    const jint capacity = (jint)((*env)->GetDirectBufferCapacity(env, out) / (jlong)sizeof(korvel_face_vertex));
    jlong sum = 0;
    const jlong start = now_ns();
    for (jint i = 0; i < iterations; ++i) sum += korvel_mesh_chunk_section(s, o, capacity);
    const jlong elapsed = now_ns() - start;
    (*env)->SetLongArrayRegion(env, sink, 0, 1, &sum);
    return elapsed;
}

JNIEXPORT jlong JNICALL Java_korvel_testing_CLibrary_cullLoopNanos(JNIEnv *env, jclass cls, jobject planes,
                                                                   jobject boxes, jint count, jobject bits,
                                                                   jint iterations, jlongArray sink) {
    (void)cls;
    const korvel_frustum_planes *p = (*env)->GetDirectBufferAddress(env, planes);
    const korvel_aabb *b = (*env)->GetDirectBufferAddress(env, boxes);
    uint8_t *v = (*env)->GetDirectBufferAddress(env, bits);
    jlong sum = 0;
    const jlong start = now_ns();
    for (jint i = 0; i < iterations; ++i) sum += korvel_cull_aabb_batch(p, b, count, v);
    const jlong elapsed = now_ns() - start;
    (*env)->SetLongArrayRegion(env, sink, 0, 1, &sum);
    return elapsed;
}
