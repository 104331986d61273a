// Buffers whose last byte sits right before an inaccessible page, so any
// read or write past the end faults at once, in every build. Under
// AddressSanitizer the bytes in front of the buffer are poisoned too, so an
// access before its start is reported as well.
//
// Pages are aligned, so a buffer flush against the guard page starts at an
// address as aligned as its size. To start one at an odd or 2-mod-4
// address, leave a gap of a few bytes between its end and the guard page:
// the gap holds a canary (gap_untouched() checks it) and is poisoned under
// AddressSanitizer, so an access past the end is still caught there at once,
// and a wider overrun faults on the guard page in every build.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEL_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORVEL_TEST_ASAN 1
#endif
#if defined(KORVEL_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/guard_pages.hpp"

namespace korvel::test {

class guarded_buffer {
public:
    explicit guarded_buffer(std::size_t bytes, std::size_t gap = 0) : bytes_(bytes), gap_(gap) {
        const std::size_t page = pages::size();
        const std::size_t data_pages = (bytes + gap + page - 1) / page;
        mapped_ = (data_pages + 1) * page;
        base_ = static_cast<uint8_t*>(pages::reserve(mapped_));
        pages::set_access(base_, data_pages * page, pages::access::read_write);
        data_ = base_ + data_pages * page - gap - bytes;
        std::memset(data_ + bytes, gap_canary, gap);
#if defined(KORVEL_TEST_ASAN)
        ASAN_POISON_MEMORY_REGION(base_, std::size_t(data_ - base_));
        ASAN_POISON_MEMORY_REGION(data_ + bytes, gap);
#endif
    }
    guarded_buffer(const guarded_buffer&) = delete;
    guarded_buffer& operator=(const guarded_buffer&) = delete;
    ~guarded_buffer() {
#if defined(KORVEL_TEST_ASAN)
        ASAN_UNPOISON_MEMORY_REGION(base_, std::size_t(data_ - base_));
        ASAN_UNPOISON_MEMORY_REGION(data_ + bytes_, gap_);
#endif
        pages::release(base_, mapped_);
    }

    uint8_t* data() { return data_; }
    std::size_t size() const { return bytes_; }
    template <typename T>
    T* as() { return reinterpret_cast<T*>(data_); }

    // The whole buffer readable but not writable (for inputs), or not even
    // readable (to prove a call touched nothing).
    void make_read_only() { protect(pages::access::read); }
    void make_inaccessible() { protect(pages::access::none); }

    // Whether the gap before the guard page still holds its canary.
    bool gap_untouched() {
        const uint8_t* gap = data_ + bytes_;
#if defined(KORVEL_TEST_ASAN)
        ASAN_UNPOISON_MEMORY_REGION(gap, gap_);
#endif
        bool untouched = true;
        for (std::size_t i = 0; i < gap_; ++i) untouched = untouched && gap[i] == gap_canary;
#if defined(KORVEL_TEST_ASAN)
        ASAN_POISON_MEMORY_REGION(gap, gap_);
#endif
        return untouched;
    }

private:
    void protect(pages::access a) { pages::set_access(base_, mapped_ - pages::size(), a); }

    static constexpr uint8_t gap_canary = 0x5A;

    std::size_t bytes_;
    std::size_t gap_;
    std::size_t mapped_ = 0;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

}  // namespace korvel::test
