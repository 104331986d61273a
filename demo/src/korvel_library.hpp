// libkorvel.so loaded at run time, the way a host that ships the library
// beside itself (or lets the user pick one) does it: dlopen, then dlsym for
// each of the five entry points, typed from the public header.
#pragma once

#include <korvel.h>

#include <string>

namespace demo {

struct korvel_functions {
    decltype(&korvel_init) init = nullptr;
    decltype(&korvel_get_version) get_version = nullptr;
    decltype(&korvel_vec3_dot) vec3_dot = nullptr;
    decltype(&korvel_mesh_chunk_section) mesh_chunk_section = nullptr;
    decltype(&korvel_cull_aabb_batch) cull_aabb_batch = nullptr;
};

class korvel_library {
public:
    // Throws std::runtime_error naming the path and the loader's reason when
    // the file cannot be loaded, a symbol is missing or the version differs.
    explicit korvel_library(const std::string& path);
    ~korvel_library();
    korvel_library(const korvel_library&) = delete;
    korvel_library& operator=(const korvel_library&) = delete;

    const korvel_functions& functions() const { return functions_; }
    const std::string& path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    korvel_functions functions_;
};

// The library built beside this executable: its path relative to the
// executable's directory is fixed at build time, the directory is found at
// run time, so the build tree can move.
std::string default_library_path();

}  // namespace demo
