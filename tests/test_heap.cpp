// The private heap's four facilities, on the copy of mimalloc this executable
// opens the way the library does. (That loading the library leaves the host's
// allocator names alone is checked by the programs in hosts/.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "heap/heap.hpp"

namespace korvel::test {
namespace {

bool aligned_to(const void* p, std::size_t alignment) { return reinterpret_cast<uintptr_t>(p) % alignment == 0; }

// The heap is the 3.x line: 2.x lacks facilities and names the library
// relies on, and a system copy of another line must never be taken for it.
TEST(Heap, IsMimallocThree) {
    EXPECT_GE(heap::version(), 300);
    EXPECT_LT(heap::version(), 400);
}

TEST(Heap, AlignedAllocationsHonourTheirAlignment) {
    for (std::size_t alignment : {8u, 16u, 64u, 256u, 4096u}) {
        for (std::size_t size : {1u, 24u, 1000u, 100000u}) {
            void* p = heap::allocate_aligned(size, alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(aligned_to(p, alignment)) << alignment;
            std::memset(p, 0xAB, size);  // all of it is ours to write
            heap::release(p);
        }
    }
}

TEST(Heap, ZeroedAllocationIsZero) {
    // Dirty a block first so a recycled one would show.
    void* dirty = heap::allocate_aligned(4096, 64);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xFF, 4096);
    heap::release(dirty);
    auto* p = static_cast<uint8_t*>(heap::allocate_zeroed_aligned(4096, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned_to(p, 64));
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
    heap::release(p);
}

TEST(Heap, ReallocationKeepsContentsAndAlignment) {
    auto* p = static_cast<uint8_t*>(heap::reallocate_aligned(nullptr, 100, 128));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i) p[i] = uint8_t(i);
    p = static_cast<uint8_t*>(heap::reallocate_aligned(p, 1 << 20, 128));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned_to(p, 128));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], i);
    p = static_cast<uint8_t*>(heap::reallocate_aligned(p, 10, 128));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(p[i], i);
    heap::release(p);
    heap::release(nullptr);
}

}  // namespace
}  // namespace korvel::test
