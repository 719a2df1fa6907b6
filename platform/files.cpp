#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <new>

namespace platform {

namespace {
// The path as the program holds it (name_text) -> the file system's bytes.
QByteArray local_path(const Text& path) { return QFile::encodeName(QString::fromStdString(name_utf8(path))); }
}  // namespace

Bytes read_file_bytes(const Text& path) {
    if (path.empty()) return {};
    int fd = ::open(local_path(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {};
    Bytes content;
    struct stat info {};
    // Only regular files: a pipe or a device would block or never end.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        try {
            content.reserve(static_cast<size_t>(info.st_size));
            char block[65536];
            for (;;) {
                ssize_t n = ::read(fd, block, sizeof block);
                if (n > 0) {
                    content.append(block, static_cast<size_t>(n));
                } else if (n == 0) {
                    break;
                } else if (errno != EINTR) {
                    content.clear();
                    break;
                }
            }
        } catch (const std::bad_alloc&) {
            content = Bytes();
        }
    }
    ::close(fd);
    return content;
}

}  // namespace platform
