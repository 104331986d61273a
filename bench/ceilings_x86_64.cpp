// The ceilings' loops on x86-64 (ceilings.hpp): 32-byte vectors where the
// CPU has AVX2, else SSE2's 16. The empty asm makes the stored value opaque
// once per step (in a vector register: "x"), so the compiler can neither
// recognise a store loop as a memset nor merge or drop its stores: what
// runs is exactly the stores.
#include <emmintrin.h>
#include <immintrin.h>

#include "ceilings.hpp"
#include "cpu_features.hpp"

namespace korvel::bench {
namespace {

// `bytes` must be 0 or at least 16: with 1 to 15 the last store would begin before `dst`. With 0
// no store runs.
void store_loop_sse2(uint8_t* dst, size_t bytes) {
    __m128i value = _mm_set1_epi32(0x0F0F0F0F);
    size_t offset = 0;
    for (; offset + 16 * stores_per_step <= bytes; offset += 16 * stores_per_step) {
        __asm__ volatile("" : "+x"(value));
#pragma GCC unroll 4
        for (size_t k = 0; k < stores_per_step; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + offset + 16 * k), value);
    }
    for (; offset + 16 <= bytes; offset += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + offset), value);
    // The tail is one whole vector ending exactly at `dst + bytes`. For 100 bytes the step loop
    // writes 0 to 63, the single store 64 to 79 and then 80 to 95, and this one 84 to 99,
    // rewriting 12 bytes.
    if (offset < bytes) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + bytes - 16), value);
}

// The target attribute enables AVX2 for this function alone, so it may only be called once
// cpu_has_avx2() has returned true; elsewhere its instructions would fault. Here a nonzero `bytes`
// must be at least 32.
__attribute__((target("avx2"))) void store_loop_avx2(uint8_t* dst, size_t bytes) {
    __m256i value = _mm256_set1_epi32(0x0F0F0F0F);
    size_t offset = 0;
    for (; offset + 32 * stores_per_step <= bytes; offset += 32 * stores_per_step) {
        __asm__ volatile("" : "+x"(value));
#pragma GCC unroll 4
        for (size_t k = 0; k < stores_per_step; ++k)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + offset + 32 * k), value);
    }
    for (; offset + 32 <= bytes; offset += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + offset), value);
    if (offset < bytes) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + bytes - 32), value);
}

// Folds four 32-bit lanes into one. The first shuffle swaps the 64-bit halves, leaving lanes 0|2
// and 1|3 at the bottom; the second swaps neighbours, so lane 0 holds the OR of all four.
uint32_t or_of_lanes(__m128i v) {
    v = _mm_or_si128(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_or_si128(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return uint32_t(_mm_cvtsi128_si32(v));
}

uint32_t load_loop_sse2(const uint8_t* src, size_t bytes) {
    __m128i acc[accumulators];
    for (__m128i& a : acc) a = _mm_setzero_si128();
    size_t offset = 0;
    for (; offset + 16 * accumulators <= bytes; offset += 16 * accumulators)
#pragma GCC unroll 8
        for (int k = 0; k < accumulators; ++k)
            acc[k] = _mm_or_si128(acc[k], _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + offset + 16 * k)));
    // At most seven whole vectors remain. OR gives the same result in any order, so they can all
    // go into acc[0].
    for (; offset + 16 <= bytes; offset += 16)
        acc[0] = _mm_or_si128(acc[0], _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + offset)));
    for (int k = 1; k < accumulators; ++k) acc[0] = _mm_or_si128(acc[0], acc[k]);
    // Fewer than 16 bytes are left, so or_of_words takes at most three words.
    return or_of_lanes(acc[0]) | or_of_words(src + offset, bytes - offset);
}

__attribute__((target("avx2"))) uint32_t load_loop_avx2(const uint8_t* src, size_t bytes) {
    __m256i acc[accumulators];
    for (__m256i& a : acc) a = _mm256_setzero_si256();
    size_t offset = 0;
    for (; offset + 32 * accumulators <= bytes; offset += 32 * accumulators)
#pragma GCC unroll 8
        for (int k = 0; k < accumulators; ++k)
            acc[k] = _mm256_or_si256(acc[k],
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + offset + 32 * k)));
    // For 300 bytes the step loop reads 256, this loop 32 more, and or_of_words the last 12 as
    // three words.
    for (; offset + 32 <= bytes; offset += 32)
        acc[0] = _mm256_or_si256(acc[0], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + offset)));
    for (int k = 1; k < accumulators; ++k) acc[0] = _mm256_or_si256(acc[0], acc[k]);
    // ORs the upper 128 bits into the lower so that or_of_lanes can finish the fold.
    const __m128i half = _mm_or_si128(_mm256_castsi256_si128(acc[0]), _mm256_extracti128_si256(acc[0], 1));
    return or_of_lanes(half) | or_of_words(src + offset, bytes - offset);
}

}  // namespace

// The CPU check is made once per call, outside the store loops.
void write_with_plain_stores(uint8_t* dst, size_t bytes) {
    if (cpu_has_avx2())
        store_loop_avx2(dst, bytes);
    else
        store_loop_sse2(dst, bytes);
}

uint32_t or_of_all_words(const uint8_t* src, size_t bytes) {
    return cpu_has_avx2() ? load_loop_avx2(src, bytes) : load_loop_sse2(src, bytes);
}

// Must follow the same test as the two dispatchers above, since the benchmark labels print this
// width.
size_t ceiling_vector_bytes() { return cpu_has_avx2() ? 32 : 16; }

}  // namespace korvel::bench
