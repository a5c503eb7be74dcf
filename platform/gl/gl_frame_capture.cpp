// frame_capture.h on the OpenGL device: the render size is GlSetRenderSize's, the reader a
// GlFrameReader's ring of pixel-pack buffers.
#include "platform/api/frame_capture.h"

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_frame_reader.h"

namespace {

// Puts a GlFrameReader behind the PresentedFrameReader interface by plain forwarding, so the ring
// and its failure rules live in the wrapped reader. Queue adds a frame, FrontSize tells how large
// the oldest is, and Take removes it.
class GlPresentedFrameReader final : public PresentedFrameReader {
public:
    GlPresentedFrameReader(IDirect3DDevice8* device, unsigned depth) : reader(device, depth) {}
    bool Usable() const { return reader.Usable(); }
    unsigned Depth() const override { return reader.Depth(); }
    size_t Queued() const override { return reader.Queued(); }
    bool Queue() override { return reader.Queue(); }
    void FrontSize(UINT* width, UINT* height) const override { reader.FrontSize(width, height); }
    // With 640 x 480 and pitch 4096, out needs 4096 * 479 + 2560 = 1964544 bytes.
    bool Take(uint8_t* out, size_t capacity, size_t pitch) override { return reader.Take(out, capacity, pitch); }

private:
    GlFrameReader reader;
};

}  // namespace

HRESULT SetDeviceRenderSize(IDirect3DDevice8* device, UINT width, UINT height, UINT msaaSamples) {
    return GlSetRenderSize(device, width, height, msaaSamples);
}

std::unique_ptr<PresentedFrameReader> CreatePresentedFrameReader(IDirect3DDevice8* device, unsigned depth) {
    auto reader = std::make_unique<GlPresentedFrameReader>(device, depth);
    // Null for a device CreateGlDevice did not make: its reader could never queue a frame.
    if (!reader->Usable()) return nullptr;
    return reader;
}
