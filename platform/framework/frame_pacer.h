// Frame pacing where presenting does not wait for the display: frames start one refresh period
// apart on a fixed schedule, so the rate is the display's on average whatever each sleep overshoots.
// Pacing only decides when a frame starts; the time the frame shows is still read from the clock.
#pragma once

struct FramePacer {
    double period = 1.0 / 60.0;  // seconds between frame starts
    double next = 0.0;           // when the next frame may start (seconds on the caller's clock)
    bool started = false;        // a frame has started since the schedule was set

    // Seconds to wait at now before the next frame may start; 0 when it may start now.
    double Wait(double now) const;
    // A frame starts at now: the schedule moves on by one period, or starts again from now when
    // the frame came more than a period late (a slow frame is not made up with a burst).
    void FrameStarted(double now);
    // Sets the period from a refresh rate in Hz (60 when unknown, 0 or less) and starts afresh.
    void SetRefreshRate(int hertz);
};
