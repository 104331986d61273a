// The private heap's four facilities, on the copy of mimalloc this executable
// opens the way the library does; the digest that recognises the bundled
// file; and the ELF reading that finds a heap file's SONAME entry. (That
// loading the library leaves the host's allocator names alone is checked by
// the programs in hosts/.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "heap/elf_file.hpp"
#include "heap/heap.hpp"
#include "heap/sha256.hpp"
#include "support/guarded_buffer.hpp"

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

// --- Reading a heap file's dynamic section -----------------------------------

using image = std::vector<unsigned char>;

// mimalloc 3 as the opener meets it: the copy bundled beside this executable,
// else the system's; empty if neither is there.
image heap_file() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string beside = length > 0 ? std::string(self, std::size_t(length)) : std::string();
    beside = beside.substr(0, beside.rfind('/') + 1) + "korvel/libmimalloc.so.3";
    for (const std::string& path : {beside, std::string("/usr/lib/" KORVEL_HEAP_MULTIARCH "/libmimalloc.so.3")}) {
        std::ifstream in(path, std::ios::binary);
        if (in) return image(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return {};
}

// The test's own plain reading of the file's headers, to aim each damage.
template <typename T>
T* at(image& file, std::uint64_t offset) {
    return reinterpret_cast<T*>(file.data() + offset);
}
Elf64_Ehdr* header_of(image& file) { return at<Elf64_Ehdr>(file, 0); }
Elf64_Phdr* segment_of(image& file, std::uint32_t type) {
    for (int i = 0; i < header_of(file)->e_phnum; ++i) {
        auto* segment = at<Elf64_Phdr>(file, header_of(file)->e_phoff + std::uint64_t(i) * sizeof(Elf64_Phdr));
        if (segment->p_type == type) return segment;
    }
    return nullptr;
}
Elf64_Dyn* entry_of(image& file, Elf64_Sxword tag) {
    const Elf64_Phdr* dynamic = segment_of(file, PT_DYNAMIC);
    for (auto* entry = at<Elf64_Dyn>(file, dynamic->p_offset); entry->d_tag != DT_NULL; ++entry)
        if (entry->d_tag == tag) return entry;
    return nullptr;
}
std::uint64_t offset_in(image& file, const void* p) {
    return std::uint64_t(static_cast<const unsigned char*>(p) - file.data());
}

// The opener's answer for `file`, read from a copy that ends at a guard page,
// so a read past its end faults.
std::uint64_t named_entry_offset(const image& file, std::size_t size, Elf64_Sxword tag,
                                 const char* name = "libmimalloc.so.3") {
    guarded_buffer copy(size);
    std::memcpy(copy.data(), file.data(), size);
    return heap::elf::named_entry_offset(copy.data(), size, tag, name);
}

// The SONAME entry is found where the file has it, and on a copy whose entry
// has another tag, by that tag alone: the copy then has no SONAME.
TEST(HeapElf, FindsTheSonameEntryAndItsRenamedCopy) {
    image file = heap_file();
    if (file.empty()) GTEST_SKIP() << "no mimalloc 3 file beside the tests or in the system's folder";
    const std::uint64_t soname = offset_in(file, entry_of(file, DT_SONAME));
    EXPECT_EQ(named_entry_offset(file, file.size(), DT_SONAME), soname);
    EXPECT_EQ(named_entry_offset(file, file.size(), DT_SONAME, "libmimalloc.so.2"), 0u);
    EXPECT_EQ(named_entry_offset(file, file.size(), DT_SONAME, "libmimalloc.so"), 0u);
    EXPECT_EQ(named_entry_offset(file, file.size(), DT_LOOS), 0u);
    at<Elf64_Dyn>(file, soname)->d_tag = DT_LOOS;
    EXPECT_EQ(named_entry_offset(file, file.size(), DT_LOOS), soname);
    EXPECT_EQ(named_entry_offset(file, file.size(), DT_SONAME), 0u);
    // Another entry of the renamed tag: which was renamed is not clear.
    entry_of(file, DT_INIT)->d_tag = DT_LOOS;
    EXPECT_EQ(named_entry_offset(file, file.size(), DT_LOOS), 0u);
}

// A file cut anywhere before its last loaded byte is refused, and none is
// read past its end.
TEST(HeapElf, CutFilesAreRefusedWithinTheirBytes) {
    image file = heap_file();
    if (file.empty()) GTEST_SKIP() << "no mimalloc 3 file beside the tests or in the system's folder";
    std::uint64_t loaded_end = 0;
    for (int i = 0; i < header_of(file)->e_phnum; ++i) {
        const auto* segment = at<Elf64_Phdr>(file, header_of(file)->e_phoff + std::uint64_t(i) * sizeof(Elf64_Phdr));
        if (segment->p_type == PT_LOAD) loaded_end = std::max(loaded_end, segment->p_offset + segment->p_filesz);
    }
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 0; cut < 4096; ++cut) cuts.push_back(cut);
    for (std::size_t cut = 4096; cut < file.size(); cut += 997) cuts.push_back(cut);
    for (std::size_t cut = std::size_t(loaded_end) - 64; cut <= file.size(); ++cut) cuts.push_back(cut);
    const std::uint64_t soname = offset_in(file, entry_of(file, DT_SONAME));
    for (std::size_t cut : cuts)
        ASSERT_EQ(named_entry_offset(file, cut, DT_SONAME), cut < loaded_end ? 0u : soname) << cut << " bytes";
}

// Damaged headers, dynamic sections and names are refused, each without a
// read past the file's end.
TEST(HeapElf, DamagedFilesAreRefused) {
    const image genuine = heap_file();
    if (genuine.empty()) GTEST_SKIP() << "no mimalloc 3 file beside the tests or in the system's folder";
    const std::uint64_t size = genuine.size();
    struct damage {
        const char* what;
        void (*apply)(image&);
    };
    static const damage damages[] = {
        {"another machine", [](image& f) { header_of(f)->e_machine = EM_386; }},
        {"32-bit class", [](image& f) { header_of(f)->e_ident[EI_CLASS] = ELFCLASS32; }},
        {"an executable", [](image& f) { header_of(f)->e_type = ET_EXEC; }},
        {"program headers past the end", [](image& f) { header_of(f)->e_phoff = f.size() - 20; }},
        {"too many program headers", [](image& f) { header_of(f)->e_phnum = 0xffff; }},
        {"a loaded segment past the end",
         [](image& f) { segment_of(f, PT_LOAD)->p_filesz = f.size() - segment_of(f, PT_LOAD)->p_offset + 1; }},
        // The loader reads the dynamic section at its address, from the
        // segment that loads it.
        {"the dynamic section outside every loaded segment",
         [](image& f) { segment_of(f, PT_DYNAMIC)->p_vaddr = ~0ULL - 8; }},
        {"the dynamic section running past its segment's end", [](image& f) { segment_of(f, PT_DYNAMIC)->p_filesz = ~0ULL; }},
        {"the dynamic section's last 8 bytes past its segment's end",
         [](image& f) {
             const Elf64_Phdr* last = nullptr;
             for (int i = 0; i < header_of(f)->e_phnum; ++i) {
                 const auto* s = at<Elf64_Phdr>(f, header_of(f)->e_phoff + std::uint64_t(i) * sizeof(Elf64_Phdr));
                 if (s->p_type == PT_LOAD) last = s;
             }
             segment_of(f, PT_DYNAMIC)->p_vaddr = last->p_vaddr + last->p_filesz - 8;
             segment_of(f, PT_DYNAMIC)->p_filesz = 16;
         }},
        {"no dynamic section", [](image& f) { segment_of(f, PT_DYNAMIC)->p_type = PT_NULL; }},
        {"the dynamic section ending before the SONAME entry",
         [](image& f) {
             Elf64_Phdr* dynamic = segment_of(f, PT_DYNAMIC);
             dynamic->p_filesz = offset_in(f, entry_of(f, DT_SONAME)) - dynamic->p_offset;
         }},
        {"no SONAME entry", [](image& f) { entry_of(f, DT_SONAME)->d_tag = DT_DEBUG; }},
        {"a second SONAME entry, of the same name",
         [](image& f) {
             Elf64_Dyn* second = entry_of(f, DT_INIT);
             second->d_un.d_val = entry_of(f, DT_SONAME)->d_un.d_val;
             second->d_tag = DT_SONAME;
         }},
        {"no string table", [](image& f) { entry_of(f, DT_STRTAB)->d_tag = DT_DEBUG; }},
        {"two string tables", [](image& f) { entry_of(f, DT_INIT)->d_tag = DT_STRTAB; }},
        {"the string table outside every loaded segment", [](image& f) { entry_of(f, DT_STRTAB)->d_un.d_ptr = ~0ULL - 64; }},
        {"the name's offset wrapping around", [](image& f) { entry_of(f, DT_SONAME)->d_un.d_val = ~0ULL - 4; }},
        {"the name past every loaded segment", [](image& f) { entry_of(f, DT_SONAME)->d_un.d_val = 1ULL << 40; }},
        {"the name another", [](image& f) { std::memcpy(f.data() + f.size() / 2, "libmimalloc.so.3", 17);
                                            f[std::size_t(entry_of(f, DT_STRTAB)->d_un.d_ptr + entry_of(f, DT_SONAME)->d_un.d_val) + 15] = '2'; }},
        // The whole name and its null in the file, but the null past the end
        // of the segment that loads the string table: the loader reads
        // something else there.
        {"the name crossing its segment's end",
         [](image& f) {
             const Elf64_Phdr* strings = segment_of(f, PT_LOAD);  // the first loads the string table
             const std::uint64_t end = strings->p_offset + strings->p_filesz, name = end - 5;
             std::memcpy(f.data() + name, "libmimalloc.so.3", 17);
             entry_of(f, DT_SONAME)->d_un.d_val = strings->p_vaddr + (name - strings->p_offset) -
                                                  entry_of(f, DT_STRTAB)->d_un.d_ptr;
         }},
    };
    image check = genuine;
    ASSERT_LT(entry_of(check, DT_STRTAB)->d_un.d_ptr, segment_of(check, PT_LOAD)->p_vaddr + segment_of(check, PT_LOAD)->p_filesz)
        << "the first loaded segment holds the string table";
    ASSERT_NE(entry_of(check, DT_INIT), nullptr);
    for (const damage& d : damages) {
        image file = genuine;
        d.apply(file);
        EXPECT_EQ(named_entry_offset(file, std::size_t(size), DT_SONAME), 0u) << d.what;
    }
}

}  // namespace
}  // namespace korvel::test
