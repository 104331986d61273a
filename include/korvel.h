/*
 * korvel: section meshing and frustum culling for voxel renderers.
 *
 * This header is the whole interface of libkorvel.so (Linux) and korvel.dll
 * (64-bit Windows), which give the same bytes for every input. It is valid
 * C99 and C++, declares the five entry points and the memory layouts they
 * exchange, and is all a host needs, whatever its language: every record is plain
 * little-endian data with the offsets asserted below, so a foreign-function
 * binding can mirror it field for field.
 *
 * Rules that hold for every function
 * ----------------------------------
 * - Ownership. Every buffer belongs to the caller. The library never frees,
 *   keeps, resizes or retains a pointer past the call; it never writes an
 *   input buffer. Nothing is allocated on the heap by any entry point.
 *   korvel.dll has no private heap at all (libkorvel.so opens one of its
 *   own when it is loaded, for no entry point's use).
 * - Errors. Functions that take pointers or counts return a signed 32-bit
 *   result: -1 means the arguments were rejected (a null pointer, a count or
 *   capacity of zero or less) and that nothing at all was read or written.
 *   Any other value is a count. Nothing is printed or logged, and no
 *   exception or signal ever crosses the boundary.
 * - Threads. There is no global or per-thread state, no lock and no handle:
 *   every function may be called from any thread at any time, concurrently,
 *   without calling korvel_init first. Concurrent calls may share input
 *   buffers; they must not share an output buffer (see each function), and
 *   the host must not touch a call's buffers while it runs.
 * - Arithmetic. All floating point is IEEE 754 single precision, every
 *   product and every partial sum rounded to float before the next step,
 *   in the order documented per function, never fused (no FMA). Results are
 *   bit-identical on every CPU. The floating-point environment (rounding
 *   mode, flush-to-zero) is neither read nor changed; documented results
 *   assume the default environment (round to nearest even, subnormals kept).
 * - Alignment. No buffer needs more than the natural alignment of its
 *   element type (2 bytes for face vertices, 4 for floats, 1 otherwise).
 * - Stack. Every entry point runs in KORVEL_STACK_BYTES (8 KiB) of stack,
 *   margin included: meshing uses about 5 KiB (a 4 KiB copy of the section
 *   and its own frame), culling about 1 KiB, the other three none. Fibers and
 *   small thread stacks need that much free at the call. A signal handler
 *   that calls korvel on an alternate stack (sigaltstack) needs room for the
 *   kernel's signal frame as well, which depends on the CPU's register
 *   state: give it at least sysconf(_SC_MINSIGSTKSZ) + KORVEL_STACK_BYTES.
 */
#ifndef KORVEL_H
#define KORVEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) || defined(__clang__)
#define KORVEL_API __attribute__((visibility("default")))
#else
#define KORVEL_API
#endif

/* The interface version returned by korvel_get_version. A host accepts a
 * library whose korvel_get_version() equals the KORVEL_VERSION it was
 * built with. */
#define KORVEL_VERSION 100

/* The release: 1.0.0. Its major version is the shared object's (the
 * SONAME libkorvel.so.1) and changes only with an incompatible interface;
 * minor and patch releases keep the interface version. */
#define KORVEL_RELEASE_MAJOR 1
#define KORVEL_RELEASE_MINOR 0
#define KORVEL_RELEASE_PATCH 0

/* Stack each entry point may use, margin included (see "Stack" above). */
#define KORVEL_STACK_BYTES 8192

/* ------------------------------------------------------------------------
 * Chunk section: the mesher's input
 *
 * 4096 bytes, one block id per voxel of a 16 x 16 x 16 cube. The byte of
 * voxel (x, y, z), each coordinate 0..15, is at index
 *
 *     y * 256 + z * 16 + x          (x fastest, then z, then y)
 *
 * 0 is empty; every value 1..255 is solid. All solid ids hide each other
 * alike; the id itself is only copied into the vertices. No header, no
 * padding, no alignment requirement.
 * ------------------------------------------------------------------------ */
#define KORVEL_SECTION_EDGE 16
#define KORVEL_SECTION_BYTES 4096

/* ------------------------------------------------------------------------
 * Face vertex: the mesher's output, 12 bytes, fields packed in this order.
 *
 *   offset  type  field  meaning
 *    0      u8    x      corner x, 0..16 (voxel units from the section's
 *    1      u8    y      corner y, 0..16  minimum corner; 16 is the far
 *    2      u8    z      corner z, 0..16  side of the outermost voxels)
 *    3      u8    face   face code, KORVEL_FACE_* below
 *    4      u16   u      texture corner u, 0 or 1
 *    6      u16   v      texture corner v, 0 or 1
 *    8      u16   block  the voxel's block id, 1..255, zero-extended
 *   10      u16   light  always 0xF0F0
 *
 * Every visible face is six consecutive records: two independent triangles
 * at the face's corners c(0,0), c(1,0), c(1,1) and c(0,0), c(1,1), c(0,1),
 * where c(u,v) is the voxel's minimum corner moved to the face's side and
 * then by u along the face's u axis and v along its v axis:
 *
 *   face   side  u axis  v axis
 *    0     -Y    +x      +z
 *    1     +Y    +x      +z
 *    2     -Z    +x      +y
 *    3     +Z    +x      +y
 *    4     -X    +z      +y
 *    5     +X    +z      +y
 *
 * Both faces of an axis use the same corner order, so seen from outside
 * faces 0, 3 and 4 wind counter-clockwise and 1, 2 and 5 clockwise: draw
 * with back-face culling off, or cull per face code.
 * ------------------------------------------------------------------------ */
typedef struct korvel_face_vertex {
    uint8_t x;
    uint8_t y;
    uint8_t z;
    uint8_t face;
    uint16_t u;
    uint16_t v;
    uint16_t block;
    uint16_t light;
} korvel_face_vertex;

enum korvel_face {
    KORVEL_FACE_NEG_Y = 0,
    KORVEL_FACE_POS_Y = 1,
    KORVEL_FACE_NEG_Z = 2,
    KORVEL_FACE_POS_Z = 3,
    KORVEL_FACE_NEG_X = 4,
    KORVEL_FACE_POS_X = 5
};

#define KORVEL_VERTICES_PER_FACE 6
#define KORVEL_LIGHT 0xF0F0u

/* The largest mesh any section produces: the 3-D checkerboard, 2048 solid
 * voxels each showing all six faces, 6 records a face. An output array of
 * this many records always holds the whole mesh (884,736 bytes). */
#define KORVEL_MAX_SECTION_VERTICES (36 * 2048)

/* ------------------------------------------------------------------------
 * Culling layouts
 *
 * Frustum planes: 24 floats (96 bytes), six planes (a, b, c, d) one after
 * another; plane p is floats 4p .. 4p+3. A point (x, y, z) is inside a
 * plane when a*x + b*y + c*z + d >= 0. Planes need not be normalised and
 * their order does not change any result.
 *
 * Box: 6 floats (24 bytes): min x, min y, min z, max x, max y, max z.
 * Boxes lie consecutively with a 24-byte stride and are not validated.
 *
 * Visibility bitset: one bit per box, at least (count + 7) / 8 bytes. The
 * bit of box i is bit (i % 8) of byte i / 8, bit 0 the least significant;
 * 1 means visible, 0 culled.
 * ------------------------------------------------------------------------ */
typedef struct korvel_frustum_planes {
    float planes[6][4];
} korvel_frustum_planes;

typedef struct korvel_aabb {
    float min_x, min_y, min_z;
    float max_x, max_y, max_z;
} korvel_aabb;

#define KORVEL_FRUSTUM_PLANE_FLOATS 24
#define KORVEL_AABB_FLOATS 6
/* (count + 7) / 8, written so that no int32 count can overflow */
#define KORVEL_BITSET_BYTES(count) ((count) / 8 + ((count) % 8 != 0))

/* ------------------------------------------------------------------------
 * Entry points
 * ------------------------------------------------------------------------ */

/* Does nothing and returns 0. Calling it is optional: no function depends
 * on it, and it may be called any number of times from any thread. */
KORVEL_API int32_t korvel_init(void);

/* Returns KORVEL_VERSION (100). Compare it with the KORVEL_VERSION your
 * bindings were written against. */
KORVEL_API int32_t korvel_get_version(void);

/* Returns ((ax*bx + ay*by) + az*bz) in single precision, each product and
 * each sum rounded to float in exactly that order (no FMA). Infinities and
 * NaNs propagate by ordinary IEEE 754 rules. */
KORVEL_API float korvel_vec3_dot(float ax, float ay, float az,
                                 float bx, float by, float bz);

/* Meshes one section: writes six face vertices for every face of a solid
 * voxel that borders an empty voxel or the edge of the section.
 *
 * section   KORVEL_SECTION_BYTES readable bytes; read exactly once, in
 *           full, before any output is written, and never modified, so it
 *           may be shared between concurrent calls.
 * out       room for `capacity` korvel_face_vertex records (12 bytes each,
 *           2-byte aligned). Only the returned prefix is written; records
 *           after it are never touched, not even as scratch.
 * capacity  the number of records that fit in `out`.
 *
 * Faces come voxel by voxel in memory order (x fastest, then z, then y) and,
 * within a voxel, in the face order 0, 1, 4, 5, 2, 3 (-Y, +Y, -X, +X, -Z,
 * +Z). Faces on the section's boundary are always emitted: the library
 * knows nothing of neighbouring sections.
 *
 * Returns the number of records written, a multiple of 6, or -1 when
 * `section` or `out` is null or `capacity` <= 0 (nothing read or written).
 * When the mesh does not fit, the result is the longest prefix of whole
 * faces that does; a result of `capacity - 6` or less means nothing was
 * dropped. Pass KORVEL_MAX_SECTION_VERTICES records to always get the
 * whole mesh. Concurrent calls must not share `out`. */
KORVEL_API int32_t korvel_mesh_chunk_section(const uint8_t *section,
                                             korvel_face_vertex *out,
                                             int32_t capacity);

/* Tests `count` boxes against six frustum planes, one bit per box.
 *
 * planes  one korvel_frustum_planes (24 floats, 96 bytes), read once
 *         before the first box. A float[24] cast to this type is fine.
 * boxes   `count` korvel_aabb records (24 bytes each, 4-byte aligned);
 *         nothing past box count - 1 is read. A float array of 6 * count
 *         values cast to this type is fine.
 * count   the number of boxes.
 * bits    KORVEL_BITSET_BYTES(count) bytes. Every box's bit is set
 *         (visible) or cleared (culled), so the host need not clear it
 *         first; bits past `count` in the last byte keep their value, and
 *         no byte after the last one is touched. Concurrent calls must not
 *         share a byte of `bits`, and `bits` must not overlap the inputs.
 *
 * A box is culled when, for some plane, its positive vertex (per axis the
 * max field when the plane's coefficient is > 0, else the min field; +0,
 * -0 and NaN pick min) gives s < 0, where s = ((a*X + b*Y) + c*Z) + d in
 * single precision. s = +-0 and NaN never cull. The test is conservative:
 * a box outside the frustum near an edge or corner may be kept.
 *
 * Returns the number of visible boxes, or -1 when a pointer is null or
 * `count` <= 0 (nothing read or written). */
KORVEL_API int32_t korvel_cull_aabb_batch(const korvel_frustum_planes *planes,
                                          const korvel_aabb *boxes,
                                          int32_t count,
                                          uint8_t *bits);

/* ------------------------------------------------------------------------
 * Layout checks: these records are the wire format between host and
 * library, so any compiler that lays them out differently must fail here.
 * ------------------------------------------------------------------------ */
#if defined(__cplusplus)
#define KORVEL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define KORVEL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#include <stddef.h>
KORVEL_STATIC_ASSERT(sizeof(korvel_face_vertex) == 12, "face vertex is 12 bytes");
KORVEL_STATIC_ASSERT(offsetof(korvel_face_vertex, x) == 0, "x at 0");
KORVEL_STATIC_ASSERT(offsetof(korvel_face_vertex, y) == 1, "y at 1");
KORVEL_STATIC_ASSERT(offsetof(korvel_face_vertex, z) == 2, "z at 2");
KORVEL_STATIC_ASSERT(offsetof(korvel_face_vertex, face) == 3, "face at 3");
KORVEL_STATIC_ASSERT(offsetof(korvel_face_vertex, u) == 4, "u at 4");
KORVEL_STATIC_ASSERT(offsetof(korvel_face_vertex, v) == 6, "v at 6");
KORVEL_STATIC_ASSERT(offsetof(korvel_face_vertex, block) == 8, "block at 8");
KORVEL_STATIC_ASSERT(offsetof(korvel_face_vertex, light) == 10, "light at 10");
KORVEL_STATIC_ASSERT(sizeof(korvel_frustum_planes) == 96, "planes are 96 bytes");
KORVEL_STATIC_ASSERT(sizeof(korvel_aabb) == 24, "box is 24 bytes");
KORVEL_STATIC_ASSERT(offsetof(korvel_aabb, min_x) == 0, "min x at 0");
KORVEL_STATIC_ASSERT(offsetof(korvel_aabb, min_y) == 4, "min y at 4");
KORVEL_STATIC_ASSERT(offsetof(korvel_aabb, min_z) == 8, "min z at 8");
KORVEL_STATIC_ASSERT(offsetof(korvel_aabb, max_x) == 12, "max x at 12");
KORVEL_STATIC_ASSERT(offsetof(korvel_aabb, max_y) == 16, "max y at 16");
KORVEL_STATIC_ASSERT(offsetof(korvel_aabb, max_z) == 20, "max z at 20");
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KORVEL_H */
