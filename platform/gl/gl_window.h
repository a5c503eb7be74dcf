// The window seam: what the framework asks of the OpenGL layer to make its window and the hardware
// device's context on it (native builds; the web build's window is the page's canvas).
//
// HWND is an SDL_Window*. After SDL_Init(SDL_INIT_VIDEO) and Direct3DCreate8 the framework
//   1. calls GlSetWindowAttributes(), so that its window gets the pixel format and context the
//      hardware device was probed with;
//   2. makes its window with CreateApplicationWindow (SDL_WINDOW_OPENGL among the flags): it is the
//      window the hardware device was probed on, with that device's context already on it;
//   3. creates the device with that window as its device window.
// The attributes set:
//   the context profile and version of the hardware device's backend (GlSetContextAttributes),
//   SDL_GL_DOUBLEBUFFER = 1, SDL_GL_RED/GREEN/BLUE_SIZE = 8,
//   SDL_GL_DEPTH_SIZE = 24 (not strictly needed: the device draws into a framebuffer object of
//   the back buffer's size with its own 24-bit depth buffer), SDL_GL_STENCIL_SIZE = 0.
//
// Driver pinning. Mesa unloads its driver when the last display or window that uses it goes (SDL's
// offscreen video driver loads it with an OpenGL window and unloads it with the window); memory the
// driver keeps past its contexts then shows as leaked, and the next context loads it again. So the
// Mesa drivers loaded so far stay resident until the process ends: each window context, software
// display and CreateApplicationWindow's window pins them, unless GlSetDriverPinning(false) was called
// first (the framework's process tweaks, process_tweaks.h).
#pragma once

#include <cstdint>

#include "platform/api/d3d8.h"
#include "platform/gl/gl_profile.h"

struct SDL_Window;

// Sets the SDL OpenGL attributes listed above for the profile last given to the one-argument form
// (the compatibility profile until then; Direct3DCreate8 gives it the hardware device's profile);
// call after SDL_Init(SDL_INIT_VIDEO) and before creating the window.
void GlSetWindowAttributes();
void GlSetWindowAttributes(GlProfile profile);

// The application's window: the hidden window on which d3d (when it is Direct3DCreate8's) probed
// the hardware device, given the title, size and flags (SDL_WINDOW_OPENGL among them), so that
// the device's context is already there and no second window is made; otherwise a new window.
// The Mesa drivers loaded with it are pinned. The caller owns it. Null (SDL's error set) when no
// window can be made.
SDL_Window* CreateApplicationWindow(IDirect3D8* d3d, const char* title, int width, int height, uint32_t flags);

// Whether the layer pins the Mesa drivers it loads (on until this says otherwise). Process-wide;
// drivers pinned before stay pinned.
void GlSetDriverPinning(bool pin);
