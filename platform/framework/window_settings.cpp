// The live window's settings: PELMO_SCALE and PELMO_MSAA read, the scale fitted to the screen.
#include "platform/framework/window_settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// A whole number from low to high spelt in decimal digits alone; false for anything else.
bool ReadWhole(const char* text, long low, long high, long* value) {
    // Requiring a leading digit shuts out the spaces and signs that strtol would skip or accept,
    // and the empty string too.
    if (!text || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Trailing text such as "2x" stops end early; a number too big for long comes back as
    // LONG_MAX, which is above high here.
    if (*end != 0 || v < low || v > high) return false;
    *value = v;
    return true;
}

}  // namespace

int ParseWindowScale(const char* text, std::string* message) {
    if (!text || !*text) return 0;
    long value = 0;
    if (ReadWhole(text, 1, 8, &value)) return int(value);
    *message = std::string("PELMO_SCALE must be a whole number from 1 to 8: \"") + text +
               "\" is ignored, the window is 1 times the picture's size";
    return 0;
}

int FitWindowScale(int requested, int width, int height, int usableWidth, int usableHeight) {
    // A request of 0, which ParseWindowScale gives for unset or ignored text, counts as 1.
    int scale = std::max(requested, 1);
    // For example, 4 requested for 640 x 480 on 1920 x 1080: 4 is too wide, 3 too tall (1440), so
    // 2 is returned.
    if (usableWidth <= 0 || usableHeight <= 0) return scale;
    while (scale > 1 && (int64_t(width) * scale > usableWidth || int64_t(height) * scale > usableHeight)) --scale;
    return scale;
}

int ParseLiveSamples(const char* text, std::string* message) {
    // Not 0, which is a valid setting that turns multisampling off.
    if (!text || !*text) return -1;
    long value = 0;
    if (ReadWhole(text, 0, 32, &value)) return int(value);
    *message = std::string("PELMO_MSAA must be a whole number of samples from 0 to 32: \"") + text +
               "\" is ignored, the default is used";
    return -1;
}

int ChooseLiveSamples(int setting, bool software, int maxSamples) {
    int samples = setting < 0 ? (software ? 0 : kDefaultHardwareSamples) : setting;
    // The device's limit also caps an explicit setting: 8 with a maximum of 4 gives 4.
    samples = std::min(samples, maxSamples);
    return samples <= 1 ? 0 : samples;
}
