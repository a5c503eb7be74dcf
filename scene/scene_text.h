// A scene file read in blocks into one reused buffer and cut into lines in place: the memory it
// takes is one block (more only for a line longer than a block), whatever the file's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/api/d3d8.h"
#include "scene/trace_log.h"

struct SceneText {
    int fd = -1;
    uint64_t size = 0;  // the file's size when it was opened; no byte past it is read
    uint64_t bytesRead = 0;
    bool atEnd = false;  // the file gave no more bytes
    FileIdentity identity;
    std::unique_ptr<char[]> buffer;  // capacity bytes, then padding that is kept zero
    size_t capacity = 0;
    uint64_t bufferOffset = 0;  // the file offset of buffer[0]
    size_t begin = 0, end = 0;  // the text not yet cut into lines

    SceneText() = default;
    ~SceneText();
    SceneText(const SceneText&) = delete;
    SceneText& operator=(const SceneText&) = delete;
};

// Zero bytes kept after the text read (the line search reads ahead).
constexpr size_t kSceneTextPadding = 64;

// Opens a regular file for reading: S_OK, D3DAPPERR_MEDIANOTFOUND (missing, unreadable, or not a
// regular file: a directory, a FIFO, a device) or E_FAIL (no memory). No exception.
HRESULT OpenSceneText(SceneText& text, const char* path);

// Reads the next block of the file after the text not yet cut, [buffer + begin, buffer + end),
// which it first moves to the buffer's start (the buffer doubles when that text fills it). *more:
// whether anything was read (false at the end of the file). E_FAIL when a longer buffer finds no
// memory. No exception.
HRESULT ReadMoreSceneText(SceneText& text, bool* more);
