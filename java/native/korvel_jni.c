/*
 * The native half of korvel.Korvel: turns the Java arguments into the
 * pointers libkorvel.so takes, and calls it. Korvel.java has already checked
 * every argument it can see (nulls, sizes, counts, order, writability); what
 * only this side sees is the addresses, so alignment and overlap are checked
 * here, before the library is called, and reported by a code Korvel.java
 * turns into an exception.
 *
 * Each buffer comes either as a primitive array or as a direct buffer (the
 * other one null) plus an offset in elements from its start. Direct
 * addresses are taken first, then arrays are pinned with
 * GetPrimitiveArrayCritical: no other JNI call may run while an array is
 * pinned, so nothing between pinning and releasing calls back into the JVM.
 * Outputs are released with mode 0 (copied back if the JVM had to copy),
 * inputs with JNI_ABORT.
 */
#include <jni.h>
#include <stdint.h>

#include "korvel.h"
#include "korvel_Korvel.h"

/* Must match the constants of the same names in Korvel.java. */
enum {
    MISALIGNED_OUT = -2,
    MISALIGNED_PLANES = -3,
    MISALIGNED_BOXES = -4,
    BITS_OVERLAP_INPUTS = -5
};

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved) {
    (void)vm;
    (void)reserved;
    return JNI_VERSION_1_8;
}

JNIEXPORT jint JNICALL Java_korvel_Korvel_nativeVersion(JNIEnv *env, jclass cls) {
    (void)env;
    (void)cls;
    return korvel_get_version();
}

JNIEXPORT jint JNICALL Java_korvel_Korvel_nativeInit(JNIEnv *env, jclass cls) {
    (void)env;
    (void)cls;
    return korvel_init();
}

JNIEXPORT jfloat JNICALL Java_korvel_Korvel_nativeVec3Dot(JNIEnv *env, jclass cls, jfloat ax, jfloat ay,
                                                          jfloat az, jfloat bx, jfloat by, jfloat bz) {
    (void)env;
    (void)cls;
    return korvel_vec3_dot(ax, ay, az, bx, by, bz);
}

static int misaligned(const void *pointer, uintptr_t alignment) {
    return ((uintptr_t)pointer & (alignment - 1)) != 0;
}

static int overlap(const void *a, uintptr_t a_bytes, const void *b, uintptr_t b_bytes) {
    const uintptr_t a0 = (uintptr_t)a, b0 = (uintptr_t)b;
    return a0 < b0 + b_bytes && b0 < a0 + a_bytes;
}

/* A direct buffer's address, or NULL when the argument is an array. */
static uint8_t *direct_address(JNIEnv *env, jobject buffer) {
    return buffer != NULL ? (uint8_t *)(*env)->GetDirectBufferAddress(env, buffer) : NULL;
}

JNIEXPORT jint JNICALL Java_korvel_Korvel_nativeMesh(JNIEnv *env, jclass cls, jbyteArray section_array,
                                                     jobject section_buffer, jint section_offset,
                                                     jbyteArray out_array, jobject out_buffer, jint out_offset,
                                                     jint capacity) {
    (void)cls;
    uint8_t *section = direct_address(env, section_buffer);
    uint8_t *out = direct_address(env, out_buffer);
    uint8_t *section_pinned = NULL, *out_pinned = NULL;
    if (section_array != NULL) {
        section_pinned = (*env)->GetPrimitiveArrayCritical(env, section_array, NULL);
        if (section_pinned == NULL) return 0; /* OutOfMemoryError pending */
        section = section_pinned;
    }
    if (out_array != NULL) {
        out_pinned = (*env)->GetPrimitiveArrayCritical(env, out_array, NULL);
        if (out_pinned == NULL) {
            if (section_pinned != NULL) (*env)->ReleasePrimitiveArrayCritical(env, section_array, section_pinned, JNI_ABORT);
            return 0;
        }
        out = out_pinned;
    }
    section += section_offset;
    out += out_offset;
    const jint result = misaligned(out, 2)
                            ? MISALIGNED_OUT
                            : korvel_mesh_chunk_section(section, (korvel_face_vertex *)(void *)out, capacity);
    if (out_pinned != NULL) (*env)->ReleasePrimitiveArrayCritical(env, out_array, out_pinned, 0);
    if (section_pinned != NULL) (*env)->ReleasePrimitiveArrayCritical(env, section_array, section_pinned, JNI_ABORT);
    return result;
}

static jint cull_checked(const uint8_t *planes, const uint8_t *boxes, jint count, uint8_t *bits) {
    if (misaligned(planes, 4)) return MISALIGNED_PLANES;
    if (misaligned(boxes, 4)) return MISALIGNED_BOXES;
    const uintptr_t bits_bytes = (uintptr_t)KORVEL_BITSET_BYTES(count);
    if (overlap(bits, bits_bytes, planes, sizeof(korvel_frustum_planes)) ||
        overlap(bits, bits_bytes, boxes, (uintptr_t)count * sizeof(korvel_aabb))) {
        return BITS_OVERLAP_INPUTS;
    }
    return korvel_cull_aabb_batch((const korvel_frustum_planes *)(const void *)planes,
                                  (const korvel_aabb *)(const void *)boxes, count, bits);
}

JNIEXPORT jint JNICALL Java_korvel_Korvel_nativeCull(JNIEnv *env, jclass cls, jfloatArray planes_array,
                                                     jobject planes_buffer, jint planes_offset,
                                                     jfloatArray boxes_array, jobject boxes_buffer,
                                                     jint boxes_offset, jint count, jbyteArray bits_array,
                                                     jobject bits_buffer, jint bits_offset) {
    (void)cls;
    uint8_t *planes = direct_address(env, planes_buffer);
    uint8_t *boxes = direct_address(env, boxes_buffer);
    uint8_t *bits = direct_address(env, bits_buffer);
    uint8_t *planes_pinned = NULL, *boxes_pinned = NULL, *bits_pinned = NULL;
    jint result = 0; /* returned only with an OutOfMemoryError pending */
    if (planes_array != NULL && (planes_pinned = (*env)->GetPrimitiveArrayCritical(env, planes_array, NULL)) == NULL)
        goto release;
    if (boxes_array != NULL && (boxes_pinned = (*env)->GetPrimitiveArrayCritical(env, boxes_array, NULL)) == NULL)
        goto release;
    if (bits_array != NULL && (bits_pinned = (*env)->GetPrimitiveArrayCritical(env, bits_array, NULL)) == NULL)
        goto release;
    if (planes_pinned != NULL) planes = planes_pinned;
    if (boxes_pinned != NULL) boxes = boxes_pinned;
    if (bits_pinned != NULL) bits = bits_pinned;
    result = cull_checked(planes + (uintptr_t)planes_offset * sizeof(float),
                          boxes + (uintptr_t)boxes_offset * sizeof(float), count, bits + bits_offset);
release:
    if (bits_pinned != NULL) (*env)->ReleasePrimitiveArrayCritical(env, bits_array, bits_pinned, 0);
    if (boxes_pinned != NULL) (*env)->ReleasePrimitiveArrayCritical(env, boxes_array, boxes_pinned, JNI_ABORT);
    if (planes_pinned != NULL) (*env)->ReleasePrimitiveArrayCritical(env, planes_array, planes_pinned, JNI_ABORT);
    return result;
}
