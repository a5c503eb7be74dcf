// OpenGL resources: the CPU-memory textures and buffers with a GL object each, uploaded lazily
// (at the first draw or bind after an unlock). The memory copy is the managed copy that survives
// Reset. Resources keep the device's shared record, so a resource outliving its device only frees
// its memory (the GL objects went with the context).
#pragma once

#include <memory>

#include "platform/device/memory_resources.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_caps.h"
#include "platform/gl/gl_render_target.h"
#include "platform/gl/gl_state.h"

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

// How texels are rearranged before upload where OpenGL cannot take the Direct3D layout as it is:
// core and ES contexts have no BGRA, BGR, luminance or alpha-only uploads and no reversed packed
// types. Every one is lossless (X formats get an opaque alpha).
enum class GlRepack { None, Bgra8, Bgrx8, Bgr8, Argb1555, Xrgb1555, Argb4444, Xrgb4444, L8, A8, A8L8 };

// How a Direct3D format is given to OpenGL; compressed 0 for uncompressed formats.
struct GlFormat {
    GLenum internalFormat = 0;
    GLenum format = 0;
    GLenum type = 0;
    GLenum compressed = 0;  // GL_COMPRESSED_RGBA_S3TC_DXTn_EXT
    GlRepack repack = GlRepack::None;
    // Texture swizzles set once on the texture: red and blue exchanged, alpha read as one.
    bool swapRedBlue = false;
    bool alphaOne = false;
};
// False for a format textures cannot have. The compatibility profile takes most formats as they
// are; core and ES (one table for both, all of it in OpenGL ES 3.0) take them repacked.
bool GlFormatOf(D3DFORMAT format, GlFormat* out, GlProfile profile = GlProfile::Compatibility);
// The format a texture of the context takes: GlFormatOf's, except that with texture swizzles the
// 32-bit formats upload their bytes unchanged, in a layout the driver stores as it is (no pass over
// the texels in the driver or here), and X8R8G8B8 reads its alpha as one through the swizzle.
bool GlTextureFormatOf(D3DFORMAT format, const GlCaps& caps, GlFormat* out);
// The texels of a tightly packed width x height image of the format, repacked for upload.
void RepackTexels(GlRepack repack, const uint8_t* bits, UINT width, UINT height, std::vector<uint8_t>* out);

class GlTexture : public MemoryTexture {
public:
    GlTexture(std::shared_ptr<GlShared> shared, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
              D3DPOOL pool);
    // Uploads the levels changed since the last call; the GL texture name (0 when there is none).
    GLuint Prepare();
    const GlShared* Owner() const { return shared.get(); }

protected:
    ~GlTexture() override;
    void OnUnlock(UINT level) override;

private:
    std::shared_ptr<GlShared> shared;
    GLuint name = 0;
    bool created = false;     // every level has been given storage once
    std::vector<bool> dirty;  // per level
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
