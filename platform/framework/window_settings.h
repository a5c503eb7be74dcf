// The live window's settings from the environment, read and fitted: PELMO_SCALE (the window a whole
// multiple of the back buffer's size, no larger than the screen's usable area allows) and
// PELMO_MSAA (samples per pixel of the live picture; by default 4 on a hardware device, none on a
// software rasteriser, where every sample is drawn by the processors).
#pragma once

#include <string>

constexpr int kDefaultHardwareSamples = 4;

// PELMO_SCALE's text: the factor from 1 to 8; 0 when unset or empty. Any other text gives 0 and, in
// *message, one line saying what was ignored.
int ParseWindowScale(const char* text, std::string* message);

// The largest factor from 1 to requested whose window (width x height times it) fits in the usable
// area (a usable area of 0 x 0, unknown, fits everything); at least 1.
int FitWindowScale(int requested, int width, int height, int usableWidth, int usableHeight);

// PELMO_MSAA's text: samples per pixel from 0 to 32 (0 and 1: none); -1 (the default) when unset or
// empty. Any other text gives -1 and, in *message, one line saying what was ignored.
int ParseLiveSamples(const char* text, std::string* message);

// The samples live drawing uses for the setting (-1: kDefaultHardwareSamples on hardware, none on a
// software rasteriser) on a device that makes at most maxSamples: 0 for none, else 2 or more.
int ChooseLiveSamples(int setting, bool software, int maxSamples);
