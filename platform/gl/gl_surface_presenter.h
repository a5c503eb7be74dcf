// Frames shown through a window's SDL surface (the software window path: Mesa's software renderer
// on X, and the reference rasterizer), put on the screen by a thread of their own.
//
// The device writes each frame into the window surface at the picture's place (or, where the frame
// must be scaled to that place, hands over a copy in memory) and returns to drawing the next frame;
// the thread puts the surface on the screen (SDL_UpdateWindowSurface: on X the shared-memory image
// and the wait for the server to take it) meanwhile. Only the device's thread touches OpenGL; the
// presenter's thread touches the surface and the window system. The surface is written only after
// Wait, so the thread never puts a half-written frame.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct SDL_Window;
struct SDL_Surface;
struct GlShared;

class GlSurfacePresenter {
public:
    explicit GlSurfacePresenter(SDL_Window* window);
    // Waits for the frame being put on the screen, then ends the thread.
    ~GlSurfacePresenter();
    GlSurfacePresenter(const GlSurfacePresenter&) = delete;
    GlSurfacePresenter& operator=(const GlSurfacePresenter&) = delete;

    // Waits until the frame handed over last is on the screen (the surface may be written again).
    void Wait();
    // After Wait: where a width x height frame goes, top row first, rows pitch bytes apart, in
    // memory order B, G, R, X: the picture's place in the window surface, centred with its aspect
    // kept, the bars around it black. Null when the frame does not fill that place at its own size
    // (ShowScaled then), the surface is of another layout, or there is no surface.
    uint8_t* Place(int width, int height, size_t* pitch);
    // Hands the frame written at Place to the thread, which puts it on the screen.
    void Show();
    // Memory for a frame of width x height ARGB words, top row first, that ShowScaled hands over
    // (valid until the next Wait).
    uint32_t* ScaledFrame(int width, int height);
    // Hands the frame written at ScaledFrame to the thread, which scales it into the picture's place
    // (black bars around it) and puts it on the screen.
    void ShowScaled();

private:
    enum class Job { None, Show, ShowScaled, Quit };
    void Run();
    SDL_Surface* Surface();  // the window surface, from the device's thread after Wait

    SDL_Window* window;
    SDL_Surface* surface = nullptr;                          // the window surface last taken
    int barsWidth = 0, barsHeight = 0, barsPicture[4] = {};  // where the bars were last made black
    std::vector<uint32_t> scaled;
    int scaledWidth = 0, scaledHeight = 0;
    SDL_Surface* scaledSurface = nullptr;  // over scaled

    std::mutex mutex;
    std::condition_variable changed;
    Job job = Job::None;  // handed over and not yet done
    std::thread thread;
};

// Reads the device's framebuffer of the render size (a presented frame, drawn by now) into the
// presenter's window surface and hands it over: straight into the picture's place where the frame
// fills it at its own size, else through memory and scaled. Waits for the frame before it first.
void ShowThroughSurface(GlShared& shared, GlSurfacePresenter* presenter, unsigned framebuffer);
