// Frames put on the screen through the window's SDL surface.
#include "platform/gl/gl_surface_presenter.h"

#include <SDL2/SDL.h>

#include "platform/gl/gl_context.h"
#include "platform/gl/gl_readback.h"
#include "platform/gl/gl_resources.h"
#include "platform/gl/gl_shared_reader.h"

// Puts frames on the window through its SDL surface, written straight at the picture's place or,
// when Place refuses, into a separate buffer that is blitted. StartShowingFrame picks the way and
// starts the read; with a shared reader it only records the kind in pending, and ShowPendingFrame
// or DropPendingFrame ends that read later. One of them has to settle pending before the next
// frame starts, since both ways reuse their memory. The window's own surface stays SDL's and is
// not freed here.
GlSurfacePresenter::~GlSurfacePresenter() {
    if (scaledSurface) SDL_FreeSurface(scaledSurface);
}

// Asks SDL on each call, since a resize replaces the surface. Zeroing the bars' size makes Place's
// comparison fail, so that it paints them again.
SDL_Surface* GlSurfacePresenter::Surface() {
    SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr;
    if (s != surface || (s && (s->w != barsWidth || s->h != barsHeight))) barsWidth = barsHeight = 0;  // bars anew
    surface = s;
    return s;
}

uint8_t* GlSurfacePresenter::Place(int width, int height, size_t* pitch) {
    SDL_Surface* s = Surface();
    // B, G, R, X in memory (little-endian XRGB8888 or ARGB8888), as the device reads frames.
    if (!s || SDL_MUSTLOCK(s) || SDL_BYTEORDER != SDL_LIL_ENDIAN ||
        (s->format->format != SDL_PIXELFORMAT_RGB888 && s->format->format != SDL_PIXELFORMAT_ARGB8888))
        return nullptr;
    int r[4];
    FitRect(width, height, s->w, s->h, r);
    if (r[2] != width || r[3] != height) return nullptr;
    if (barsWidth != s->w || barsHeight != s->h || r[0] != barsPicture[0] || r[1] != barsPicture[1] ||
        r[2] != barsPicture[2] || r[3] != barsPicture[3]) {
        // The surface is new or the picture moved: black everywhere, the picture goes over it.
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
        barsWidth = s->w, barsHeight = s->h;
        for (int i = 0; i < 4; ++i) barsPicture[i] = r[i];
        barsShown = false;
    }
    *pitch = size_t(s->pitch);
    // FitRect's y counts from the bottom edge, surface rows from the top: with s->h 501, r[1] 10
    // and r[3] 480, the picture starts at row 11.
    int top = s->h - r[1] - r[3];
    return static_cast<uint8_t*>(s->pixels) + size_t(top) * size_t(s->pitch) + size_t(r[0]) * 4;
}

void GlSurfacePresenter::Show() {
    // The bars once, then the picture's place alone: less for the window system to copy.
    SDL_Rect place{barsPicture[0], barsHeight - barsPicture[1] - barsPicture[3], barsPicture[2], barsPicture[3]};
    // A failed full update leaves barsShown false, so the next Show sends the whole surface again.
    if (barsShown ? SDL_UpdateWindowSurfaceRects(window, &place, 1) == 0 : SDL_UpdateWindowSurface(window) == 0)
        barsShown = true;
}

uint32_t* GlSurfacePresenter::ScaledFrame(int width, int height) {
    if (!scaledSurface || scaledWidth != width || scaledHeight != height) {
        // The surface points into scaled without a copy, so it goes before assign can move that
        // memory. If SDL cannot make the new one, ShowScaled shows nothing and the next call tries
        // again.
        if (scaledSurface) SDL_FreeSurface(scaledSurface);
        scaled.assign(size_t(width) * size_t(height), 0);
        scaledWidth = width, scaledHeight = height;
        scaledSurface =
            SDL_CreateRGBSurfaceWithFormatFrom(scaled.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    }
    return scaled.data();
}

void GlSurfacePresenter::ShowScaled() {
    SDL_Surface* s = Surface();
    if (!s || !scaledSurface) return;
    int r[4];
    FitRect(scaledWidth, scaledHeight, s->w, s->h, r);
    SDL_Rect dest{r[0], s->h - r[1] - r[3], r[2], r[3]};
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    barsWidth = barsHeight = 0;  // the next frame at the picture's place makes them again
    // Sizes can be equal here when Place refused the surface's layout or locking instead of the
    // picture's size.
    if (dest.w == scaledWidth && dest.h == scaledHeight)
        SDL_BlitSurface(scaledSurface, nullptr, s, &dest);
    else
        SDL_BlitScaled(scaledSurface, nullptr, s, &dest);
    SDL_UpdateWindowSurface(window);
}

void ShowPendingFrame(GlContext& context) {
    GlSurfacePresenter* presenter = context.SurfacePresenter();
    if (!presenter || presenter->pending == GlSurfacePresenter::Pending::None) return;
    GlSurfacePresenter::Pending pending = presenter->pending;
    // Cleared before Finish, so a frame whose read fails is given up and not tried again.
    presenter->pending = GlSurfacePresenter::Pending::None;
    GlSharedReader* reader = context.SharedReader();
    if (!reader || !reader->Finish()) return;
    if (pending == GlSurfacePresenter::Pending::Placed)
        presenter->Show();
    else
        presenter->ShowScaled();
}

void DropPendingFrame(GlContext& context) {
    GlSurfacePresenter* presenter = context.SurfacePresenter();
    if (!presenter || presenter->pending == GlSurfacePresenter::Pending::None) return;
    presenter->pending = GlSurfacePresenter::Pending::None;
    if (GlSharedReader* reader = context.SharedReader()) reader->Finish();
}

void StartShowingFrame(GlShared& shared, GlContext& context) {
    GlSurfacePresenter* presenter = context.SurfacePresenter();
    if (!presenter) return;
    const GlRenderTarget& t = shared.target;
    GlSharedReader* reader = context.SharedReader();
    size_t pitch = 0;
    uint8_t* place = presenter->Place(int(t.width), int(t.height), &pitch);
    GlSurfacePresenter::Pending kind =
        place ? GlSurfacePresenter::Pending::Placed : GlSurfacePresenter::Pending::Scaled;
    if (!place) {
        place = reinterpret_cast<uint8_t*>(presenter->ScaledFrame(int(t.width), int(t.height)));
        pitch = size_t(t.width) * 4;
    }
    // Without a reader, or when Start fails, the same place and pitch serve the read below and
    // pending stays None.
    if (reader && reader->Start(t.colour[t.backIndex], t.width, t.height, place, pitch)) {
        presenter->pending = kind;
        return;
    }
    if (!ReadFramebufferArgb(shared, t.Back(), t.width, t.height, place, pitch)) return;
    if (kind == GlSurfacePresenter::Pending::Placed)
        presenter->Show();
    else
        presenter->ShowScaled();
}
