/*
 * Loads the shared library, fills a table of typed function pointers from its symbols and holds
 * the handle for the object's lifetime. The constructor resolves the symbols, compares the
 * interface version and only then calls init; a failure after loading closes the handle before the
 * exception leaves. Pointers from functions() must not be used once the korvel_library is
 * destroyed.
 */
#include "korvel_library.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

#ifndef KORVEL_DEMO_LIBRARY_FROM_EXE
#error "the build passes the library's path relative to the executable's directory"
#endif

namespace demo {
namespace {

// dlerror clears its message when called, so it is called once and the result kept.
std::string loader_error() {
    const char* message = dlerror();
    return message ? message : "unknown dynamic loader error";
}

template <typename Function>
void resolve(void* handle, const char* name, Function& slot) {
    // dlsym knows only the name. The type comes from the slot, and so from the header, and nothing
    // here can check it against the symbol.
    void* symbol = dlsym(handle, name);
    if (!symbol) throw std::runtime_error(std::string("missing symbol ") + name + ": " + loader_error());
    // POSIX guarantees object and function pointers convert both ways.
    slot = reinterpret_cast<Function>(symbol);
}

}  // namespace

korvel_library::korvel_library(const std::string& path) : path_(path) {
    // RTLD_LOCAL keeps the library's own dependencies (its allocator) out of
    // the host's symbol namespace, as a plug-in loader would.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error("cannot load " + path + ": " + loader_error());
    try {
        resolve(handle_, "korvel_init", functions_.init);
        resolve(handle_, "korvel_get_version", functions_.get_version);
        resolve(handle_, "korvel_vec3_dot", functions_.vec3_dot);
        resolve(handle_, "korvel_mesh_chunk_section", functions_.mesh_chunk_section);
        resolve(handle_, "korvel_cull_aabb_batch", functions_.cull_aabb_batch);
        const int32_t version = functions_.get_version();
        if (version != KORVEL_VERSION)
            throw std::runtime_error(path + " reports interface version " + std::to_string(version) +
                                     ", this host was written for " + std::to_string(KORVEL_VERSION));
        functions_.init();
    } catch (...) {
        dlclose(handle_);
        throw;
    }
}

korvel_library::~korvel_library() { dlclose(handle_); }

std::string default_library_path() {
    // On Linux this link names the running executable, so the result does not depend on the
    // working directory.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    return (executable.parent_path() / KORVEL_DEMO_LIBRARY_FROM_EXE).lexically_normal().string();
}

}  // namespace demo
