// SHA-256's compression on the x86 SHA extensions: the state held as the
// two registers the instructions take (ABEF and CDGH), four rounds per pair
// of sha256rnds2, and the message schedule four words at a time with
// sha256msg1 and sha256msg2. Compiled for those instructions by attribute;
// called only where cpu_has_sha_extensions() says the CPU has them.
#include "heap/sha256.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>

namespace korvel::heap {

bool cpu_has_sha_extensions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_SSSE3) == 0 || (c & bit_SSE4_1) == 0) return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_SHA) != 0;
}

[[gnu::target("sha,sse4.1")]] void sha256_compress_sha_extensions(std::uint32_t* state, const std::uint8_t* data,
                                                                  std::size_t blocks) {
    // Each 32-bit word of a block is big-endian.
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    const auto* words = reinterpret_cast<__m128i*>(state);
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(words), 0xB1);     // C D A B
    const __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(words + 1), 0x1B);  // E F G H
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
    const auto* constants = reinterpret_cast<const __m128i*>(sha256_round_constants.data());

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abef_before = abef, cdgh_before = cdgh;
        // The message words of the last four groups of four, W[g] in w[g % 4].
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data) + i), byte_swap);
        for (int group = 0; group < 16; ++group) {
            __m128i& current = w[group % 4];
            if (group >= 4) {
                const __m128i& previous = w[(group + 3) % 4];
                current = _mm_sha256msg1_epu32(current, w[(group + 1) % 4]);
                current = _mm_add_epi32(current, _mm_alignr_epi8(previous, w[(group + 2) % 4], 4));
                current = _mm_sha256msg2_epu32(current, previous);
            }
            const __m128i message = _mm_add_epi32(current, _mm_loadu_si128(constants + group));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0E));
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state) + 1, _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace korvel::heap
#endif
