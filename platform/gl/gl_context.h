// Where a device's OpenGL context comes from and how its frames reach the window.
//
// The window context (the hardware device) is made by SDL on the application's window; the
// device blits its framebuffer object into the window's framebuffer and swaps (where that
// renderer is Mesa's software one on X, frames are read back and shown through the window's SDL
// surface instead, which survives the window being destroyed by another client). The software
// context (the reference rasterizer) is Mesa's software renderer on an EGL display of its own
// (the EGL device whose extensions name EGL_MESA_device_software), surfaceless: the device reads
// each frame back and the context shows it through the window's SDL surface. Either is made for one
// profile: a compatibility context (OpenGL 3.0 or later), OpenGL 3.3 core or OpenGL ES 3.0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gl/gl_profile.h"

struct SDL_Window;
class GlSurfacePresenter;
class GlSharedReader;

class GlContext {
public:
    virtual ~GlContext();
    // Makes this context current on the calling thread (cheap when it already is).
    bool MakeCurrent();
    // Makes it current even if it is already (its window changed).
    bool BindAgain();
    // The window's size in pixels (its drawable), where frames are shown.
    virtual void WindowSize(int* width, int* height) = 0;
    // True: frames are blitted into framebuffer 0 and Swap shows them. False: they are read back and
    // shown through the window's SDL surface by SurfacePresenter.
    virtual bool HasWindowFramebuffer() const = 0;
    virtual void Swap() {}
    // Where frames go without a window framebuffer (made on first use; null for other contexts).
    virtual GlSurfacePresenter* SurfacePresenter() { return nullptr; }
    // A context sharing this one's objects on a thread of its own, for reading frames while this
    // one has the next in flight (gl_shared_reader.h): made with this context where frames are read
    // back to be shown; null where there is none.
    virtual GlSharedReader* SharedReader() { return nullptr; }

    SDL_Window* window = nullptr;
    // True when Swap waits for the display's refresh (a swap interval was accepted).
    bool swapInterval = false;
    // False where nothing can be seen (no window, or SDL's offscreen driver): Present then only
    // swaps the device's colour buffers.
    bool canShow = false;

protected:
    virtual bool Bind() = 0;
};

// Sets SDL's context attributes (profile, version, flags) for a profile; they are process-wide and
// read when a window or context is made.
void GlSetContextAttributes(GlProfile profile);
// Keeps the Mesa drivers loaded so far resident until the process ends (gl_window.h, driver
// pinning); nothing while GlSetDriverPinning(false) holds. Called wherever a driver may have loaded.
void GlPinLoadedDrivers();
// Context on the window through SDL (SDL_WINDOW_OPENGL, attributes of GlSetWindowAttributes).
std::unique_ptr<GlContext> CreateWindowGlContext(SDL_Window* window, std::string* error,
                                                 GlProfile profile = GlProfile::Compatibility);
// A window context moved onto another window made with the same attributes (a context serves every
// window of its pixel format): current there, with vsync and the way frames reach the window
// chosen again. Null (error set) when the context is not a window context or cannot be made current
// there; the context is then released.
std::unique_ptr<GlContext> MoveWindowGlContext(std::unique_ptr<GlContext> context, SDL_Window* window,
                                               std::string* error);
// Mesa's software renderer, forced: a surfaceless context on the EGL software device.
std::unique_ptr<GlContext> CreateSoftwareGlContext(SDL_Window* window, std::string* error,
                                                   GlProfile profile = GlProfile::Compatibility);
// The web build's context: WebGL 2 on the page's canvas of that CSS selector (HWND there).
std::unique_ptr<GlContext> CreateCanvasGlContext(const char* selector, std::string* error);
// The rectangle (x, y from the lower left, width, height) that shows a source of the given size
// inside a window with its aspect kept, centred.
void FitRect(int sourceWidth, int sourceHeight, int windowWidth, int windowHeight, int rect[4]);
