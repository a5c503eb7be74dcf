// Opening data files without blocking on what is not a regular file: a FIFO would otherwise wait
// for a writer for ever, a directory or a device would give nonsense to the decoders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/api/file_open.h"

namespace {

int OpenNonBlocking(const char* path) { return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }

}  // namespace

int OpenDataFileDescriptor(const char* path) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    int fd = OpenNonBlocking(path);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        std::string resolved;
        if (ResolveDataPath(path, &resolved) && resolved != path) {
            fd = OpenNonBlocking(resolved.c_str());
        } else {
            errno = ENOENT;
        }
    }
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = ENOENT;
        return -1;
    }
    // Reads from here on behave as on any file opened normally.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::FILE* OpenDataFile(const char* path) {
    const int fd = OpenDataFileDescriptor(path);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}
