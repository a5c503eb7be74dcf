// Pixel-pack buffer ring for reading presented frames back asynchronously.
#include "platform/gl/gl_frame_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_readback.h"
#include "platform/gl/gl_resources.h"

GlFrameReader::GlFrameReader(IDirect3DDevice8* device, unsigned depth)
    : shared(GlDeviceShared(device)), slots(std::max(depth, 1u)) {}

GlFrameReader::~GlFrameReader() {
    if (!shared || !shared->MakeCurrent()) return;  // the buffers went with the context
    for (Slot& slot : slots)
        if (slot.buffer) glDeleteBuffers(1, &slot.buffer);
}

bool GlFrameReader::Queue() {
    if (!shared || count == slots.size() || !shared->MakeCurrent()) return false;
    // The presented frame at the render size (the back buffer's, or the one GlSetRenderSize chose).
    const GlRenderTarget& target = shared->target;
    UINT width = target.width, height = target.height;
    if (width == 0 || height == 0) return false;
    while (glGetError() != GL_NO_ERROR) {
    }  // an earlier call's error is not this read's
    Slot& slot = slots[(head + count) % slots.size()];
    if (!slot.buffer) glGenBuffers(1, &slot.buffer);
    size_t bytes = size_t(width) * height * 4;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    if (slot.bytes != bytes) {
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
        slot.bytes = bytes;
    }
    shared->state.BindReadFramebuffer(target.Front());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Into the bound buffer: the call returns once the copy is queued behind the frame's drawing.
    // RGBA where the context reads no BGRA (OpenGL ES without EXT_read_format_bgra), turned in Take.
    GLenum format = shared->caps.bgraRead ? GL_BGRA : GL_RGBA;
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), format, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (glGetError() != GL_NO_ERROR) {
        slot.bytes = 0;  // storage state unknown: make it again next time
        return false;
    }
    slot.width = width;
    slot.height = height;
    ++count;
    return true;
}

void GlFrameReader::FrontSize(UINT* width, UINT* height) const {
    *width = count ? slots[head].width : 0;
    *height = count ? slots[head].height : 0;
}

bool GlFrameReader::Take(uint8_t* out, size_t capacity, size_t pitch) {
    if (count == 0) return false;
    Slot& slot = slots[head];
    head = (head + 1) % slots.size();
    --count;
    size_t row = size_t(slot.width) * 4;
    if (pitch == 0) pitch = row;
    if (!out || pitch < row || capacity < pitch * (slot.height - 1) + row || !shared->MakeCurrent()) return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    const auto* mapped =
        static_cast<const uint8_t*>(glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(slot.bytes), GL_MAP_READ_BIT));
    bool ok = mapped != nullptr;
    // OpenGL's rows run bottom to top.
    if (ok)
        for (UINT y = 0; y < slot.height; ++y) {
            std::memcpy(out + size_t(y) * pitch, mapped + size_t(slot.height - 1 - y) * row, row);
            if (!shared->caps.bgraRead) SwapRedBlue(out + size_t(y) * pitch, slot.width);
        }
    if (mapped && !glUnmapBuffer(GL_PIXEL_PACK_BUFFER)) ok = false;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return ok && glGetError() == GL_NO_ERROR;
}
