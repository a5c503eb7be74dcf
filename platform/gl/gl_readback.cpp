// Framebuffer read-back as ARGB words, top row first.
#include "platform/gl/gl_readback.h"

#include <bit>
#include <cstring>
#include <vector>

#ifndef GL_PACK_INVERT_MESA
#define GL_PACK_INVERT_MESA 0x8758  // MESA_pack_invert, where the headers lack it
#endif

static_assert(std::endian::native == std::endian::little, "the read-back's bytes are taken as little-endian words");

// Without BGRA read-back (ES) the pixels come as RGBA, the one layout OpenGL ES guarantees; the
// words want B, G, R, A.
void SwapRedBlue(uint8_t* row, UINT width) {
    for (UINT x = 0; x < width; ++x) {
        uint32_t v;  // little-endian R, G, B, A: 0xAABBGGRR
        std::memcpy(&v, row + 4 * x, 4);
        v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
        std::memcpy(row + 4 * x, &v, 4);
    }
}

bool ReadFramebufferArgb(GlShared& shared, GLuint framebuffer, UINT width, UINT height, uint8_t* out, size_t pitch) {
    if (!shared.MakeCurrent() || width == 0 || height == 0) return false;
    shared.state.BindReadFramebuffer(framebuffer);
    shared.state.BindArrayBuffer(0);
    return ReadBoundFramebufferArgb(shared.caps, width, height, out, pitch);
}

bool ReadBoundFramebufferArgb(const GlCaps& caps, UINT width, UINT height, uint8_t* out, size_t pitch) {
    if (width == 0 || height == 0) return false;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Rows arrive bottom-up; reading straight into the destination and swapping rows afterwards
    // would touch the memory twice as well, so read into place from the last row upwards.
    bool rgba = !caps.bgraRead;
    GLenum format = rgba ? GL_RGBA : GL_BGRA;
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(pitch / 4));
    if (pitch % 4 == 0 && caps.packInvert) {
        // Mesa writes the rows top to bottom itself: one pass over the memory.
        glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        glReadPixels(0, 0, GLsizei(width), GLsizei(height), format, GL_UNSIGNED_BYTE, out);
        glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        if (rgba)
            for (UINT y = 0; y < height; ++y) SwapRedBlue(out + size_t(y) * pitch, width);
    } else if (pitch % 4 == 0) {
        glReadPixels(0, 0, GLsizei(width), GLsizei(height), format, GL_UNSIGNED_BYTE, out);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        std::vector<uint8_t> row(size_t(width) * 4);
        for (UINT y = 0; y < height / 2; ++y) {
            uint8_t* a = out + size_t(y) * pitch;
            uint8_t* b = out + size_t(height - 1 - y) * pitch;
            std::memcpy(row.data(), a, row.size());
            std::memcpy(a, b, row.size());
            std::memcpy(b, row.data(), row.size());
            if (rgba) SwapRedBlue(a, width), SwapRedBlue(b, width);  // while the rows are in the cache
        }
        if (rgba && height % 2) SwapRedBlue(out + size_t(height / 2) * pitch, width);
    } else {
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        std::vector<uint8_t> all(size_t(width) * height * 4);
        glReadPixels(0, 0, GLsizei(width), GLsizei(height), format, GL_UNSIGNED_BYTE, all.data());
        for (UINT y = 0; y < height; ++y) {
            std::memcpy(out + size_t(y) * pitch, all.data() + size_t(height - 1 - y) * width * 4, size_t(width) * 4);
            if (rgba) SwapRedBlue(out + size_t(y) * pitch, width);
        }
    }
    return glGetError() == GL_NO_ERROR;
}

bool ReadTargetArgb(GlShared& shared, bool front, UINT width, UINT height, uint8_t* out, size_t pitch) {
    if (!shared.MakeCurrent()) return false;
    const GlRenderTarget& t = shared.target;
    if (!front) ResolveRenderTarget(shared.state, t);
    GLuint source = front ? t.Front() : t.Back();
    bool ok;
    if (width == t.width && height == t.height)
        ok = ReadFramebufferArgb(shared, source, width, height, out, pitch);
    else if (width == t.logicalWidth && height == t.logicalHeight && ScaleToLogical(shared.state, t, source))
        ok = ReadFramebufferArgb(shared, t.scaledFramebuffer, width, height, out, pitch);
    else
        ok = false;
    shared.state.BindDrawFramebuffer(t.Draw());
    return ok;
}
