// Work run beside the caller: on a thread of its own where the platform has threads, else (a web
// build without them) at once, on the caller's thread, before StartBackgroundTask returns. A task
// must not use the Direct3D device, which belongs to the thread that created it.
#pragma once

struct BackgroundTask;

// Starts run(context). Null when the task could not be started (no thread, no memory): nothing has
// run then, and the caller does the work itself.
BackgroundTask* StartBackgroundTask(void (*run)(void* context), void* context);
// Waits until the task has run, then frees it. Null: nothing.
void FinishBackgroundTask(BackgroundTask* task);
