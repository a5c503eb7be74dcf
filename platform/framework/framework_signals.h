// Signals the framework turns into window messages. SIGINT, SIGTERM, SIGHUP (the terminal closed)
// and SIGQUIT ask the program to close as the window's close command does; SIGPIPE and SIGXFSZ are
// ignored (a write to a closed standard error, or past a limit on the size of files, ulimit -f,
// fails instead of ending the process); SIGCONT (after a stop,
// Ctrl+Z then fg) is noted so that the time spent stopped can be left out of the clock.
// The handlers only set flags; the message loop reads them. Installed once, before start-up.
#pragma once

// Installs the handlers (idempotent). SDL's own SIGINT/SIGTERM handlers are then not installed.
void InstallFrameworkSignals();
// True once a closing signal has come, until ClearCloseSignal (the close it asked for is done).
bool CloseSignalled();
void ClearCloseSignal();
// True when SIGCONT has come since the last call.
bool TakeContinueSignal();
