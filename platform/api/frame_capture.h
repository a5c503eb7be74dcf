// What a tool that records the demo needs of the device beyond Direct3D 8: the size and samples
// per pixel the device draws at, and the presented frames read back without waiting for each.
//
// The OpenGL device offers both; any other device (the recording device) offers neither:
// SetDeviceRenderSize fails and CreatePresentedFrameReader gives none, and a tool reads such a
// device's frames through GetFrontBuffer. Sizes are in pixels. A frame is 32-bit pixels in memory
// order B, G, R, A (D3DFMT_A8R8G8B8, alpha 0xFF), rows top to bottom, tightly packed. The caller
// owns the reader it is given and destroys it before the device, whose buffers it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/api/d3d8.h"

// The device draws into a render target of width x height pixels (0 x 0: the back buffer's size)
// with msaaSamples samples per pixel (0 or 1: none); its callers still see the back buffer's size,
// and Present shows the render target scaled to the window with its aspect kept. The setting stays
// through Reset. The frame drawn so far is lost, unless the size and samples are those in use
// already. Outside a scene only. D3DERR_INVALIDCALL for a device other than the OpenGL one, inside
// a scene, or for a size or sample count the device cannot make (the render target before stays);
// D3DERR_DEVICELOST when the device's context is gone.
HRESULT SetDeviceRenderSize(IDirect3DDevice8* device, UINT width, UINT height, UINT msaaSamples);

// Presented frames read back through a ring: each frame starts its read when it is presented
// (Queue) and is copied out a few frames later (Take), so drawing the next frames overlaps the read
// where the driver allows it.
class PresentedFrameReader {
public:
    virtual ~PresentedFrameReader() = default;

    // How many frames may wait in the ring, and how many do.
    virtual unsigned Depth() const = 0;
    virtual size_t Queued() const = 0;
    // Starts reading the frame last presented, at the render size (SetDeviceRenderSize); false with
    // the ring full, the device gone or a failed read.
    virtual bool Queue() = 0;
    // The oldest queued frame's size (0 x 0 when none is queued).
    virtual void FrontSize(UINT* width, UINT* height) const = 0;
    // Takes the oldest queued frame into out, which holds capacity bytes: its rows pitch bytes
    // apart (at least width * 4; 0: width * 4, tightly packed), so that a frame can go straight
    // into a larger picture. Bytes between the rows are left as they are. Waits for its read where
    // it has not finished. False when nothing is queued, out is too small for the rows or the frame
    // cannot be read (the frame is dropped either way).
    virtual bool Take(uint8_t* out, size_t capacity, size_t pitch) = 0;
};

// A reader of the device's presented frames with room for depth of them (at least 1); null for a
// device other than the OpenGL one.
std::unique_ptr<PresentedFrameReader> CreatePresentedFrameReader(IDirect3DDevice8* device, unsigned depth);
