// The mesher's walk, compiled once per instruction set: the including file
// defines KORVEL_ISA (the namespace) and its compiler flags decide which
// emitter below is built. Everything here has internal linkage, so the
// copies never merge across instruction sets.
//
// How it works. A row is the 16 voxels of one (y, z); its solid voxels form
// a 16-bit mask (bit x). The six face masks of a row come from that mask,
// its shifts (the -X/+X neighbours) and the masks of the four neighbouring
// rows (-Y/+Y/-Z/+Z), with an empty mask standing in outside the section so
// that boundary faces are always visible. Spreading the six masks so that
// face slot k of voxel x lands on bit 6x + k, and walking the set bits from
// the lowest, yields the visible faces exactly in emission order: voxel by
// voxel along x, and -Y, +Y, -X, +X, -Z, +Z within a voxel. Each face is
// then its precomputed template plus one add of the voxel's (x, y, z) and
// block id, written with plain wide stores that end exactly at the face.
#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>

#include "mesher/face_templates.hpp"

#ifndef KORVEL_ISA
#error "define KORVEL_ISA before including mesh_kernel.inl"
#endif

namespace korvel::mesher::KORVEL_ISA {
namespace {

constexpr int edge = KORVEL_SECTION_EDGE;

// spread_by_six[m] puts bit i of the byte m on bit 6i: eight voxels of one
// face mask laid out for the 48-bit interleave (a table, because baseline
// x86-64 has no pdep).
struct spread_table {
    uint64_t bits[256];
};

constexpr spread_table make_spread_table() {
    spread_table t{};
    for (unsigned m = 0; m < 256; ++m)
        for (unsigned i = 0; i < 8; ++i)
            if (m & (1u << i)) t.bits[m] |= uint64_t{1} << (6 * i);
    return t;
}

constexpr spread_table spread_by_six = make_spread_table();

// For bit b of an interleaved row (voxels 0..7 on bits 0..47, voxels 8..15
// on 48..95), as byte offsets so the face loop does no arithmetic: the voxel
// (b / 6) into the row's voxel_words, and the template of the face code of
// slot b % 6.
struct slot_table {
    uint16_t words_offset[96];
    uint16_t template_offset[96];
};

constexpr int voxel_words_bytes = 16;

constexpr slot_table make_slot_table() {
    slot_table t{};
    for (int b = 0; b < 96; ++b) {
        t.words_offset[b] = uint16_t(b / face_count * voxel_words_bytes);
        t.template_offset[b] = uint16_t(emission_order[b % face_count] * sizeof(face_template));
    }
    return t;
}

constexpr slot_table slot_of_bit = make_slot_table();

// The solid mask of each row, indexed [y][z].
struct row_masks {
    uint16_t solid[edge][edge];
};

// The solid bits of the 32 voxels of two consecutive rows (bit x of the
// low half for the first, of the high half for the second).
inline uint32_t solid_mask_of_row_pair(const uint8_t* rows) {
#if defined(__AVX2__)
    const __m256i voxels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows));
    return ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(voxels, _mm256_setzero_si256())));
#else
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + 16));
    const uint32_t empty = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(first, zero))) |
                           uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(second, zero))) << 16;
    return ~empty;
#endif
}

// Returns the OR of all rows, so an empty section can stop here. Rows are
// consecutive in memory (z then y), so the grid is read 32 bytes at a time.
inline uint32_t fill_row_masks(const uint8_t* grid, row_masks& masks) {
    uint32_t any = 0;
    uint16_t* row = &masks.solid[0][0];
    for (int pair = 0; pair < edge * edge / 2; ++pair) {
        const uint32_t solid = solid_mask_of_row_pair(grid + pair * 32);
        row[2 * pair] = uint16_t(solid);
        row[2 * pair + 1] = uint16_t(solid >> 16);
        any |= solid;
    }
    return any;
}

// The six face masks of row (y, z) in emission-slot order.
struct face_masks {
    uint32_t slot[face_count];
};

inline face_masks faces_of_row(const row_masks& masks, int y, int z) {
    const uint32_t solid = masks.solid[y][z];
    const uint32_t below = y > 0 ? masks.solid[y - 1][z] : 0u;
    const uint32_t above = y < edge - 1 ? masks.solid[y + 1][z] : 0u;
    const uint32_t front = z > 0 ? masks.solid[y][z - 1] : 0u;
    const uint32_t back = z < edge - 1 ? masks.solid[y][z + 1] : 0u;
    face_masks f;
    f.slot[0] = solid & ~below;                       // -Y
    f.slot[1] = solid & ~above;                       // +Y
    f.slot[2] = solid & ~(solid << 1);                // -X: voxel x - 1 on bit x
    f.slot[3] = solid & ~(solid >> 1) & 0xFFFFu;      // +X: voxel x + 1 on bit x
    f.slot[4] = solid & ~front;                       // -Z
    f.slot[5] = solid & ~back;                        // +Z
    return f;
}

// Visible faces of voxels 8h .. 8h+7 of a row, bit 6 * (x - 8h) + slot.
inline uint64_t interleave_half(const face_masks& f, int half) {
    uint64_t bits = 0;
    for (int k = 0; k < face_count; ++k)
        bits |= spread_by_six.bits[(f.slot[k] >> (8 * half)) & 0xFFu] << k;
    return bits;
}

// What one voxel adds to its faces' records. A face is 18 words (72
// bytes) with period 3 (12-byte records): the voxel's packed
// x | y << 8 | z << 16, then 0 (face, u), then its block id (v and light come
// from the template alone). A voxel's three words are built once, when its
// row starts, and spread over each of its faces by shuffles.
struct alignas(16) voxel_words {
    uint32_t word[4];  // x | y << 8 | z << 16, 0, block, 0
};
static_assert(sizeof(voxel_words) == voxel_words_bytes);

// All 16 voxels of a row at once: cheaper, for any row that shows a face,
// than picking out the voxels that do.
inline void fill_voxel_words(voxel_words (&words)[edge], const uint8_t* row, uint32_t row_yz) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i blocks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i blocks16[2] = {_mm_unpacklo_epi8(blocks, zero), _mm_unpackhi_epi8(blocks, zero)};
    const __m128i yz = _mm_set1_epi32(int(row_yz));
    auto* out = reinterpret_cast<__m128i*>(words);
    for (int quad = 0; quad < 4; ++quad) {
        const __m128i block32 = quad % 2 == 0 ? _mm_unpacklo_epi16(blocks16[quad / 2], zero)
                                              : _mm_unpackhi_epi16(blocks16[quad / 2], zero);
        const __m128i xyz = _mm_add_epi32(_mm_setr_epi32(4 * quad, 4 * quad + 1, 4 * quad + 2, 4 * quad + 3), yz);
        // [xyz, 0, xyz', 0] and [block, 0, block', 0], then a pair each.
        const __m128i xyz_lo = _mm_unpacklo_epi32(xyz, zero), xyz_hi = _mm_unpackhi_epi32(xyz, zero);
        const __m128i blk_lo = _mm_unpacklo_epi32(block32, zero), blk_hi = _mm_unpackhi_epi32(block32, zero);
        _mm_store_si128(out + 4 * quad + 0, _mm_unpacklo_epi64(xyz_lo, blk_lo));
        _mm_store_si128(out + 4 * quad + 1, _mm_unpackhi_epi64(xyz_lo, blk_lo));
        _mm_store_si128(out + 4 * quad + 2, _mm_unpacklo_epi64(xyz_hi, blk_hi));
        _mm_store_si128(out + 4 * quad + 3, _mm_unpackhi_epi64(xyz_hi, blk_hi));
    }
}

// The face's 72 bytes: template plus the voxel's words, in plain stores that
// end exactly at the face.
inline void write_face(uint8_t* dst, const face_template& t, __m128i words) {
    const __m128i words_16_17 = _mm_shuffle_epi32(words, _MM_SHUFFLE(0, 0, 2, 1));
#if defined(__AVX2__)
    const __m256i wide = _mm256_castsi128_si256(words);
    const __m256i words_0_7 = _mm256_permutevar8x32_epi32(wide, _mm256_setr_epi32(0, 1, 2, 0, 1, 2, 0, 1));
    const __m256i words_8_15 = _mm256_permutevar8x32_epi32(wide, _mm256_setr_epi32(2, 0, 1, 2, 0, 1, 2, 0));
    const auto* tw = reinterpret_cast<const __m256i*>(t.bytes);
    auto* out = reinterpret_cast<__m256i*>(dst);
    _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(tw), words_0_7));
    _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(tw + 1), words_8_15));
#else
    // 16-byte lanes meet the 12-byte period at phases 0, 16, 32 (then 48 = 0).
    const __m128i phase_0 = _mm_shuffle_epi32(words, _MM_SHUFFLE(0, 2, 1, 0));
    const __m128i phase_16 = _mm_shuffle_epi32(words, _MM_SHUFFLE(1, 0, 2, 1));
    const __m128i phase_32 = _mm_shuffle_epi32(words, _MM_SHUFFLE(2, 1, 0, 2));
    const auto* tw = reinterpret_cast<const __m128i*>(t.bytes);
    auto* out = reinterpret_cast<__m128i*>(dst);
    _mm_storeu_si128(out + 0, _mm_add_epi32(_mm_load_si128(tw + 0), phase_0));
    _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_load_si128(tw + 1), phase_16));
    _mm_storeu_si128(out + 2, _mm_add_epi32(_mm_load_si128(tw + 2), phase_32));
    _mm_storeu_si128(out + 3, _mm_add_epi32(_mm_load_si128(tw + 3), phase_0));
#endif
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.bytes + 64));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 64), _mm_add_epi32(tail, words_16_17));
}

// Where the faces go: the next record and the end of the room for whole
// faces. Faces only get later in the walk, so once one does not fit none
// does, and what was written is the complete prefix.
struct face_sink {
    uint8_t* next;
    uint8_t* end;
};

// Writes the faces of one row, whose interleaved bits are split over two
// words; false once the output is full. One loop over both words has one
// hard-to-predict exit per row instead of two (measured: surface-like
// sections 13-15 % faster, the checkerboard unchanged; a fully branch-free
// switch between the words was slower still, its masks lengthen the
// dependency chain from one face to the next).
inline bool write_row_faces(face_sink& sink, uint64_t low, uint64_t high, const voxel_words* row_words) {
    const auto* templates = reinterpret_cast<const uint8_t*>(face_templates.face);
    const auto* words = reinterpret_cast<const uint8_t*>(row_words);
    while ((low | high) != 0) {
        if (sink.next == sink.end) return false;
        const bool in_low = low != 0;
        const uint64_t b = uint64_t(__builtin_ctzll(in_low ? low : high)) + (in_low ? 0 : 48);
        low = in_low ? low & (low - 1) : low;
        high = in_low ? high : high & (high - 1);
        write_face(sink.next, *reinterpret_cast<const face_template*>(templates + slot_of_bit.template_offset[b]),
                   _mm_load_si128(reinterpret_cast<const __m128i*>(words + slot_of_bit.words_offset[b])));
        sink.next += face_record_bytes;
    }
    return true;
}

// Writes the faces of the one voxel x of a row: for the rows that show one
// or two voxels (scattered blocks, the flat sides of solid ground), building
// the voxel's words and picking its faces directly costs less than filling
// the row's table and interleaving all sixteen voxels.
inline bool write_voxel_faces(face_sink& sink, const face_masks& row_faces, uint32_t x, const uint8_t* row,
                              uint32_t row_yz) {
    uint32_t slots = 0;
    for (int k = 0; k < face_count; ++k) slots |= (row_faces.slot[k] >> x & 1u) << k;
    const __m128i words = _mm_setr_epi32(int(x | row_yz), 0, row[x], 0);
    for (; slots != 0; slots &= slots - 1) {
        if (sink.next == sink.end) return false;
        write_face(sink.next, face_templates.face[emission_order[__builtin_ctz(slots)]], words);
        sink.next += face_record_bytes;
    }
    return true;
}

// Writes the faces of row (y, z), which has a solid voxel; false once the
// output is full. Such a row always shows a face: its lowest solid voxel's
// -X neighbour is empty or outside the section (slot 2 keeps it), so there
// is no buried row to skip.
inline bool write_row(face_sink& sink, const row_masks& masks, const uint8_t* grid, int y, int z) {
    const face_masks row_faces = faces_of_row(masks, y, z);
    uint32_t showing = 0;
    for (uint32_t m : row_faces.slot) showing |= m;
    const uint8_t* row = grid + y * 256 + z * 16;
    const uint32_t row_yz = uint32_t(y) << 8 | uint32_t(z) << 16;
    const uint32_t after_first = showing & (showing - 1);
    if ((after_first & (after_first - 1)) == 0) {  // one or two voxels show
        if (!write_voxel_faces(sink, row_faces, uint32_t(__builtin_ctz(showing)), row, row_yz)) return false;
        return after_first == 0 ||
               write_voxel_faces(sink, row_faces, uint32_t(__builtin_ctz(after_first)), row, row_yz);
    }
    voxel_words words[edge];
    fill_voxel_words(words, row, row_yz);
    return write_row_faces(sink, interleave_half(row_faces, 0), interleave_half(row_faces, 1), words);
}

// Records written since `first`.
inline uint32_t records_since(const uint8_t* first, const face_sink& sink) {
    return uint32_t(size_t(sink.next - first) / sizeof(korvel_face_vertex));
}

uint32_t mesh(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity) {
    row_masks masks;
    if (fill_row_masks(grid, masks) == 0) return 0;

    // No mesh has more records than KORVEL_MAX_SECTION_VERTICES, so clamping
    // first changes no result and keeps the end inside the caller's buffer.
    const uint32_t room = capacity < uint32_t{KORVEL_MAX_SECTION_VERTICES} ? capacity : uint32_t{KORVEL_MAX_SECTION_VERTICES};
    uint8_t* const first = reinterpret_cast<uint8_t*>(out);
    face_sink sink{first, first + size_t(room / KORVEL_VERTICES_PER_FACE) * face_record_bytes};
    for (int y = 0; y < edge; ++y)
        for (int z = 0; z < edge; ++z)
            if (masks.solid[y][z] != 0 && !write_row(sink, masks, grid, y, z)) return records_since(first, sink);
    return records_since(first, sink);
}

}  // namespace
}  // namespace korvel::mesher::KORVEL_ISA
