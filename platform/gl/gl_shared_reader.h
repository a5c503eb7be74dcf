// A second OpenGL context that shares the device's objects, current on a thread of its own, that
// reads a presented frame while the device's context draws the next one.
//
// Mesa's software renderer answers a read of a colour buffer that its queued drawing names by
// finishing everything queued first; in the device's context that would mean waiting for the frame
// just presented before the next one can be drawn. Started right after the device hands a frame to
// the rasteriser, the reader's read waits there instead (for that frame only: the next one is still
// being drawn by the device, not yet queued) and copies it while the device's thread goes on with
// the next frame. The thread makes its context current once, binds framebuffer objects of its own
// for drawing and reading (never the window's), and then calls only OpenGL, never the window
// system, so that it holds none of Xlib's locks when the connection to the X server ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/gl/gl_caps.h"

class GlSharedReader {
public:
    // bind makes the sharing context current on the calling thread (false when it cannot be);
    // release lets it go there. Both run on the reader's thread. caps: the context's.
    GlSharedReader(std::function<bool()> bind, std::function<void()> release, const GlCaps& caps);
    // Waits for a read under way, then ends the thread (the context released there).
    ~GlSharedReader();
    GlSharedReader(const GlSharedReader&) = delete;
    GlSharedReader& operator=(const GlSharedReader&) = delete;

    // False when the context could not be made current on the thread: the caller reads itself.
    bool Usable();
    // Starts reading the width x height colour renderbuffer (a name the contexts share, its drawing
    // handed to the rasteriser) as ARGB words, top row first, into rows of pitch bytes at out;
    // false when the reader is not usable or a read is under way.
    bool Start(unsigned renderbuffer, unsigned width, unsigned height, uint8_t* out, size_t pitch);
    // Waits for the read started last; true when it filled out. False when none was started.
    bool Finish();

private:
    enum class State { Starting, Idle, Reading, Done, Quit, Failed };
    void Run();

    std::function<bool()> bind;
    std::function<void()> release;
    GlCaps caps;
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Starting;
    bool ok = false;  // the last read's outcome
    unsigned renderbuffer = 0, width = 0, height = 0;
    uint8_t* out = nullptr;
    size_t pitch = 0;
    std::thread thread;
};
