// The live window's settings: PELMO_SCALE and PELMO_MSAA as read (what is ignored, with the line
// said), the scale fitted to the screen's usable area, and the samples chosen for a device.
#include "platform/framework/window_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WindowSettings, ScaleAndSamplesTakeWholeNumbersInTheirRangeOnly) {
    struct Case {
        const char* text;  // null: unset
        int scale;         // ParseWindowScale's result
        int samples;       // ParseLiveSamples's result
        bool complained;   // a line about the text was given (for both)
    } cases[] = {
        {nullptr, 0, -1, false}, {"", 0, -1, false},
        {"1", 1, 1, false},      {"2", 2, 2, false},
        {"8", 8, 8, false},      {"0", 0, 0, true},
        {"9", 0, 9, true},       {"33", 0, -1, true},
        {"-1", 0, -1, true},     {"+2", 0, -1, true},
        {" 2", 0, -1, true},     {"2x", 0, -1, true},
        {"abc", 0, -1, true},    {"99999999999999999999", 0, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? std::string("\"") + c.text + "\"" : "unset");
        std::string scaleMessage, samplesMessage;
        EXPECT_EQ(ParseWindowScale(c.text, &scaleMessage), c.scale);
        EXPECT_EQ(ParseLiveSamples(c.text, &samplesMessage), c.samples);
        bool scaleIgnored = c.scale == 0 && c.text && *c.text;
        bool samplesIgnored = c.samples == -1 && c.text && *c.text;
        EXPECT_EQ(!scaleMessage.empty(), scaleIgnored) << scaleMessage;
        EXPECT_EQ(!samplesMessage.empty(), samplesIgnored) << samplesMessage;
        EXPECT_EQ(scaleIgnored || samplesIgnored, c.complained);
        if (scaleIgnored) {
            EXPECT_NE(scaleMessage.find(std::string("\"") + c.text + "\""), std::string::npos) << scaleMessage;
            EXPECT_EQ(scaleMessage.find('\n'), std::string::npos) << "one line";
        }
    }
}

TEST(WindowSettings, TheScaleIsTheLargestThatFitsTheUsableArea) {
    struct Case {
        int requested, usableWidth, usableHeight, fitted;
    } cases[] = {
        {3, 1920, 1080, 2},  // 1920 x 1440 is taller than the screen
        {2, 1920, 1080, 2},  // 1280 x 960
        {8, 1920, 1080, 2}, {4, 3840, 2160, 4}, {5, 3840, 2160, 4}, {2, 1024, 768, 1},
        {1, 800, 600, 1},   {2, 640, 480, 1},   {3, 1920, 1440, 3},  // exactly the usable area
        {3, 1919, 1440, 2}, {6, 0, 0, 6},                            // an unknown area
        {2, 320, 200, 1},                                            // never below 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.requested) + " on " + std::to_string(c.usableWidth) + " x " +
                     std::to_string(c.usableHeight));
        EXPECT_EQ(FitWindowScale(c.requested, 640, 480, c.usableWidth, c.usableHeight), c.fitted);
    }
}

TEST(WindowSettings, SamplesAreOnByDefaultOnHardwareOnlyAndWithinTheDevicesLimit) {
    struct Case {
        int setting;  // -1: unset
        bool software;
        int maxSamples, samples;
    } cases[] = {
        {-1, false, 8, kDefaultHardwareSamples},
        {-1, false, 2, 2},
        {-1, false, 0, 0},
        {-1, true, 4, 0},  // every sample costs the processors there
        {4, true, 4, 4},   // unless asked for
        {8, false, 4, 4},
        {0, false, 8, 0},
        {1, false, 8, 0},
        {2, true, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + (c.software ? " in software, " : " on hardware, ") + "at most " +
                     std::to_string(c.maxSamples));
        EXPECT_EQ(ChooseLiveSamples(c.setting, c.software, c.maxSamples), c.samples);
    }
}

}  // namespace
