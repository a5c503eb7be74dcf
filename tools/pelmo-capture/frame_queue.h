// Frames handed from the drawing thread to one writer thread through a fixed set of reused
// buffers: the drawing thread waits while every buffer is in use, the writer while none is full.
// Frames are written in the order they were submitted. A buffer written can be held back from
// reuse until more frames are written after it (its memory lent to a pipe, video_encoder.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FrameQueue {
public:
    // Called on the writer thread for each frame; false with a reason ends the writing.
    using Writer = std::function<bool(const uint8_t* frame, uint64_t index, std::string& error)>;

    // held: how many of the buffers written last stay out of use: a buffer is handed out again once
    // held more frames were written after it (there are at least held + 1 buffers).
    FrameQueue(size_t buffers, size_t frameBytes, Writer write, size_t held = 0);
    ~FrameQueue();  // Finish
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    size_t FrameBytes() const { return frameBytes; }
    // A free buffer of FrameBytes() to fill, waiting while all are in use; null once the writer
    // has failed.
    uint8_t* Acquire();
    // Hands a buffer from Acquire over as frame index.
    void Submit(uint8_t* buffer, uint64_t index);
    // Gives a buffer from Acquire back unwritten.
    void Release(uint8_t* buffer);
    // Waits until every submitted frame is written and stops the writer; false with the first
    // failure (frames after it are dropped).
    bool Finish(std::string& error);
    // Frames written so far.
    uint64_t Written() const;

private:
    void Work();

    size_t frameBytes;
    Writer write;
    std::vector<std::vector<uint8_t>> storage;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint8_t*> free;
    std::deque<std::pair<uint8_t*, uint64_t>> full;
    size_t held;
    std::deque<uint8_t*> lent;  // the last held buffers written, oldest first
    uint64_t written = 0;
    bool closing = false;
    bool failed = false;
    std::string error;
    std::thread writer;
};
