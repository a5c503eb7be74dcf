// The framework's signal handlers: flags read by the message loop.
#include "platform/framework/framework_signals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace {

// Lock-free atomics rather than volatile flags: the kernel runs a handler on any of the process's
// threads (the capture's writers, Mesa's), and the loop's thread reads and clears the flags.
std::atomic<bool> closeSignal{false};
std::atomic<bool> continueSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free);
bool installed = false;

void OnClose(int) { closeSignal.store(true); }
void OnContinue(int) { continueSignal.store(true); }

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restarts many interrupted system calls instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallFrameworkSignals() {
    if (installed) return;
    installed = true;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) Handle(signal, OnClose);
    Handle(SIGCONT, OnContinue);
    Handle(SIGPIPE, SIG_IGN);
    Handle(SIGXFSZ, SIG_IGN);
}

bool CloseSignalled() { return closeSignal.load(); }
void ClearCloseSignal() { closeSignal.store(false); }

bool TakeContinueSignal() { return continueSignal.exchange(false); }
