// The reader's trace ("log.txt"): each handled line, then the bytes of the file consumed so far,
// written in large blocks. It never writes through a symbolic link or into another name of a file.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The line, then the count, each on a line of its own. No exception.
void WriteTraceLine(TraceLog& log, const char* line, size_t length, uint64_t count);

// Writes out what is buffered and closes the file; false when any of the trace was lost.
bool CloseTraceLog(TraceLog& log);
