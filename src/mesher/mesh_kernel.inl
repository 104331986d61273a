// The mesher's walk, compiled once per instruction set: the including file
// defines KORVEL_ISA (the namespace) and its compiler flags decide which
// vector width below is built. Everything here has internal linkage, so the
// copies never merge across instruction sets.
//
// How it works. The section is read a group of rows at a time (one row of
// 16 voxels with SSE2, two consecutive rows with AVX2: one byte per voxel,
// each row in its own 16-byte lane). Comparing with zero gives each voxel's
// "empty" byte; the same bytes of the rows below and above (-Y/+Y), of the
// neighbouring rows in z (-Z/+Z) and the lane shifted by one byte (-X/+X)
// tell which neighbours are empty, with everything outside the section
// counting as empty so that boundary faces always show. One and-not then
// leaves, per voxel, a byte whose bit k says that face slot k shows: a row's
// visible faces are the set bits of two 64-bit words (voxel x on bits
// 8x .. 8x + 5), and walking them from the lowest yields the faces exactly
// in emission order: voxel by voxel along x, and -Y, +Y, -X, +X, -Z, +Z
// within a voxel. The cost of finding faces is a few vector operations per
// group, whatever it shows; what is per face is only the face itself: its
// precomputed template plus one add of the voxel's (x, y, z) and block id,
// written with plain wide stores that end exactly at the face. Two kinds of
// layer skip that walk over face bits: one in which every voxel shows all
// six faces or none (the checkerboard, scattered blocks) is written a voxel
// at a time, its six faces one 432-byte run stored in whole chunks; a solid
// layer between two solid layers (any layer deep in the ground) shows only
// the section's walls, 64 known faces written without finding any, and a
// solid floor or ceiling over a solid layer those walls and every voxel's
// outer face.
//
// Before any of that, the entry point's copy of the host's section is made
// here too (copy_section), its OR over the bytes telling a section of air on
// the way, and one pass turns any other into a bit per voxel, from which the
// layer walk takes its empty and solid layers. A section of scattered blocks
// (at most six solid voxels in each 64 where they occur) skips the layer
// walk altogether and is walked voxel by voxel from those bits, since its
// faces come in whole six-face runs and the walk's cost per layer and per
// row would be paid for one or two voxels each.
#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>

#include "mesher/face_templates.hpp"
#include "mesher/paths.hpp"

#ifndef KORVEL_ISA
#error "define KORVEL_ISA before including mesh_kernel.inl"
#endif

namespace korvel::mesher::KORVEL_ISA {
namespace {

constexpr int edge = KORVEL_SECTION_EDGE;
constexpr int row_bytes = edge;
constexpr int layer_bytes = edge * edge;

// The face templates in emission-slot order, each padded to 128 bytes, and
// the eight slots (6 and 7 never occur) repeated for each voxel of a face
// word, so that face bit b (0..63) finds its template at b << 7: one shift
// per face, no mask (8 KiB of tables; against (b & 7) << 7 into one set of
// eight, measured 1.5-4 % faster on terrain, caves, random and slabs on the
// baseline path, the same within 2 % on AVX2). The first eight are the
// slots themselves.
struct alignas(128) padded_template {
    face_template face;
};
static_assert(sizeof(padded_template) == 128);

struct bit_templates {
    padded_template bit[64];
};

constexpr bit_templates make_templates_by_bit() {
    bit_templates set{};
    for (int b = 0; b < 64; ++b)
        if (b % 8 < face_count) set.bit[b].face = face_templates.face[emission_order[b % 8]];
    return set;
}

constexpr bit_templates templates_by_bit = make_templates_by_bit();

// The template of emission slot `slot` (0..5).
constexpr const face_template& slot_template(uint32_t slot) { return templates_by_bit.bit[slot].face; }

// What one voxel adds to its faces' records. A face is 18 words (72 bytes)
// with period 3 (12-byte records): the voxel's packed x | y << 8 | z << 16,
// then 0 (face, u), then its block id (v and light come from the template
// alone). Each path keeps a row's voxels in the form its shuffles spread
// fastest, and voxel_of_bit() hands out the one of a face bit.
#if defined(__AVX2__)
// A voxel is one 32-bit word, x, y, z in bytes 0..2 and the block in byte 3.
// The row's sixteen are a table on the stack, built with two stores, so
// that a face's voxel is one broadcast load, done by the load unit alone
// (measured 3-7 % faster on terrain, caves and random than a permute of the
// row held in two registers).
struct alignas(32) row_voxels {
    uint32_t word[edge];
};

inline void fill_row_voxels(row_voxels& voxels, const uint8_t* row, uint32_t row_yz) {
    const __m256i yz = _mm256_set1_epi32(int(row_yz));
    for (int half = 0; half < 2; ++half) {
        const int x = 8 * half;
        const __m256i blocks = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x)));
        const __m256i xyz = _mm256_add_epi32(yz, _mm256_setr_epi32(x, x + 1, x + 2, x + 3, x + 4, x + 5, x + 6, x + 7));
        _mm256_store_si256(reinterpret_cast<__m256i*>(voxels.word + x), _mm256_or_si256(xyz, _mm256_slli_epi32(blocks, 24)));
    }
}

// Voxel x (0..15) of the row, in every word of the register.
inline __m256i voxel_of_x(const row_voxels& voxels, uint32_t x) { return _mm256_set1_epi32(int(voxels.word[x])); }

// The voxel of bit b of a row's face word `half`.
inline __m256i voxel_of_bit(const row_voxels& voxels, int half, uint32_t b) {
    return voxel_of_x(voxels, 8u * uint32_t(half) + (b >> 3));
}

// One voxel built directly, for the faces the writer knows without a row's
// face bits.
inline __m256i voxel_at(uint32_t x, uint32_t row_yz, uint8_t block) {
    return _mm256_set1_epi32(int(x | row_yz | uint32_t(block) << 24));
}

// Byte shuffles that spread a voxel (in every word of a register) over the
// 32 bytes of a face from `phase` of its 12-byte period.
struct alignas(32) spread_mask {
    uint8_t bytes[32];
};

constexpr spread_mask make_spread_mask(int phase) {
    constexpr uint8_t zero = 0x80;  // a shuffle index with its top bit set gives 0
    spread_mask mask{};
    for (int i = 0; i < 32; ++i) {
        const int at = (phase + i) % 12;
        mask.bytes[i] = at < 3 ? uint8_t(at) : at == 8 ? uint8_t(3) : zero;
    }
    return mask;
}

constexpr spread_mask spread_from_0 = make_spread_mask(0);
constexpr spread_mask spread_from_32 = make_spread_mask(32);

inline __m256i spread(__m256i voxel, const spread_mask& mask) {
    return _mm256_shuffle_epi8(voxel, _mm256_load_si256(reinterpret_cast<const __m256i*>(mask.bytes)));
}

// The face's 72 bytes: template plus the voxel's bytes, in plain stores that
// end exactly at the face.
inline void write_face(uint8_t* dst, const face_template& t, __m256i voxel) {
    const __m256i bytes_32_63 = spread(voxel, spread_from_32);
    const auto* tw = reinterpret_cast<const __m256i*>(t.bytes);
    auto* out = reinterpret_cast<__m256i*>(dst);
    _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(tw), spread(voxel, spread_from_0)));
    _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(tw + 1), bytes_32_63));
    // Bytes 56..71 are at the phase of bytes 32..47 (24 apart): their
    // spread is already made, and the 16-byte store rewrites bytes 56..63
    // with what they hold.
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.bytes + 56));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 56), _mm_add_epi32(tail, _mm256_castsi256_si128(bytes_32_63)));
}

constexpr spread_mask spread_from_64 = make_spread_mask(64);

// A voxel's six faces, 432 bytes: chunk k of 32 bytes meets the 12-byte
// period at phase 32k mod 12, so 0, 8, 4 in turn, and the half chunk left at
// the end (from byte 416, phase 8) is one 16-byte store. 14 stores instead
// of 18, and no loop over the faces. No store overlaps another: writing the
// last 32 bytes instead, over 16 already written, measured 2-3 % slower on
// the checkerboard.
inline void write_six_faces(uint8_t* dst, __m256i voxel) {
    const __m256i phase[3] = {spread(voxel, spread_from_0), spread(voxel, spread_from_32), spread(voxel, spread_from_64)};
    const auto* tw = reinterpret_cast<const __m256i*>(six_face_templates.bytes);
    auto* out = reinterpret_cast<__m256i*>(dst);
#pragma GCC unroll 13
    for (int k = 0; k < six_faces_bytes / 32; ++k)
        _mm256_storeu_si256(out + k, _mm256_add_epi32(_mm256_load_si256(tw + k), phase[k % 3]));
    constexpr int last = six_faces_bytes / 32 * 32;
    static_assert(last % 12 == 8 && six_faces_bytes - last == 16, "the half chunk left is at phase 8");
    const __m128i last_template = _mm_load_si128(reinterpret_cast<const __m128i*>(six_face_templates.bytes + last));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + last), _mm_add_epi32(last_template, _mm256_castsi256_si128(phase[1])));
}
#else
// A voxel is one 64-bit word, xyz in the low half and the block in the high
// one, in a table of the row: voxel x at byte 8x, so that bit b of the row's
// face words finds its voxel at byte b & ~7.
struct alignas(16) row_voxels {
    uint64_t word[edge];
};

// All sixteen voxels at once: a handful of vector operations, cheaper than
// building each face's voxel from its block id on the way.
inline void fill_row_voxels(row_voxels& voxels, const uint8_t* row, uint32_t row_yz) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i blocks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i blocks16[2] = {_mm_unpacklo_epi8(blocks, zero), _mm_unpackhi_epi8(blocks, zero)};
    const __m128i yz = _mm_set1_epi32(int(row_yz));
    auto* out = reinterpret_cast<__m128i*>(voxels.word);
    for (int quad = 0; quad < 4; ++quad) {
        const __m128i block32 = quad % 2 == 0 ? _mm_unpacklo_epi16(blocks16[quad / 2], zero)
                                              : _mm_unpackhi_epi16(blocks16[quad / 2], zero);
        const __m128i xyz = _mm_add_epi32(_mm_setr_epi32(4 * quad, 4 * quad + 1, 4 * quad + 2, 4 * quad + 3), yz);
        _mm_store_si128(out + 2 * quad, _mm_unpacklo_epi32(xyz, block32));
        _mm_store_si128(out + 2 * quad + 1, _mm_unpackhi_epi32(xyz, block32));
    }
}

inline uint64_t voxel_of_x(const row_voxels& voxels, uint32_t x) { return voxels.word[x]; }

inline uint64_t voxel_at(uint32_t x, uint32_t row_yz, uint8_t block) {
    return uint64_t(x | row_yz) | uint64_t(block) << 32;
}

inline uint64_t voxel_of_bit(const row_voxels& voxels, int half, uint32_t b) {
    uint64_t voxel;
    __builtin_memcpy(&voxel, reinterpret_cast<const uint8_t*>(voxels.word) + 64 * half + (b & ~7u), sizeof voxel);
    return voxel;
}

// A face's last 8 bytes (the last vertex's u, v, block 0 and light) are the
// same in every template: kept in a register instead of loaded per face
// (measured 1.5-2.5 % faster on most workloads; on the AVX2 path the shuffle
// it then needs cost more than the load it saves).
struct alignas(16) face_tail {
    uint8_t bytes[8];
};

constexpr face_tail make_last_vertex_tail() {
    face_tail tail{};
    for (int i = 0; i < 8; ++i) tail.bytes[i] = face_templates.face[0].bytes[64 + i];
    return tail;
}

constexpr face_tail last_vertex_tail = make_last_vertex_tail();

constexpr bool tails_all_equal() {
    for (int face = 1; face < face_count; ++face)
        for (int i = 0; i < 8; ++i)
            if (face_templates.face[face].bytes[64 + i] != last_vertex_tail.bytes[i]) return false;
    return true;
}
static_assert(tails_all_equal(), "the last 8 bytes of every face template are the same");

// The face's 72 bytes: template plus the voxel's words, in plain stores that
// end exactly at the face.
inline void write_face(uint8_t* dst, const face_template& t, uint64_t voxel) {
    // Words of `words`: 0 = xyz, 1 = block, 2 = 0 (from the register's
    // upper half).
    const __m128i words = _mm_cvtsi64_si128(int64_t(voxel));
    // 16-byte lanes meet the 12-byte period at phases 0, 16, 32 (then 48 = 0).
    const __m128i phase_0 = _mm_shuffle_epi32(words, _MM_SHUFFLE(0, 1, 2, 0));
    const __m128i phase_16 = _mm_shuffle_epi32(words, _MM_SHUFFLE(2, 0, 1, 2));
    const __m128i phase_32 = _mm_shuffle_epi32(words, _MM_SHUFFLE(1, 2, 0, 1));
    const auto* tw = reinterpret_cast<const __m128i*>(t.bytes);
    auto* out = reinterpret_cast<__m128i*>(dst);
    _mm_storeu_si128(out + 0, _mm_add_epi32(_mm_load_si128(tw + 0), phase_0));
    _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_load_si128(tw + 1), phase_16));
    _mm_storeu_si128(out + 2, _mm_add_epi32(_mm_load_si128(tw + 2), phase_32));
    _mm_storeu_si128(out + 3, _mm_add_epi32(_mm_load_si128(tw + 3), phase_0));
    const __m128i words_16_17 = _mm_shuffle_epi32(words, _MM_SHUFFLE(0, 0, 1, 2));
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(last_vertex_tail.bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 64), _mm_add_epi32(tail, words_16_17));
}

// A voxel's six faces, 432 bytes: 27 chunks of 16 bytes, at the phases 0,
// 16, 32 of write_face in turn. 27 stores instead of 30, and no loop over
// the faces.
inline void write_six_faces(uint8_t* dst, uint64_t voxel) {
    const __m128i words = _mm_cvtsi64_si128(int64_t(voxel));
    const __m128i phase[3] = {_mm_shuffle_epi32(words, _MM_SHUFFLE(0, 1, 2, 0)), _mm_shuffle_epi32(words, _MM_SHUFFLE(2, 0, 1, 2)),
                              _mm_shuffle_epi32(words, _MM_SHUFFLE(1, 2, 0, 1))};
    const auto* tw = reinterpret_cast<const __m128i*>(six_face_templates.bytes);
    auto* out = reinterpret_cast<__m128i*>(dst);
#pragma GCC unroll 27
    for (int k = 0; k < six_faces_bytes / 16; ++k) _mm_storeu_si128(out + k, _mm_add_epi32(_mm_load_si128(tw + k), phase[k % 3]));
}
#endif

// Where the faces go: the next record and the end of the room for whole
// faces. Faces only get later in the walk, so once one does not fit none
// does, and what was written is the complete prefix.
struct face_sink {
    uint8_t* next;
    uint8_t* end;
};

// The most faces a row can show: six for each of its sixteen voxels.
constexpr int max_row_faces = edge * face_count;

// Writes the faces of one word of a row's face bytes (`half` 0: voxels
// 0..7, 1: 8..15), with no test for room: the caller has checked that the
// whole row fits.
inline uint8_t* write_word_faces_unchecked(uint8_t* next, uint64_t bits, int half, const row_voxels& voxels) {
    const auto* templates = reinterpret_cast<const uint8_t*>(templates_by_bit.bit);
    for (; bits != 0; bits &= bits - 1) {
        const uint32_t b = uint32_t(__builtin_ctzll(bits));
        write_face(next, *reinterpret_cast<const face_template*>(templates + (size_t(b) << 7)), voxel_of_bit(voxels, half, b));
        next += face_record_bytes;
    }
    return next;
}

// The faces of one row, whose face bytes are the two words `low` (voxels
// 0..7) and `high` (8..15), with no test for room. A loop per word: one
// loop over both had to pick the word for every face, which the compiler
// makes a jump that mispredicts where the row passes from voxel 7 to 8,
// as the second loop's exit does, and cost more per face (measured 3-6 %
// on every workload; picking by masks instead lengthens the dependency
// from one face to the next and lost 5-24 %).
inline uint8_t* write_row_faces_unchecked(uint8_t* next, uint64_t low, uint64_t high, const row_voxels& voxels) {
    return write_word_faces_unchecked(write_word_faces_unchecked(next, low, 0, voxels), high, 1, voxels);
}

// The same one face at a time, stopping when the output is full (false
// then): for the rows near the end of the room, so rarely.
inline bool write_row_faces_checked(face_sink& sink, uint64_t low, uint64_t high, const row_voxels& voxels) {
    uint8_t* next = sink.next;
    bool fits = true;
    for (int half = 0; half < 2 && fits; ++half)
        for (uint64_t bits = half == 0 ? low : high; bits != 0; bits &= bits - 1) {
            if (next == sink.end) {
                fits = false;
                break;
            }
            const uint32_t b = uint32_t(__builtin_ctzll(bits));
            write_face(next, slot_template(b & 7u), voxel_of_bit(voxels, half, b));
            next += face_record_bytes;
        }
    sink.next = next;
    return fits;
}

using unchecked_row_writer = uint8_t* (*)(uint8_t* next, uint64_t low, uint64_t high, const row_voxels& voxels);

// Writes the faces of one row with `write_unchecked` while a whole row
// fits, face by face near the end of the room; false once the output is
// full.
template <unchecked_row_writer write_unchecked>
inline bool write_row(face_sink& sink, uint64_t low, uint64_t high, const row_voxels& voxels) {
    if (sink.end - sink.next < max_row_faces * face_record_bytes) return write_row_faces_checked(sink, low, high, voxels);
    // Through a local pointer: the face stores are bytes, which may alias
    // the sink, so through the reference every face would reload it.
    sink.next = write_unchecked(sink.next, low, high, voxels);
    return true;
}

// The faces of a row in which every voxel shows all six faces or none: a
// voxel's slot 0 bit (bit 8x of its word) says which, and each such voxel is
// one six-face run. One loop over the row's voxels, not one per word: a loop
// exit fewer per row (measured sparse -13 to -19 % and checkerboard -9 % on
// the baseline path, within noise on AVX2).
inline uint8_t* write_six_face_row_unchecked(uint8_t* next, uint64_t low, uint64_t high, const row_voxels& voxels) {
    // Bit 8x of a word to bit x of a byte: one multiply gathers them, no sum
    // carrying into the top byte.
    const auto voxel_bits = [](uint64_t word) {
        return uint32_t(((word & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
    };
    for (uint32_t voxels_of_row = voxel_bits(low) | voxel_bits(high) << 8; voxels_of_row != 0;
         voxels_of_row &= voxels_of_row - 1) {
        write_six_faces(next, voxel_of_x(voxels, uint32_t(__builtin_ctz(voxels_of_row))));
        next += six_faces_bytes;
    }
    return next;
}

// The two ways to write a row: by walking its face bits, and as six-face
// runs.
constexpr auto write_row_faces = write_row<write_row_faces_unchecked>;
constexpr auto write_six_face_row = write_row<write_six_face_row_unchecked>;

// One group of rows in vector registers, and the few operations the face
// finder needs on it. A lane (16 bytes) is always one row.
#if defined(__AVX2__)
using group = __m256i;
constexpr int rows_per_group = 2;

inline group load_group(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline group all_ones() { return _mm256_set1_epi8(-1); }
inline group all_zeros() { return _mm256_setzero_si256(); }
inline group broadcast(uint8_t b) { return _mm256_set1_epi8(char(b)); }
inline group zero_bytes_of(group g) { return _mm256_cmpeq_epi8(g, _mm256_setzero_si256()); }
inline group bits_and(group a, group b) { return _mm256_and_si256(a, b); }
inline group bits_or(group a, group b) { return _mm256_or_si256(a, b); }
inline group bits_and_not(group a, group b) { return _mm256_andnot_si256(a, b); }  // ~a & b
inline bool any_solid(group empty) { return uint32_t(_mm256_movemask_epi8(empty)) != 0xFFFFFFFFu; }
// Bit r set when row r of the group has a non-zero byte.
inline uint32_t rows_with_bytes(group g) {
    const uint32_t zero = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(g, _mm256_setzero_si256())));
    return uint32_t((zero & 0xFFFFu) != 0xFFFFu) | uint32_t((zero >> 16) != 0xFFFFu) << 1;
}
// 0xFF where a voxel's face byte is 0 or all six slots.
inline group six_or_none_bytes(group faces) {
    return _mm256_or_si256(_mm256_cmpeq_epi8(faces, _mm256_setzero_si256()), _mm256_cmpeq_epi8(faces, broadcast(0x3F)));
}
inline bool all_bytes_set(group g) { return uint32_t(_mm256_movemask_epi8(g)) == 0xFFFFFFFFu; }
inline group lane_bytes_up(group g) { return _mm256_slli_si256(g, 1); }    // byte x gets byte x - 1
inline group lane_bytes_down(group g) { return _mm256_srli_si256(g, 1); }  // byte x gets byte x + 1
// The rows before and after those of `g` in z, from the neighbouring groups.
inline group rows_before(group previous, group g) { return _mm256_permute2x128_si256(previous, g, 0x21); }
inline group rows_after(group g, group next) { return _mm256_permute2x128_si256(g, next, 0x21); }
inline void store_group(void* at, group g) { _mm256_store_si256(static_cast<__m256i*>(at), g); }
// Bytes 0 and 15 of every lane set to `first` and `last`, the rest 0.
inline group lane_ends(uint8_t first, uint8_t last) {
    const auto f = char(first), l = char(last);
    return _mm256_setr_epi8(f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, l, f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, l);
}
#else
using group = __m128i;
constexpr int rows_per_group = 1;

inline group load_group(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline group all_ones() { return _mm_set1_epi8(-1); }
inline group all_zeros() { return _mm_setzero_si128(); }
inline group broadcast(uint8_t b) { return _mm_set1_epi8(char(b)); }
inline group zero_bytes_of(group g) { return _mm_cmpeq_epi8(g, _mm_setzero_si128()); }
inline group bits_and(group a, group b) { return _mm_and_si128(a, b); }
inline group bits_or(group a, group b) { return _mm_or_si128(a, b); }
inline group bits_and_not(group a, group b) { return _mm_andnot_si128(a, b); }  // ~a & b
inline bool any_solid(group empty) { return _mm_movemask_epi8(empty) != 0xFFFF; }
// 1 when the row has a non-zero byte.
inline uint32_t rows_with_bytes(group g) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(g, _mm_setzero_si128())) != 0xFFFF);
}
inline group six_or_none_bytes(group faces) {
    return _mm_or_si128(_mm_cmpeq_epi8(faces, _mm_setzero_si128()), _mm_cmpeq_epi8(faces, broadcast(0x3F)));
}
inline bool all_bytes_set(group g) { return _mm_movemask_epi8(g) == 0xFFFF; }
inline group lane_bytes_up(group g) { return _mm_slli_si128(g, 1); }    // byte x gets byte x - 1
inline group lane_bytes_down(group g) { return _mm_srli_si128(g, 1); }  // byte x gets byte x + 1
inline group rows_before(group previous, group) { return previous; }
inline group rows_after(group, group next) { return next; }
inline void store_group(void* at, group g) { _mm_store_si128(static_cast<__m128i*>(at), g); }
inline group lane_ends(uint8_t first, uint8_t last) {
    const auto f = char(first), l = char(last);
    return _mm_setr_epi8(f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, l);
}
#endif

constexpr int group_bytes = rows_per_group * row_bytes;
constexpr int groups_per_layer = layer_bytes / group_bytes;

// Face slot k's bit in a voxel's face byte.
constexpr uint8_t slot_bit(int slot) { return uint8_t(1u << slot); }

// The "empty" bytes (0xFF for an empty voxel) of a group and of its six
// neighbours' voxels, with 0xFF standing in outside the section.
struct neighbourhood {
    group self, below, above, before, after;
};

// Per voxel of the group, the bits of the face slots that show: solid
// voxels whose neighbour across that face is empty.
inline group face_bytes(const neighbourhood& n) {
    // Voxel 0's -X and voxel 15's +X neighbours are outside the section, so
    // those slots show whenever the voxel is solid; the lane shifts bring in
    // zero bytes there, which the edge bits make up for.
    const group x_edges = lane_ends(slot_bit(2), slot_bit(3));
    group open = bits_and(n.below, broadcast(slot_bit(0)));
    open = bits_or(open, bits_and(n.above, broadcast(slot_bit(1))));
    open = bits_or(open, bits_and(lane_bytes_up(n.self), broadcast(slot_bit(2))));
    open = bits_or(open, bits_and(lane_bytes_down(n.self), broadcast(slot_bit(3))));
    open = bits_or(open, bits_and(n.before, broadcast(slot_bit(4))));
    open = bits_or(open, bits_and(n.after, broadcast(slot_bit(5))));
    return bits_and_not(n.self, bits_or(open, x_edges));
}

// The face bytes of one layer, row by row: voxel x of row z on byte x of
// rows[z] (the two words of a row are voxels 0..7 and 8..15).
struct layer_faces {
    alignas(32) uint64_t rows[edge][2];
};

// A group of empty voxels: the neighbour rows outside the section, read
// instead of the grid so that picking them takes a select, not a branch.
struct alignas(32) empty_rows {
    uint8_t bytes[group_bytes];
};
constexpr empty_rows outside{};

// The private copy of the host's section, and whether it holds any block:
// one pass of the widest loads and stores the path has, ORing the bytes on
// the way in four independent chains, so that a section of air (the
// commonest kind in a world) is told by the copy itself, with no second
// read. Against the C library's memcpy (at the speed of 16-byte stores
// there) and an OR over the copy afterwards, measured on a Zen 5: a section
// of air 21 instead of 66 ns on the AVX2 path and 38 instead of 67 on the
// baseline, 1 % random fill 214 instead of 258 ns, the rest within noise.
inline bool copy_section(uint8_t* grid, const uint8_t* section) {
    constexpr int chains = 4;
    constexpr int section_groups = edge * layer_bytes / group_bytes;
    static_assert(section_groups % chains == 0);
    group any[chains];
    for (int k = 0; k < chains; ++k) any[k] = all_zeros();
#pragma GCC unroll 2
    for (int g = 0; g < section_groups; g += chains)
        for (int k = 0; k < chains; ++k) {
            const group bytes = load_group(section + (g + k) * group_bytes);
            store_group(grid + (g + k) * group_bytes, bytes);
            any[k] = bits_or(any[k], bytes);
        }
    return any_solid(zero_bytes_of(bits_or(bits_or(any[0], any[1]), bits_or(any[2], any[3]))));
}

// The solid voxels of the section, one bit each: voxel i on bit i % 64 of
// words[i / 64], so a row is 16 bits and a layer four words. Made in one
// pass over the section, which also counts them; the layer walk reads its
// empty-layer test and its groups from the words, and a section of
// scattered blocks is walked voxel by voxel from them.
constexpr int section_words = edge * layer_bytes / 64;
constexpr int layer_words = layer_bytes / 64;

struct section_solids {
    uint64_t words[section_words];
    uint64_t occupied;  // bit w set when words[w] is not zero
    uint32_t count;
};

// One bit per voxel, in the mask's order.
struct section_voxels {
    uint64_t words[section_words];
};

// The bits of voxels x = 0 and x = 15 in each of a word's four rows.
constexpr uint64_t row_start_bits = 0x0001000100010001ull;
constexpr uint64_t row_end_bits = row_start_bits << (edge - 1);

#if defined(__AVX2__)
inline void find_section_solids(section_solids& solids, const uint8_t* grid) {
    // Each group's mask is 32 bits, half of a word; the per-byte empty
    // counts reach at most 8 per layer before they are summed.
    __m256i empty_sums = _mm256_setzero_si256();
    for (int y = 0; y < edge; ++y) {
        __m256i empties = _mm256_setzero_si256();
        for (int w = 0; w < layer_words; ++w) {
            const uint8_t* at = grid + y * layer_bytes + 2 * w * group_bytes;
            const __m256i low = zero_bytes_of(load_group(at)), high = zero_bytes_of(load_group(at + group_bytes));
            empties = _mm256_sub_epi8(_mm256_sub_epi8(empties, low), high);
            const uint64_t empty = uint64_t(uint32_t(_mm256_movemask_epi8(low))) |
                                   uint64_t(uint32_t(_mm256_movemask_epi8(high))) << 32;
            solids.words[layer_words * y + w] = ~empty;
        }
        empty_sums = _mm256_add_epi64(empty_sums, _mm256_sad_epu8(empties, _mm256_setzero_si256()));
    }
    // The occupied words from the finished mask, a layer's four at once,
    // rather than a test and a shift for each word on the way (and one NOT
    // per word above, not per half): the pass 5 ns shorter, sparse sections
    // 2-5 % less time.
    uint64_t occupied = 0;
    for (int y = 0; y < edge; ++y) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(solids.words) + y);
        const __m256i empty = _mm256_cmpeq_epi64(words, _mm256_setzero_si256());
        occupied |= uint64_t(~uint32_t(_mm256_movemask_pd(_mm256_castsi256_pd(empty))) & 0xFu) << (layer_words * y);
    }
    solids.occupied = occupied;
    const __m128i sums = _mm_add_epi64(_mm256_castsi256_si128(empty_sums), _mm256_extracti128_si256(empty_sums, 1));
    const uint32_t empty = uint32_t(_mm_cvtsi128_si32(_mm_add_epi64(sums, _mm_unpackhi_epi64(sums, sums))));
    solids.count = uint32_t(edge * layer_bytes) - empty;
}

// Bit g set when group g of the layer whose mask is `words` has a solid
// voxel: each group is one 32-bit half of the mask.
inline uint32_t groups_of(const uint64_t* words) {
    const __m256i halves = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
    const __m256i empty = _mm256_cmpeq_epi32(halves, _mm256_setzero_si256());
    return ~uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(empty))) & 0xFFu;
}

// The solid voxels whose six neighbours are all empty or outside, one bit
// each like the mask: a layer's four words are one register, and its
// neighbours' bits are shifts of it (x by one bit, z by 16 with the row that
// crosses into the word before or after) and the layers below and above.
inline void find_isolated_voxels(section_voxels& isolated, const section_solids& solids) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i first_x = _mm256_set1_epi64x(int64_t(row_start_bits)), last_x = _mm256_set1_epi64x(int64_t(row_end_bits));
    const auto* layers = reinterpret_cast<const __m256i*>(solids.words);
    __m256i below = zero, layer = _mm256_loadu_si256(layers);
    for (int y = 0; y < edge; ++y) {
        const __m256i above = y + 1 < edge ? _mm256_loadu_si256(layers + y + 1) : zero;
        const __m256i words_before = _mm256_blend_epi32(_mm256_permute4x64_epi64(layer, _MM_SHUFFLE(2, 1, 0, 0)), zero, 0x03);
        const __m256i words_after = _mm256_blend_epi32(_mm256_permute4x64_epi64(layer, _MM_SHUFFLE(3, 3, 2, 1)), zero, 0xC0);
        const __m256i minus_x = _mm256_andnot_si256(first_x, _mm256_slli_epi64(layer, 1));
        const __m256i plus_x = _mm256_andnot_si256(last_x, _mm256_srli_epi64(layer, 1));
        const __m256i minus_z = _mm256_or_si256(_mm256_slli_epi64(layer, edge), _mm256_srli_epi64(words_before, 64 - edge));
        const __m256i plus_z = _mm256_or_si256(_mm256_srli_epi64(layer, edge), _mm256_slli_epi64(words_after, 64 - edge));
        const __m256i solid_beside = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(minus_x, plus_x), _mm256_or_si256(minus_z, plus_z)),
                                                     _mm256_or_si256(below, above));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(isolated.words) + y, _mm256_andnot_si256(solid_beside, layer));
        below = layer;
        layer = above;
    }
}
#else
inline void find_section_solids(section_solids& solids, const uint8_t* grid) {
    solids.occupied = 0;
    // Each row's mask is 16 bits, a quarter of a word.
    const __m128i zero = _mm_setzero_si128();
    __m128i empty_sums = zero;
    for (int y = 0; y < edge; ++y) {
        __m128i empties = zero;
        for (int w = 0; w < layer_words; ++w) {
            uint64_t empty_word = 0;
            for (int quarter = 0; quarter < 4; ++quarter) {
                const __m128i empty = zero_bytes_of(load_group(grid + y * layer_bytes + (4 * w + quarter) * group_bytes));
                empties = _mm_sub_epi8(empties, empty);
                empty_word |= uint64_t(uint32_t(_mm_movemask_epi8(empty))) << (16 * quarter);
            }
            const uint64_t word = ~empty_word;
            solids.words[layer_words * y + w] = word;
            solids.occupied |= uint64_t(word != 0) << (layer_words * y + w);
        }
        empty_sums = _mm_add_epi64(empty_sums, _mm_sad_epu8(empties, zero));
    }
    const uint32_t empty = uint32_t(_mm_cvtsi128_si32(_mm_add_epi64(empty_sums, _mm_unpackhi_epi64(empty_sums, empty_sums))));
    solids.count = uint32_t(edge * layer_bytes) - empty;
}

// Bit g set when row g of the layer whose mask is `words` has a solid
// voxel: the sixteen 16-bit rows compared with zero at once and packed to
// one byte each.
inline uint32_t groups_of(const uint64_t* words) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i rows_0_7 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
    const __m128i rows_8_15 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2));
    const __m128i empty = _mm_packs_epi16(_mm_cmpeq_epi16(rows_0_7, zero), _mm_cmpeq_epi16(rows_8_15, zero));
    return ~uint32_t(_mm_movemask_epi8(empty)) & 0xFFFFu;
}

// The solid voxels whose six neighbours are all empty or outside, one bit
// each like the mask: a layer's four words are two registers, and its
// neighbours' bits are shifts of them (x by one bit, z by 16 with the row
// that crosses into the word before or after) and the layers below and
// above.
inline void find_isolated_voxels(section_voxels& isolated, const section_solids& solids) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i first_x = _mm_set1_epi64x(int64_t(row_start_bits)), last_x = _mm_set1_epi64x(int64_t(row_end_bits));
    const auto* halves = reinterpret_cast<const __m128i*>(solids.words);  // words 0-1 and 2-3 of each layer
    __m128i below[2] = {zero, zero};
    __m128i layer[2] = {_mm_loadu_si128(halves), _mm_loadu_si128(halves + 1)};
    for (int y = 0; y < edge; ++y) {
        __m128i above[2] = {zero, zero};
        if (y + 1 < edge) above[0] = _mm_loadu_si128(halves + 2 * (y + 1)), above[1] = _mm_loadu_si128(halves + 2 * (y + 1) + 1);
        // Words 1 and 2: after words 0 and 1, before words 2 and 3.
        const __m128i middle = _mm_or_si128(_mm_srli_si128(layer[0], 8), _mm_slli_si128(layer[1], 8));
        const __m128i words_before[2] = {_mm_slli_si128(layer[0], 8), middle};
        const __m128i words_after[2] = {middle, _mm_srli_si128(layer[1], 8)};
        for (int h = 0; h < 2; ++h) {
            const __m128i minus_x = _mm_andnot_si128(first_x, _mm_slli_epi64(layer[h], 1));
            const __m128i plus_x = _mm_andnot_si128(last_x, _mm_srli_epi64(layer[h], 1));
            const __m128i minus_z = _mm_or_si128(_mm_slli_epi64(layer[h], edge), _mm_srli_epi64(words_before[h], 64 - edge));
            const __m128i plus_z = _mm_or_si128(_mm_srli_epi64(layer[h], edge), _mm_slli_epi64(words_after[h], 64 - edge));
            const __m128i solid_beside = _mm_or_si128(_mm_or_si128(_mm_or_si128(minus_x, plus_x), _mm_or_si128(minus_z, plus_z)),
                                                      _mm_or_si128(below[h], above[h]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(isolated.words) + 2 * y + h, _mm_andnot_si128(solid_beside, layer[h]));
            below[h] = layer[h];
            layer[h] = above[h];
        }
    }
}
#endif

// The face bytes of the group at `at` in layer y, from its empty bytes and
// those of the groups before and after it in z.
inline group group_faces(const uint8_t* at, int y, group self, group before_group, group after_group) {
    const uint8_t* const none = outside.bytes;
    const neighbourhood n{self, zero_bytes_of(load_group(y > 0 ? at - layer_bytes : none)),
                          zero_bytes_of(load_group(y < edge - 1 ? at + layer_bytes : none)),
                          rows_before(before_group, self), rows_after(self, after_group)};
    return face_bytes(n);
}

// What the face finder tells the writer about a layer: the rows that show a
// face (bit z), and whether every voxel shows all six faces or none (the
// checkerboard, scattered blocks), in which case the layer is written in
// six-face runs. Told per layer, not per row: one branch that such layers
// take every time and the others never (a test per row cost terrain 5-9 %).
struct layer_summary {
    uint32_t showing_rows = 0;
    group six_or_none = all_ones();
};

// Records the faces of group g in `faces` and in the summary.
inline void keep_group_faces(layer_faces& faces, layer_summary& summary, int g, group found) {
    store_group(&faces.rows[g * rows_per_group][0], found);
    summary.showing_rows |= rows_with_bytes(found) << (g * rows_per_group);
    summary.six_or_none = bits_and(summary.six_or_none, six_or_none_bytes(found));
}

// Finds the faces of layer y, every group of which has a solid voxel.
// Walking the groups in order lets each group's empty bytes serve its
// neighbours too.
inline layer_summary find_full_layer_faces(layer_faces& faces, const uint8_t* grid, int y) {
    const uint8_t* layer = grid + y * layer_bytes;
    layer_summary summary;
    group before_group = all_ones();
    group self = zero_bytes_of(load_group(layer));
    for (int g = 0; g < groups_per_layer; ++g) {
        const uint8_t* at = layer + g * group_bytes;
        const group after_group = g + 1 < groups_per_layer ? zero_bytes_of(load_group(at + group_bytes)) : all_ones();
        const group found = group_faces(at, y, self, before_group, after_group);
        keep_group_faces(faces, summary, g, found);
        before_group = self;
        self = after_group;
    }
    return summary;
}

// The same for a layer where only the groups `groups` have a solid voxel
// (scattered blocks, the top of the ground): the others are skipped, and
// each group reads its neighbours itself.
inline layer_summary find_partial_layer_faces(layer_faces& faces, const uint8_t* grid, int y, uint32_t groups) {
    const uint8_t* layer = grid + y * layer_bytes;
    const uint8_t* const none = outside.bytes;
    layer_summary summary;
    for (; groups != 0; groups &= groups - 1) {
        const int g = __builtin_ctz(groups);
        const uint8_t* at = layer + g * group_bytes;
        const group before_group = zero_bytes_of(load_group(g > 0 ? at - group_bytes : none));
        const group after_group = zero_bytes_of(load_group(g < groups_per_layer - 1 ? at + group_bytes : none));
        keep_group_faces(faces, summary, g, group_faces(at, y, zero_bytes_of(load_group(at)), before_group, after_group));
    }
    return summary;
}

// Writes the faces of the rows `rows` of layer y with `write_row`; false
// once the output is full.
template <bool (*write_row)(face_sink&, uint64_t, uint64_t, const row_voxels&)>
inline bool write_layer_rows(face_sink& sink, const uint8_t* grid, int y, const layer_faces& faces, uint32_t rows) {
    for (; rows != 0; rows &= rows - 1) {
        const int z = __builtin_ctz(rows);
        const uint32_t row_yz = uint32_t(y) << 8 | uint32_t(z) << 16;
        row_voxels voxels;
        fill_row_voxels(voxels, grid + y * layer_bytes + z * row_bytes, row_yz);
        if (!write_row(sink, faces.rows[z][0], faces.rows[z][1], voxels)) return false;
    }
    return true;
}

// A solid layer whose neighbours in y are solid or outside the section
// shows only the section's walls and, on the floor (y = 0) and the ceiling
// (y = 15), every voxel's face towards the outside: -X of voxel 0 and +X of
// voxel 15 in every row, -Z of every voxel in row 0 and +Z in row 15, and -Y
// or +Y of every voxel. That is any layer deep in the ground (64 faces) and
// the floor and ceiling of a section cut from underground (320 faces), all
// written straight from the grid, with no face finding and no walk over
// face bits (the floor and ceiling so written instead of walked: solid
// sections 9-12 % less time, terrain 2 %, caves within 1 %, where holes
// break most floors).
constexpr int buried_layer_faces = 2 * (edge + 2) + 2 * (edge - 2);  // rows 0 and 15, then rows 1..14
constexpr int capped_layer_faces = layer_bytes + buried_layer_faces;
static_assert(buried_layer_faces == 64 && capped_layer_faces == 320);

inline bool layer_is_solid(const uint64_t* words) {
    return (words[0] & words[1] & words[2] & words[3]) == ~uint64_t{0};
}

// Whether layer y, whose mask is `words`, and its neighbours in the section
// are solid.
inline bool layer_is_enclosed(const uint64_t* words, int y) {
    return layer_is_solid(words) && (y == 0 || layer_is_solid(words - layer_words)) &&
           (y == edge - 1 || layer_is_solid(words + layer_words));
}

// One row of such a layer, each voxel's faces in emission order: `cap`
// (floor and ceiling only), the wall in x (voxels 0 and 15), `z_face` (rows
// 0 and 15 only). Unrolled, so that each voxel is its few stores and a
// buried layer's inner rows touch voxels 0 and 15 alone. Each voxel is built
// from its byte: filling the row's voxel table first, as the walk does,
// made solid sections 5 % slower for the floor and ceiling on the AVX2
// path and 12 % for the buried layers on the baseline path.
template <bool capped, bool end_row>
inline uint8_t* write_enclosed_row(uint8_t* next, const uint8_t* row, uint32_t row_yz, const face_template& cap,
                                   const face_template& z_face) {
    const auto put = [&next](const face_template& t, const auto& voxel) {
        write_face(next, t, voxel);
        next += face_record_bytes;
    };
#pragma GCC unroll 16
    for (uint32_t x = 0; x < edge; ++x) {
        if (!capped && !end_row && x != 0 && x != edge - 1) continue;
        const auto voxel = voxel_at(x, row_yz, row[x]);
        if (capped) put(cap, voxel);
        if (x == 0) put(slot_template(slot_neg_x), voxel);
        if (x == edge - 1) put(slot_template(slot_pos_x), voxel);
        if (end_row) put(z_face, voxel);
    }
    return next;
}

template <bool capped>
inline void write_enclosed_layer(face_sink& sink, const uint8_t* grid, int y) {
    const uint8_t* layer = grid + y * layer_bytes;
    const face_template& cap = slot_template(y == 0 ? slot_neg_y : slot_pos_y);
    uint8_t* next = sink.next;
    for (int z = 0; z < edge; ++z) {
        const uint8_t* row = layer + z * row_bytes;
        const uint32_t row_yz = uint32_t(y) << 8 | uint32_t(z) << 16;
        next = z == 0          ? write_enclosed_row<capped, true>(next, row, row_yz, cap, slot_template(slot_neg_z))
               : z == edge - 1 ? write_enclosed_row<capped, true>(next, row, row_yz, cap, slot_template(slot_pos_z))
                               : write_enclosed_row<capped, false>(next, row, row_yz, cap, cap);  // no z face
    }
    sink.next = next;
}

// Writes an enclosed layer y when its faces fit; false leaves it, and the
// truncation near the end of the room, to the walk.
inline bool write_enclosed_layer_if_room(face_sink& sink, const uint8_t* grid, int y) {
    const bool capped = y == 0 || y == edge - 1;
    if (sink.end - sink.next < (capped ? capped_layer_faces : buried_layer_faces) * face_record_bytes) return false;
    if (capped)
        write_enclosed_layer<true>(sink, grid, y);
    else
        write_enclosed_layer<false>(sink, grid, y);
    return true;
}

// Writes the faces of layer y, whose solid-voxel mask is `words` (those of
// the layers below and above are next to it); false once the output is
// full.
inline bool write_layer(face_sink& sink, const uint8_t* grid, int y, const uint64_t* words) {
    if ((words[0] | words[1] | words[2] | words[3]) == 0) return true;
    if (layer_is_enclosed(words, y) && write_enclosed_layer_if_room(sink, grid, y)) return true;
    const uint32_t groups = groups_of(words);
    layer_faces faces;
    constexpr uint32_t all_groups = (1u << groups_per_layer) - 1;
    const layer_summary summary = groups == all_groups ? find_full_layer_faces(faces, grid, y)
                                                       : find_partial_layer_faces(faces, grid, y, groups);
    return all_bytes_set(summary.six_or_none) ? write_layer_rows<write_six_face_row>(sink, grid, y, faces, summary.showing_rows)
                                              : write_layer_rows<write_row_faces>(sink, grid, y, faces, summary.showing_rows);
}

// Scattered blocks (a sparse section, a few blocks floating in the air)
// cost the layer walk far more per face than the ground does: every layer
// and every showing row pays its finder, its loops and their exits for one
// or two voxels. Such a section is walked voxel by voxel instead, in one
// loop over its solid voxels taken from the mask, each voxel's faces told
// from its six neighbours' bytes. That pays only where the voxels are
// apart: most show all six faces, one run each. Clustered voxels (a slab, a
// small build) show a few faces each, face by face, and the layer walk
// handles them better (a slab of 256 voxels took 2.2-2.5× as long this
// way). So the voxel walk is taken when the section's occupied mask words
// (four rows each) hold at most six solid voxels on average, a density of
// about 1/10 where they occur: 1-6 % random fill runs 30-47 % faster than by
// layers, 12 % a little slower.
constexpr uint32_t max_scattered_voxels_per_word = 6;

// The number of set bits (the baseline instruction set has no popcnt; this
// is counted once per section).
constexpr uint32_t bit_count(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return uint32_t((v * 0x0101010101010101ull) >> 56);
}
static_assert(bit_count(0) == 0 && bit_count(~0ull) == 64 && bit_count(0x8000000000000001ull) == 2);

// Bits 0..5 set where the voxel's -Y, +Y, -X, +X, -Z, +Z neighbour is
// outside the section, for the faces that show whatever the grid holds.
struct edge_table {
    uint8_t by_xz[layer_bytes];
    uint8_t by_y[edge];
};

constexpr edge_table make_edge_table() {
    edge_table t{};
    for (int xz = 0; xz < layer_bytes; ++xz) {
        const int x = xz % edge, z = xz / edge;
        t.by_xz[xz] = uint8_t((x == 0 ? slot_bit(2) : 0) | (x == edge - 1 ? slot_bit(3) : 0) |
                              (z == 0 ? slot_bit(4) : 0) | (z == edge - 1 ? slot_bit(5) : 0));
    }
    t.by_y[0] = slot_bit(0);
    t.by_y[edge - 1] = slot_bit(1);
    return t;
}

constexpr edge_table section_edges = make_edge_table();

// The face slots that show on voxel i: those whose neighbour is outside the
// section or holds 0. Each neighbour's index wraps around within the
// section (y) or the layer (x, z), so every read is inside the grid; where
// it wraps the neighbour is outside, and its edge bit shows the face
// whatever the wrapped byte holds.
inline uint32_t voxel_face_slots(const uint8_t* grid, uint32_t i) {
    constexpr uint32_t section_index_mask = edge * layer_bytes - 1;
    const uint32_t xz = i % layer_bytes, y = i / layer_bytes;
    const uint8_t* layer = grid + (i - xz);
    const uint32_t open = uint32_t(grid[(i - layer_bytes) & section_index_mask] == 0) |
                          uint32_t(grid[(i + layer_bytes) & section_index_mask] == 0) << 1 |
                          uint32_t(layer[uint8_t(xz - 1)] == 0) << 2 | uint32_t(layer[uint8_t(xz + 1)] == 0) << 3 |
                          uint32_t(layer[uint8_t(xz - edge)] == 0) << 4 | uint32_t(layer[uint8_t(xz + edge)] == 0) << 5;
    return open | section_edges.by_xz[xz] | section_edges.by_y[y];
}

// Writes the faces of the section's solid voxels, voxel by voxel: an
// isolated voxel as one six-face run, any other face by face. The next
// occupied word is kept ready in a register, so that moving on to it is a
// conditional move, not a load on the path from one voxel to the next
// (measured 3-4 % faster on the baseline path).
inline void write_scattered_voxels(face_sink& sink, const uint8_t* grid, const section_solids& solids,
                                   const section_voxels& isolated) {
    constexpr uint64_t last_word = uint64_t{1} << (section_words - 1);  // stands in once no word is left
    uint64_t words_left = solids.occupied;
    const uint32_t first = uint32_t(__builtin_ctzll(words_left | last_word));
    words_left &= words_left - 1;
    uint32_t following = uint32_t(__builtin_ctzll(words_left | last_word));
    uint64_t bits = solids.words[first], following_bits = solids.words[following];
    uint32_t base = 64u * first;
    uint8_t* next = sink.next;
    for (uint32_t left = solids.count; left != 0; --left) {
        const uint32_t i = base + uint32_t(__builtin_ctzll(bits));
        bits &= bits - 1;
        const bool word_done = bits == 0;
        bits = word_done ? following_bits : bits;
        base = word_done ? 64u * following : base;
        words_left = word_done ? words_left & (words_left - 1) : words_left;
        following = uint32_t(__builtin_ctzll(words_left | last_word));
        following_bits = solids.words[following];

        const uint32_t row_yz = (i / layer_bytes) << 8 | (i / edge % edge) << 16;
        const auto voxel = voxel_at(i % edge, row_yz, grid[i]);
        if ((isolated.words[i / 64] >> (i % 64) & 1) != 0 && sink.end - next >= six_faces_bytes) {
            write_six_faces(next, voxel);
            next += six_faces_bytes;
            continue;
        }
        for (uint32_t open = voxel_face_slots(grid, i); open != 0; open &= open - 1) {
            if (next == sink.end) {
                sink.next = next;
                return;
            }
            write_face(next, slot_template(uint32_t(__builtin_ctz(open))), voxel);
            next += face_record_bytes;
        }
    }
    sink.next = next;
}

// Records written since `first`.
inline uint32_t records_since(const uint8_t* first, const face_sink& sink) {
    return uint32_t(size_t(sink.next - first) / sizeof(korvel_face_vertex));
}

uint32_t mesh_grid(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity) {
    // No mesh has more records than KORVEL_MAX_SECTION_VERTICES, so clamping
    // first changes no result and keeps the end inside the caller's buffer.
    const uint32_t room = capacity < uint32_t{KORVEL_MAX_SECTION_VERTICES} ? capacity : uint32_t{KORVEL_MAX_SECTION_VERTICES};
    uint8_t* const first = reinterpret_cast<uint8_t*>(out);
    face_sink sink{first, first + size_t(room / KORVEL_VERTICES_PER_FACE) * face_record_bytes};
    // The copy has already answered a section of air; given one anyway,
    // the walk below finds no solid voxel and writes nothing.
    section_solids solids;
    find_section_solids(solids, grid);
    if (solids.count <= max_scattered_voxels_per_word * bit_count(solids.occupied)) {
        section_voxels isolated;
        find_isolated_voxels(isolated, solids);
        write_scattered_voxels(sink, grid, solids, isolated);
        return records_since(first, sink);
    }
    for (int y = 0; y < edge; ++y)
        if (!write_layer(sink, grid, y, solids.words + layer_words * y)) break;
    return records_since(first, sink);
}

}  // namespace

// The path's row of the table (mesher/paths.hpp): one read of the host's
// section into the copy on this stack, then the walk over the copy.
uint32_t mesh(const uint8_t* section, korvel_face_vertex* out, uint32_t capacity) {
    alignas(64) uint8_t grid[KORVEL_SECTION_BYTES];
    if (!copy_section(grid, section)) return 0;
    return mesh_grid(grid, out, capacity);
}

bool copy(uint8_t* grid, const uint8_t* section) { return copy_section(grid, section); }

uint32_t mesh_copy(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity) {
    return mesh_grid(grid, out, capacity);
}

}  // namespace korvel::mesher::KORVEL_ISA
