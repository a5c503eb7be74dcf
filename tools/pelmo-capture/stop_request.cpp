// The stop flag and its signal handlers; the handlers only store into lock-free atomics.
#include "tools/pelmo-capture/stop_request.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void OnStopSignal(int signal) {
    stopSignal.store(signal);
    stopRequested.store(true);
}

}  // namespace

void CatchStopSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked call returns with EINTR and sees the flag
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stopRequested.load(); }
int StopSignal() { return stopSignal.load(); }
void RequestStop() { stopRequested.store(true); }
void ClearStopRequest() {
    stopRequested.store(false);
    stopSignal.store(0);
}
