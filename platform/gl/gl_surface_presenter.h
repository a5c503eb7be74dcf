// Frames shown through a window's SDL surface (the software window path: Mesa's software renderer
// on X, and the reference rasterizer).
//
// The device reads each frame straight into the window surface at the picture's place (or, where
// the frame must be scaled to that place, into memory first) and puts the surface on the screen
// (SDL_UpdateWindowSurface: on X the shared-memory image and the wait for the server to take it).
// All on the device's thread: after the connection to the X server is lost, Xlib keeps its
// display locked for the thread that found out, so a second thread talking to the server would
// leave the program's message loop waiting for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SDL_Window;
struct SDL_Surface;
struct GlShared;

class GlSurfacePresenter {
public:
    explicit GlSurfacePresenter(SDL_Window* window) : window(window) {}
    ~GlSurfacePresenter();
    GlSurfacePresenter(const GlSurfacePresenter&) = delete;
    GlSurfacePresenter& operator=(const GlSurfacePresenter&) = delete;

    // Where a width x height frame goes, top row first, rows pitch bytes apart, in memory order
    // B, G, R, X: the picture's place in the window surface, centred with its aspect kept, the bars
    // around it black. Null when the frame does not fill that place at its own size (ScaledFrame
    // then), the surface is of another layout, or there is no surface.
    uint8_t* Place(int width, int height, size_t* pitch);
    // Puts the frame written at Place on the screen.
    void Show();
    // Memory for a frame of width x height ARGB words, top row first, for ShowScaled.
    uint32_t* ScaledFrame(int width, int height);
    // Scales the frame written at ScaledFrame into the picture's place (black bars around it) and
    // puts it on the screen.
    void ShowScaled();

private:
    SDL_Surface* Surface();  // the window surface

    SDL_Window* window;
    SDL_Surface* surface = nullptr;                          // the window surface last taken
    int barsWidth = 0, barsHeight = 0, barsPicture[4] = {};  // where the bars were last made black
    bool barsShown = false;                                  // and they are on the screen
    std::vector<uint32_t> scaled;
    int scaledWidth = 0, scaledHeight = 0;
    SDL_Surface* scaledSurface = nullptr;  // over scaled
};

// Reads the device's framebuffer of the render size (a presented frame, drawn by now) into the
// presenter's window surface and puts it on the screen: straight into the picture's place where the
// frame fills it at its own size, else through memory and scaled.
void ShowThroughSurface(GlShared& shared, GlSurfacePresenter* presenter, unsigned framebuffer);
