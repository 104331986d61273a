// SHA-256 (FIPS 180-4), for recognising the one heap file the build
// bundled: the heap opener hashes the whole candidate file before letting the
// loader near it. Incremental, so a file is hashed in small reads from a
// stack buffer, with no allocation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvel::heap {

using sha256_digest = std::array<std::uint8_t, 32>;

class sha256 {
public:
    sha256();
    void add(const void* data, std::size_t size);
    // The digest of everything added; the object is spent afterwards.
    sha256_digest finish();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_;
    std::size_t pending_size_ = 0;
    std::uint64_t total_bytes_ = 0;
};

}  // namespace korvel::heap
