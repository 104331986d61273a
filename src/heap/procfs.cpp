#include "heap/procfs.hpp"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvel::heap::procfs {
namespace {

constexpr ino_t proc_root_inode = 1;

// What /proc/self/maps says of one mapping, up to its path.
struct mapping_identity {
    unsigned major = 0, minor = 0;
    std::uint64_t inode = 0;
};

// /proc/self/maps, a character at a time through a small buffer: lines can
// be of any length (a path has no limit there), so none is held whole.
class maps_reader {
public:
    explicit maps_reader(int proc) : fd_(openat(proc, "self/maps", O_RDONLY | O_CLOEXEC)) {}
    maps_reader(const maps_reader&) = delete;
    maps_reader& operator=(const maps_reader&) = delete;
    ~maps_reader() {
        if (fd_ >= 0) close(fd_);
    }

    // The next character, or -1 at the end (or on a read error).
    int next() {
        if (at_ == held_ && !refill()) return -1;
        return static_cast<unsigned char>(buffer_[at_++]);
    }

    // Moves past the next newline; false at the end.
    bool skip_line() {
        for (;;) {
            const void* newline = std::memchr(buffer_ + at_, '\n', held_ - at_);
            if (newline != nullptr) {
                at_ = std::size_t(static_cast<const char*>(newline) - buffer_) + 1;
                return true;
            }
            if (!refill()) return false;
        }
    }

private:
    bool refill() {
        if (fd_ < 0) return false;
        ssize_t got;
        do got = read(fd_, buffer_, sizeof buffer_);
        while (got < 0 && errno == EINTR);
        at_ = 0;
        held_ = got > 0 ? std::size_t(got) : 0;
        return held_ > 0;
    }

    int fd_;
    char buffer_[512];
    std::size_t at_ = 0, held_ = 0;
};

bool is_digit(int c, unsigned base) {
    return (c >= '0' && c <= '9') || (base == 16 && c >= 'a' && c <= 'f');
}

// The number in `base` starting at `c`; `c` is left at the first character
// after it.
std::uint64_t read_number(maps_reader& in, int& c, unsigned base) {
    std::uint64_t value = 0;
    for (; is_digit(c, base); c = in.next()) value = value * base + unsigned(c <= '9' ? c - '0' : c - 'a' + 10);
    return value;
}

void skip_spaces(maps_reader& in, int& c) {
    while (c == ' ') c = in.next();
}

void skip_field(maps_reader& in, int& c) {
    skip_spaces(in, c);
    while (c >= 0 && c != ' ' && c != '\n') c = in.next();
}

// Finds the line "start-end perms offset major:minor inode path" whose range
// holds `address`; `c` is left at the first character of its path ('\n' for
// a mapping of no file).
bool find_mapping(maps_reader& in, std::uintptr_t address, mapping_identity& found, int& c) {
    for (;;) {
        c = in.next();
        if (c < 0) return false;
        const std::uint64_t start = read_number(in, c, 16);
        if (c != '-') return false;
        c = in.next();
        const std::uint64_t end = read_number(in, c, 16);
        if (address >= start && address < end) {
            skip_field(in, c);  // perms
            skip_field(in, c);  // offset
            skip_spaces(in, c);
            found.major = unsigned(read_number(in, c, 16));
            if (c != ':') return false;
            c = in.next();
            found.minor = unsigned(read_number(in, c, 16));
            skip_spaces(in, c);
            found.inode = read_number(in, c, 10);
            skip_spaces(in, c);
            return true;
        }
        if (c != '\n' && !in.skip_line()) return false;
    }
}

constexpr char deleted_suffix[] = " (deleted)";
constexpr std::size_t deleted_length = sizeof deleted_suffix - 1;

// Turns each \012 of `name` into a newline, in place; returns the new length.
std::size_t unescape_newlines(char* name, std::size_t length) {
    std::size_t out = 0;
    for (std::size_t in = 0; in < length; ++in, ++out) {
        if (length - in >= 4 && std::memcmp(name + in, "\\012", 4) == 0) {
            name[out] = '\n';
            in += 3;
        } else {
            name[out] = name[in];
        }
    }
    name[out] = '\0';
    return out;
}

// Calls `try_name` with every name that the kernel prints as `printed` (of
// `length` characters; changed in place): as printed and with each \012 read
// as a newline; for the last component of a path also each without a
// " (deleted)" suffix, which the kernel adds for a file since deleted.
template <typename Try>
void for_each_spelling(char* printed, std::size_t length, bool last, Try try_name) {
    auto with_and_without_suffix = [&](std::size_t full) {
        const bool suffixed = last && full > deleted_length &&
                              std::memcmp(printed + full - deleted_length, deleted_suffix, deleted_length) == 0;
        const std::size_t lengths[2] = {full, suffixed ? full - deleted_length : 0};
        for (std::size_t n : lengths) {
            if (n == 0 || n > NAME_MAX) continue;
            const char kept = printed[n];
            printed[n] = '\0';
            if (std::strcmp(printed, ".") != 0 && std::strcmp(printed, "..") != 0) try_name(const_cast<const char*>(printed));
            printed[n] = kept;
        }
    };
    printed[length] = '\0';
    with_and_without_suffix(length);
    if (std::strstr(printed, "\\012") != nullptr) with_and_without_suffix(unescape_newlines(printed, length));
}

// The folders a printed path may lead through, walked one component at a
// time from the root (so a path of any length is followed), none of them
// through a symlink.
class folder_walk {
public:
    folder_walk() {
        const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root >= 0) folders_[count_++] = root;
    }
    folder_walk(const folder_walk&) = delete;
    folder_walk& operator=(const folder_walk&) = delete;
    ~folder_walk() {
        for (int i = 0; i < count_; ++i)
            if (folders_[i] >= 0) close(folders_[i]);
    }

    // Replaces the folders by their subfolders that `printed` may name;
    // false if there are none.
    bool descend(char* printed, std::size_t length) {
        int found[most_folders];
        int count = 0;
        for_each_spelling(printed, length, false, [&](const char* name) {
            for (int i = 0; i < count_ && count < most_folders; ++i) {
                const int folder = openat(folders_[i], name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (folder >= 0) found[count++] = folder;
            }
        });
        for (int i = 0; i < count_; ++i) close(folders_[i]);
        std::memcpy(folders_, found, sizeof(int) * std::size_t(count));
        count_ = count;
        return count > 0;
    }

    // The one folder holding, under a name `printed` may be, the regular file
    // of `identity` (or -1, also when two folders do); its owner in `owner`.
    // The inode must match; the device too, except where the filesystem gives
    // stat another device number than the one the mapping shows (btrfs's
    // subvolumes and overlayfs over several filesystems do), where a match of
    // both still wins over one of the inode alone.
    int take_folder_of(char* printed, std::size_t length, const mapping_identity& identity, uid_t& owner) {
        int best = -1, best_score = 0;
        bool tie = false;
        for_each_spelling(printed, length, true, [&](const char* name) {
            for (int i = 0; i < count_; ++i) {
                struct stat st;
                if (fstatat(folders_[i], name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
                    st.st_ino != identity.inode)
                    continue;
                const int score = major(st.st_dev) == identity.major && minor(st.st_dev) == identity.minor ? 2 : 1;
                if (score > best_score) {
                    best = i;
                    best_score = score;
                    tie = false;
                    owner = st.st_uid;
                } else if (score == best_score && i != best) {
                    tie = true;
                }
            }
        });
        if (best < 0 || tie) return -1;
        const int folder = folders_[best];
        folders_[best] = -1;
        return folder;
    }

private:
    static constexpr int most_folders = 4;
    int folders_[most_folders] = {};
    int count_ = 0;
};

}  // namespace

int open_root() {
    struct stat st;
    const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return -1;
    const bool root_is_roots = fstat(root, &st) == 0 && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    const int proc = root_is_roots ? openat(root, "proc", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    close(root);
    if (proc < 0) return -1;
    struct statfs fs;
    if (fstatfs(proc, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC || fstat(proc, &st) != 0 ||
        st.st_ino != proc_root_inode) {
        close(proc);
        return -1;
    }
    return proc;
}

int open_folder_of_mapping(int proc, std::uintptr_t address, uid_t& owner) {
    maps_reader maps(proc);
    mapping_identity identity;
    int c;
    if (!find_mapping(maps, address, identity, c) || c != '/') return -1;
    folder_walk walk;
    // A component as printed: NAME_MAX characters, each of which may be a
    // newline printed as four.
    char printed[4 * NAME_MAX + 1];
    for (;;) {
        std::size_t length = 0;
        for (c = maps.next(); c >= 0 && c != '/' && c != '\n'; c = maps.next()) {
            if (length == sizeof printed - 1) return -1;
            printed[length++] = char(c);
        }
        if (c != '/') return walk.take_folder_of(printed, length, identity, owner);
        if (length > 0 && !walk.descend(printed, length)) return -1;
    }
}

bool mapping_is_named(int proc, std::uintptr_t address, const char* path) {
    maps_reader maps(proc);
    mapping_identity identity;
    int c;
    if (!find_mapping(maps, address, identity, c)) return false;
    for (; *path != '\0'; ++path, c = maps.next())
        if (c != static_cast<unsigned char>(*path)) return false;
    return c == '\n' || c < 0;
}

bool descriptor_name(int proc, int fd, char* name, std::size_t size) {
    char thread[64];
    const ssize_t length = readlinkat(proc, "thread-self", thread, sizeof thread);
    if (length <= 0 || std::size_t(length) >= sizeof thread) return false;
    const int written = std::snprintf(name, size, "/proc/%.*s/fd/%d", int(length), thread, fd);
    return written > 0 && std::size_t(written) < size;
}

}  // namespace korvel::heap::procfs
