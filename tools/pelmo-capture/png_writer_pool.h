// PNG frames written on worker threads, so that compressing one frame overlaps drawing the next.
// The files' bytes do not depend on the threads: each frame is one file written by one worker.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PngWriterPool {
public:
    // threads workers; Submit waits while maxQueued frames are waiting; replace: files may take
    // the place of existing ones (WriteFramePng).
    PngWriterPool(unsigned threads, size_t maxQueued, bool replace = false);
    ~PngWriterPool();  // writes what was submitted, then stops the workers
    PngWriterPool(const PngWriterPool&) = delete;
    PngWriterPool& operator=(const PngWriterPool&) = delete;

    // Queues a tightly packed BGRA frame for path; false (and nothing queued) once a write failed.
    bool Submit(std::string path, std::vector<uint8_t> bgra, uint32_t width, uint32_t height);
    // Waits until every queued frame is written; false with the first failure's reason.
    bool Finish(std::string& error);

private:
    struct Job {
        std::string path;
        std::vector<uint8_t> bgra;
        uint32_t width, height;
    };
    void Work();

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    size_t maxQueued;
    bool replace;
    size_t busy = 0;
    bool stopping = false;
    std::string error;
    std::vector<std::thread> workers;
};
