// What the heap opener reads of the process through /proc: which file a
// mapping comes from, and the names of its own descriptors. Nothing is read
// unless /proc is the kernel's process filesystem; everything is read in
// small pieces from a stack buffer, with no allocation.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace korvel::heap::procfs {

// The root directory of /proc, if /proc is the kernel's process filesystem
// (fstatfs says so and the folder is that filesystem's root) in a root folder
// that only root can change, so that a path through /proc that the loader
// resolves later still leads into it; else -1. The caller closes it.
int open_root();

// The folder (an O_PATH descriptor) holding the file mapped at `address`,
// and that file's owner; -1 if it cannot be found. /proc/self/maps gives the
// mapping's device, inode and path; the path is only a hint, walked one
// component at a time (any length) under each way the kernel may have
// printed it (a newline in a name as \012, " (deleted)" after it), and the
// folder is the one whose entry has that inode (and device, where the
// filesystem reports the same one to stat).
int open_folder_of_mapping(int proc, std::uintptr_t address, uid_t& owner);

// True when the file mapped at `address` is printed as exactly `path` (an
// unescaped name with no newline), e.g. "/memfd:NAME (deleted)".
bool mapping_is_named(int proc, std::uintptr_t address, const char* path);

// "/proc/PID/task/TID/fd/N" for the calling thread and descriptor `fd`, as
// /proc itself numbers them, in `name`; false if it does not fit.
bool descriptor_name(int proc, int fd, char* name, std::size_t size);

}  // namespace korvel::heap::procfs
