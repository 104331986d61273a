// Pieces both fuzz targets share: output blocks whose end is the heap
// block's end, a byte source that never runs dry, and the failure report.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "splitmix64.hpp"

namespace korvel::fuzz {

// Prints why the run stopped and traps, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "\n*** korvel fuzz mismatch: %s\n", what);
    std::fflush(stderr);
    __builtin_trap();
}

// One heap block of exactly lead + size bytes, prefilled with a pattern. The
// data starts `lead` bytes in, so a caller can offer every alignment the
// interface allows, and ends where the block ends, so AddressSanitizer
// reports the first byte past it. The lead bytes must stay untouched like
// any other byte the callee may not write, so the whole block is compared.
class exact_block {
public:
    exact_block(std::size_t lead, std::size_t size, uint8_t pattern)
        : lead_(lead), size_(size), bytes_(new uint8_t[lead + size]) {
        prefill(pattern);
    }

    uint8_t* data() { return bytes_.get() + lead_; }
    const uint8_t* whole() const { return bytes_.get(); }
    std::size_t whole_size() const { return lead_ + size_; }
    std::size_t lead() const { return lead_; }

    // Position dependent, so a skipped store shows even where a record's
    // fields repeat, and never all zero, which correct output often is.
    static uint8_t prefill_byte(uint8_t pattern, std::size_t i) {
        return uint8_t(pattern ^ uint8_t(i * 167u) ^ 0x5Au);
    }

private:
    // The pattern repeats every 256 bytes: one period, then whole copies of
    // it. Every byte-wide loop in a fuzz target costs a comparison callback
    // per byte, which for a whole-mesh block outweighs the meshing itself.
    void prefill(uint8_t pattern) {
        uint8_t period[256];
        for (std::size_t i = 0; i < sizeof period; ++i) period[i] = prefill_byte(pattern, i);
        for (std::size_t done = 0; done < whole_size(); done += sizeof period)
            std::memcpy(bytes_.get() + done, period, std::min(sizeof period, whole_size() - done));
    }

    std::size_t lead_;
    std::size_t size_;
    std::unique_ptr<uint8_t[]> bytes_;
};

inline bool same_bytes(const exact_block& a, const exact_block& b) {
    return a.whole_size() == b.whole_size() && std::memcmp(a.whole(), b.whole(), a.whole_size()) == 0;
}

// Offset of the first differing byte of two blocks known to differ.
inline std::ptrdiff_t first_difference(const exact_block& a, const exact_block& b) {
    std::size_t i = 0;
    while (i < a.whole_size() && a.whole()[i] == b.whole()[i]) ++i;
    return std::ptrdiff_t(i);
}

// The fuzz data's leftover bytes, then a deterministic generator seeded from
// the input: short inputs still fill whole sections and box arrays, and the
// same input always gives the same call.
class byte_stream {
public:
    byte_stream(std::vector<uint8_t> bytes, uint64_t seed) : bytes_(std::move(bytes)), state_(seed) {}

    uint8_t next_byte() {
        if (position_ < bytes_.size()) return bytes_[position_++];
        return uint8_t(splitmix64(state_) >> 56);
    }

    uint32_t next_u32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t(next_byte()) << (8 * i);
        return value;
    }

private:
    std::vector<uint8_t> bytes_;
    std::size_t position_ = 0;
    uint64_t state_;
};

}  // namespace korvel::fuzz
