// The window choice: which part instance runs at a frame time, and its local time.
#include "app/timeline.h"

WindowChoice ChooseWindow(float t) {
    for (int i = 0; i < kWindowCount; ++i) {
        if (kWindowEnds[i] > t) return {i, i == 0 ? t : t - kWindowEnds[i - 1]};
    }
    return {-1, 0.0f};
}
