// The stop flag and its signal handlers; the handlers only store into lock-free atomics.
#include "tools/pelmo-capture/stop_request.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// The handlers that were in place before ours (the framework's), called after ours so that the
// demo's frame loop closes too.
struct sigaction previousInt {
}, previousTerm{};

void OnStopSignal(int signal) {
    stopSignal.store(signal);
    stopRequested.store(true);
    const struct sigaction& previous = signal == SIGINT ? previousInt : previousTerm;
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
        previous.sa_handler != OnStopSignal)
        previous.sa_handler(signal);
}

// Installs ours over whatever is there unless it is ours already.
void Catch(int signal, struct sigaction* previous) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == OnStopSignal) return;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked call returns with EINTR and sees the flag
    sigaction(signal, &action, previous);
}

}  // namespace

void CatchStopSignals() {
    Catch(SIGINT, &previousInt);
    Catch(SIGTERM, &previousTerm);
}

bool StopRequested() { return stopRequested.load(); }
int StopSignal() { return stopSignal.load(); }
void RequestStop() { stopRequested.store(true); }
void ClearStopRequest() {
    stopRequested.store(false);
    stopSignal.store(0);
}
