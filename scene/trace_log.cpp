// The reader's trace file: opened without following a symbolic link or truncating a file that has
// another name, filled through a buffer and written out in blocks.
#include "scene/trace_log.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kCapacity = kTraceCapacity;

// A file of its own at path, which must not exist.
int CreateNew(const char* path) { return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); }

int OpenTrace(const char* path, const FileIdentity& input, bool* regular) {
    // Non-blocking, so that a FIFO with no reader fails instead of waiting for one.
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno != ELOOP) return -1;
        // A symbolic link: the link itself is replaced, whatever it points to stays as it is.
        if (unlink(path) != 0) return -1;
        *regular = true;
        return CreateNew(path);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 ||
        (input.known && uint64_t(st.st_dev) == input.device && uint64_t(st.st_ino) == input.inode)) {
        close(fd);
        return -1;
    }
    if (S_ISREG(st.st_mode)) {
        if (st.st_nlink > 1) {
            // The same file under another name keeps its content: this name gets a new file.
            close(fd);
            if (unlink(path) != 0) return -1;
            *regular = true;
            return CreateNew(path);
        }
        *regular = true;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Writes all bytes; on an error the trace stops and is marked failed.
void WriteOut(TraceLog& log, const char* data, size_t length) {
    while (length > 0 && log.fd >= 0) {
        ssize_t n = write(log.fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (log.cutAtClose && ftruncate(log.fd, off_t(log.written)) != 0) {
                // Nothing more to be done: the trace is marked failed either way.
            }
            close(log.fd);
            log.fd = -1;
            log.failed = true;
            return;
        }
        data += n;
        length -= size_t(n);
        log.written += uint64_t(n);
    }
}

void Flush(TraceLog& log) {
    if (log.used > 0) WriteOut(log, log.buffer.get(), log.used);
    log.used = 0;
}

// Splits the count into its digits before the last four and the number the last four make.
void SetCountAnew(TraceLog& log, uint64_t count) {
    log.countValue = count;
    log.countLow = uint32_t(count % 10000);
    uint64_t high = count / 10000;
    log.countHighLength =
        high ? uint8_t(std::to_chars(log.countHigh, log.countHigh + 20, high).ptr - log.countHigh) : 0;
}

}  // namespace

// "00" to "99".
const char kTraceDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

TraceLog::~TraceLog() { CloseTraceLog(*this); }

char* WriteTraceCountAnew(TraceLog& log, uint64_t count, char* out) {
    SetCountAnew(log, count);
    if (log.countHighLength == 0) return std::to_chars(out, out + 20, count).ptr;
    std::memcpy(out, log.countHigh, 20);
    out += log.countHighLength;
    std::memcpy(out, kTraceDigitPairs + 2 * (log.countLow / 100), 2);
    std::memcpy(out + 2, kTraceDigitPairs + 2 * (log.countLow % 100), 2);
    return out + 4;
}

void OpenTraceLog(TraceLog& log, const char* path, const FileIdentity& input) {
    if (!path || !*path) return;
    try {
        log.buffer = std::unique_ptr<char[]>(new char[kCapacity]);  // left uninitialised
    } catch (...) {
        log.failed = true;  // no memory for the buffer: no trace
        return;
    }
    log.fd = OpenTrace(path, input, &log.cutAtClose);
    if (log.fd < 0) {
        log.buffer.reset();
        log.failed = true;
    }
}

void WriteTraceLineWithoutRoom(TraceLog& log, const char* line, size_t length, uint64_t count) {
    if (log.fd < 0) return;
    Flush(log);
    if (length + kTraceCountRoom > kCapacity) {
        WriteOut(log, line, length);
        length = 0;
    }
    if (log.fd < 0) return;
    WriteTraceLine(log, line, length, count);
}

bool CloseTraceLog(TraceLog& log) {
    if (log.fd >= 0) {
        Flush(log);
        if (log.fd >= 0 && log.cutAtClose && ftruncate(log.fd, off_t(log.written)) != 0) log.failed = true;
        if (log.fd >= 0 && close(log.fd) != 0) log.failed = true;
        log.fd = -1;
    }
    log.buffer.reset();
    return !log.failed;
}
