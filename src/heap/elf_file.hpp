// The ELF checks the heap opener makes before the loader sees a file: that
// it is a shared object for the machine this library is built for, whose
// program headers and loaded segments lie within the file (the loader maps
// what they name, and a segment past the end faults when touched), and,
// for a file found among the system's libraries, where its SONAME entry is
// and what it says. Every read is bounds-checked against the image's size.
#pragma once

#include <elf.h>

#include <cstdint>

namespace korvel::heap::elf {

// The architecture being built, in the one place the opener keys on it: the
// ELF machine of a heap it may load, and the name of the system's library
// folders for it (/usr/lib/NAME), one line each.
#if defined(__x86_64__)
inline constexpr std::uint16_t machine = EM_X86_64;
#define KORVEL_HEAP_MULTIARCH "x86_64-linux-gnu"
#elif defined(__aarch64__)
inline constexpr std::uint16_t machine = EM_AARCH64;
#define KORVEL_HEAP_MULTIARCH "aarch64-linux-gnu"
#else
#error "the heap opener knows no ELF machine for this architecture"
#endif

// `size` bytes of a file, in memory, are a loadable object (as above).
bool is_loadable_image(const unsigned char* image, std::uint64_t size);

// The file offset of the tag of the dynamic entry tagged `tag` in `image`,
// `size` bytes of a file, when that entry is the only one tagged `tag` or
// DT_SONAME and the string it names, loaded from the file, is `name`; 0
// otherwise. With DT_SONAME: where the file's SONAME entry is and that it
// says `name`. With another tag, on a copy whose SONAME entry was given that
// tag: that the copy has no SONAME, and its renamed entry says `name`.
std::uint64_t named_entry_offset(const unsigned char* image, std::uint64_t size, Elf64_Sxword tag, const char* name);

}  // namespace korvel::heap::elf
