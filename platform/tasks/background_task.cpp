// Background tasks on std::thread; without threads (a web build without pthreads) each runs at once.
#include "platform/api/background_task.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define PELMO_TASKS_SEQUENTIAL 1
#else
#include <thread>
#endif

struct BackgroundTask {
#if !defined(PELMO_TASKS_SEQUENTIAL)
    std::thread thread;
#endif
};

BackgroundTask* StartBackgroundTask(void (*run)(void* context), void* context) {
    if (!run) return nullptr;
    try {
        auto* task = new BackgroundTask;
#if defined(PELMO_TASKS_SEQUENTIAL)
        // The work is done before the handle is returned, so FinishBackgroundTask then has only
        // the handle to free.
        run(context);
#else
        try {
            task->thread = std::thread(run, context);
        } catch (...) {
            // std::thread throws when the system cannot start another thread; the caller then gets
            // null and run has not been called.
            delete task;
            return nullptr;
        }
#endif
        return task;
    } catch (...) {
        return nullptr;
    }
}

void FinishBackgroundTask(BackgroundTask* task) {
    if (!task) return;
#if !defined(PELMO_TASKS_SEQUENTIAL)
    // Waits for run to return; destroying a thread that is still joinable would end the program
    // through std::terminate.
    if (task->thread.joinable()) task->thread.join();
#endif
    delete task;
}
