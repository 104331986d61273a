/*
 * The native half of korvel.Korvel: turns the Java arguments into the
 * pointers libkorvel.so takes, and calls it. Korvel.java has already checked
 * every argument it can see (nulls, sizes, counts, order, writability) on
 * one reading of each buffer's position and limit; this side checks what
 * only it sees, before the library is called: that each part lies inside
 * the buffer's real memory, and the addresses' alignment and overlap. It
 * reports a fault by a code Korvel.java turns into an exception; nothing
 * has been written then.
 *
 * Each buffer comes either as a primitive array or as a direct buffer (the
 * other one NULL), plus the element its part starts at. A direct buffer is
 * used in place, its part bounded by its capacity. An array is
 * never pinned: holding GetPrimitiveArrayCritical across a call stalls
 * every thread that allocates while it is held (G1's GC locker), which
 * with many threads ends in spurious OutOfMemoryErrors. Its part is copied
 * (Get<Type>ArrayRegion, bounded by GetArrayLength) into a scratch area of
 * the calling thread's own, and only the bytes the library wrote are
 * copied back (Set<Type>ArrayRegion), so calls that write disjoint parts
 * of one array never undo each other. The scratch area is allocated on a
 * thread's first call with an array and freed when the thread ends; it is
 * used within one call only, which runs on one OS thread from start to end
 * (a virtual thread's carrier), so no two calls ever share it.
 */
#define _GNU_SOURCE /* dladdr */
#include <dlfcn.h>
#include <jni.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "korvel.h"
#include "korvel_Korvel.h"

/* Must match the constants of the same names in Korvel.java. */
enum {
    MISALIGNED_OUT = -2,
    MISALIGNED_PLANES = -3,
    MISALIGNED_BOXES = -4,
    BITS_OVERLAP_INPUTS = -5,
    SECTION_OUTSIDE = -6,
    OUT_OUTSIDE = -7,
    PLANES_OUTSIDE = -8,
    BOXES_OUTSIDE = -9,
    BITS_OUTSIDE = -10,
    NO_SCRATCH = -11
};

/* The scratch area: a whole mesh and its section, or a chunk of boxes and
 * their bits. No mesh is longer than KORVEL_MAX_SECTION_VERTICES records,
 * so a larger capacity is clamped to that; a longer batch of boxes is
 * culled a chunk at a time, each chunk a whole number of bitset bytes. */
#define OUT_SCRATCH_BYTES ((size_t)KORVEL_MAX_SECTION_VERTICES * sizeof(korvel_face_vertex))
#define SCRATCH_BYTES (OUT_SCRATCH_BYTES + KORVEL_SECTION_BYTES)
#define CHUNK_BOXES 32768
#define CHUNK_BOXES_BYTES ((size_t)CHUNK_BOXES * sizeof(korvel_aabb))
_Static_assert(CHUNK_BOXES % 8 == 0, "a chunk's bits are whole bytes");
_Static_assert(CHUNK_BOXES_BYTES + KORVEL_BITSET_BYTES(CHUNK_BOXES) <= SCRATCH_BYTES, "a chunk fits the scratch area");

static pthread_key_t scratch_key;
static jfieldID buffer_capacity;

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved) {
    (void)reserved;
    JNIEnv *env;
    if ((*vm)->GetEnv(vm, (void **)&env, JNI_VERSION_1_8) != JNI_OK) return JNI_ERR;
    /* The field GetDirectBufferCapacity reads, read without its second
     * check that the object is a direct buffer, which
     * GetDirectBufferAddress has made already. */
    jclass buffer = (*env)->FindClass(env, "java/nio/Buffer");
    if (buffer == NULL) return JNI_ERR;
    buffer_capacity = (*env)->GetFieldID(env, buffer, "capacity", "I");
    (*env)->DeleteLocalRef(env, buffer);
    if (buffer_capacity == NULL) return JNI_ERR;
    /* free is libc's, so a thread that ends after this library is
     * unloaded still frees its area through valid code. */
    if (pthread_key_create(&scratch_key, free) != 0) return JNI_ERR;
    return JNI_VERSION_1_8;
}

/* The calling thread's scratch area, allocated on its first use. */
static uint8_t *thread_scratch(void) {
    uint8_t *scratch = pthread_getspecific(scratch_key);
    if (scratch == NULL) {
        scratch = malloc(SCRATCH_BYTES);
        if (scratch != NULL && pthread_setspecific(scratch_key, scratch) != 0) {
            free(scratch);
            scratch = NULL;
        }
    }
    return scratch;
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

/* The path of the file this library's korvel symbols were bound to, as
 * the loader recorded it, for Korvel.java to check that it is the copy
 * beside this library and not one an earlier candidate left loaded. */
JNIEXPORT jbyteArray JNICALL Java_korvel_Korvel_nativeBoundLibrary(JNIEnv *env, jclass cls) {
    (void)cls;
    int32_t (*const symbol)(void) = korvel_get_version;
    void *address;
    memcpy(&address, &symbol, sizeof address);
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_fname == NULL) return NULL;
    const jsize length = (jsize)strlen(info.dli_fname);
    jbyteArray path = (*env)->NewByteArray(env, length);
    if (path != NULL) (*env)->SetByteArrayRegion(env, path, 0, length, (const jbyte *)info.dli_fname);
    return path;
}

static int misaligned(const void *pointer, uintptr_t alignment) {
    return ((uintptr_t)pointer & (alignment - 1)) != 0;
}

/* Whether two ranges share a byte; an empty range shares none. */
static int overlap(const void *a, uintptr_t a_bytes, const void *b, uintptr_t b_bytes) {
    const uintptr_t a0 = (uintptr_t)a, b0 = (uintptr_t)b;
    return a_bytes != 0 && b_bytes != 0 && a0 < b0 + b_bytes && b0 < a0 + a_bytes;
}

/* The part of a caller's buffer one call uses: `elements` elements of
 * `element_bytes` from element `first`. `data` is where the library finds
 * them: in the direct buffer itself, or in scratch memory for an array. */
typedef struct {
    jarray array; /* NULL when direct */
    jint first;
    jlong elements;
    size_t element_bytes;
    uint8_t *data;
} part;

static int inside(jlong first, jlong elements, jlong length) {
    return first >= 0 && elements >= 0 && length >= 0 && elements <= length - first;
}

/* Resolves one buffer argument (an array's part has its data placed in
 * scratch memory later). Returns 0 unless the part lies inside the array
 * or the direct buffer's capacity; nothing is read or written either way. */
static int resolve(JNIEnv *env, jarray array, jobject buffer, jint first, jlong elements, size_t element_bytes,
                   part *p) {
    *p = (part){array, first, elements, element_bytes, NULL};
    if (array != NULL) return inside(first, elements, (*env)->GetArrayLength(env, array));
    uint8_t *base = (*env)->GetDirectBufferAddress(env, buffer);
    if (base == NULL || !inside(first, elements, (*env)->GetIntField(env, buffer, buffer_capacity))) return 0;
    p->data = base + (size_t)first * element_bytes;
    return 1;
}

/* Where an array's part is copied to and from; a direct part stays put. */
static void place(part *p, uint8_t *scratch) {
    if (p->array != NULL) p->data = scratch;
}

/* Copies `elements` of an array's part, from element `skip` of the part,
 * into its scratch memory; nothing for a direct buffer. */
static void copy_in(JNIEnv *env, const part *p, jlong skip, jlong elements) {
    if (p->array == NULL) return;
    const jsize from = (jsize)(p->first + skip), n = (jsize)elements;
    if (p->element_bytes == sizeof(jfloat)) {
        (*env)->GetFloatArrayRegion(env, (jfloatArray)p->array, from, n, (jfloat *)(void *)p->data);
    } else {
        (*env)->GetByteArrayRegion(env, (jbyteArray)p->array, from, n, (jbyte *)p->data);
    }
}

/* Copies `bytes` the library wrote to a byte array's scratch memory back
 * to the array, from byte `skip` of the part; nothing for a direct buffer. */
static void copy_out(JNIEnv *env, const part *p, jlong skip, jlong bytes) {
    if (p->array == NULL || bytes == 0) return;
    (*env)->SetByteArrayRegion(env, (jbyteArray)p->array, (jsize)(p->first + skip), (jsize)bytes,
                               (const jbyte *)p->data);
}

JNIEXPORT jint JNICALL Java_korvel_Korvel_nativeMesh(JNIEnv *env, jclass cls, jbyteArray section_array,
                                                     jobject section_buffer, jint section_offset,
                                                     jbyteArray out_array, jobject out_buffer, jint out_offset,
                                                     jint capacity) {
    (void)cls;
    part section, out;
    if (!resolve(env, section_array, section_buffer, section_offset, KORVEL_SECTION_BYTES, 1, &section)) {
        return SECTION_OUTSIDE;
    }
    if (out_array != NULL && capacity > KORVEL_MAX_SECTION_VERTICES) capacity = KORVEL_MAX_SECTION_VERTICES;
    if (!resolve(env, out_array, out_buffer, out_offset, (jlong)capacity * (jlong)sizeof(korvel_face_vertex), 1,
                 &out)) {
        return OUT_OUTSIDE;
    }
    if (section_array != NULL || out_array != NULL) {
        uint8_t *scratch = thread_scratch();
        if (scratch == NULL) return NO_SCRATCH;
        place(&out, scratch);
        place(&section, scratch + OUT_SCRATCH_BYTES);
    }
    if (misaligned(out.data, 2)) return MISALIGNED_OUT;
    copy_in(env, &section, 0, KORVEL_SECTION_BYTES);
    const jint records = korvel_mesh_chunk_section(section.data, (korvel_face_vertex *)(void *)out.data, capacity);
    if (records > 0) copy_out(env, &out, 0, (jlong)records * (jlong)sizeof(korvel_face_vertex));
    return records;
}

/* Checks the three parts' addresses; 0 when the library may be called. A
 * part copied to scratch memory overlaps nothing of the caller's. */
static jint cull_addresses(const part *planes, const part *boxes, const part *bits) {
    if (misaligned(planes->data, 4)) return MISALIGNED_PLANES;
    if (misaligned(boxes->data, 4)) return MISALIGNED_BOXES;
    if (bits->array != NULL) return 0;
    const uintptr_t bits_bytes = (uintptr_t)bits->elements;
    if ((planes->array == NULL && overlap(bits->data, bits_bytes, planes->data, sizeof(korvel_frustum_planes))) ||
        (boxes->array == NULL &&
         overlap(bits->data, bits_bytes, boxes->data, (uintptr_t)boxes->elements * sizeof(float)))) {
        return BITS_OVERLAP_INPUTS;
    }
    return 0;
}

/* Culls `count` boxes from box `first`: copies in what comes from arrays,
 * calls the library and copies the chunk's bits back to an array. */
static jint cull_chunk(JNIEnv *env, const korvel_frustum_planes *planes, const part *boxes, const part *bits,
                       jint first, jint count) {
    const jlong box_skip = (jlong)first * KORVEL_AABB_FLOATS, bits_skip = first / 8;
    const jlong bits_bytes = KORVEL_BITSET_BYTES(count);
    copy_in(env, boxes, box_skip, (jlong)count * KORVEL_AABB_FLOATS);
    copy_in(env, bits, bits_skip, bits_bytes);
    const uint8_t *box_data = boxes->array != NULL ? boxes->data : boxes->data + (size_t)box_skip * sizeof(float);
    uint8_t *bit_data = bits->array != NULL ? bits->data : bits->data + bits_skip;
    const jint visible = korvel_cull_aabb_batch(planes, (const korvel_aabb *)(const void *)box_data, count, bit_data);
    if (visible >= 0) copy_out(env, bits, bits_skip, bits_bytes);
    return visible;
}

JNIEXPORT jint JNICALL Java_korvel_Korvel_nativeCull(JNIEnv *env, jclass cls, jfloatArray planes_array,
                                                     jobject planes_buffer, jint planes_offset,
                                                     jfloatArray boxes_array, jobject boxes_buffer,
                                                     jint boxes_offset, jint count, jbyteArray bits_array,
                                                     jobject bits_buffer, jint bits_offset) {
    (void)cls;
    if (count < 0) return korvel_cull_aabb_batch(NULL, NULL, count, NULL); /* the library's own answer */
    part planes, boxes, bits;
    if (!resolve(env, planes_array, planes_buffer, planes_offset, KORVEL_FRUSTUM_PLANE_FLOATS, sizeof(float),
                 &planes)) {
        return PLANES_OUTSIDE;
    }
    if (!resolve(env, boxes_array, boxes_buffer, boxes_offset, (jlong)count * KORVEL_AABB_FLOATS, sizeof(float),
                 &boxes)) {
        return BOXES_OUTSIDE;
    }
    if (!resolve(env, bits_array, bits_buffer, bits_offset, KORVEL_BITSET_BYTES(count), 1, &bits)) {
        return BITS_OUTSIDE;
    }
    korvel_frustum_planes planes_copy;
    place(&planes, (uint8_t *)(void *)&planes_copy);
    const int chunked = count > 0 && (boxes_array != NULL || bits_array != NULL);
    if (chunked) {
        uint8_t *scratch = thread_scratch();
        if (scratch == NULL) return NO_SCRATCH;
        place(&boxes, scratch);
        place(&bits, scratch + CHUNK_BOXES_BYTES);
    }
    const jint fault = cull_addresses(&planes, &boxes, &bits);
    if (fault != 0) return fault;
    /* An empty batch has nothing to read or write; the library, whose rule
     * for a count of 0 is -1, is not called. */
    if (count == 0) return 0;
    copy_in(env, &planes, 0, KORVEL_FRUSTUM_PLANE_FLOATS);
    const korvel_frustum_planes *planes_data = (const korvel_frustum_planes *)(const void *)planes.data;
    const jint chunk = chunked ? CHUNK_BOXES : count;
    jint visible = 0;
    for (jint first = 0; first < count; first += chunk) {
        const jint n = count - first < chunk ? count - first : chunk;
        const jint result = cull_chunk(env, planes_data, &boxes, &bits, first, n);
        if (result < 0) return result;
        visible += result;
    }
    return visible;
}
