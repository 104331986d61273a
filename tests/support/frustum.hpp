// Camera frusta and box scenes for culling tests and benchmarks.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace korvel::test {

using planes_array = std::array<float, 24>;
using mat4 = std::array<float, 16>;  // row-major: m[4 * row + column]

inline mat4 multiply(const mat4& a, const mat4& b) {
    mat4 m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[size_t(4 * r + k)] * b[size_t(4 * k + c)];
            m[size_t(4 * r + c)] = s;
        }
    return m;
}

// OpenGL-style perspective projection and a look-at view matrix.
inline mat4 perspective(float fov_y, float aspect, float near_z, float far_z) {
    const float f = 1.0f / std::tan(fov_y / 2);
    return {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far_z + near_z) / (near_z - far_z),
            2 * far_z * near_z / (near_z - far_z), 0, 0, -1, 0};
}

inline mat4 look_at(const float eye[3], const float target[3]) {
    float fw[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const float fl = std::sqrt(fw[0] * fw[0] + fw[1] * fw[1] + fw[2] * fw[2]);
    for (float& v : fw) v /= fl;
    const float up[3] = {0, 1, 0};
    float side[3] = {fw[1] * up[2] - fw[2] * up[1], fw[2] * up[0] - fw[0] * up[2], fw[0] * up[1] - fw[1] * up[0]};
    const float sl = std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
    for (float& v : side) v /= sl;
    const float u[3] = {side[1] * fw[2] - side[2] * fw[1], side[2] * fw[0] - side[0] * fw[2],
                        side[0] * fw[1] - side[1] * fw[0]};
    return {side[0], side[1], side[2], -(side[0] * eye[0] + side[1] * eye[1] + side[2] * eye[2]),
            u[0], u[1], u[2], -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]),
            -fw[0], -fw[1], -fw[2], fw[0] * eye[0] + fw[1] * eye[1] + fw[2] * eye[2],
            0, 0, 0, 1};
}

// The six planes of a view-projection matrix by row combination (Gribb and
// Hartmann): left, right, bottom, top, near, far = row 3 +/- rows 0, 1, 2.
inline planes_array planes_of(const mat4& m) {
    planes_array p{};
    for (int i = 0; i < 3; ++i)
        for (int sign = 0; sign < 2; ++sign) {
            const int plane = 2 * i + sign;
            for (int c = 0; c < 4; ++c) {
                const float row3 = m[size_t(12 + c)], rowi = m[size_t(4 * i + c)];
                p[size_t(4 * plane + c)] = sign == 0 ? row3 + rowi : row3 - rowi;
            }
        }
    return p;
}

// A camera at a random spot looking somewhere, with a 60-100 degree field.
inline planes_array random_camera(std::mt19937& rng, float world = 512.0f) {
    std::uniform_real_distribution<float> pos(-world, world), fov(1.0f, 1.75f), far_z(100.0f, 2000.0f);
    const float eye[3] = {pos(rng), pos(rng) / 8, pos(rng)};
    const float target[3] = {pos(rng), pos(rng) / 8, pos(rng)};
    return planes_of(multiply(perspective(fov(rng), 16.0f / 9.0f, 0.1f, far_z(rng)), look_at(eye, target)));
}

// Boxes scattered around the origin, sized like sections and smaller.
inline std::vector<float> scene_boxes(std::mt19937& rng, size_t count, float world = 512.0f) {
    std::uniform_real_distribution<float> pos(-world, world), size(0.5f, 16.0f);
    std::vector<float> boxes(count * 6);
    for (size_t i = 0; i < count; ++i) {
        float* b = &boxes[6 * i];
        for (int axis = 0; axis < 3; ++axis) {
            b[axis] = pos(rng) / (axis == 1 ? 8.0f : 1.0f);
            b[axis + 3] = b[axis] + size(rng);
        }
    }
    return boxes;
}

// A box whose positive vertex for `plane` (a, b, c, d) lies within a few
// ulps of it, the other corner inside: the sign of s then hangs on every
// rounding step. The point is solved for the axis of the plane's largest
// coefficient.
inline void box_touching_plane(std::mt19937& rng, const float* plane, float* box) {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    std::uniform_real_distribution<float> coord(-300.0f, 300.0f);
    std::uniform_int_distribution<int> ulps(-4, 4);
    double point[3] = {coord(rng), coord(rng), coord(rng)};
    const int axis = int(std::max_element(plane, plane + 3, [](float a, float b) {
                             return std::fabs(a) < std::fabs(b);
                         }) - plane);
    double rest = plane[3];
    for (int a = 0; a < 3; ++a)
        if (a != axis) rest += double(plane[a]) * point[a];
    point[axis] = -rest / plane[axis];
    for (int a = 0; a < 3; ++a) {
        float v = float(point[a]);
        for (int n = ulps(rng); n != 0; n += n > 0 ? -1 : 1) v = std::nextafter(v, n > 0 ? infinity : -infinity);
        const bool max_side = plane[a] > 0;
        box[a + (max_side ? 3 : 0)] = v;
        box[a + (max_side ? 0 : 3)] = max_side ? v - 3.0f : v + 3.0f;
    }
}

}  // namespace korvel::test
