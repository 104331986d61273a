// Pages of address space whose access a test sets: what guarded_buffer and
// the tests' other guard pages are made of. Each operating system's file
// gives, in namespace korvel::test::pages:
//
// - enum class access { none, read, read_write };
// - size(): the page size;
// - reserve(bytes): `bytes` (a multiple of size()) of address space, every
//   page inaccessible and none backed by memory until given access;
// - set_access(at, bytes, access): those pages' access, from page-aligned
//   `at` (none for 0 bytes);
// - release(at, bytes): the whole of a reservation, from its start.
//
// Each aborts the test program when the system refuses.
#pragma once

#if defined(_WIN32)
#include "support/guard_pages_windows.hpp"
#elif defined(__linux__)
#include "support/guard_pages_linux.hpp"
#else
#error "no guard pages for this operating system (tests/support/guard_pages_<os>.hpp)"
#endif
