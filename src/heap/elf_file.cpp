#include "heap/elf_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvel::heap::elf {
namespace {

// Reads bytes of the file by offset, from memory or from a descriptor.
struct image_reader {
    const unsigned char* image;
    std::uint64_t size;
    bool operator()(void* out, std::size_t bytes, std::uint64_t offset) const {
        if (offset > size || size - offset < bytes) return false;
        std::memcpy(out, image + offset, bytes);
        return true;
    }
};

struct file_reader {
    int fd;
    std::uint64_t size;
    bool operator()(void* out, std::size_t bytes, std::uint64_t offset) const {
        if (offset > size || size - offset < bytes) return false;
        auto* to = static_cast<char*>(out);
        while (bytes > 0) {
            const ssize_t got = pread(fd, to, bytes, off_t(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            to += got;
            bytes -= std::size_t(got);
            offset += std::uint64_t(got);
        }
        return true;
    }
};

template <typename Read>
bool read_header(const Read& read, Elf64_Ehdr& header) {
    return read(&header, sizeof header, 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
           header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_ident[EI_DATA] == ELFDATA2LSB &&
           header.e_type == ET_DYN && header.e_machine == machine && header.e_phentsize == sizeof(Elf64_Phdr) &&
           header.e_phnum > 0;
}

template <typename Read>
bool read_segment(const Read& read, const Elf64_Ehdr& header, int index, Elf64_Phdr& segment) {
    return read(&segment, sizeof segment, header.e_phoff + std::uint64_t(index) * sizeof segment);
}

// The header is a loadable object's and every segment the loader maps lies
// within the file.
template <typename Read>
bool is_loadable(const Read& read, Elf64_Ehdr& header) {
    if (!read_header(read, header)) return false;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!read_segment(read, header, i, segment)) return false;
        if (segment.p_type == PT_LOAD && (segment.p_offset > read.size || read.size - segment.p_offset < segment.p_filesz))
            return false;
    }
    return true;
}

// The file offset of the loaded address `address`, or 0 if no segment
// loads it from the file.
template <typename Read>
std::uint64_t file_offset_of(const Read& read, const Elf64_Ehdr& header, std::uint64_t address) {
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (read_segment(read, header, i, segment) && segment.p_type == PT_LOAD && address >= segment.p_vaddr &&
            address - segment.p_vaddr < segment.p_filesz)
            return segment.p_offset + (address - segment.p_vaddr);
    }
    return 0;
}

// The dynamic section's string table address and SONAME offset in it.
template <typename Read>
bool find_soname(const Read& read, const Elf64_Ehdr& header, std::uint64_t& strtab, std::uint64_t& soname) {
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!read_segment(read, header, i, segment) || segment.p_type != PT_DYNAMIC) continue;
        bool have_strtab = false, have_soname = false;
        for (std::uint64_t at = 0; at + sizeof(Elf64_Dyn) <= segment.p_filesz; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            if (!read(&entry, sizeof entry, segment.p_offset + at) || entry.d_tag == DT_NULL) break;
            if (entry.d_tag == DT_STRTAB) strtab = entry.d_un.d_ptr, have_strtab = true;
            if (entry.d_tag == DT_SONAME) soname = entry.d_un.d_val, have_soname = true;
        }
        return have_strtab && have_soname;
    }
    return false;
}

}  // namespace

bool is_loadable_image(const unsigned char* image, std::uint64_t size) {
    Elf64_Ehdr header;
    return is_loadable(image_reader{image, size}, header);
}

bool is_loadable_file_named(int fd, std::uint64_t size, const char* soname) {
    const file_reader read{fd, size};
    Elf64_Ehdr header;
    std::uint64_t strtab = 0, name = 0;
    if (!is_loadable(read, header) || !find_soname(read, header, strtab, name)) return false;
    const std::uint64_t strings = file_offset_of(read, header, strtab);
    if (strings == 0 || name > size) return false;
    char found[64];
    const std::size_t length = std::strlen(soname) + 1;
    return length <= sizeof found && read(found, length, strings + name) && std::memcmp(found, soname, length) == 0;
}

}  // namespace korvel::heap::elf
