// The private heap's four facilities, on the copy of mimalloc this executable
// opens the way the library does. (That loading the library leaves the host's
// allocator names alone is checked by the programs in hosts/.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "heap/heap.hpp"
#include "heap/sha256.hpp"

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

std::string hex(const heap::sha256_digest& digest) {
    std::string text;
    char byte[3];
    for (std::uint8_t b : digest) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        text += byte;
    }
    return text;
}

std::string digest_of(const std::string& message, heap::sha256_compress compress) {
    heap::sha256 hash(compress);
    hash.add(message.data(), message.size());
    return hex(hash.finish());
}

// Every compression path this CPU runs, the portable one last.
std::vector<heap::sha256_path> runnable_paths() {
    std::vector<heap::sha256_path> paths;
    for (const heap::sha256_path& path : heap::sha256_paths)
        if (path.runs()) paths.push_back(path);
    return paths;
}

// The heap opener recognises the bundled file by this digest, so it must be
// SHA-256 exactly: the published test vectors, and messages whose padding
// falls on each side of a block boundary (55, 56, 63, 64 bytes).
TEST(HeapDigest, MatchesThePublishedVectors) {
    struct vector {
        std::string message;
        const char* digest;
    };
    const vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const heap::sha256_path& path : runnable_paths())
        for (const vector& v : vectors)
            EXPECT_EQ(digest_of(v.message, path.compress), v.digest) << path.name << ", " << v.message.size() << " bytes";
}

// The opener hashes on the best path this CPU has; each path gives the
// portable code's digest, on messages of every length around the block and
// padding boundaries and on a heap-sized one.
TEST(HeapDigest, EveryPathAgreesWithThePortableOne) {
    std::mt19937 rng(13);
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size <= 260; ++size) sizes.push_back(size);
    sizes.push_back(143280);
    for (std::size_t size : sizes) {
        std::string message(size, '\0');
        for (char& c : message) c = char(rng());
        const std::string portable = digest_of(message, heap::sha256_compress_portable);
        for (const heap::sha256_path& path : runnable_paths())
            ASSERT_EQ(digest_of(message, path.compress), portable) << path.name << ", " << size << " bytes";
    }
}

TEST(HeapDigest, TheBestPathIsTheFirstThatRuns) {
    EXPECT_EQ(heap::best_sha256_compress(), runnable_paths().front().compress);
}

// Fed in pieces of any sizes (the opener reads a file in chunks), the digest
// is the one of the whole message.
TEST(HeapDigest, PiecesGiveTheDigestOfTheWhole) {
    std::mt19937 rng(7);
    for (std::size_t size : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 1000u, 20000u}) {
        std::string message(size, '\0');
        for (char& c : message) c = char(rng());
        const std::string whole = digest_of(message, heap::sha256_compress_portable);
        for (int trial = 0; trial < 8; ++trial) {
            heap::sha256 hash(runnable_paths()[std::size_t(trial) % runnable_paths().size()].compress);
            for (std::size_t at = 0; at < size;) {
                const std::size_t piece = std::min<std::size_t>(size - at, rng() % 130);
                hash.add(message.data() + at, piece);
                at += piece;
            }
            EXPECT_EQ(hex(hash.finish()), whole) << size << " bytes, trial " << trial;
        }
    }
}

}  // namespace
}  // namespace korvel::test
