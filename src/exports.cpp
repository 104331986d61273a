// The five entry points. Each checks its arguments before touching any
// memory, then hands plain, validated arguments to one subsystem and returns
// its count. Nothing here keeps state or allocates.

#include "cpu_features.hpp"
#include "culling/culler.hpp"
#include "korvel.h"
#include "mesher/mesher.hpp"

extern "C" {

int32_t korvel_init(void) { return 0; }

int32_t korvel_get_version(void) { return KORVEL_VERSION; }

#if !KORVEL_NATIVE_NANS_ARE_X86S
}  // extern "C"

namespace {

// Where the architecture's float operations do not give x86's NaNs
// (src/platform/<arch>.hpp says; WebAssembly leaves the bits of a NaN
// result unspecified, and V8 does swap the operands of f32.mul and f32.add),
// the NaN a step returns is chosen here explicitly, the way x86 SSE (mulss,
// addss) chooses it: the first operand's NaN made quiet, else the second's,
// else the default NaN, the negative quiet NaN. Any non-NaN result is
// already exact. (emscripten 3.1.6's libc++ has no std::bit_cast, hence the
// builtin.)
constexpr uint32_t quiet_bit = 0x00400000u;
constexpr uint32_t default_nan = 0xFFC00000u;

float x86_nan(float a, float b) {
    const uint32_t bits = a != a ? __builtin_bit_cast(uint32_t, a) | quiet_bit
                        : b != b ? __builtin_bit_cast(uint32_t, b) | quiet_bit
                                 : default_nan;
    return __builtin_bit_cast(float, bits);
}

float x86_mul(float a, float b) {
    const float r = a * b;
    return r != r ? x86_nan(a, b) : r;
}

float x86_add(float a, float b) {
    const float r = a + b;
    return r != r ? x86_nan(a, b) : r;
}

}  // namespace

extern "C" {

// The same steps in the same order, with x86's NaN for each.
float korvel_vec3_dot(float ax, float ay, float az, float bx, float by, float bz) {
    return x86_add(x86_add(x86_mul(ax, bx), x86_mul(ay, by)), x86_mul(az, bz));
}
#else
// Each step is rounded to float before the next (the build forbids FMA
// contraction and x86-64 float math has no wider intermediates):
// ((ax*bx + ay*by) + az*bz).
float korvel_vec3_dot(float ax, float ay, float az, float bx, float by, float bz) {
    const float p = ax * bx;
    const float q = ay * by;
    const float s = p + q;
    const float r = az * bz;
    return s + r;
}
#endif

int32_t korvel_mesh_chunk_section(const uint8_t* section, korvel_face_vertex* out, int32_t capacity) {
    if (section == nullptr || out == nullptr || capacity <= 0) return -1;
    return int32_t(korvel::mesher::mesh_section(section, out, uint32_t(capacity)));
}

int32_t korvel_cull_aabb_batch(const korvel_frustum_planes* planes, const korvel_aabb* boxes, int32_t count,
                               uint8_t* bits) {
    if (planes == nullptr || boxes == nullptr || bits == nullptr || count <= 0) return -1;
    return int32_t(korvel::culling::cull_boxes(&planes->planes[0][0], &boxes->min_x, uint32_t(count), bits));
}

}  // extern "C"
