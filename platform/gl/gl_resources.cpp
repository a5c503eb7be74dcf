// OpenGL textures and buffers over the CPU-memory resources, and the format table.
#include "platform/gl/gl_resources.h"

#include <squish.h>

#include <cstring>

#include "platform/gl/gl_context.h"
#include "platform/device/surface_format.h"

bool GlShared::MakeCurrent() { return context && context->MakeCurrent(); }

bool GlFormatOf(D3DFORMAT format, GlFormat* out) {
    GlFormat f;
    switch (format) {
        case D3DFMT_A8R8G8B8: f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 0, 0}; break;
        case D3DFMT_X8R8G8B8: f = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 0, 0}; break;
        case D3DFMT_R8G8B8: f = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 0, 0}; break;
        case D3DFMT_R5G6B5: f = {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0, 0}; break;
        case D3DFMT_X1R5G5B5: f = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0, 0}; break;
        case D3DFMT_A1R5G5B5: f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0, 0}; break;
        case D3DFMT_A4R4G4B4: f = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 0, 0}; break;
        case D3DFMT_X4R4G4B4: f = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 0, 0}; break;
        case D3DFMT_L8: f = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0, 0}; break;
        case D3DFMT_A8: f = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 0, 0}; break;
        case D3DFMT_A8L8: f = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 0, 0}; break;
        case D3DFMT_DXT1:
            f = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, squish::kDxt1};
            break;
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
            f = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, squish::kDxt3};
            break;
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            f = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, squish::kDxt5};
            break;
        default:
            return false;
    }
    if (out) *out = f;
    return true;
}

// ---- textures ----

GlTexture::GlTexture(std::shared_ptr<GlShared> s, UINT width, UINT height, UINT levelCount, DWORD usage_,
                     D3DFORMAT format, D3DPOOL pool_)
    : MemoryTexture(width, height, levelCount, usage_, format, pool_), shared(std::move(s)) {
    owner = shared.get();
    dirty.assign(levels.size(), true);
}

GlTexture::~GlTexture() {
    if (name && shared->MakeCurrent()) {
        shared->state.ForgetTexture(name);
        glDeleteTextures(1, &name);
    }
}

void GlTexture::OnUnlock(UINT level) {
    if (level < dirty.size()) dirty[level] = true;
    anyDirty = true;
}

GLuint GlTexture::Prepare() {
    if (!anyDirty || levels.empty()) return name;
    if (!shared->MakeCurrent()) return 0;
    GlFormat f;
    if (!GlFormatOf(levels[0].format, &f)) return 0;
    if (name == 0) glGenTextures(1, &name);
    shared->state.BindTexture(0, name);
    if (!created) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels.size() - 1));
    }
    bool compressed = f.compressed != 0 && shared->caps.s3tc;
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (created && !dirty[i]) continue;
        const ImageLevel& l = levels[i];
        GLint level = GLint(i);
        if (compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, level, f.compressed, GLsizei(l.width), GLsizei(l.height), 0,
                                   GLsizei(l.bits.size()), l.bits.data());
        } else if (f.compressed != 0) {
            rgba.resize(size_t(l.width) * l.height * 4);
            squish::DecompressImage(rgba.data(), int(l.width), int(l.height), l.bits.data(), f.squishFlags);
            glTexImage2D(GL_TEXTURE_2D, level, GLint(f.internalFormat), GLsizei(l.width), GLsizei(l.height), 0,
                         f.format, f.type, rgba.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, level, GLint(f.internalFormat), GLsizei(l.width), GLsizei(l.height), 0,
                         f.format, f.type, l.bits.data());
        }
        dirty[i] = false;
    }
    created = true;
    anyDirty = false;
    return name;
}

// ---- vertex buffers ----

GlVertexBuffer::GlVertexBuffer(std::shared_ptr<GlShared> s, UINT length, DWORD usage_, DWORD fvf_, D3DPOOL pool_)
    : MemoryVertexBuffer(length, usage_, fvf_, pool_), shared(std::move(s)) {
    owner = shared.get();
}

GlVertexBuffer::~GlVertexBuffer() {
    if (name && shared->MakeCurrent()) {
        shared->state.ForgetBuffer(name);
        glDeleteBuffers(1, &name);
    }
}

GLuint GlVertexBuffer::Prepare() {
    if (!dirty) return name;
    if (!shared->MakeCurrent()) return 0;
    bool fresh = name == 0;
    if (fresh) glGenBuffers(1, &name);
    shared->state.BindArrayBuffer(name);
    if (fresh)
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    else
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes.size()), bytes.data());
    dirty = false;
    return name;
}

// ---- index buffers ----

GlIndexBuffer::GlIndexBuffer(std::shared_ptr<GlShared> s, UINT length, DWORD usage_, D3DFORMAT format_,
                             D3DPOOL pool_)
    : MemoryIndexBuffer(length, usage_, format_, pool_), shared(std::move(s)) {
    owner = shared.get();
}

GlIndexBuffer::~GlIndexBuffer() {
    if (name && shared->MakeCurrent()) {
        shared->state.ForgetBuffer(name);
        glDeleteBuffers(1, &name);
    }
}

GLuint GlIndexBuffer::Prepare() {
    if (!dirty) return name;
    if (!shared->MakeCurrent()) return 0;
    bool fresh = name == 0;
    if (fresh) glGenBuffers(1, &name);
    shared->state.BindElementBuffer(name);
    if (fresh)
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    else
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(bytes.size()), bytes.data());
    dirty = false;
    return name;
}
