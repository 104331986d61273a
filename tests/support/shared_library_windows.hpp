// Loading a library at run time on Windows (support/shared_library.hpp):
// LoadLibraryW of the full path (so that the file named is the one loaded,
// whatever the current folder and the program's own), GetProcAddress,
// FreeLibrary; the address space is every region VirtualQuery finds
// reserved or committed, the resident memory the working set.
#pragma once

#define PSAPI_VERSION 2
#include <windows.h>
#include <psapi.h>

#include <string>

namespace korvel::test::shared_library {

using handle = HMODULE;

inline std::wstring wide(const char* utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(std::size_t(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
    return text;
}

// The file of the last open() on this thread, which last_error() names,
// as dlerror's message does.
inline thread_local std::string last_opened;

inline handle open(const char* path) {
    last_opened = path;
    return LoadLibraryW(wide(path).c_str());
}
inline bool close(handle library) { return FreeLibrary(library) != 0; }

inline void* symbol(handle library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(library, name));
}

inline const void* module_of(const void* address) {
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    return GetModuleHandleExW(flags, static_cast<LPCWSTR>(address), &module) ? module : nullptr;
}

inline std::string last_error() {
    const DWORD code = GetLastError();
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string message = last_opened + ": Windows error " + std::to_string(code) + " " + text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}

inline memory_use current_memory_use() {
    memory_use use;
    unsigned long long used = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize)
        if (region.State != MEM_FREE) used += region.RegionSize;
    use.address_space_kib = long(used / 1024);
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        use.resident_kib = long(counters.WorkingSetSize / 1024);
    return use;
}

}  // namespace korvel::test::shared_library
