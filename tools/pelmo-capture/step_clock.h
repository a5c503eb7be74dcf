// The capture's clock: it reads from + (first + n) / fps, where n is the number of frames
// presented so far and first the span's frame this process starts at, so every frame of the loop
// is shown at its own exact time, however long it took to draw, and a piece of the span drawn by
// another process shows the very times of the whole.
#pragma once

#include <cstdint>

#include "platform/api/d3d_application.h"

class StepClock : public FrameClock {
public:
    // presented: the frame counter that the present hook advances; it must outlive the clock.
    StepClock(double from, int fps, const uint64_t* presented, uint64_t first = 0)
        : from(from), fps(fps), presented(presented), first(first) {}
    void Start() override {}
    // Pauses do not exist for a capture: time is counted in frames, not in wall-clock seconds.
    void Stop() override {}
    void Resume() override {}
    double Seconds() override { return from + static_cast<double>(first + *presented) / fps; }

private:
    double from;
    int fps;
    const uint64_t* presented;
    uint64_t first;
};
