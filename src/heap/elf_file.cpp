#include "heap/elf_file.hpp"

#include <cstring>

namespace korvel::heap::elf {
namespace {

// A file in memory, read by offset: each read lies within it or fails.
struct image_reader {
    const unsigned char* image;
    std::uint64_t size;
    bool operator()(void* out, std::size_t bytes, std::uint64_t offset) const {
        if (offset > size || size - offset < bytes) return false;
        std::memcpy(out, image + offset, bytes);
        return true;
    }
};

bool read_header(const image_reader& read, Elf64_Ehdr& header) {
    return read(&header, sizeof header, 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
           header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_ident[EI_DATA] == ELFDATA2LSB &&
           header.e_type == ET_DYN && header.e_machine == machine && header.e_phentsize == sizeof(Elf64_Phdr) &&
           header.e_phnum > 0;
}

bool read_segment(const image_reader& read, const Elf64_Ehdr& header, int index, Elf64_Phdr& segment) {
    return read(&segment, sizeof segment, header.e_phoff + std::uint64_t(index) * sizeof segment);
}

// The header is a loadable object's and every segment the loader maps lies
// within the file.
bool is_loadable(const image_reader& read, Elf64_Ehdr& header) {
    if (!read_header(read, header)) return false;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!read_segment(read, header, i, segment)) return false;
        if (segment.p_type == PT_LOAD && (segment.p_offset > read.size || read.size - segment.p_offset < segment.p_filesz))
            return false;
    }
    return true;
}

// The file offset of the `bytes` loaded at `address`, when one segment loads
// them all from the file; 0 otherwise.
std::uint64_t file_offset_of(const image_reader& read, const Elf64_Ehdr& header, std::uint64_t address,
                             std::uint64_t bytes) {
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (read_segment(read, header, i, segment) && segment.p_type == PT_LOAD && address >= segment.p_vaddr &&
            address - segment.p_vaddr <= segment.p_filesz && segment.p_filesz - (address - segment.p_vaddr) >= bytes)
            return segment.p_offset + (address - segment.p_vaddr);
    }
    return 0;
}

// In the first dynamic segment, read where the loader reads it (the file
// bytes a loaded segment puts at its address) up to its DT_NULL: the string
// table's address, and the file offset and value of the one entry tagged
// `tag` or DT_SONAME, which must be tagged `tag`.
bool find_named_entry(const image_reader& read, const Elf64_Ehdr& header, Elf64_Sxword tag, std::uint64_t& strtab,
                      std::uint64_t& entry_offset, std::uint64_t& name) {
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!read_segment(read, header, i, segment) || segment.p_type != PT_DYNAMIC) continue;
        const std::uint64_t start = file_offset_of(read, header, segment.p_vaddr, segment.p_filesz);
        if (start == 0) return false;
        int have_strtab = 0, named = 0;
        for (std::uint64_t at = 0; at + sizeof(Elf64_Dyn) <= segment.p_filesz; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            if (!read(&entry, sizeof entry, start + at)) return false;
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag == DT_STRTAB) strtab = entry.d_un.d_ptr, ++have_strtab;
            if (entry.d_tag == tag || entry.d_tag == DT_SONAME) {
                if (entry.d_tag != tag) return false;
                entry_offset = start + at;
                name = entry.d_un.d_val;
                ++named;
            }
        }
        return have_strtab == 1 && named == 1;
    }
    return false;
}

}  // namespace

bool is_loadable_image(const unsigned char* image, std::uint64_t size) {
    Elf64_Ehdr header;
    return is_loadable(image_reader{image, size}, header);
}

std::uint64_t named_entry_offset(const unsigned char* image, std::uint64_t size, Elf64_Sxword tag, const char* name) {
    const image_reader read{image, size};
    Elf64_Ehdr header;
    std::uint64_t strtab = 0, entry_offset = 0, string = 0;
    if (!is_loadable(read, header) || !find_named_entry(read, header, tag, strtab, entry_offset, string) ||
        strtab + string < strtab)
        return 0;
    // The name with its terminating null, where the loader will read it.
    char found[64];
    const std::size_t length = std::strlen(name) + 1;
    const std::uint64_t at = file_offset_of(read, header, strtab + string, length);
    const bool same = length <= sizeof found && at != 0 && read(found, length, at) && std::memcmp(found, name, length) == 0;
    return same ? entry_offset : 0;
}

}  // namespace korvel::heap::elf
