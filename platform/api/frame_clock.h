// The framework's replaceable clock.
#pragma once

#include <memory>

// The framework's clock: seconds since it started, from a monotonic high-resolution source.
// Replaceable so that tests and tools can run the frame loop at chosen times.
// The frame cycle calls Seconds() exactly once per frame attempt (after TestCooperativeLevel
// succeeded); the elapsed time is the difference from the previous frame's reading, and an attempt
// whose reading equals the previous one draws no frame. The first attempt after Start always draws,
// whatever it reads (so a stepped clock may show its first frame at t = 0).
struct FrameClock {
    virtual ~FrameClock() = default;
    virtual void Start() = 0;      // the clock reads 0 from here on
    virtual void Stop() = 0;       // held while the window is moved or the application is paused
    virtual void Resume() = 0;     // goes on from where it stopped
    virtual double Seconds() = 0;  // time since Start, less the stopped spans
};
std::unique_ptr<FrameClock> MakeSystemClock();
