// The framework's signal handlers: flags read by the message loop.
#include "platform/framework/framework_signals.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t closeSignal = 0;
volatile std::sig_atomic_t continueSignal = 0;
bool installed = false;

void OnClose(int) { closeSignal = 1; }
void OnContinue(int) { continueSignal = 1; }

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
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

bool CloseSignalled() { return closeSignal != 0; }
void ClearCloseSignal() { closeSignal = 0; }

bool TakeContinueSignal() {
    if (!continueSignal) return false;
    continueSignal = 0;
    return true;
}
