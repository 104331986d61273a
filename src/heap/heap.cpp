#include "heap/heap.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "heap/bundled.hpp"
#include "heap/elf_file.hpp"
#include "heap/procfs.hpp"
#include "heap/sha256.hpp"

// Older C library headers lack the flag that asks for an executable memfd
// (kernels that know it refuse to map one made without it when
// vm.memfd_noexec says so; older kernels reject the flag, and then it is
// left out).
#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

namespace korvel::heap {
namespace {

constexpr char bundled_folder[] = "korvel";
constexpr char soname[] = "libmimalloc.so.3";
constexpr int oldest_version = 300, newest_version = 399;  // mi_version() of the 3.x line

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

constexpr int all_seals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// The sealed copy carries no SONAME: the tag of the file's DT_SONAME entry
// becomes one that the loader ignores (the first of the range set aside for
// operating systems, which glibc gives no meaning), so that a host's own
// dlopen("libmimalloc.so.3") is never matched to korvel's copy. The copy is
// checked as the file with that entry's original tag.
constexpr Elf64_Sxword soname_tag = DT_SONAME, unnamed_tag = DT_LOOS;

// The sealed copy's memfd name, which /proc/self/maps prints for every
// mapping of it: a later load knows its copy by it. A copy of the bundled
// file is named for the build's digest of it; a copy of the system's file
// for that file's device, inode, size and modification time, so an upgrade,
// which replaces or rewrites the file, gives a copy of another name.
struct copy_name {
    char text[128];
};

void bundled_copy_name(copy_name& name) {
    std::snprintf(name.text, sizeof name.text, "korvel-heap-%s", bundled::digest_hex);
}

void system_copy_name(const struct stat& st, copy_name& name) {
    std::snprintf(name.text, sizeof name.text, "korvel-heap-system-%llx-%llu-%lld-%lld.%09ld",
                  static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                  static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
}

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

// Who may have put a file there: root, or the owner of the library's own
// file (who could change the library itself anyway), and no one else can
// write to it.
bool trusted(const struct stat& st, uid_t owner) {
    return (st.st_uid == 0 || st.st_uid == owner) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A read-only mapping of `size` bytes of the file `fd`, unmapped when it goes
// out of scope.
class mapping {
public:
    mapping(int fd, std::size_t size) : size_(size), bytes_(mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0)) {}
    mapping(const mapping&) = delete;
    mapping& operator=(const mapping&) = delete;
    ~mapping() {
        if (bytes_ != MAP_FAILED) munmap(bytes_, size_);
    }
    // Null if the file could not be mapped.
    const unsigned char* bytes() const {
        return bytes_ != MAP_FAILED ? static_cast<const unsigned char*>(bytes_) : nullptr;
    }

private:
    std::size_t size_;
    void* bytes_;
};

// --- A copy an earlier load left resident ----------------------------------

// The object whose first segment /proc/self/maps shows mapped from the file
// printed as `printed`, among those the loader names as a sealed copy is
// named ("/proc/.../fd/N"): its loader name and base address.
struct resident_search {
    int proc;
    const char* printed;
    const char* name = nullptr;
    std::uintptr_t base = 0;
};

int find_resident(dl_phdr_info* info, std::size_t, void* data) {
    auto& search = *static_cast<resident_search*>(data);
    const char* name = info->dlpi_name;
    if (std::strncmp(name, "/proc/", 6) != 0 || std::strstr(name, "/fd/") == nullptr) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
        if (!procfs::mapping_is_named(search.proc, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr, search.printed))
            return 0;
        search.name = name;
        search.base = info->dlpi_addr;
        return 1;
    }
    return 0;
}

// The handle's object is the one loaded at `base`.
bool is_object_at(void* library, std::uintptr_t base) {
    link_map* map = nullptr;
    return dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_addr == base;
}

// The sealed copy named `name` that an earlier load of korvel opened in this
// process, if one is still there (RTLD_NODELETE keeps it): the object whose
// file /proc/self/maps prints as the memfd of that name. It was checked when
// it was made and cannot have changed since, so it is used again as it is:
// nothing is read, hashed or compared twice, and however many copies of the
// library's folder a host loads in turn, one heap is resident.
void* open_resident_copy(int proc, const copy_name& name) {
    char printed[sizeof "/memfd:" + sizeof name.text + sizeof " (deleted)"];
    std::snprintf(printed, sizeof printed, "/memfd:%s (deleted)", name.text);
    resident_search search{proc, printed};
    dl_iterate_phdr(find_resident, &search);
    if (search.name == nullptr) return nullptr;
    void* library = dlopen(search.name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (library != nullptr && is_object_at(library, search.base)) return library;
    if (library != nullptr) dlclose(library);
    return nullptr;
}

// --- A new sealed copy -----------------------------------------------------

// korvel/libmimalloc.so.3 in `folder` (the library's own), opened without
// following a symlink at either step, if the folder and the file are trusted
// and the file is a regular file of the bundled size; else -1.
int open_trusted_copy(int folder, uid_t owner) {
    struct stat st;
    const descriptor korvel(openat(folder, bundled_folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (korvel.get() < 0 || fstat(korvel.get(), &st) != 0 || !trusted(st, owner)) return -1;
    // O_NONBLOCK: a FIFO in its place must not stall the host's dlopen.
    const int fd = openat(korvel.get(), soname, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !trusted(st, owner) ||
        std::uint64_t(st.st_size) != bundled::size) {
        close(fd);
        return -1;
    }
    return fd;
}

// `size` bytes of `file` copied into a new memfd named `name`, the tag of
// the SONAME entry at `tag_offset` (none if 0) unnamed, and sealed: from then
// on no one, this process included, can write, shrink or grow it. -1 if any
// step fails.
int sealed_copy_of(int file, std::uint64_t size, std::uint64_t tag_offset, const copy_name& name) {
    int copy = memfd_create(name.text, MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (copy < 0 && errno == EINVAL) copy = memfd_create(name.text, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (copy < 0) return -1;
    off_t offset = 0;
    while (std::uint64_t(offset) < size) {
        const ssize_t sent = sendfile(copy, file, &offset, std::size_t(size - std::uint64_t(offset)));
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) break;
    }
    struct stat st;
    const bool unnamed =
        tag_offset == 0 || pwrite(copy, &unnamed_tag, sizeof unnamed_tag, off_t(tag_offset)) == ssize_t(sizeof unnamed_tag);
    if (std::uint64_t(offset) != size || !unnamed || fcntl(copy, F_ADD_SEALS, all_seals) != 0 ||
        (fcntl(copy, F_GET_SEALS) & all_seals) != all_seals || fstat(copy, &st) != 0 ||
        std::uint64_t(st.st_size) != size) {
        close(copy);
        return -1;
    }
    return copy;
}

// The digest of `image` (the sealed copy) with the SONAME entry's original
// tag in place of the unnamed one, which must be there: the digest of the
// bundled file when the copy is that file, unnamed.
bool hashes_as_bundled(const unsigned char* image) {
    sha256 hash;
    const std::size_t at = std::size_t(bundled::soname_tag_offset), size = std::size_t(bundled::size);
    if (at == 0) {
        hash.add(image, size);
    } else {
        if (std::memcmp(image + at, &unnamed_tag, sizeof unnamed_tag) != 0) return false;
        hash.add(image, at);
        hash.add(&soname_tag, sizeof soname_tag);
        hash.add(image + at + sizeof soname_tag, size - at - sizeof soname_tag);
    }
    return hash.finish() == bundled::digest;
}

// The sealed copy is the file the build bundled: an object for this
// machine whose segments lie within it, that file byte for byte but for its
// unnamed SONAME entry. Read through a mapping of the sealed memfd, so what
// is checked is what the loader maps next.
bool is_the_bundled_copy(int sealed) {
    static_assert(bundled::soname_tag_offset == 0 ||
                  bundled::soname_tag_offset + sizeof(Elf64_Sxword) <= bundled::size);
    const mapping image(sealed, std::size_t(bundled::size));
    return image.bytes() != nullptr && elf::is_loadable_image(image.bytes(), bundled::size) &&
           hashes_as_bundled(image.bytes());
}

// The loader named the handle's object `name` when it opened it.
bool is_named(void* library, const char* name) {
    link_map* map = nullptr;
    return dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && std::strcmp(map->l_name, name) == 0;
}

// dlopen of the sealed copy `copy` by the name /proc/PID/task/TID/fd/N. The
// loader matches a name to the objects it already has before it opens any
// file, and keeps the name for good: PID and TID, in the per-thread form,
// make it one that a host's own names (/proc/self/fd/N and the like) never
// equal, whatever it opens later at that descriptor number. A name the
// loader already gives to an object (one an earlier load of another build
// left, say) is skipped for the next descriptor number; RTLD_NOLOAD finds
// it without mapping anything, since a name is matched first and this
// memfd, new, is no loaded object's file. The object opened is taken only
// if the loader names it so: then it is the one just mapped from this memfd.
[[gnu::noinline]] void* open_sealed_copy(int proc, int copy) {
    int fd = copy, duplicate = -1;
    void* library = nullptr;
    for (int attempt = 0; attempt < 8 && fd >= 0; ++attempt) {
        char name[96];
        if (!procfs::descriptor_name(proc, fd, name, sizeof name)) break;
        if (void* taken = dlopen(name, RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(taken);
        } else {
            library = dlopen(name, open_flags);
            if (library == nullptr || is_named(library, name)) break;
            dlclose(library);
            library = nullptr;
        }
        const int next = fcntl(fd, F_DUPFD_CLOEXEC, fd + 1);
        if (duplicate >= 0) close(duplicate);
        duplicate = fd = next;
    }
    if (duplicate >= 0) close(duplicate);
    return library;
}

// korvel/libmimalloc.so.3 beside the library's own file, copied into a
// sealed memfd, checked there whole, and opened from there.
void* open_new_copy(int proc) {
    uid_t owner = 0;
    const descriptor folder(procfs::open_folder_of_mapping(proc, reinterpret_cast<std::uintptr_t>(&open_new_copy), owner));
    if (folder.get() < 0) return nullptr;
    const descriptor file(open_trusted_copy(folder.get(), owner));
    if (file.get() < 0) return nullptr;
    copy_name name;
    bundled_copy_name(name);
    const descriptor copy(sealed_copy_of(file.get(), bundled::size, bundled::soname_tag_offset, name));
    if (copy.get() < 0 || !is_the_bundled_copy(copy.get())) return nullptr;
    return open_sealed_copy(proc, copy.get());
}

// The bundled heap: the copy already resident, or a new sealed copy of the
// file beside the library. Never in a secure-execution process, where the
// loader itself drops paths relative to a library's own location outside
// the system's folders.
void* open_bundled_copy(int proc) {
    if (!bundled::shipped || getauxval(AT_SECURE) != 0) return nullptr;
    copy_name name;
    bundled_copy_name(name);
    if (void* resident = open_resident_copy(proc, name)) return resident;
    return open_new_copy(proc);
}

// --- The system's copy -----------------------------------------------------

// The loader's own system folders for this architecture, most specific first.
constexpr const char* system_folders[] = {"/usr/lib/" KORVEL_HEAP_MULTIARCH, "/lib/" KORVEL_HEAP_MULTIARCH, "/usr/lib",
                                          "/lib"};

// The folder at the absolute path `folder`, reached one component at a time
// without following a symlink, through folders that are all root's and
// writable by no one else; -1 otherwise. `path` gets a copy of `folder`.
int open_system_folder(const char* folder, char (&path)[64]) {
    const int written = std::snprintf(path, sizeof path, "%s", folder);
    if (written <= 0 || std::size_t(written) >= sizeof path) return -1;
    int at = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const char* component = path + 1; at >= 0;) {
        struct stat st;
        if (fstat(at, &st) != 0 || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) break;
        if (*component == '\0') return at;
        const char* end = std::strchr(component, '/');
        const std::size_t length = end != nullptr ? std::size_t(end - component) : std::strlen(component);
        char name[64];
        std::memcpy(name, component, length);
        name[length] = '\0';
        const int next = openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(at);
        at = next;
        component += length + (end != nullptr ? 1 : 0);
    }
    if (at >= 0) close(at);
    return -1;
}

// libmimalloc.so.3 in `folder`, or the file its symlink names in the same
// folder (as packages install it), as a regular file of root's that no one
// else can write; its path in `path` (the folder's, on entry). -1 otherwise.
int open_system_file(int folder, char (&path)[64]) {
    char target[64];
    int fd = openat(folder, soname, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const char* name = soname;
    if (fd < 0 && errno == ELOOP) {
        const ssize_t length = readlinkat(folder, soname, target, sizeof target - 1);
        if (length <= 0) return -1;
        target[length] = '\0';
        if (std::strchr(target, '/') != nullptr || std::strcmp(target, "..") == 0) return -1;
        fd = openat(folder, target, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        name = target;
    }
    struct stat st;
    const std::size_t folder_length = std::strlen(path);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
        std::snprintf(path + folder_length, sizeof path - folder_length, "/%s", name) >=
            int(sizeof path - folder_length)) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// The loader already has an object of the file at `path`: matched by name,
// or opened (a trusted regular file, so nothing blocks) and matched by its
// device and inode, without mapping anything.
bool is_loaded(const char* path) {
    void* loaded = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (loaded != nullptr) dlclose(loaded);
    return loaded != nullptr;
}

// The sealed copy `sealed` of the system file mapped at `original`, both
// `size` bytes, is that file but for the tag at `tag_offset`, DT_SONAME in
// the file and unnamed in the copy; and, as the loader will map it, an
// object for this machine whose segments lie within it, with no SONAME, its
// unnamed entry saying libmimalloc.so.3. Compared only once sealed: until
// then a process of the same user could write the memfd through
// /proc/PID/fd/N.
bool is_the_system_file(const unsigned char* sealed, const unsigned char* original, std::size_t size,
                        std::uint64_t tag_offset) {
    const std::size_t at = std::size_t(tag_offset), after = at + sizeof(Elf64_Sxword);
    return elf::is_loadable_image(sealed, size) && elf::named_entry_offset(sealed, size, unnamed_tag, soname) == at &&
           std::memcmp(original + at, &soname_tag, sizeof soname_tag) == 0 && std::memcmp(sealed, original, at) == 0 &&
           std::memcmp(sealed + after, original + after, size - after) == 0;
}

// The checked system file `file` (`st`) copied into a memfd named `name`,
// its SONAME entry unnamed (found in a mapping of the file, which only root
// can change), sealed, and checked there against the file; -1 if any step
// fails.
int sealed_system_copy(int file, const struct stat& st, const copy_name& name) {
    if (st.st_size <= 0) return -1;
    const std::size_t size = std::size_t(st.st_size);
    const mapping original(file, size);
    if (original.bytes() == nullptr) return -1;
    const std::uint64_t tag_offset = elf::named_entry_offset(original.bytes(), size, soname_tag, soname);
    if (tag_offset == 0) return -1;
    const int copy = sealed_copy_of(file, size, tag_offset, name);
    if (copy < 0) return -1;
    const mapping sealed(copy, size);
    if (sealed.bytes() == nullptr || !is_the_system_file(sealed.bytes(), original.bytes(), size, tag_offset)) {
        close(copy);
        return -1;
    }
    return copy;
}

// The system's mimalloc 3, found by korvel itself in the loader's system
// folders (the search path, with its empty elements and the host's folders,
// is never used, so nothing planted there is opened): the sealed copy of it
// an earlier load left resident, or a new one, loaded as the bundled copy
// is, so a host's own dlopen of libmimalloc.so.3 or of the file's path gets
// an object of its own. Unless the process already has an object of that
// file: that one is the host's (or another library's) heap, and sharing it
// would make ours theirs. Then there is no heap. The folders are tried in
// turn; one file reached through two of them (/lib a link to /usr/lib) is
// tried once.
void* open_system_copy(int proc) {
    dev_t tried_device = 0;
    ino_t tried_inode = 0;
    for (const char* folder_path : system_folders) {
        char path[64];
        const descriptor folder(open_system_folder(folder_path, path));
        if (folder.get() < 0) continue;
        const descriptor file(open_system_file(folder.get(), path));
        struct stat st;
        if (file.get() < 0 || fstat(file.get(), &st) != 0 || (st.st_dev == tried_device && st.st_ino == tried_inode))
            continue;
        tried_device = st.st_dev;
        tried_inode = st.st_ino;
        copy_name name;
        system_copy_name(st, name);
        if (void* resident = open_resident_copy(proc, name)) return resident;
        if (is_loaded(path)) return nullptr;
        const descriptor copy(sealed_system_copy(file.get(), st, name));
        if (copy.get() >= 0) return open_sealed_copy(proc, copy.get());
    }
    return nullptr;
}

// The heap's copy, bundled or the system's: both are loaded from a sealed
// memfd by a name under /proc, so only where /proc is the kernel's.
void* open_copy() {
    const descriptor proc(procfs::open_root());
    if (proc.get() < 0) return nullptr;
    if (void* library = open_bundled_copy(proc.get())) return library;
    return open_system_copy(proc.get());
}

// --- Taking the heap -------------------------------------------------------

template <typename Function>
bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool find_all(void* library, mimalloc_functions& f) {
    if (!(find(library, "mi_malloc_aligned", f.malloc_aligned) && find(library, "mi_zalloc_aligned", f.zalloc_aligned) &&
          find(library, "mi_realloc_aligned", f.realloc_aligned) && find(library, "mi_free", f.free) &&
          find(library, "mi_version", f.version)))
        return false;
    const int version = f.version();
    return version >= oldest_version && version <= newest_version;
}

// dlerror() keeps its message per thread; a failed look-up here must not
// show up as the host's next dlerror(), nor a failed open as its errno.
[[gnu::constructor]] void open_heap() {
    const int host_errno = errno;
    void* library = open_copy();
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
