// OpenGL resources: the CPU-memory textures and buffers with a GL object each, uploaded lazily
// (at the first draw or bind after an unlock). The memory copy is the managed copy that survives
// Reset. Resources keep the device's shared record, so a resource outliving its device only frees
// its memory (the GL objects went with the context).
#pragma once

#include <memory>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_caps.h"
#include "platform/gl/gl_render_target.h"
#include "platform/gl/gl_state.h"
#include "platform/device/memory_resources.h"

class GlContext;

// What a device shares with its resources.
struct GlShared {
    GlContext* context = nullptr;  // null once the device is gone
    GlCaps caps;
    GlStateCache state;
    // The back buffer's size (what the device's callers see) and the buffers drawn into and
    // presented, at the render size.
    UINT width = 0, height = 0;
    GlRenderTarget target;
    bool MakeCurrent();  // false when the device is gone
};

// How a Direct3D format is given to OpenGL; compressed 0 for uncompressed formats.
struct GlFormat {
    GLenum internalFormat = 0;
    GLenum format = 0;
    GLenum type = 0;
    GLenum compressed = 0;   // GL_COMPRESSED_RGBA_S3TC_DXTn_EXT
    int squishFlags = 0;     // libsquish flags for decompressing DXT without S3TC support
};
// False for a format textures cannot have.
bool GlFormatOf(D3DFORMAT format, GlFormat* out);

class GlTexture : public MemoryTexture {
public:
    GlTexture(std::shared_ptr<GlShared> shared, UINT width, UINT height, UINT levels, DWORD usage,
              D3DFORMAT format, D3DPOOL pool);
    // Uploads the levels changed since the last call; the GL texture name (0 when there is none).
    GLuint Prepare();
    const GlShared* Owner() const { return shared.get(); }

protected:
    ~GlTexture() override;
    void OnUnlock(UINT level) override;

private:
    std::shared_ptr<GlShared> shared;
    GLuint name = 0;
    bool created = false;          // every level has been given storage once
    std::vector<bool> dirty;       // per level
    bool anyDirty = true;
};

class GlVertexBuffer : public MemoryVertexBuffer {
public:
    GlVertexBuffer(std::shared_ptr<GlShared> shared, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    GLuint Prepare();  // the uploaded GL buffer (0 when it cannot be made)
    const GlShared* Owner() const { return shared.get(); }

protected:
    ~GlVertexBuffer() override;
    void OnUnlock() override { dirty = true; }

private:
    std::shared_ptr<GlShared> shared;
    GLuint name = 0;
    bool dirty = true;
};

class GlIndexBuffer : public MemoryIndexBuffer {
public:
    GlIndexBuffer(std::shared_ptr<GlShared> shared, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    GLuint Prepare();
    const GlShared* Owner() const { return shared.get(); }

protected:
    ~GlIndexBuffer() override;
    void OnUnlock() override { dirty = true; }

private:
    std::shared_ptr<GlShared> shared;
    GLuint name = 0;
    bool dirty = true;
};
