// The PNG worker threads: a bounded queue guarded by one mutex.
#include "tools/pelmo-capture/png_writer_pool.h"

#include "tools/pelmo-capture/png_writer.h"

// Callers put frames in a bounded queue and workers write them outside the lock, so the pool holds
// at most the waiting frames plus one per worker. Submitters, workers and Finish all wait on one
// condition variable, so every change wakes all of them. The first error stays set and makes later
// Submits fail, yet frames already queued are still written.
PngWriterPool::PngWriterPool(unsigned threads, size_t maxQueued, bool replace)
    : maxQueued(maxQueued ? maxQueued : 1), replace(replace) {
    if (threads == 0) threads = 1;
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back(&PngWriterPool::Work, this);
}

PngWriterPool::~PngWriterPool() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    for (auto& worker : workers) worker.join();
}

bool PngWriterPool::Submit(std::string path, std::vector<uint8_t> bgra, uint32_t width, uint32_t height) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return queue.size() < maxQueued || !error.empty(); });
    if (!error.empty()) return false;
    queue.push_back(Job{std::move(path), std::move(bgra), width, height});
    lock.unlock();
    changed.notify_all();
    return true;
}

bool PngWriterPool::Finish(std::string& firstError) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return queue.empty() && busy == 0; });
    if (error.empty()) return true;
    firstError = error;
    return false;
}

void PngWriterPool::Work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return !queue.empty() || stopping; });
        if (queue.empty()) return;  // stopping with nothing left
        Job job = std::move(queue.front());
        queue.pop_front();
        // Raised under the same lock as the pop, so Finish never sees an empty queue and busy at 0
        // while this frame is unwritten.
        ++busy;
        lock.unlock();
        changed.notify_all();
        std::string failure;
        bool ok =
            WriteFramePng(job.path, job.bgra.data(), job.width, job.height, size_t(job.width) * 4, failure, replace);
        lock.lock();
        --busy;
        // With several workers, the failure kept is the first one reported, not necessarily that
        // of the earliest frame.
        if (!ok && error.empty()) error = failure;
        changed.notify_all();
    }
}
