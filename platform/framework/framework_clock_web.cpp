// The framework's default clock in a web page: seconds from the time stamps of the browser's frame
// callbacks (the moment the browser began the frame, the same for everything drawn in it), held
// and resumed like the desktop clock. Start, Stop and Resume happen outside frame callbacks and
// read performance.now(), on the same time line.
#include <emscripten.h>

#include <algorithm>

#include "platform/api/frame_clock.h"
#include "platform/framework/framework_clock_web.h"

namespace {

double frameTime = 0.0;  // milliseconds, the latest frame callback's time stamp

class BrowserFrameClock : public FrameClock {
public:
    void Start() override {
        start = emscripten_get_now();
        held = false;
        heldTotal = 0.0;
        last = 0.0;
    }
    void Stop() override {
        if (held) return;
        held = true;
        heldSince = emscripten_get_now();
    }
    void Resume() override {
        if (!held) return;
        held = false;
        heldTotal += emscripten_get_now() - heldSince;
    }
    double Seconds() override {
        double now = held ? heldSince : frameTime;
        // A frame begun before Start or Resume reads as that moment: the clock never runs back.
        last = std::max(last, (now - start - heldTotal) / 1000.0);
        return last;
    }

private:
    double start = 0.0, heldSince = 0.0, heldTotal = 0.0, last = 0.0;
    bool held = false;
};

}  // namespace

void SetBrowserFrameTime(double milliseconds) { frameTime = milliseconds; }

std::unique_ptr<FrameClock> MakeSystemClock() { return std::make_unique<BrowserFrameClock>(); }
