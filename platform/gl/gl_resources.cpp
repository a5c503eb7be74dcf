// OpenGL textures and buffers over the CPU-memory resources, and the format table.
#include "platform/gl/gl_resources.h"

#include <cstring>

#include "platform/device/surface_format.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_dxt.h"

// Turns Direct3D textures and buffers held in CPU memory into OpenGL objects. An unlock only sets
// a dirty flag; the next Prepare makes the shared context current, creates the GL object on first
// use, uploads what changed and returns the name. The format functions choose how texels are
// passed, and RepackTexels rewrites them where the profile cannot take the Direct3D layout. Binds
// and deletions go through the shared state cache so that its record matches the context. Once the
// context pointer is null, MakeCurrent fails, and Prepare then returns 0 if an upload is due.
bool GlShared::MakeCurrent() { return context && context->MakeCurrent(); }

namespace {
// Core and ES table. Byte-sized formats widen to RGBA8 through a repack, while 16-bit formats keep
// their size and at most have their bits rotated. out may be null when only support is being asked
// about.
bool PortableFormatOf(D3DFORMAT format, GlFormat* out) {
    GlFormat f;
    const GLenum rgba8[3] = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    // Stores the one RGBA8 upload layout with the given repack, since these formats differ only in
    // how their source bytes are rearranged.
    auto bytes = [&](GlRepack repack) { f = {rgba8[0], rgba8[1], rgba8[2], 0, repack}; };
    switch (format) {
        case D3DFMT_A8R8G8B8: bytes(GlRepack::Bgra8); break;
        case D3DFMT_X8R8G8B8: bytes(GlRepack::Bgrx8); break;
        case D3DFMT_R8G8B8: bytes(GlRepack::Bgr8); break;
        case D3DFMT_L8: bytes(GlRepack::L8); break;
        case D3DFMT_A8: bytes(GlRepack::A8); break;
        case D3DFMT_A8L8: bytes(GlRepack::A8L8); break;
        // Packed formats stay 16-bit so that OpenGL widens them as the compatibility device's do.
        case D3DFMT_R5G6B5: f = {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0, GlRepack::None}; break;
        // GL_UNSIGNED_SHORT_5_5_5_1 wants alpha in the lowest bit and Direct3D has it in the
        // highest, hence the repack. R5G6B5 has the same bit layout in both and goes up untouched.
        case D3DFMT_X1R5G5B5: f = {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 0, GlRepack::Xrgb1555}; break;
        case D3DFMT_A1R5G5B5: f = {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 0, GlRepack::Argb1555}; break;
        case D3DFMT_A4R4G4B4: f = {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0, GlRepack::Argb4444}; break;
        case D3DFMT_X4R4G4B4: f = {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0, GlRepack::Xrgb4444}; break;
        // Compressed formats reuse the compatibility entry, whose RGBA8 fields and S3TC token need
        // no BGRA. Formats unknown to both tables fail here.
        default: return GlFormatOf(format, out, GlProfile::Compatibility) && IsCompressedFormat(format);
    }
    if (out) *out = f;
    return true;
}
}  // namespace

bool GlFormatOf(D3DFORMAT format, GlFormat* out, GlProfile profile) {
    if (profile != GlProfile::Compatibility) return PortableFormatOf(format, out);
    GlFormat f;
    switch (format) {
        case D3DFMT_A8R8G8B8: f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 0}; break;
        case D3DFMT_X8R8G8B8: f = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 0}; break;
        case D3DFMT_R8G8B8: f = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 0}; break;
        case D3DFMT_R5G6B5: f = {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0}; break;
        case D3DFMT_X1R5G5B5: f = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0}; break;
        case D3DFMT_A1R5G5B5: f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0}; break;
        case D3DFMT_A4R4G4B4: f = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 0}; break;
        case D3DFMT_X4R4G4B4: f = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 0}; break;
        case D3DFMT_L8: f = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0}; break;
        case D3DFMT_A8: f = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 0}; break;
        case D3DFMT_A8L8: f = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 0}; break;
        // The first three fields describe the decompressed RGBA8 fallback, and the fourth is the
        // token used when the context has S3TC. Prepare picks between them.
        case D3DFMT_DXT1: f = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT}; break;
        case D3DFMT_DXT2:
        case D3DFMT_DXT3: f = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT}; break;
        case D3DFMT_DXT4:
        case D3DFMT_DXT5: f = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT}; break;
        default: return false;
    }
    if (out) *out = f;
    return true;
}

// Unlike GlFormatOf, this needs a non-null out, because the swizzle path writes through it.
bool GlTextureFormatOf(D3DFORMAT format, const GlCaps& caps, GlFormat* out) {
    if (!GlFormatOf(format, out, caps.profile)) return false;
    if (!caps.textureSwizzle || (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)) return true;
    if (caps.profile == GlProfile::Compatibility) {
        // The unsized format makes the driver keep the bytes as given (Mesa picks B8G8R8A8 for it;
        // the sized GL_RGBA8 or GL_RGB8 has it reorder every texel at upload).
        *out = {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 0, GlRepack::None};
    } else {
        // ES has no GL_BGRA upload: the bytes go up as R, G, B, A and the swizzle puts them right.
        *out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, GlRepack::None};
        // Direct3D stores the texel as B, G, R, A in memory, so after an RGBA upload the red
        // channel holds blue and the blue channel holds red.
        out->swapRedBlue = true;
    }
    // The fourth byte of an X8 texel carries no meaning, yet both swizzle layouts upload it as
    // alpha, so sampling has to ignore it.
    out->alphaOne = format == D3DFMT_X8R8G8B8;
    return true;
}

// Input rows are read with no padding between them. None writes no texels, so callers upload the
// source directly in that case.
void RepackTexels(GlRepack repack, const uint8_t* in, UINT width, UINT height, std::vector<uint8_t>* out) {
    size_t n = size_t(width) * height;
    // Assembles the value from bytes, low byte first, which also avoids any alignment demand on
    // the input.
    auto u16 = [&](size_t i) { return uint16_t(in[2 * i] | in[2 * i + 1] << 8); };
    auto put16 = [&](size_t i, uint16_t v) { (*out)[2 * i] = uint8_t(v), (*out)[2 * i + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t i, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* o = out->data() + 4 * i;
        o[0] = r, o[1] = g, o[2] = b, o[3] = a;
    };
    // Packed formats stay at two bytes a texel; the others grow to four.
    bool packed = repack == GlRepack::Argb1555 || repack == GlRepack::Xrgb1555 || repack == GlRepack::Argb4444 ||
                  repack == GlRepack::Xrgb4444;
    out->resize(n * (packed ? 2 : 4));
    for (size_t i = 0; i < n; ++i) {
        switch (repack) {
            case GlRepack::None: break;
            case GlRepack::Bgra8: put32(i, in[4 * i + 2], in[4 * i + 1], in[4 * i], in[4 * i + 3]); break;
            case GlRepack::Bgrx8: put32(i, in[4 * i + 2], in[4 * i + 1], in[4 * i], 0xFF); break;
            case GlRepack::Bgr8: put32(i, in[3 * i + 2], in[3 * i + 1], in[3 * i], 0xFF); break;
            // Grey copied into R, G and B with opaque alpha samples as a luminance texture would;
            // A8 below likewise gives black with its alpha.
            case GlRepack::L8: put32(i, in[i], in[i], in[i], 0xFF); break;
            case GlRepack::A8: put32(i, 0, 0, 0, in[i]); break;
            case GlRepack::A8L8: put32(i, in[2 * i], in[2 * i], in[2 * i], in[2 * i + 1]); break;
            // A in the top bits becomes A in the bottom bits: R, G, B move up.
            case GlRepack::Argb1555: put16(i, uint16_t(u16(i) << 1 | u16(i) >> 15)); break;
            // The shift pushes the unused top bit out of the 16 bits, and the freed low bit is set
            // for opaque alpha.
            case GlRepack::Xrgb1555: put16(i, uint16_t(u16(i) << 1 | 1)); break;
            // Rotates left by four: 0xF12A (A=F, R=1, G=2, B=A) becomes 0x12AF.
            case GlRepack::Argb4444: put16(i, uint16_t(u16(i) << 4 | u16(i) >> 12)); break;
            case GlRepack::Xrgb4444: put16(i, uint16_t(u16(i) << 4 | 0xF)); break;
        }
    }
}

// ---- textures ----

GlTexture::GlTexture(std::shared_ptr<GlShared> s, UINT width, UINT height, UINT levelCount, DWORD usage_,
                     D3DFORMAT format, D3DPOOL pool_)
    : MemoryTexture(width, height, levelCount, usage_, format, pool_), shared(std::move(s)) {
    // Reads the member, as the parameter s was emptied by the move in the initialiser list.
    owner = shared.get();
    dirty.assign(levels.size(), true);
}

GlTexture::~GlTexture() {
    if (name && shared->MakeCurrent()) {
        // The cache must drop the name before deletion: OpenGL may give the same name to a later
        // texture, and a stale entry would make it look already bound.
        shared->state.ForgetTexture(name);
        glDeleteTextures(1, &name);
    }
}

void GlTexture::OnUnlock(UINT level) {
    // A level outside the chain marks nothing; Prepare then scans the flags and finds no extra
    // work.
    if (level < dirty.size()) dirty[level] = true;
    anyDirty = true;
}

// Returns 0 on failure with the dirty flags still set, so the next call tries again. An upload
// changes the binding of unit 0, so callers prepare their textures before binding units for a
// draw.
GLuint GlTexture::Prepare() {
    if (!anyDirty || levels.empty()) return name;
    if (!shared->MakeCurrent()) return 0;
    GlFormat f;
    if (!GlTextureFormatOf(levels[0].format, shared->caps, &f)) return 0;
    if (name == 0) glGenTextures(1, &name);
    shared->state.BindTexture(0, name);
    if (!created) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        // The default maximum level is far higher, and a chain that stops early, say 256, 128, 64,
        // would be incomplete under mipmap filtering. Here three levels give a maximum of 2.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels.size() - 1));
        // Swizzles belong to the texture object, so setting them before the first upload is
        // enough.
        if (f.swapRedBlue) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
        }
        if (f.alphaOne) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    }
    bool compressed = f.compressed != 0 && shared->caps.s3tc;
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < levels.size(); ++i) {
        // The first pass ignores the flags because every level needs storage; later passes redo
        // only changed levels.
        if (created && !dirty[i]) continue;
        const ImageLevel& l = levels[i];
        GLint level = GLint(i);
        if (compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, level, f.compressed, GLsizei(l.width), GLsizei(l.height), 0,
                                   GLsizei(l.bits.size()), l.bits.data());
        } else if (f.compressed != 0) {
            // Without S3TC the blocks are expanded on the CPU to four bytes a texel. The scratch
            // vector is reused from level to level.
            rgba.resize(size_t(l.width) * l.height * 4);
            GlDecompressDxt(l.bits.data(), l.width, l.height, l.format, rgba.data());
            glTexImage2D(GL_TEXTURE_2D, level, GLint(f.internalFormat), GLsizei(l.width), GLsizei(l.height), 0,
                         f.format, f.type, rgba.data());
        } else if (f.repack != GlRepack::None) {
            RepackTexels(f.repack, l.bits.data(), l.width, l.height, &rgba);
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

// Returns 0 without a context and leaves the buffer dirty. When clean, it returns the name without
// binding it, so callers cannot rely on the binding.
GLuint GlVertexBuffer::Prepare() {
    if (!dirty) return name;
    if (!shared->MakeCurrent()) return 0;
    bool fresh = name == 0;
    if (fresh) glGenBuffers(1, &name);
    shared->state.BindArrayBuffer(name);
    // The first upload allocates storage; later ones overwrite it in place, which relies on the
    // byte count never growing past the first size.
    if (fresh)
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    else
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes.size()), bytes.data());
    dirty = false;
    return name;
}

// ---- index buffers ----

GlIndexBuffer::GlIndexBuffer(std::shared_ptr<GlShared> s, UINT length, DWORD usage_, D3DFORMAT format_, D3DPOOL pool_)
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
    // The element array binding is part of the bound vertex array object, so this also changes
    // what that object uses for indexed draws.
    shared->state.BindElementBuffer(name);
    if (fresh)
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    else
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(bytes.size()), bytes.data());
    dirty = false;
    return name;
}
