// The reader's trace ("log.txt"): each handled line, then the bytes of the file consumed so far,
// written in large blocks. It never writes through a symbolic link or into another name of a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// Which file an open descriptor is (device and inode), to tell when two paths are one file.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool known = false;
};

struct TraceLog {
    int fd = -1;  // -1: no trace is written
    std::unique_ptr<char[]> buffer;
    size_t used = 0;
    bool failed = false;  // the trace could not be created, or not written in full
    // A regular file is written over from its start and cut to what was written when the trace
    // closes, so that the pages of an earlier trace are used again instead of freed and made anew.
    bool cutAtClose = false;
    uint64_t written = 0;
    // The last count as its decimal digits before the last four (countHigh, countHighLength of
    // them, none below 10000) and the number the last four make, so that the next count is a sum.
    uint64_t countValue = 0;
    uint32_t countLow = 0;
    uint8_t countHighLength = 0;
    char countHigh[24] = {};

    TraceLog() = default;
    ~TraceLog();  // writes what is buffered and closes the file
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;
};

// Starts the trace at path anew (empty path: no trace). A symbolic link at path is replaced by a
// new file (its target is left alone), and so is a file that has other names; a path that is the
// input file itself is refused. Failures leave the trace off with `failed` set; no exception.
void OpenTraceLog(TraceLog& log, const char* path, const FileIdentity& input);

// The line, then the count, each on a line of its own. No exception. Inline: the reader writes
// one for every line of the file.
inline void WriteTraceLine(TraceLog& log, const char* line, size_t length, uint64_t count);

// ---- The parts of WriteTraceLine -----------------------------------------------------------------

constexpr size_t kTraceCapacity = 256 << 10;  // bytes buffered
constexpr size_t kTraceCountRoom = 26;        // a line break, up to 20 digits (written in 24), a line break
extern const char kTraceDigitPairs[201];      // "00" to "99"

// WriteTraceLine when the buffer has no room for the line. No exception.
void WriteTraceLineWithoutRoom(TraceLog& log, const char* line, size_t length, uint64_t count);
// Takes count as the new last count, its digits before the last four made anew, and writes it at
// out (room for 24 bytes); returns the end.
char* WriteTraceCountAnew(TraceLog& log, uint64_t count, char* out);

// Writes count in decimal at out (room for 24 bytes) and returns the end. Counts grow by a line at
// a time, so the digits before the last four seldom change.
inline char* WriteTraceCount(TraceLog& log, uint64_t count, char* out) {
    uint64_t step = count - log.countValue;
    if (count < log.countValue || step >= 10000 || log.countLow + step >= 10000 || log.countHighLength == 0)
        return WriteTraceCountAnew(log, count, out);
    log.countValue = count;
    log.countLow += uint32_t(step);
    std::memcpy(out, log.countHigh, 20);
    out += log.countHighLength;
    std::memcpy(out, kTraceDigitPairs + 2 * (log.countLow / 100), 2);
    std::memcpy(out + 2, kTraceDigitPairs + 2 * (log.countLow % 100), 2);
    return out + 4;
}

inline void WriteTraceLine(TraceLog& log, const char* line, size_t length, uint64_t count) {
    if (log.fd < 0) return;
    if (log.used + length + kTraceCountRoom > kTraceCapacity)
        return WriteTraceLineWithoutRoom(log, line, length, count);
    char* out = log.buffer.get() + log.used;
    std::memcpy(out, line, length);
    out += length;
    *out++ = '\n';
    out = WriteTraceCount(log, count, out);
    *out++ = '\n';
    log.used = size_t(out - log.buffer.get());
}

// Writes out what is buffered and closes the file; false when any of the trace was lost.
bool CloseTraceLog(TraceLog& log);
