// The process-wide tweaks and their switches (the list and the reasons: process_tweaks.h).
#include "platform/framework/process_tweaks.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/api/startup_heap.h"

#if defined(__linux__)
#include <sys/resource.h>

#include "platform/gl/gl_window.h"
#endif

namespace {

// A tweak's switch: set to anything but "" or "0" turns it off.
bool SwitchedOff(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value && std::strcmp(value, "0") != 0;
}

// ---- Mesa: the drivers pinned, the software renderer's threads ----------------------------------

void PinDrivers(bool pin) {
#if defined(__linux__)
    GlSetDriverPinning(pin);
#else
    (void)pin;
#endif
}

void FitSoftwareRendererInAddressSpace() {
#if defined(__linux__)
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    if (limit.rlim_cur < (rlim_t(4) << 30)) setenv("LP_NUM_THREADS", "0", 0);
#endif
}

}  // namespace

int RasteriserThreadsFor(unsigned width, unsigned height) {
    constexpr unsigned long kOnCallersThread = 480000, kPerThread = 400000;
    unsigned long pixels = (unsigned long)width * height;
    if (pixels <= kOnCallersThread) return 0;
    return int((pixels + kPerThread - 1) / kPerThread);
}

void ChooseRasteriserThreads(unsigned width, unsigned height) {
#if defined(__linux__)
    if (SwitchedOff("PELMO_NO_RASTERISER_CHOICE")) return;
    std::string threads = std::to_string(RasteriserThreadsFor(width, height));
    setenv("LP_NUM_THREADS", threads.c_str(), 0);
#else
    (void)width;
    (void)height;
#endif
}

void BeginProcessTweaks() {
    BeginStartupHeap();  // unless PELMO_NO_HEAP_TUNING is set
    PinDrivers(!SwitchedOff("PELMO_NO_DRIVER_PINNING"));
    if (!SwitchedOff("PELMO_NO_RASTERISER_LIMIT")) FitSoftwareRendererInAddressSpace();
}

void EndStartupTweaks() { EndStartupHeap(); }
