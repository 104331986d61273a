// SHA-256 (FIPS 180-4), for recognising the one heap file the build
// bundled: the heap opener hashes the whole candidate before letting the
// loader near it. Incremental and allocation-free. The compression runs on
// the best path this CPU has: the x86 SHA extensions, or portable code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu_features.hpp"

namespace korvel::heap {

using sha256_digest = std::array<std::uint8_t, 32>;

// Compresses `blocks` 64-byte blocks at `data` into the eight words of
// `state`.
using sha256_compress = void (*)(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks);

void sha256_compress_portable(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks);
#if defined(__x86_64__)
// SHA, SSSE3 and SSE4.1, by cpuid (the toolchains' feature tests do not all
// name SHA).
bool cpu_has_sha_extensions();
void sha256_compress_sha_extensions(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks);
#endif

struct sha256_path {
    const char* name;
    bool (*runs)();
    sha256_compress compress;
};

// Best first; the last runs everywhere. Tests hash with each row this CPU
// runs.
inline constexpr sha256_path sha256_paths[] = {
#if defined(__x86_64__)
    {"sha", cpu_has_sha_extensions, sha256_compress_sha_extensions},
#endif
    {"portable", runs_everywhere, sha256_compress_portable},
};
static_assert(ends_with_baseline(sha256_paths));

// The compression of the first row of sha256_paths this CPU runs.
sha256_compress best_sha256_compress();

inline constexpr std::array<std::uint32_t, 64> sha256_round_constants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

class sha256 {
public:
    explicit sha256(sha256_compress compress = best_sha256_compress());
    void add(const void* data, std::size_t size);
    // The digest of everything added; the object is spent afterwards.
    sha256_digest finish();

private:
    sha256_compress compress_;
    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_;
    std::size_t pending_size_ = 0;
    std::uint64_t total_bytes_ = 0;
};

}  // namespace korvel::heap
