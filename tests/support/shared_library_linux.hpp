// Loading a library at run time on Linux (support/shared_library.hpp):
// dlopen with RTLD_NOW | RTLD_LOCAL, and the process's VmSize and VmRSS.
#pragma once

#include <dlfcn.h>

#include <fstream>
#include <string>

namespace korvel::test::shared_library {

using handle = void*;

// RTLD_NOW binds every undefined function here, so a missing one fails the load instead of a later
// call.
inline handle open(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
// dlclose drops one reference, so success does not prove the library was unmapped.
inline bool close(handle library) { return dlclose(library) == 0; }
inline void* symbol(handle library, const char* name) { return dlsym(library, name); }

inline const void* module_of(const void* address) {
    Dl_info info{};
    // dladdr returns 0 when no loaded image holds the address; addresses in one image share
    // dli_fbase, so callers can compare results.
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

inline std::string last_error() {
    // Reading dlerror also clears it, so a second call in a row gives "no error".
    const char* error = dlerror();
    return error != nullptr ? error : "no error";
}

inline memory_use current_memory_use() {
    memory_use use;
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key >> value) {
        if (key == "VmSize:") use.address_space_kib = value;
        if (key == "VmRSS:") use.resident_kib = value;
        status.ignore(1 << 10, '\n');
    }
    return use;
}

}  // namespace korvel::test::shared_library
