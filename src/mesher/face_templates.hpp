// Per-face record templates: the six face_vertex records of one face of the
// voxel at (0, 0, 0) with block id 0. A face of voxel (x, y, z) with block b
// is its template plus (x, y, z) in bytes 0..2 and b in byte 8 of every
// record. No sum carries out of its byte (coordinates stay <= 16, the
// template's block is 0), so the mesher can add whole 32-bit words.
#pragma once

#include <cstdint>

#include "korvel.h"

namespace korvel::mesher {

inline constexpr int face_count = 6;
inline constexpr int face_record_bytes = KORVEL_VERTICES_PER_FACE * int(sizeof(korvel_face_vertex));

// A voxel's faces are emitted -Y, +Y, -X, +X, -Z, +Z: slot k of a voxel
// holds face code emission_order[k]. Hosts rely on this order.
inline constexpr uint8_t emission_order[face_count] = {
    KORVEL_FACE_NEG_Y, KORVEL_FACE_POS_Y, KORVEL_FACE_NEG_X,
    KORVEL_FACE_POS_X, KORVEL_FACE_NEG_Z, KORVEL_FACE_POS_Z};

// The slots by name, for writers that know which faces a voxel shows.
inline constexpr uint32_t slot_neg_y = 0, slot_pos_y = 1, slot_neg_x = 2, slot_pos_x = 3, slot_neg_z = 4,
                          slot_pos_z = 5;
// A voxel's face byte has bit k set when slot k's face shows: all six set,
// the voxel shows every face.
inline constexpr uint8_t all_face_slots = (1u << face_count) - 1;
static_assert(emission_order[slot_neg_y] == KORVEL_FACE_NEG_Y && emission_order[slot_pos_y] == KORVEL_FACE_POS_Y &&
                  emission_order[slot_neg_x] == KORVEL_FACE_NEG_X && emission_order[slot_pos_x] == KORVEL_FACE_POS_X &&
                  emission_order[slot_neg_z] == KORVEL_FACE_NEG_Z && emission_order[slot_pos_z] == KORVEL_FACE_POS_Z,
              "each named slot holds its face");

// The (u, v) of the six vertices of a face: two triangles
// c(0,0) c(1,0) c(1,1) and c(0,0) c(1,1) c(0,1).
inline constexpr uint8_t vertex_u[KORVEL_VERTICES_PER_FACE] = {0, 1, 1, 0, 1, 0};
inline constexpr uint8_t vertex_v[KORVEL_VERTICES_PER_FACE] = {0, 0, 1, 0, 1, 1};

struct face_axes {
    uint8_t normal;     // axis the face is fixed on (0 = x, 1 = y, 2 = z)
    uint8_t far_side;   // 1 when the face lies at voxel + 1 on that axis
    uint8_t u_axis;
    uint8_t v_axis;
};

// Indexed by face code: -Y, +Y, -Z, +Z, -X, +X.
inline constexpr face_axes axes_of_face[face_count] = {
    {1, 0, 0, 2}, {1, 1, 0, 2},   // -Y, +Y: u along x, v along z
    {2, 0, 0, 1}, {2, 1, 0, 1},   // -Z, +Z: u along x, v along y
    {0, 0, 2, 1}, {0, 1, 2, 1},   // -X, +X: u along z, v along y
};

// 72 bytes of records padded to 80 so the emitters may load whole 16-byte
// lanes; only the first 72 bytes are ever stored.
struct alignas(16) face_template {
    uint8_t bytes[80];
};

constexpr face_template make_face_template(int face) {
    face_template t{};
    const face_axes a = axes_of_face[face];
    for (int vertex = 0; vertex < KORVEL_VERTICES_PER_FACE; ++vertex) {
        uint8_t corner[3] = {0, 0, 0};
        corner[a.normal] = a.far_side;
        corner[a.u_axis] = uint8_t(corner[a.u_axis] + vertex_u[vertex]);
        corner[a.v_axis] = uint8_t(corner[a.v_axis] + vertex_v[vertex]);
        uint8_t* record = t.bytes + vertex * int(sizeof(korvel_face_vertex));
        record[0] = corner[0];
        record[1] = corner[1];
        record[2] = corner[2];
        record[3] = uint8_t(face);
        record[4] = vertex_u[vertex];  // u, little-endian u16
        record[6] = vertex_v[vertex];  // v
        record[10] = uint8_t(KORVEL_LIGHT & 0xFF);
        record[11] = uint8_t(KORVEL_LIGHT >> 8);
    }
    return t;
}

struct face_template_set {
    face_template face[face_count];
};

constexpr face_template_set make_face_templates() {
    face_template_set set{};
    for (int face = 0; face < face_count; ++face) set.face[face] = make_face_template(face);
    return set;
}

inline constexpr face_template_set face_templates = make_face_templates();

// A face's last 8 bytes (the last vertex's u, v, block 0 and light) are the
// same in every template, so a vocabulary may keep them in a register
// instead of loading them per face. Evaluated at compile time only
// (consteval): nothing here is code an instruction set's build could share.
struct alignas(16) face_tail {
    uint8_t bytes[8];
};

consteval face_tail make_last_vertex_tail() {
    face_tail tail{};
    for (int i = 0; i < 8; ++i) tail.bytes[i] = face_templates.face[0].bytes[64 + i];
    return tail;
}

inline constexpr face_tail last_vertex_tail = make_last_vertex_tail();

consteval bool tails_all_equal() {
    for (int face = 1; face < face_count; ++face)
        for (int i = 0; i < 8; ++i)
            if (face_templates.face[face].bytes[64 + i] != last_vertex_tail.bytes[i]) return false;
    return true;
}
static_assert(tails_all_equal(), "the last 8 bytes of every face template are the same");

// All six faces of one voxel in emission order: 432 bytes, what a voxel
// with empty neighbours all round writes (an isolated block, every solid
// voxel of a checkerboard). Its voxel bytes repeat every 12 bytes like a
// single face's, so the whole run is this table plus one periodic spread,
// written in whole vector chunks instead of face by face.
inline constexpr int six_faces_bytes = face_count * face_record_bytes;

struct alignas(64) six_face_template {
    uint8_t bytes[six_faces_bytes];
};

constexpr six_face_template make_six_face_template() {
    six_face_template t{};
    for (int slot = 0; slot < face_count; ++slot)
        for (int i = 0; i < face_record_bytes; ++i)
            t.bytes[slot * face_record_bytes + i] = face_templates.face[emission_order[slot]].bytes[i];
    return t;
}

inline constexpr six_face_template six_face_templates = make_six_face_template();

static_assert(face_record_bytes == 72);
static_assert(six_faces_bytes % 32 == 16 && six_faces_bytes % 16 == 0,
              "13.5 chunks of 32 bytes, 27 of 16");
static_assert(six_face_templates.bytes[slot_pos_x * face_record_bytes + 3] == KORVEL_FACE_POS_X,
              "slot 3 of the run is +X");
static_assert(face_templates.face[KORVEL_FACE_POS_X].bytes[0] == 1, "+X lies at x + 1");
static_assert(face_templates.face[KORVEL_FACE_NEG_Y].bytes[12] == 1 &&
                  face_templates.face[KORVEL_FACE_NEG_Y].bytes[16] == 1,
              "second vertex of -Y is c(1,0): x + 1, u = 1");

}  // namespace korvel::mesher
