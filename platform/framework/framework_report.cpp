// The framework's message boxes on SDL2 (the texts are in framework_texts.cpp).
#include "platform/framework/framework_report.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Headless(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

bool FrameworkCanShowBoxes() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return !Headless(SDL_GetCurrentVideoDriver());
    // Without the video subsystem SDL would pick a driver itself: only a display it can reach.
    if (Headless(SDL_GetHint(SDL_HINT_VIDEODRIVER))) return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

void FrameworkShowReport(const std::string& caption, const std::string& text, ReportKind kind) {
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    if (!FrameworkCanShowBoxes()) return;
    Uint32 flags = kind == ReportKind::Exit ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING;
    SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr);
}
