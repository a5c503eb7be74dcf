// Frames read by a sharing context on a thread of its own.
#include "platform/gl/gl_shared_reader.h"

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_readback.h"

// Runs one framebuffer read at a time on a thread of its own, handed over through a state guarded
// by the mutex. The thread binds its context, makes its framebuffers and moves from Starting to
// Idle or Failed; then Start stores a request and sets Reading, Run does the read and sets Done,
// and Finish takes the result and returns to Idle. Each change is announced on one condition
// variable, and each Start that succeeds needs its Finish before the next can.
GlSharedReader::GlSharedReader(std::function<bool()> b, std::function<void()> r, const GlCaps& c)
    : bind(std::move(b)), release(std::move(r)), caps(c), thread([this] { Run(); }) {}

GlSharedReader::~GlSharedReader() {
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return state != State::Starting && state != State::Reading; });
        // Failed is kept because Run leaves its loop on it just as on Quit; a finished read that
        // nobody collected is dropped here.
        if (state != State::Failed) state = State::Quit;
    }
    changed.notify_all();
    thread.join();
}

bool GlSharedReader::Usable() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return state != State::Starting; });
    return state != State::Failed;
}

bool GlSharedReader::Start(unsigned rb, unsigned w, unsigned h, uint8_t* o, size_t p) {
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return state != State::Starting; });
        // Done is refused as well as Reading, so a result is not overwritten before Finish has
        // taken it.
        if (state != State::Idle) return false;
        renderbuffer = rb, width = w, height = h, out = o, pitch = p;
        state = State::Reading;
    }
    changed.notify_all();
    return true;
}

bool GlSharedReader::Finish() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return state != State::Starting && state != State::Reading; });
    // Idle and Failed end here without waiting, so a second Finish after one Start gives false.
    if (state != State::Done) return false;
    state = State::Idle;
    return ok;
}

void GlSharedReader::Run() {
    GLuint framebuffers[2] = {};  // drawing (never drawn into), reading
    GLuint nothing = 0;           // the drawing framebuffer's 1 x 1 colour buffer
    bool bound = bind();
    if (bound) {
        glGenFramebuffers(2, framebuffers);
        glGenRenderbuffers(1, &nothing);
        glBindRenderbuffer(GL_RENDERBUFFER, nothing);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, 1, 1);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[0]);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, nothing);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[1]);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // One check covers all the set-up calls above, since OpenGL keeps an error until it is
        // asked for.
        bound = glGetError() == GL_NO_ERROR;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        state = bound ? State::Idle : State::Failed;
    }
    changed.notify_all();
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock,
                     [this] { return state == State::Reading || state == State::Quit || state == State::Failed; });
        if (state != State::Reading) break;
        // The read runs unlocked, so Start can refuse at once meanwhile. The request's fields stay
        // unchanged, as Start writes them only in Idle and the destructor waits for Reading to
        // end.
        lock.unlock();
        // The renderbuffer named now (the device makes new ones at every render size), not kept
        // attached afterwards: a renderbuffer the device deletes is gone at once.
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        bool read = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
                    ReadBoundFramebufferArgb(caps, width, height, out, pitch);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        // Empties the errors this read left, so that they are not taken for the next one's.
        while (glGetError() != GL_NO_ERROR) {
        }
        lock.lock();
        ok = read;
        state = State::Done;
        lock.unlock();
        changed.notify_all();
    }
    if (bound) {
        glDeleteFramebuffers(2, framebuffers);
        glDeleteRenderbuffers(1, &nothing);
        release();
    }
}
