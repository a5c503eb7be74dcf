// Ctrl+C and SIGTERM as a request to stop the capture: a flag that every wait of the capture
// checks, so that no write to a stuck encoder and no full queue can keep the tool from ending.
#pragma once

// Installs the handlers for SIGINT and SIGTERM over whatever is there (again after the framework
// installed its own, which only set a flag its message loop reads, and which a capture waiting on
// a write would never get to); the handler they replace is called after them.
void CatchStopSignals();
// True once a stop was requested (by a signal or by RequestStop).
bool StopRequested();
// The signal that asked for the stop, 0 when none did.
int StopSignal();
void RequestStop();
// Forgets an earlier request (tests).
void ClearStopRequest();
