// A C++ plugin loaded after korvel into a C host: its operator new and
// delete must be the C++ runtime's, never a mimalloc that reached the
// global scope first.
#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

bool from_cxx_runtime(const void* function) {
    Dl_info info;
    return dladdr(function, &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, "libstdc++") != nullptr;
}

}  // namespace

extern "C" int plugin_run() {
    void* (*plain_new)(std::size_t) = &::operator new;
    void (*sized_delete)(void*, std::size_t) noexcept = &::operator delete;
    if (!from_cxx_runtime(reinterpret_cast<const void*>(plain_new)) ||
        !from_cxx_runtime(reinterpret_cast<const void*>(sized_delete)))
        return 1;
    auto text = std::make_unique<std::string>(1000, 'k');
    return text->size() == 1000 ? 0 : 1;
}
