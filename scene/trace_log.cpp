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

constexpr size_t kCapacity = 64 << 10;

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

// "00" to "99".
constexpr struct DigitPairs {
    char text[200] = {};
    constexpr DigitPairs() {
        for (int i = 0; i < 100; ++i) text[2 * i] = char('0' + i / 10), text[2 * i + 1] = char('0' + i % 10);
    }
} kDigitPairs;

// Splits the count into its digits before the last four and the number the last four make.
void SetCountAnew(TraceLog& log, uint64_t count) {
    log.countValue = count;
    log.countLow = uint32_t(count % 10000);
    uint64_t high = count / 10000;
    log.countHighLength =
        high ? uint8_t(std::to_chars(log.countHigh, log.countHigh + 20, high).ptr - log.countHigh) : 0;
}

// Writes count in decimal at out (room for 24 bytes) and returns the end. Counts grow by a line
// at a time, so the digits before the last four seldom change.
char* WriteCount(TraceLog& log, uint64_t count, char* out) {
    uint64_t step = count - log.countValue;
    if (count < log.countValue || step >= 10000 || log.countLow + step >= 10000) {
        SetCountAnew(log, count);
    } else {
        log.countValue = count;
        log.countLow += uint32_t(step);
    }
    if (log.countHighLength == 0) return std::to_chars(out, out + 20, count).ptr;
    std::memcpy(out, log.countHigh, 20);
    out += log.countHighLength;
    std::memcpy(out, kDigitPairs.text + 2 * (log.countLow / 100), 2);
    std::memcpy(out + 2, kDigitPairs.text + 2 * (log.countLow % 100), 2);
    return out + 4;
}

}  // namespace

TraceLog::~TraceLog() { CloseTraceLog(*this); }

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

void WriteTraceLine(TraceLog& log, const char* line, size_t length, uint64_t count) {
    if (log.fd < 0) return;
    constexpr size_t kCountRoom = 26;  // a line break, up to 20 digits (written in 24), a line break
    if (log.used + length + kCountRoom > kCapacity) {
        Flush(log);
        if (length + kCountRoom > kCapacity) {
            WriteOut(log, line, length);
            length = 0;
        }
        if (log.fd < 0) return;
    }
    char* out = log.buffer.get() + log.used;
    std::memcpy(out, line, length);
    out += length;
    *out++ = '\n';
    out = WriteCount(log, count, out);
    *out++ = '\n';
    log.used = size_t(out - log.buffer.get());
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
