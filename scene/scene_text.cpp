// Reading a scene file block by block into a reused buffer and cutting it into lines in place.
#include "scene/scene_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/api/file_open.h"
#include "platform/api/framework_codes.h"
#include "platform/api/program_name.h"

namespace {

constexpr size_t kBlockBytes = 256 << 10;

// Makes room for more text after the unread part: moves it to the buffer's start, and doubles the
// buffer when it alone fills it. False when no memory is left.
bool MakeRoom(SceneText& text) {
    size_t unread = text.end - text.begin;
    if (text.begin > 0) {
        std::memmove(text.buffer.get(), text.buffer.get() + text.begin, unread);
        text.bufferOffset += text.begin;
        text.begin = 0;
        text.end = unread;
    }
    if (text.end < text.capacity) return true;
    size_t capacity = text.capacity * 2;
    std::unique_ptr<char[]> bigger;
    try {
        bigger = std::unique_ptr<char[]>(new char[capacity + kSceneTextPadding]);  // left uninitialised
    } catch (...) {
        return false;
    }
    std::memcpy(bigger.get(), text.buffer.get(), text.end);
    text.buffer = std::move(bigger);
    text.capacity = capacity;
    return true;
}

// Reads the next block after the unread text; at the end of the file (or on a read error: the
// text is what arrived) sets atEnd.
void ReadBlock(SceneText& text) {
    uint64_t left = text.size - text.bytesRead;
    size_t room = text.capacity - text.end;
    size_t want = left < room ? size_t(left) : room;
    ssize_t n;
    do {
        n = want > 0 ? read(text.fd, text.buffer.get() + text.end, want) : 0;
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        text.atEnd = true;
    } else {
        text.end += size_t(n);
        text.bytesRead += uint64_t(n);
    }
    std::memset(text.buffer.get() + text.end, 0, kSceneTextPadding);
}

}  // namespace

SceneText::~SceneText() {
    if (fd >= 0) close(fd);
}

HRESULT OpenSceneText(SceneText& text, const char* path) {
    // A regular file only (never blocking on a FIFO), its name in any letter case.
    text.fd = OpenDataFileDescriptor(path);
    if (text.fd < 0) {
        // Besides the framework's boxes, standard error names the file and why.
        std::fprintf(stderr, "%s: cannot read %s: %s\n", ProgramName(), PrintableName(path).c_str(),
                     std::strerror(errno));
        return D3DAPPERR_MEDIANOTFOUND;
    }
    struct stat st;
    if (fstat(text.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "%s: cannot read %s: not a regular file\n", ProgramName(), PrintableName(path).c_str());
        return D3DAPPERR_MEDIANOTFOUND;
    }
    text.size = uint64_t(st.st_size);
    text.identity = {uint64_t(st.st_dev), uint64_t(st.st_ino), true};
    text.capacity = text.size < kBlockBytes ? size_t(text.size) + 1 : kBlockBytes;
    try {
        text.buffer = std::unique_ptr<char[]>(new char[text.capacity + kSceneTextPadding]);  // left uninitialised
    } catch (...) {
        return E_FAIL;
    }
    std::memset(text.buffer.get(), 0, kSceneTextPadding);
    return S_OK;
}

HRESULT ReadMoreSceneText(SceneText& text, bool* more) {
    *more = false;
    if (text.atEnd || text.bytesRead >= text.size) return S_OK;
    if (!MakeRoom(text)) return E_FAIL;
    uint64_t before = text.bytesRead;
    ReadBlock(text);
    *more = text.bytesRead > before;
    return S_OK;
}
