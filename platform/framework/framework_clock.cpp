// The framework's default clock: a monotonic high-resolution counter in seconds, which can be
// held and resumed (time spent held does not count).
#include <chrono>

#include "platform/api/frame_clock.h"

namespace {

class SystemClock : public FrameClock {
public:
    void Start() override {
        start = Clock::now();
        held = false;
        heldTotal = Clock::duration::zero();
    }
    void Stop() override {
        if (held) return;
        held = true;
        heldSince = Clock::now();
    }
    void Resume() override {
        if (!held) return;
        held = false;
        heldTotal += Clock::now() - heldSince;
    }
    double Seconds() override {
        Clock::time_point now = held ? heldSince : Clock::now();
        return std::chrono::duration<double>(now - start - heldTotal).count();
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    Clock::time_point heldSince{};
    Clock::duration heldTotal = Clock::duration::zero();
    bool held = false;
};

}  // namespace

std::unique_ptr<FrameClock> MakeSystemClock() { return std::make_unique<SystemClock>(); }
