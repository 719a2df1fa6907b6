#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/picture/picture.h"

namespace platform {

namespace {

// The path as the program holds it (name_text) -> the file system's bytes.
QByteArray local_path(const Text& path) { return QFile::encodeName(QString::fromStdString(name_utf8(path))); }

// Opens the file for reading; -1 when it cannot be opened. O_NONBLOCK: a
// FIFO opens at once instead of waiting for a writer (it is refused after).
int open_for_reading(const Text& path) {
    if (path.empty()) return -1;
    return ::open(local_path(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// The size of a regular file; -1 for anything else (a pipe or a device
// would block or never end, a directory has no bytes).
int64_t regular_size(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return info.st_size;
}

// Appends what the file gives until it ends or `out` holds `limit` bytes.
// False on a read error.
bool read_up_to(int fd, Bytes& out, uint64_t limit) {
    char block[65536];
    while (out.size() < limit) {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(sizeof block, limit - out.size()));
        const ssize_t n = ::read(fd, block, wanted);
        if (n > 0) out.append(block, static_cast<size_t>(n));
        else if (n == 0) return true;
        else if (errno != EINTR) return false;
    }
    return true;
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Bytes read_picture_file(const Text& path) {
    const Descriptor file{open_for_reading(path)};
    if (file.fd < 0) return {};
    return read_picture_from(file.fd);
}

Bytes read_picture_from(int fd) {
    const int64_t size = regular_size(fd);
    if (size < 0) return {};
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    const uint64_t left = static_cast<uint64_t>(std::max<int64_t>(size - std::max<off_t>(start, 0), 0));
    try {
        Bytes head;
        if (!read_up_to(fd, head, 8)) return {};
        const picture::Kind kind = picture::sniff(reinterpret_cast<const unsigned char*>(head.data()), head.size());
        if (kind == picture::Kind::none) return {};
        const uint64_t limit = picture::read_limit(kind);
        const bool part_enough = picture::first_part_enough(kind);
        if (left > limit && !part_enough) return {};

        // One buffer of the file's size; one byte more is asked for, so a
        // file that grew past the limit since its size was read shows it.
        Bytes content;
        content.reserve(static_cast<size_t>(std::min(left, limit)));
        content.append(head);
        if (!read_up_to(fd, content, part_enough ? limit : limit + 1)) return {};
        if (content.size() > limit) return {};
        return content;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace platform
