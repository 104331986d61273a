#include "heap/heap.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "heap/bundled.hpp"
#include "heap/sha256.hpp"

namespace korvel::heap {
namespace {

// The bundled copy lives in korvel/ beside the library's own file; without
// a valid one the heap is the system's, by SONAME.
constexpr char bundled_folder[] = "korvel";
constexpr char soname[] = "libmimalloc.so.3";
constexpr int oldest_version = 300;  // mi_version() of mimalloc 3.0.0

// The sanitizers' runtimes refuse RTLD_DEEPBIND (it would let a library
// bypass their interceptors), so those builds bind the heap's internal calls
// through the global scope like any other library.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int deep_bind = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int deep_bind = 0;
#else
constexpr int deep_bind = RTLD_DEEPBIND;
#endif
#else
constexpr int deep_bind = RTLD_DEEPBIND;
#endif
constexpr int open_flags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE | deep_bind;

struct mimalloc_functions {
    void* (*malloc_aligned)(std::size_t, std::size_t);
    void* (*zalloc_aligned)(std::size_t, std::size_t);
    void* (*realloc_aligned)(void*, std::size_t, std::size_t);
    void (*free)(void*);
    int (*version)();
};

// Written once by the constructor below, while the loader holds its lock
// and before any entry point can be called; only read afterwards.
void* heap_library = nullptr;
mimalloc_functions heap_functions = {};

// A file descriptor closed when it goes out of scope.
class descriptor {
public:
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

bool read_exactly(int fd, void* buffer, std::size_t size, off_t offset) {
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = pread(fd, bytes, size, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= std::size_t(got);
        offset += got;
    }
    return true;
}

// Parses the hexadecimal number at `text`, moving past it.
std::uintptr_t parse_hex(const char*& text) {
    std::uintptr_t value = 0;
    for (;; ++text) {
        const char c = *text;
        if (c >= '0' && c <= '9') value = value * 16 + std::uintptr_t(c - '0');
        else if (c >= 'a' && c <= 'f') value = value * 16 + std::uintptr_t(c - 'a' + 10);
        else return value;
    }
}

const char* skip_field(const char* text) {
    while (*text == ' ') ++text;
    while (*text != ' ' && *text != '\0') ++text;
    return text;
}

// The file named by one line of /proc/self/maps ("start-end perms offset
// dev inode path") if that mapping holds `address`, else null.
const char* file_mapped_at(const char* line, std::uintptr_t address) {
    const std::uintptr_t start = parse_hex(line);
    if (*line++ != '-') return nullptr;
    const std::uintptr_t end = parse_hex(line);
    if (address < start || address >= end) return nullptr;
    for (int field = 0; field < 4; ++field) line = skip_field(line);
    while (*line == ' ') ++line;
    return line;
}

bool ends_with(const char* text, std::size_t length, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return length >= n && std::memcmp(text + length - n, suffix, n) == 0;
}

// Calls `visit(name, length)` with the name /proc/self/maps gives the file
// mapped at `address` (empty for an anonymous mapping), and returns what it
// returns; false when no mapping holds `address`. The kernel names each
// mapping by the file's own absolute path: symlinks, relative names and
// later changes of the working directory do not enter into it, and a file
// deleted since, or a memfd, is marked " (deleted)". Read with plain reads
// into a stack buffer, so nothing here allocates. (The loader runs all of
// this on the thread that loads the library, whatever its stack: each
// buffer here is a few kilobytes, and no two of the larger ones are live at
// once.)
template <typename Visit>
bool visit_file_at(std::uintptr_t address, Visit visit) {
    const descriptor maps(open("/proc/self/maps", O_RDONLY | O_CLOEXEC));
    if (maps.get() < 0) return false;
    char buffer[PATH_MAX + 256];
    std::size_t held = 0;
    for (;;) {
        const ssize_t got = read(maps.get(), buffer + held, sizeof buffer - 1 - held);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        held += std::size_t(got);
        buffer[held] = '\0';
        char* line = buffer;
        for (char* end; (end = std::strchr(line, '\n')) != nullptr; line = end + 1) {
            *end = '\0';
            const char* name = file_mapped_at(line, address);
            if (name != nullptr) return visit(name, std::strlen(name));
        }
        held = std::size_t(buffer + held - line);
        if (held == sizeof buffer - 1) return false;  // a line longer than any path
        std::memmove(buffer, line, held);
    }
}

// The absolute path of the file this code was mapped from; false for a
// library loaded from a memfd or deleted since, which has none.
bool own_file(char (&path)[PATH_MAX]) {
    return visit_file_at(reinterpret_cast<std::uintptr_t>(&own_file), [&path](const char* name, std::size_t length) {
        if (name[0] != '/' || length >= sizeof path || ends_with(name, length, " (deleted)")) return false;
        std::memcpy(path, name, length + 1);
        return true;
    });
}

// The object the loader returned for a handle is mapped from `path`. The
// loader first matches a name to the objects it already has, so a name like
// /proc/self/fd/N can find one an earlier load opened through another file
// that had that descriptor then.
bool is_mapped_from(void* library, const char* path) {
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
    return visit_file_at(reinterpret_cast<std::uintptr_t>(map->l_ld), [path](const char* name, std::size_t) {
        return std::strcmp(name, path) == 0;
    });
}

// Who may have put a file there: root, or the owner of the library's own
// file (who could change the library itself anyway), and no one else can
// write to it.
bool trusted(const struct stat& st, uid_t owner) {
    return (st.st_uid == 0 || st.st_uid == owner) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// korvel/libmimalloc.so.3 beside the library's file (`path`, which becomes
// that folder's), opened without following a symlink at either step, if the
// folder and the file are trusted and the file is a regular file of the
// bundled size; else -1.
int open_trusted_copy(char (&path)[PATH_MAX]) {
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    const uid_t owner = st.st_uid;
    char* slash = std::strrchr(path, '/');
    if (std::size_t(slash + 1 - path) + sizeof bundled_folder > sizeof path) return -1;
    std::memcpy(slash + 1, bundled_folder, sizeof bundled_folder);
    const descriptor folder(open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0 || fstat(folder.get(), &st) != 0 || !trusted(st, owner)) return -1;
    // O_NONBLOCK: a FIFO in its place must not stall the host's dlopen.
    const int fd = openat(folder.get(), soname, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !trusted(st, owner) ||
        std::uint64_t(st.st_size) != bundled::size) {
        close(fd);
        return -1;
    }
    return fd;
}

// An x86-64 ELF shared object whose program headers, and every segment
// they load, lie within the file: the loader maps what they name, and a
// segment past the end of the file faults when touched.
bool segments_within_file(int fd, std::uint64_t size) {
    Elf64_Ehdr header;
    if (!read_exactly(fd, &header, sizeof header, 0)) return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_type != ET_DYN || header.e_machine != EM_X86_64 ||
        header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0)
        return false;
    Elf64_Phdr segments[64];
    if (header.e_phnum > sizeof segments / sizeof segments[0] || header.e_phoff > size ||
        size - header.e_phoff < header.e_phnum * sizeof(Elf64_Phdr) ||
        !read_exactly(fd, segments, header.e_phnum * sizeof(Elf64_Phdr), off_t(header.e_phoff)))
        return false;
    for (int i = 0; i < header.e_phnum; ++i) {
        const Elf64_Phdr& s = segments[i];
        if (s.p_type == PT_LOAD && (s.p_offset > size || size - s.p_offset < s.p_filesz)) return false;
    }
    return true;
}

// The whole file hashes to the digest recorded when the library was built.
bool is_the_bundled_copy(int fd) {
    sha256 hash;
    char chunk[4096];
    for (std::uint64_t offset = 0; offset < bundled::size;) {
        const std::size_t want = std::size_t(bundled::size - offset < sizeof chunk ? bundled::size - offset : sizeof chunk);
        if (!read_exactly(fd, chunk, want, off_t(offset))) return false;
        hash.add(chunk, want);
        offset += want;
    }
    return hash.finish() == bundled::digest;
}

// dlopen of the checked descriptor `fd` of the file at `path`, through a
// name /proc/self/fd/N that the loader does not already give to an object
// of another file: it matches names before files, and an earlier load may
// have opened another file through a descriptor that had this number then
// (another korvel tree's copy, say). Such a name is left for the next
// number; one that the loader gives to this very file (a reload) is used.
void* open_checked(int fd, const char* path) {
    int current = fd, duplicate = -1;
    void* library = nullptr;
    for (int attempt = 0; attempt < 8 && current >= 0; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "/proc/self/fd/%d", current);
        void* loaded = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
        const bool free_or_ours = loaded == nullptr || is_mapped_from(loaded, path);
        if (loaded != nullptr) dlclose(loaded);
        if (free_or_ours) {
            library = dlopen(name, open_flags);
            if (library != nullptr && !is_mapped_from(library, path)) {
                dlclose(library);
                library = nullptr;
            }
            break;
        }
        const int next = fcntl(current, F_DUPFD_CLOEXEC, current + 1);
        if (duplicate >= 0) close(duplicate);
        duplicate = current = next;
    }
    if (duplicate >= 0) close(duplicate);
    return library;
}

// The bundled copy, checked whole before the loader sees it, then opened
// through the descriptor that was checked (/proc/self/fd/N names that very
// file, so renaming another file into its place meanwhile changes nothing).
// Never in a secure-execution process, where the loader itself drops paths
// relative to a library's own location outside the system's folders.
void* open_bundled_copy() {
    if (!bundled::shipped || getauxval(AT_SECURE) != 0) return nullptr;
    char path[PATH_MAX];
    if (!own_file(path)) return nullptr;
    const descriptor copy(open_trusted_copy(path));
    if (copy.get() < 0 || !segments_within_file(copy.get(), bundled::size) || !is_the_bundled_copy(copy.get()))
        return nullptr;
    // `path` is the korvel/ folder now; the copy's own path, to recognise its
    // mapping by.
    const std::size_t folder = std::strlen(path);
    if (folder + 1 + sizeof soname > sizeof path) return nullptr;
    path[folder] = '/';
    std::memcpy(path + folder + 1, soname, sizeof soname);
    return open_checked(copy.get(), path);
}

// The system's copy, by SONAME, unless the process already has an object of
// that name: that one is the host's (or another library's) heap, and
// sharing it would make ours theirs. Then there is no heap.
void* open_system_copy() {
    if (void* loaded = dlopen(soname, RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        return nullptr;
    }
    return dlopen(soname, open_flags);
}

template <typename Function>
bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool find_all(void* library, mimalloc_functions& f) {
    return find(library, "mi_malloc_aligned", f.malloc_aligned) &&
           find(library, "mi_zalloc_aligned", f.zalloc_aligned) &&
           find(library, "mi_realloc_aligned", f.realloc_aligned) && find(library, "mi_free", f.free) &&
           find(library, "mi_version", f.version) && f.version() >= oldest_version;
}

// dlerror() keeps its message per thread; a failed look-up here must not
// show up as the host's next dlerror(), nor a failed open as its errno.
[[gnu::constructor]] void open_heap() {
    const int host_errno = errno;
    void* library = open_bundled_copy();
    if (library == nullptr) library = open_system_copy();
    mimalloc_functions found = {};
    if (library != nullptr && find_all(library, found)) {
        heap_library = library;
        heap_functions = found;
    } else if (library != nullptr) {
        dlclose(library);
    }
    dlerror();
    errno = host_errno;
}

// Balances the constructor's dlopen; RTLD_NODELETE keeps the copy mapped.
[[gnu::destructor]] void close_heap() {
    if (heap_library != nullptr) dlclose(heap_library);
    heap_library = nullptr;
    heap_functions = {};
}

}  // namespace

void* allocate_aligned(std::size_t size, std::size_t alignment) {
    return heap_functions.malloc_aligned ? heap_functions.malloc_aligned(size, alignment) : nullptr;
}

void* allocate_zeroed_aligned(std::size_t size, std::size_t alignment) {
    return heap_functions.zalloc_aligned ? heap_functions.zalloc_aligned(size, alignment) : nullptr;
}

void* reallocate_aligned(void* block, std::size_t size, std::size_t alignment) {
    return heap_functions.realloc_aligned ? heap_functions.realloc_aligned(block, size, alignment) : nullptr;
}

void release(void* block) {
    if (block != nullptr && heap_functions.free) heap_functions.free(block);
}

int version() { return heap_functions.version ? heap_functions.version() : 0; }

}  // namespace korvel::heap
