// Ctrl+C and SIGTERM as a request to stop the capture: a flag that every wait of the capture
// checks, so that no write to a stuck encoder and no full queue can keep the tool from ending.
#pragma once

// Installs the handlers for SIGINT and SIGTERM (once; later calls do nothing). Installed before
// the framework starts its video, they also stand in for its own handlers, which would only post
// a quit event that a capture waiting on a write never reads.
void CatchStopSignals();
// True once a stop was requested (by a signal or by RequestStop).
bool StopRequested();
// The signal that asked for the stop, 0 when none did.
int StopSignal();
void RequestStop();
// Forgets an earlier request (tests).
void ClearStopRequest();
