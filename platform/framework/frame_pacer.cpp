// The frame pacer's schedule.
#include "platform/framework/frame_pacer.h"

double FramePacer::Wait(double now) const {
    if (!started || now >= next) return 0.0;
    return next - now;
}

void FramePacer::FrameStarted(double now) {
    // A start up to one period late keeps the schedule: with period 0.01 and next 1.00, 1.005
    // gives 1.01, but 1.02 gives 1.03.
    if (!started || now - next > period)
        next = now + period;
    else
        next += period;
    started = true;
}

void FramePacer::SetRefreshRate(int hertz) {
    period = 1.0 / (hertz > 0 ? hertz : 60);
    started = false;
}
