#include "heap/heap.hpp"

#include <dlfcn.h>

#include <cstring>

namespace korvel::heap {
namespace {

// The name the heap is looked up by: first in korvel/ beside the library
// (the private copy an install ships), then by SONAME through the loader.
constexpr char private_directory[] = "korvel/";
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

// Path of korvel/libmimalloc.so.3 beside the object holding this code, or
// false when it does not fit or the object's own path is unknown.
bool private_copy_path(char (&path)[4096]) {
    Dl_info self;
    if (dladdr(reinterpret_cast<const void*>(&private_copy_path), &self) == 0 || self.dli_fname == nullptr)
        return false;
    const char* slash = std::strrchr(self.dli_fname, '/');
    const std::size_t directory = slash == nullptr ? 0 : std::size_t(slash - self.dli_fname) + 1;
    if (directory + sizeof private_directory + sizeof soname > sizeof path) return false;
    std::memcpy(path, self.dli_fname, directory);
    std::memcpy(path + directory, private_directory, sizeof private_directory - 1);
    std::memcpy(path + directory + sizeof private_directory - 1, soname, sizeof soname);
    return true;
}

void* open_mimalloc() {
    char path[4096];
    if (private_copy_path(path)) {
        if (void* library = dlopen(path, open_flags)) return library;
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
// show up as the host's next dlerror().
[[gnu::constructor]] void open_heap() {
    void* library = open_mimalloc();
    mimalloc_functions found = {};
    if (library != nullptr && find_all(library, found)) {
        heap_library = library;
        heap_functions = found;
    } else if (library != nullptr) {
        dlclose(library);
    }
    dlerror();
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
