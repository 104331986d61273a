// A shared library loaded at run time, as a host that loads plugins does,
// and what the process's memory looks like around it. Each operating
// system's file gives, in namespace korvel::test::shared_library:
//
// - handle; open(path): the library loaded from exactly that file (a UTF-8
//   path), or nullptr; close(h): false when the system refuses;
// - symbol(h, name): the address the library exports under `name`, or
//   nullptr;
// - module_of(address): the start of the loaded image holding `address`,
//   or nullptr;
// - last_error(): the system's words for the last failure of open(),
//   naming the file;
// - memory_use current_memory_use(): the process's address space and
//   resident memory, in KiB.
#pragma once

namespace korvel::test::shared_library {

struct memory_use {
    long address_space_kib = 0, resident_kib = 0;
};

}  // namespace korvel::test::shared_library

#if defined(_WIN32)
#include "support/shared_library_windows.hpp"
#elif defined(__linux__)
#include "support/shared_library_linux.hpp"
#else
#error "no run-time loading for this operating system (tests/support/shared_library_<os>.hpp)"
#endif
