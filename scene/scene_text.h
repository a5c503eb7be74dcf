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
    uint64_t size = 0;          // the file's size when it was opened; no byte past it is read
    uint64_t bytesRead = 0;
    bool atEnd = false;         // the file gave no more bytes
    FileIdentity identity;
    std::unique_ptr<char[]> buffer;  // capacity bytes, then padding that is kept zero
    size_t capacity = 0;
    uint64_t bufferOffset = 0;  // the file offset of buffer[0]
    size_t begin = 0, end = 0;  // the text not yet cut into lines
    bool gaveLine = false;

    SceneText() = default;
    ~SceneText();
    SceneText(const SceneText&) = delete;
    SceneText& operator=(const SceneText&) = delete;
};

// Bytes past a line's terminating zero that stay readable (the keyword search reads ahead).
constexpr size_t kSceneTextPadding = 64;

// Opens a regular file for reading: S_OK, D3DAPPERR_MEDIANOTFOUND (missing, unreadable, or not a
// regular file: a directory, a FIFO, a device) or E_FAIL (no memory). No exception.
HRESULT OpenSceneText(SceneText& text, const char* path);

// The next line, its line break (and a carriage return just before it) replaced by a zero, or
// null after the last. A text without a line break at its end ends with the bytes after the last
// one; an empty file is one empty line. *consumed: the file's bytes up to the end of the line and
// its line break. E_FAIL when a line longer than the buffer finds no memory. No exception.
HRESULT NextSceneLine(SceneText& text, char** line, uint64_t* consumed);
