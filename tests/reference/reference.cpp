#include "reference.hpp"

namespace korvel::reference {
namespace {

struct corner {
    int x, y, z;
};

// The corner c(u, v) of a face of voxel (vx, vy, vz), from the face table:
// the voxel's minimum corner, the fixed coordinate moved to the face's side,
// plus u along the face's u axis and v along its v axis.
corner face_corner(int face, int vx, int vy, int vz, int u, int v) {
    switch (face) {
        case 0: return {vx + u, vy, vz + v};          // -Y: u +x, v +z
        case 1: return {vx + u, vy + 1, vz + v};      // +Y
        case 2: return {vx + u, vy + v, vz};          // -Z: u +x, v +y
        case 3: return {vx + u, vy + v, vz + 1};      // +Z
        case 4: return {vx, vy + v, vz + u};          // -X: u +z, v +y
        default: return {vx + 1, vy + v, vz + u};     // +X
    }
}

void write_face(korvel_face_vertex* out, int face, int vx, int vy, int vz, uint8_t block) {
    static const int us[6] = {0, 1, 1, 0, 1, 0};
    static const int vs[6] = {0, 0, 1, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        const corner c = face_corner(face, vx, vy, vz, us[i], vs[i]);
        korvel_face_vertex& r = out[i];
        r.x = uint8_t(c.x);
        r.y = uint8_t(c.y);
        r.z = uint8_t(c.z);
        r.face = uint8_t(face);
        r.u = uint16_t(us[i]);
        r.v = uint16_t(vs[i]);
        r.block = block;
        r.light = 0xF0F0;
    }
}

}  // namespace

int32_t mesh_section(const uint8_t* section, korvel_face_vertex* out, int32_t capacity) {
    uint8_t grid[4096];
    for (int i = 0; i < 4096; ++i) grid[i] = section[i];
    int32_t n = 0;
    for (int y = 0; y < 16; ++y)
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) {
                const int i = y * 256 + z * 16 + x;
                const uint8_t b = grid[i];
                if (b == 0) continue;
                const int faces[6] = {0, 1, 4, 5, 2, 3};
                for (int face : faces) {
                    bool visible = false;
                    switch (face) {
                        case 0: visible = y == 0 || grid[i - 256] == 0; break;
                        case 1: visible = y == 15 || grid[i + 256] == 0; break;
                        case 4: visible = x == 0 || grid[i - 1] == 0; break;
                        case 5: visible = x == 15 || grid[i + 1] == 0; break;
                        case 2: visible = z == 0 || grid[i - 16] == 0; break;
                        case 3: visible = z == 15 || grid[i + 16] == 0; break;
                    }
                    if (!visible) continue;
                    if (n + 6 <= capacity) {
                        write_face(out + n, face, x, y, z, b);
                        n += 6;
                    }
                }
            }
    return n;
}

int32_t cull_boxes(const float* planes, const float* boxes, int32_t count, uint8_t* bits) {
    float p[24];
    for (int i = 0; i < 24; ++i) p[i] = planes[i];
    // Per plane and axis: field of the positive vertex (max when > 0).
    int field[6][3];
    for (int k = 0; k < 6; ++k)
        for (int axis = 0; axis < 3; ++axis) field[k][axis] = p[4 * k + axis] > 0.0f ? axis + 3 : axis;

    int32_t visible = 0;
    for (int32_t i = 0; i < count; ++i) {
        const float* box = boxes + 6 * i;
        bool rejected = false;
        for (int k = 0; k < 6 && !rejected; ++k) {
            const float ax = p[4 * k] * box[field[k][0]];
            const float by = p[4 * k + 1] * box[field[k][1]];
            float s = ax + by;
            const float cz = p[4 * k + 2] * box[field[k][2]];
            s = s + cz;
            s = s + p[4 * k + 3];
            rejected = s < 0.0f;
        }
        uint8_t& byte = bits[i / 8];
        const uint8_t bit = uint8_t(1u << (i % 8));
        if (rejected) {
            byte = uint8_t(byte & ~bit);
        } else {
            byte = uint8_t(byte | bit);
            ++visible;
        }
    }
    return visible;
}

}  // namespace korvel::reference
