// korvel.hpp: a header-only C++20 layer over korvel.h.
//
// The same five entry points with spans instead of pointer and count pairs,
// the record types under C++ names, and a result that tells "rejected" apart
// from a count. Nothing here adds behaviour: every call is one call into
// libkorvel.so, with the C header's rules (ownership, threads, arithmetic)
// unchanged, and no call throws or allocates except mesh_section_to_vector.
// korvel_init is not wrapped: it does nothing, and nothing depends on it.
#ifndef KORVEL_HPP
#define KORVEL_HPP

// MSVC reports 199711L unless /Zc:__cplusplus; its _MSVC_LANG is the truth.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "korvel.hpp needs C++20 (std::span): compile with -std=c++20, or link korvel::cpp in CMake. C code includes korvel.h."
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "korvel.h"

namespace korvel {

// The C records themselves: a span of these is what the library reads and
// writes, so they must stay plain bytes that can be copied and uploaded.
using face_vertex = ::korvel_face_vertex;
using frustum_planes = ::korvel_frustum_planes;
using aabb = ::korvel_aabb;
static_assert(std::is_trivially_copyable_v<face_vertex> && std::is_standard_layout_v<face_vertex>);
static_assert(std::is_trivially_copyable_v<frustum_planes> && std::is_standard_layout_v<frustum_planes>);
static_assert(std::is_trivially_copyable_v<aabb> && std::is_standard_layout_v<aabb>);

// The side of a voxel a face vertex belongs to (face_vertex::face).
enum class face : uint8_t {
    neg_y = KORVEL_FACE_NEG_Y,
    pos_y = KORVEL_FACE_POS_Y,
    neg_z = KORVEL_FACE_NEG_Z,
    pos_z = KORVEL_FACE_POS_Z,
    neg_x = KORVEL_FACE_NEG_X,
    pos_x = KORVEL_FACE_POS_X,
};

constexpr face face_of(const face_vertex& vertex) noexcept { return static_cast<face>(vertex.face); }

inline constexpr int interface_version = KORVEL_VERSION;
inline constexpr std::size_t section_edge = KORVEL_SECTION_EDGE;
inline constexpr std::size_t section_bytes = KORVEL_SECTION_BYTES;
inline constexpr std::size_t vertices_per_face = KORVEL_VERTICES_PER_FACE;
inline constexpr std::size_t max_section_vertices = KORVEL_MAX_SECTION_VERTICES;
inline constexpr uint16_t light = KORVEL_LIGHT;

// Bytes of a visibility bitset for `box_count` boxes (rounded up without
// the overflow of box_count + 7).
constexpr std::size_t bitset_bytes(std::size_t box_count) noexcept { return box_count / 8 + (box_count % 8 != 0); }

// Byte index of voxel (x, y, z) in a section.
constexpr std::size_t voxel_index(std::size_t x, std::size_t y, std::size_t z) noexcept {
    return (y * section_edge + z) * section_edge + x;
}

// What a call returned: a count, or "rejected" (the arguments were refused
// and nothing was read or written). count() is 0 for a rejected call, so
// check ok() wherever an empty result and a refusal must be told apart.
class result {
public:
    constexpr explicit result(int32_t c_result) noexcept : c_result_(c_result) {}
    static constexpr result rejected() noexcept { return result(-1); }

    constexpr bool ok() const noexcept { return c_result_ >= 0; }
    constexpr explicit operator bool() const noexcept { return ok(); }
    constexpr std::size_t count() const noexcept { return ok() ? static_cast<std::size_t>(c_result_) : 0; }

    friend constexpr bool operator==(result, result) noexcept = default;

private:
    int32_t c_result_;
};

// The library's version, interface_version when this header matches it.
// Costs one call; no allocation.
inline int version() noexcept { return korvel_get_version(); }

// ((a[0]*b[0] + a[1]*b[1]) + a[2]*b[2]), each step rounded to float, never
// fused. Costs one call; no allocation.
inline float vec3_dot(std::span<const float, 3> a, std::span<const float, 3> b) noexcept {
    return korvel_vec3_dot(a[0], a[1], a[2], b[0], b[1], b[2]);
}

// Meshes one section into `out`: the count of records written (a multiple
// of 6, the longest prefix of whole faces that fits), or rejected when `out`
// is empty. An `out` of max_section_vertices records always holds the whole
// mesh. Costs one call; no allocation; only the returned prefix is written.
inline result mesh_section(std::span<const uint8_t, section_bytes> section, std::span<face_vertex> out) noexcept {
    // No section meshes to more than max_section_vertices records, so a
    // larger span is passed as that many: the result is the same and the
    // capacity fits the C call's int32_t.
    const auto capacity = static_cast<int32_t>(std::min(out.size(), max_section_vertices));
    return result(korvel_mesh_chunk_section(section.data(), out.data(), capacity));
}

// Meshes one section into a vector holding exactly its mesh. Costs two
// allocations (scratch room for the largest mesh, then the result) and a
// copy of the mesh; use mesh_section with a reused buffer to avoid both.
// Throws std::bad_alloc when memory runs out.
inline std::vector<face_vertex> mesh_section_to_vector(std::span<const uint8_t, section_bytes> section) {
    // Scratch left uninitialised: the library writes every record it counts.
    const auto scratch = std::make_unique_for_overwrite<face_vertex[]>(max_section_vertices);
    const result written = mesh_section(section, std::span(scratch.get(), max_section_vertices));
    return std::vector<face_vertex>(scratch.get(), scratch.get() + written.count());
}

// Tests every box against the planes and writes its bit into `bits` (box i
// is bit i % 8 of bits[i / 8]; 1 visible): the count of visible boxes, or
// rejected when `boxes` is empty, has more than INT32_MAX boxes, or `bits`
// is shorter than bitset_bytes(boxes.size()). Only those leading bytes of
// `bits` are written. Costs one call; no allocation.
inline result cull_boxes(const frustum_planes& planes, std::span<const aabb> boxes, std::span<uint8_t> bits) noexcept {
    if (boxes.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ||
        bits.size() < bitset_bytes(boxes.size()))
        return result::rejected();
    return result(korvel_cull_aabb_batch(&planes, boxes.data(), static_cast<int32_t>(boxes.size()), bits.data()));
}

// Whether box `index` is marked visible in a bitset cull_boxes wrote.
constexpr bool is_visible(std::span<const uint8_t> bits, std::size_t index) noexcept {
    return (bits[index / 8] >> (index % 8) & 1u) != 0;
}

}  // namespace korvel

#endif  // KORVEL_HPP
