// Presented frames read back through a ring of pixel-pack buffers: each frame is read into one
// buffer when it is presented and copied out a few frames later. Where the driver copies into a
// pixel-pack buffer behind the drawing (hardware drivers), drawing the next frames overlaps the
// read; Mesa's software renderer finishes the frame first in any case, as every read of a
// framebuffer it is drawing into does, so there the ring saves only the caller's copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/api/d3d8.h"

struct GlShared;

class GlFrameReader {
public:
    // depth: how many frames may wait in the ring (at least 1). A device not made by
    // CreateGlDevice gives a reader that is not Usable().
    GlFrameReader(IDirect3DDevice8* device, unsigned depth);
    ~GlFrameReader();
    GlFrameReader(const GlFrameReader&) = delete;
    GlFrameReader& operator=(const GlFrameReader&) = delete;

    bool Usable() const { return shared != nullptr; }
    unsigned Depth() const { return unsigned(slots.size()); }
    size_t Queued() const { return count; }

    // Starts reading the frame last presented, at the render size (GlSetRenderSize); false with
    // the ring full, the device gone or an OpenGL error.
    bool Queue();
    // The oldest queued frame's size (0 x 0 when none is queued).
    void FrontSize(UINT* width, UINT* height) const;
    // Takes the oldest queued frame: width x height pixels in memory order B, G, R, A (A8R8G8B8,
    // alpha 0xFF), rows top to bottom, pitch bytes apart in out (0: width * 4), which holds
    // capacity bytes, at least the rows' span. Waits for the read where it has not finished. False
    // when nothing is queued, the rows do not fit or the buffer cannot be read (the frame is
    // dropped).
    bool Take(uint8_t* out, size_t capacity, size_t pitch = 0);

private:
    struct Slot {
        unsigned buffer = 0;  // GL buffer name
        size_t bytes = 0;     // its storage
        UINT width = 0, height = 0;
    };
    std::shared_ptr<GlShared> shared;
    std::vector<Slot> slots;
    size_t head = 0, count = 0;
};
