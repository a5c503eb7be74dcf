// Frames shown through a window's SDL surface (the software window path: Mesa's software renderer
// on X, and the reference rasterizer).
//
// Each frame is read straight into the window surface at the picture's place (or, where the frame
// must be scaled to that place, into memory first) and the surface is put on the screen
// (SDL_UpdateWindowSurface: on X the shared-memory image and the wait for the server to take it).
// Where the context has a shared reader (gl_shared_reader.h) the read runs on the reader's thread
// while the device draws the next frame, and the frame is put on the screen at the next Present;
// else both happen in Present. The window system is only ever called from the device's thread:
// after the connection to the X server is lost, Xlib keeps its display locked for the thread that
// found out, so a second thread talking to the server would leave the message loop waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SDL_Window;
struct SDL_Surface;
struct GlShared;
class GlContext;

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

    // A frame being read into the place (Placed) or into ScaledFrame (Scaled), shown when done.
    enum class Pending { None, Placed, Scaled };
    Pending pending = Pending::None;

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

// Present's steps on the software window path, in this order around handing the frame to the
// rasteriser (the fence after it):
// The frame whose read the last Present started is put on the screen (its read waited for its
// drawing, so this waits at most for the copy's end).
void ShowPendingFrame(GlContext& context);
// The frame in the back buffer, handed to the rasteriser: where the context has a shared reader,
// its read into the window surface starts there and the device goes on drawing (shown at the next
// Present); else it is read here and put on the screen at once.
void StartShowingFrame(GlShared& shared, GlContext& context);
// A read under way is waited for and its frame not shown: before the device's buffers change.
void DropPendingFrame(GlContext& context);
