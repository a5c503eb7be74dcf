// A capture: the real DemoApp run through the headless framework with a stepped clock, every
// presented frame read back and written as PNG and/or sent to the video encoder; a long span on a
// machine with several processors split into pieces drawn by processes of their own.
#pragma once

#include <string>

#include "tools/pelmo-capture/capture_options.h"

// Sets SDL_VIDEODRIVER=offscreen and SDL_AUDIODRIVER=dummy where the user has not set them, so the
// capture needs no display and plays no sound aloud.
void UseHeadlessDrivers();

// Runs the whole capture; messages go to standard error. Returns the process exit code: 0 when
// every frame of the span was written, 1 otherwise.
int RunCapture(const CaptureOptions& options);
