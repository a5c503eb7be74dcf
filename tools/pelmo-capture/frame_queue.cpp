// The writer thread and its two lists of buffers, guarded by one mutex.
#include "tools/pelmo-capture/frame_queue.h"

#include <algorithm>

// Passes frame buffers in a circle between the thread that fills them and a writer thread running
// Work. A buffer goes from free through Acquire and Submit to full, then after its write through
// lent back to free. One mutex guards the lists and flags, and one condition variable serves both
// sides. After a failed write Acquire returns null and Submit queues nothing more, while Work
// waits for Finish to close the queue.
FrameQueue::FrameQueue(size_t buffers, size_t frameBytes, Writer write, size_t held)
    : frameBytes(frameBytes), write(std::move(write)), storage(std::max<size_t>(buffers, held + 1)), held(held) {
    for (auto& buffer : storage) {
        buffer.assign(frameBytes, 0);
        free.push_back(buffer.data());
    }
    writer = std::thread(&FrameQueue::Work, this);
}

FrameQueue::~FrameQueue() {
    std::string ignored;
    Finish(ignored);
}

uint8_t* FrameQueue::Acquire() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !free.empty() || failed; });
    if (failed) return nullptr;
    uint8_t* buffer = free.back();
    free.pop_back();
    return buffer;
}

void FrameQueue::Submit(uint8_t* buffer, uint64_t index) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (failed) {
            free.push_back(buffer);
            return;
        }
        full.emplace_back(buffer, index);
    }
    // Both threads may wait on changed for different conditions, so all are woken and each tests
    // its own.
    changed.notify_all();
}

void FrameQueue::Release(uint8_t* buffer) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        free.push_back(buffer);
    }
    changed.notify_all();
}

bool FrameQueue::Finish(std::string& firstError) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    changed.notify_all();
    // The destructor calls Finish again after an explicit call; joinable keeps the second from
    // joining twice.
    if (writer.joinable()) writer.join();
    std::lock_guard<std::mutex> lock(mutex);
    if (!failed) return true;
    firstError = error;
    return false;
}

uint64_t FrameQueue::Written() const {
    std::lock_guard<std::mutex> lock(mutex);
    return written;
}

void FrameQueue::Work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return !full.empty() || closing; });
        if (full.empty()) return;  // closing with nothing left
        auto [buffer, index] = full.front();
        full.pop_front();
        // Unlocked during the write, so that Acquire and Submit can go on meanwhile.
        lock.unlock();
        std::string failure;
        bool ok = write(buffer, index, failure);
        lock.lock();
        lent.push_back(buffer);
        // With held at 2, writing frame 2 makes three lent buffers and frees that of frame 0; with
        // held at 0 each is freed at once.
        while (lent.size() > held) {
            free.push_back(lent.front());
            lent.pop_front();
        }
        if (ok) {
            ++written;
        } else {
            failed = true;
            error = failure;
            for (auto& frame : full) free.push_back(frame.first);  // dropped
            full.clear();
        }
        changed.notify_all();
    }
}
