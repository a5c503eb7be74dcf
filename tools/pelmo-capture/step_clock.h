// The capture's clock: it reads from + n / fps, where n is the number of frames presented so far,
// so every frame of the loop is shown at its own exact time, however long it took to draw.
#pragma once

#include <cstdint>

#include "platform/api/d3d_application.h"

class StepClock : public FrameClock {
public:
    // presented: the frame counter that the present hook advances; it must outlive the clock.
    StepClock(double from, int fps, const uint64_t* presented) : from(from), fps(fps), presented(presented) {}
    void Start() override {}
    // Pauses do not exist for a capture: time is counted in frames, not in wall-clock seconds.
    void Stop() override {}
    void Resume() override {}
    double Seconds() override { return from + static_cast<double>(*presented) / fps; }

private:
    double from;
    int fps;
    const uint64_t* presented;
};
