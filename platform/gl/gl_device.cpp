// The Direct3D 8 device on OpenGL: back buffer, presentation, resources, the states every context has
// and drawing; the rest of each state and a draw's set-up go to its pipeline (gl_pipeline.h).
#include "platform/gl/gl_device.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/api/com_ref.h"
#include "platform/device/checked_device.h"
#include "platform/device/device_rules.h"
#include "platform/device/hand_out_new.h"
#include "platform/device/surface_format.h"
#include "platform/gl/gl_caps.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_fixed_pipeline.h"
#include "platform/gl/gl_readback.h"
#include "platform/gl/gl_resources.h"
#include "platform/gl/gl_shader_pipeline.h"
#include "platform/gl/gl_state_values.h"

namespace {

constexpr UINT kStages = kTextureStages;
constexpr UINT kRenderStates = kRenderStateCount;

// The back buffer as a surface: its description, and LockRect reads its pixels.
class GlBackBufferSurface : public MemorySurface {
public:
    // The base class takes its size from s before the member initialiser moves the pointer away.
    // The surface therefore keeps the back-buffer size of the moment it was made, while the shared
    // record follows later changes.
    GlBackBufferSurface(std::shared_ptr<GlShared> s)
        : MemorySurface(s->width, s->height, D3DFMT_X8R8G8B8), shared(std::move(s)) {}
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        // A surface made before a Reset that changed the back buffer's size no longer matches the
        // record and is refused, because the pixels would not fit its storage.
        if (image.bits.empty() || shared->width != image.width || shared->height != image.height)
            return D3DERR_INVALIDCALL;
        // The whole image is read back even when rect names a part, so any rectangle points at
        // current pixels. The read is skipped while a lock is held, so pixels the caller already
        // has in hand are not overwritten.
        if (!image.locked && !ReadTargetArgb(*shared, false, image.width, image.height, image.bits.data(), image.pitch))
            return D3DERR_INVALIDCALL;
        return MemorySurface::LockRect(locked, rect, flags);
    }

private:
    std::shared_ptr<GlShared> shared;
};

// Vertices of a primitive list and its OpenGL mode; false for an unknown type.
bool PrimitiveShape(D3DPRIMITIVETYPE type, UINT count, GLenum* mode, uint64_t* vertices) {
    // The counts are 64-bit because a 32-bit product could wrap: 1431655766 listed triangles need
    // 4294967298 vertices, which would come out as 2. Strips and fans share vertices, so 2
    // triangles take 4 vertices there and 6 in a list.
    switch (type) {
        case D3DPT_POINTLIST: *mode = GL_POINTS, *vertices = count; return true;
        case D3DPT_LINELIST: *mode = GL_LINES, *vertices = uint64_t(count) * 2; return true;
        case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP, *vertices = uint64_t(count) + 1; return true;
        case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES, *vertices = uint64_t(count) * 3; return true;
        case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP, *vertices = uint64_t(count) + 2; return true;
        case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN, *vertices = uint64_t(count) + 2; return true;
        default: return false;
    }
}

// The device's Direct3D states are the GlDeviceState it derives from, which its pipeline reads.
class GlDevice final : public CheckedDevice, private GlDeviceState {
public:
    GlDevice(std::unique_ptr<GlContext> c) : GlDevice(std::move(c), std::make_shared<GlShared>()) {}
    // Its resources carry the shared record as their owner tag.
    GlDevice(std::unique_ptr<GlContext> c, std::shared_ptr<GlShared> s)
        : CheckedDevice(s.get()), context(std::move(c)), shared(std::move(s)) {
        // A plain pointer: the device owns the context, and the destructor clears this before the
        // context goes.
        shared->context = context.get();
    }

    // The record shared with the resources (and with GlFrameReader).
    const std::shared_ptr<GlShared>& Shared() const { return shared; }

    // Second stage of construction, run once by CreateGlDevice, since it can fail. The order
    // matters: the capabilities choose the unit count, the state cache's set-up and the pipeline,
    // and the pipeline must exist before SetDefaults applies states through it.
    HRESULT Init(const D3DPRESENT_PARAMETERS& params, const GlCaps* limit) {
        if (!shared->MakeCurrent() || !QueryGlCaps(&shared->caps)) return D3DERR_NOTAVAILABLE;
        // The limit can only take features away: each flag is ANDed with what the context
        // reported, so asking for a feature the driver lacks leaves it off. Capabilities not
        // listed here keep their queried values.
        if (limit) {
            shared->caps.clipControl = shared->caps.clipControl && limit->clipControl;
            shared->caps.s3tc = shared->caps.s3tc && limit->s3tc;
            shared->caps.samplers = shared->caps.samplers && limit->samplers;
            shared->caps.provokingVertex = shared->caps.provokingVertex && limit->provokingVertex;
            shared->caps.bgraRead = shared->caps.bgraRead && limit->bgraRead;
            shared->caps.textureSwizzle = shared->caps.textureSwizzle && limit->textureSwizzle;
        }
        const GlCaps& caps = shared->caps;
        // Texture units really driven: the smallest of the context's units, kGlMaxUnits and
        // Direct3D's stages. Stages from this number up keep their recorded state but are never
        // bound.
        units = std::min<int>(std::min<int>(caps.textureUnits, kGlMaxUnits), int(kStages));
        shared->state.Init(caps.samplers, units, caps.profile);
        // Rows are taken as tightly packed. OpenGL's default of 4 would expect padding after a row
        // whose byte length is not a multiple of 4, such as 3 pixels of 16 bits (6 bytes, read as
        // 8).
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Direct3D's clip-space depth runs from 0 to 1, OpenGL's from -1 to 1. With clip control
        // the projection's depth can be used as it is; the origin stays at the lower left.
        if (caps.clipControl) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        // Direct3D takes a flat-shaded primitive's colour from its first vertex, OpenGL by default
        // from its last.
        if (caps.provokingVertex) glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        const GlDeviceState& records = *this;  // what the pipeline reads
        if (caps.profile == GlProfile::Compatibility)
            pipeline.reset(new (std::nothrow) GlFixedPipeline(*shared, records));
        else
            pipeline.reset(new (std::nothrow) GlShaderPipeline(*shared, records));
        if (!pipeline) return E_OUTOFMEMORY;
        if (!pipeline->Init()) return D3DERR_NOTAVAILABLE;
        shared->state.FrontFace(GL_CW);  // Direct3D's front faces are clockwise on screen
        // Must be stored before SetDefaults, which passes it on to choose the default states.
        autoDepth = params.EnableAutoDepthStencil != FALSE;
        HRESULT hr = MakeBackBuffer(params);
        if (FAILED(hr)) return hr;
        SetDefaults();
        return S_OK;
    }

protected:
    // ---- lifecycle and presentation (CheckedDevice's hooks: the arguments are checked) ----

    HRESULT DoTestCooperativeLevel() override { return S_OK; }

    // The context, the pipeline and a requested render size live through a Reset. Bound resources
    // are let go first, then the target is rebuilt and the states return to their defaults. When
    // the back buffer cannot be made, the resources are already unbound but the states are not yet
    // reset.
    HRESULT DoReset(const D3DPRESENT_PARAMETERS& params) override {
        if (!Current()) return D3DERR_DEVICELOST;
        UnbindAll();
        autoDepth = params.EnableAutoDepthStencil != FALSE;
        HRESULT hr = MakeBackBuffer(params);
        if (FAILED(hr)) return hr;
        SetDefaults();
        return S_OK;
    }

    // Shows the finished back image, then exchanges the two images and limits how far the CPU may
    // run ahead. The source rectangles, window and region arguments are ignored: the whole image
    // goes to the context's own window.
    HRESULT DoPresent(const RECT*, const RECT*, HWND, const void*) override {
        if (!Current()) return D3DERR_DEVICELOST;
        GlStateCache& s = shared->state;
        GlRenderTarget& t = shared->target;
        // Must come before the reads of t.Back() below, so that they see the finished frame when
        // the target is multisampled.
        ResolveRenderTarget(s, t);
        int windowWidth = 0, windowHeight = 0;
        context->WindowSize(&windowWidth, &windowHeight);
        int w = int(t.width), h = int(t.height);
        if (!context->canShow) {
            // Nothing to show the frame on.
        } else if (context->HasWindowFramebuffer()) {
            int r[4];
            // The rectangle keeps the render target's aspect. A 640 x 480 image in a 1920 x 1080
            // window would be 1440 high at full width, so it is limited by height to 1440 x 1080
            // at x = 240, y = 0.
            FitRect(w, h, windowWidth, windowHeight, r);
            s.BindReadFramebuffer(t.Back());
            s.BindDrawFramebuffer(0);
            // The scissor would cut both the clear and the blit in the window's framebuffer.
            s.Scissor(false, 0, 0, 0, 0);
            // Bars remain beside or above the image. They are painted black on each frame, because
            // a window's back buffer has no defined content after a swap.
            if (r[2] != windowWidth || r[3] != windowHeight) {
                s.ClearColor(0xFF000000u);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            // At equal size each pixel maps onto one pixel and needs no filter; otherwise the
            // image is scaled smoothly.
            bool same = r[2] == w && r[3] == h;
            glBlitFramebuffer(0, 0, w, h, r[0], r[1], r[0] + r[2], r[1] + r[3], GL_COLOR_BUFFER_BIT,
                              same ? GL_NEAREST : GL_LINEAR);
            context->Swap();
        } else {
            // One 32-bit value for each pixel, in rows without padding, which is why the pitch
            // passed below is w * 4.
            frame.resize(size_t(w) * h);
            if (ReadFramebufferArgb(*shared, t.Back(), UINT(w), UINT(h), reinterpret_cast<uint8_t*>(frame.data()),
                                    size_t(w) * 4))
                context->ShowPixels(frame.data(), w, h);
        }
        // The image just shown becomes the presented one, which DoGetFrontBuffer and ReadPresented
        // read, and the other becomes the back image. Draw() is bound again afterwards because the
        // blit left another framebuffer bound.
        t.backIndex ^= 1;
        s.BindDrawFramebuffer(t.Draw());
        BoundQueue();
        return S_OK;
    }

    // Each call makes a new surface holding the shared record, not the device. Its pixels are
    // fetched when it is locked.
    HRESULT DoGetBackBuffer(IDirect3DSurface8** surface) override {
        return HandOutNew<GlBackBufferSurface>(surface, shared);
    }

    void BackBufferSize(UINT* width, UINT* height) const override {
        *width = shared->width;
        *height = shared->height;
    }

    // Copies the last presented image into the caller's surface. The surface is unlocked whether
    // or not the read succeeded, so a failure does not leave it locked.
    HRESULT DoGetFrontBuffer(IDirect3DSurface8* dest, const D3DSURFACE_DESC& desc) override {
        if (!Current()) return D3DERR_DEVICELOST;
        D3DLOCKED_RECT locked;
        HRESULT hr = dest->LockRect(&locked, nullptr, 0);
        if (FAILED(hr)) return hr;
        bool ok = ReadTargetArgb(*shared, true, desc.Width, desc.Height, static_cast<uint8_t*>(locked.pBits),
                                 size_t(locked.Pitch));
        dest->UnlockRect();
        return ok ? S_OK : D3DERR_INVALIDCALL;
    }

    HRESULT DoGetDeviceCaps(D3DCAPS8* caps) override {
        *caps = D3DCAPS8{};
        caps->DeviceType = D3DDEVTYPE_HAL;
        caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps->MaxUserClipPlanes = DWORD(shared->caps.maxClipPlanes);
        caps->MaxTextureWidth = caps->MaxTextureHeight = TextureSideLimit();
        return S_OK;
    }

    // The largest texture side, limited by both the program's own maximum and the driver's. A
    // driver value of 0 or less counts as 1, so the conversion to unsigned cannot produce a huge
    // limit.
    UINT TextureSideLimit() const {
        return std::min<UINT>(kMaxImageSide, UINT(std::max(shared->caps.maxTextureSize, 1)));
    }

    // ---- resources ----

    HRESULT DoCreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DTexture8** texture) override {
        // The null output asks only whether the format has an OpenGL counterpart, so an
        // unsupported one is refused before an object is made.
        if (!GlFormatOf(format, nullptr)) return D3DERR_INVALIDCALL;
        return HandOutNew<GlTexture>(texture, shared, width, height, levels, usage, format, pool);
    }

    HRESULT DoCreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                 IDirect3DVertexBuffer8** buffer) override {
        return HandOutNew<GlVertexBuffer>(buffer, shared, length, usage, fvf, pool);
    }

    HRESULT DoCreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DIndexBuffer8** buffer) override {
        return HandOutNew<GlIndexBuffer>(buffer, shared, length, usage, format, pool);
    }

    // An image surface lives in system memory and needs no OpenGL object, so no context has to be
    // current.
    HRESULT DoCreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override {
        return HandOutNew<MemorySurface>(surface, width, height, format);
    }

    // ---- frame ----

    HRESULT DoBeginScene() override { return S_OK; }

    HRESULT DoEndScene() override {
        // Hands the scene's commands to the driver so that it can start on them before Present; it
        // does not wait for them.
        glFlush();
        return S_OK;
    }

    // Clears the named buffers, over the whole target or in each rectangle. OpenGL's clear obeys
    // the scissor and the depth mask, so both are set for it here; afterwards the scissor is off
    // and the depth mask follows the render state again.
    HRESULT DoClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override {
        if (!Current()) return D3DERR_DEVICELOST;
        GlStateCache& s = shared->state;
        GLbitfield mask = 0;
        if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT, s.ClearColor(colour);
        if (flags & D3DCLEAR_ZBUFFER) {
            mask |= GL_DEPTH_BUFFER_BIT;
            s.ClearDepth(std::clamp(z, 0.0f, 1.0f));
            s.DepthMask(true);  // Direct3D clears depth whatever the write mask
        }
        if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT, s.ClearStencil(int(stencil & 0xFF));
        // Without a depth flag the mask was not touched, so nothing needs restoring on this way
        // out.
        if (mask == 0) return S_OK;
        const GlRenderTarget& t = shared->target;
        s.BindDrawFramebuffer(t.Draw());
        LONG w = LONG(shared->width), h = LONG(shared->height);
        if (count == 0 || !rects) {
            s.Scissor(false, 0, 0, 0, 0);
            glClear(mask);
        } else {
            // Rectangles are in back-buffer pixels; the render target may be larger.
            auto scaleX = [&](LONG x) { return int(int64_t(x) * t.width / UINT(w)); };
            auto scaleY = [&](LONG y) { return int(int64_t(y) * t.height / UINT(h)); };
            // Each rectangle is clipped to the back buffer, turned upside down (Direct3D counts y
            // from the top, OpenGL from the bottom) and scaled. With a 640 x 480 back buffer and a
            // 1280 x 960 target, (10, 20)-(110, 70) gives left 20, right 220, bottom 820 and top
            // 920: a scissor of 200 x 100 at (20, 820).
            for (DWORD i = 0; i < count; ++i) {
                LONG x1 = std::clamp(rects[i].x1, 0, w), x2 = std::clamp(rects[i].x2, 0, w);
                LONG y1 = std::clamp(rects[i].y1, 0, h), y2 = std::clamp(rects[i].y2, 0, h);
                if (x2 <= x1 || y2 <= y1) continue;
                // The edges are scaled, not the width and height, so rectangles that touch in
                // back-buffer pixels still touch after rounding.
                int left = scaleX(x1), right = scaleX(x2), bottom = scaleY(h - y2), top = scaleY(h - y1);
                s.Scissor(true, left, bottom, right - left, top - bottom);
                glClear(mask);
            }
            s.Scissor(false, 0, 0, 0, 0);
        }
        // Puts back the mask the application asked for; otherwise later draws would write depth
        // with ZWRITEENABLE off.
        if (flags & D3DCLEAR_ZBUFFER) s.DepthMask(renderStates[D3DRS_ZWRITEENABLE] != 0);
        return S_OK;
    }

    // ---- state ----

    HRESULT DoSetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) override {
        // Transforms are only recorded in the state the pipeline reads, so no context is needed.
        // Only these three are kept; another one is refused, here and in DoGetTransform.
        switch (state) {
            case D3DTS_WORLD: world = matrix; break;
            case D3DTS_VIEW: view = matrix; break;
            case D3DTS_PROJECTION: projection = matrix; break;
            default: return D3DERR_INVALIDCALL;
        }
        return S_OK;
    }

    HRESULT DoGetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
        switch (state) {
            case D3DTS_WORLD: *matrix = world; break;
            case D3DTS_VIEW: *matrix = view; break;
            case D3DTS_PROJECTION: *matrix = projection; break;
            default: return D3DERR_INVALIDCALL;
        }
        return S_OK;
    }

    HRESULT DoSetMaterial(const D3DMATERIAL8& m) override {
        if (!Current()) return D3DERR_DEVICELOST;
        // Recorded before the pipeline is told, since it reads the record. The context check comes
        // first, so a lost device leaves the old material in place.
        material = m;
        pipeline->ApplyMaterial();
        return S_OK;
    }

    HRESULT DoSetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        if (!Current()) return D3DERR_DEVICELOST;
        // ApplyRenderState takes its value from the array, so the store has to come first.
        renderStates[state] = value;
        ApplyRenderState(state);
        return S_OK;
    }

    HRESULT DoGetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        *value = renderStates[state];
        return S_OK;
    }

    HRESULT DoSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        if (!Current()) return D3DERR_DEVICELOST;
        stageStates[stage][type] = value;
        switch (type) {
            case D3DTSS_COLOROP:
            case D3DTSS_COLORARG1:
            case D3DTSS_COLORARG2:
            case D3DTSS_ALPHAOP:
            case D3DTSS_ALPHAARG1:
            case D3DTSS_ALPHAARG2:
                pipeline->ApplyStage(stage);
                // The colour operation also decides whether a stage takes part at all
                // (D3DTOP_DISABLE ends the chain), so the texture enables are worked out again.
                if (type == D3DTSS_COLOROP) pipeline->ApplyTextureEnables();
                break;
            case D3DTSS_ADDRESSU:
            case D3DTSS_ADDRESSV:
            case D3DTSS_MAGFILTER:
            case D3DTSS_MINFILTER:
            case D3DTSS_MIPFILTER: ApplySampler(stage); break;
            // The other stage states are recorded and can be read from the array, but cause no
            // OpenGL work at this point.
            default: break;
        }
        return S_OK;
    }

    // The resources are this device's own (checked), which are all GL resources.
    HRESULT DoSetTexture(DWORD stage, MemoryTexture* texture) override {
        auto* t = static_cast<GlTexture*>(texture);
        if (!Current()) return D3DERR_DEVICELOST;
        // The new reference is taken before the old one is dropped, so setting the texture that is
        // already bound cannot destroy it. The stream and index setters do the same.
        if (t) t->AddRef();
        textures[stage].reset(t);
        // A stage beyond the usable units keeps its texture reference without binding it. A null
        // texture binds name 0, which empties the unit.
        if (int(stage) < units) {
            GLuint name = t ? t->Prepare() : 0;
            shared->state.BindTexture(int(stage), name);
            pipeline->ApplyTextureEnables();
        }
        return S_OK;
    }

    HRESULT DoSetStreamSource(MemoryVertexBuffer* buffer, UINT stride) override {
        // Only the reference and stride are recorded; the buffer reaches OpenGL when a draw is
        // prepared.
        auto* b = static_cast<GlVertexBuffer*>(buffer);
        if (b) b->AddRef();
        streamSource.reset(b);
        streamStride = stride;
        return S_OK;
    }

    HRESULT DoSetIndices(MemoryIndexBuffer* buffer, UINT baseVertexIndex) override {
        auto* b = static_cast<GlIndexBuffer*>(buffer);
        if (b) b->AddRef();
        indices.reset(b);
        // Kept with the buffer because in Direct3D 8 the base vertex belongs to SetIndices, not to
        // the draw call.
        baseVertex = baseVertexIndex;
        return S_OK;
    }

    HRESULT DoSetVertexShader(DWORD handle) override {
        // The handle is used as a vertex format code: DoDrawPrimitive tests its D3DFVF_XYZRHW bit.
        fvf = handle;
        return S_OK;
    }

    // ---- drawing ----

    HRESULT DoDrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override {
        GLenum mode;
        uint64_t n;
        // The result needs no test, as the checked arguments include the type; mode and n are set
        // for every known one.
        PrimitiveShape(type, primitiveCount, &mode, &n);
        if (!Current()) return D3DERR_DEVICELOST;
        bool screen = (fvf & D3DFVF_XYZRHW) != 0;  // converted or uploaded from startVertex on
        // Pre-transformed vertices have their attributes start at startVertex and are drawn from
        // 0; others start at 0 and are drawn from startVertex. For 2 listed triangles from vertex
        // 100, both prepare vertices 100 to 105 (end 106), then draw 6 vertices from 0 or from
        // 100.
        if (!PrepareDraw(startVertex, startVertex + UINT(n), screen ? startVertex : 0)) return D3DERR_INVALIDCALL;
        glDrawArrays(mode, screen ? 0 : GLint(startVertex), GLsizei(n));
        return S_OK;
    }

    HRESULT DoDrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                   UINT primitiveCount) override {
        (void)minIndex, (void)numVertices;  // Direct3D's hint; the indices themselves are checked
        GLenum mode;
        uint64_t n;
        PrimitiveShape(type, primitiveCount, &mode, &n);
        // Whole vertices in the buffer. With 3200 bytes, a stride of 32 and a base vertex of 40
        // there are 100, which leaves limit = 60 for the indices.
        uint64_t available = streamSource->bytes.size() / streamStride;
        UINT limit = UINT(available - baseVertex);  // indices stay below this (checked above)
        if (!Current()) return D3DERR_DEVICELOST;
        // One past the last vertex the draw may need, from the largest index in the whole index
        // buffer. That index may belong to another draw, so it is capped at the vertices that
        // exist: with base 40 and limit 60, a largest index of 23 gives 64 and one of 5000 gives
        // 100.
        UINT last = baseVertex + std::min(indices->MaxIndex(0, indices->IndexCount()), limit - 1) + 1;
        // The attributes start at the base vertex, so index 0 already means vertex baseVertex and
        // plain glDrawElements is enough.
        if (!PrepareDraw(baseVertex, last, baseVertex)) return D3DERR_INVALIDCALL;
        GLuint ib = indices->Prepare();
        if (!ib) return D3DERR_INVALIDCALL;
        // Bound after PrepareDraw, because OpenGL keeps the element buffer binding in the vertex
        // array object that is current.
        shared->state.BindElementBuffer(ib);
        size_t size = indices->IndexSize();
        // With an element buffer bound, the pointer argument is a byte offset into it: start index
        // 12 of 16-bit indices is offset 24.
        glDrawElements(mode, GLsizei(n), size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(size_t(startIndex) * size));
        return S_OK;
    }

protected:
    ~GlDevice() override {
        // OpenGL objects can be deleted only while their context is current, so they go before the
        // context is reset below. The pipeline may be missing if Init failed early.
        if (Current()) {
            UnbindAll();
            if (pipeline) pipeline->Release();
            shared->state.Release();
            DestroyRenderTarget(shared->state, &shared->target);
            if (previousFrame) glDeleteSync(previousFrame);
        } else {
            UnbindAll();
        }
        // The record can outlive the device, since back-buffer surfaces and callers of
        // GlDeviceShared hold it. Its pointer is cleared before the context is destroyed so that
        // it does not dangle.
        shared->context = nullptr;
        context.reset();
    }

private:
    bool Current() { return shared->MakeCurrent(); }

    // At most two frames in flight, as with a swap chain of two: a fence marks this frame's end,
    // and the frame before it must have been drawn before Present returns. Without it a software
    // rasteriser queues frames without bound while nothing waits for the display.
    void BoundQueue() {
        if (!shared->caps.sync) return;
        // Presenting frame 5 places fence 5 and waits for fence 4, so on return only frame 5 can
        // still be in progress. If the wait times out, the old fence is dropped and the program
        // goes on.
        GLsync done = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (previousFrame) {
            glClientWaitSync(previousFrame, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u);  // 1 s at most
            glDeleteSync(previousFrame);
        }
        previousFrame = done;
    }

    HRESULT MakeBackBuffer(const D3DPRESENT_PARAMETERS& params) {
        UINT w = params.BackBufferWidth, h = params.BackBufferHeight;
        // A side given as 0 takes the window's, each on its own, and at least 1 pixel, since a
        // minimised window may report 0.
        if (w == 0 || h == 0) {
            int ww = 0, wh = 0;
            context->WindowSize(&ww, &wh);
            w = w ? w : UINT(std::max(ww, 1));
            h = h ? h : UINT(std::max(wh, 1));
        }
        // Checked before the record changes, so an oversized request leaves the recorded size as
        // it was.
        if (w > SizeLimit() || h > SizeLimit()) return D3DERR_INVALIDCALL;
        shared->width = w;
        shared->height = h;
        // A render size set before stays; where it cannot be made, the back buffer's size.
        if ((requestWidth || requestSamples) &&
            SUCCEEDED(BuildTarget(requestWidth ? requestWidth : w, requestWidth ? requestHeight : h, requestSamples)))
            return S_OK;
        // The request is forgotten once it has failed, so later Resets do not try it again.
        requestWidth = requestHeight = requestSamples = 0;
        return BuildTarget(w, h, 0);
    }

    // The target must fit both limits, those of textures and of renderbuffers; a value below 1
    // counts as 1.
    UINT SizeLimit() const {
        return UINT(std::max(std::min(shared->caps.maxTextureSize, shared->caps.maxRenderbufferSize), 1));
    }

    // Replaces the render target; on failure the one before stays.
    HRESULT BuildTarget(UINT width, UINT height, UINT samples) {
        GlRenderTarget made;
        // The new target is made before the old one is destroyed, so both exist for a moment. On
        // failure the old framebuffer is bound again, since creation may have changed the binding.
        if (!CreateRenderTarget(shared->state, width, height, samples, shared->width, shared->height, &made)) {
            shared->state.BindDrawFramebuffer(shared->target.Draw());
            return D3DERR_NOTAVAILABLE;
        }
        DestroyRenderTarget(shared->state, &shared->target);
        shared->target = made;
        shared->state.BindDrawFramebuffer(made.Draw());
        // The viewport covers the render size, which can differ from the back buffer's.
        shared->state.Viewport(0, 0, int(width), int(height));
        return S_OK;
    }

public:
    // GlSetRenderSize: 0 x 0 follows the back buffer.
    HRESULT SetRenderSize(UINT width, UINT height, UINT samples) {
        // Both sides must be zero or neither, which lets MakeBackBuffer test the width alone. A
        // change inside a scene is refused because it would replace the target being drawn into.
        if ((width == 0) != (height == 0) || InScene()) return D3DERR_INVALIDCALL;
        if (width > SizeLimit() || height > SizeLimit()) return D3DERR_INVALIDCALL;
        // Counts of 0 and 1 both mean no multisampling and are stored as 0.
        if (samples > 1 && samples > UINT(std::max(shared->caps.maxSamples, 0))) return D3DERR_INVALIDCALL;
        if (!Current()) return D3DERR_DEVICELOST;
        UINT w = width ? width : shared->width, h = height ? height : shared->height;
        const GlRenderTarget& t = shared->target;
        bool same = t.width == w && t.height == h && t.samples == (samples > 1 ? samples : 0);
        // An unchanged size and sample count keeps the target and the images in it.
        if (!same && FAILED(BuildTarget(w, h, samples))) return D3DERR_INVALIDCALL;
        // The sizes are stored as given, not as resolved: a request of 0 x 0 with 4 samples stays
        // 0 x 0, so after a Reset it follows the new back buffer with 4 samples.
        requestWidth = width, requestHeight = height, requestSamples = samples > 1 ? samples : 0;
        return S_OK;
    }

    // Whether Present waits for the display's refresh: vsync accepted on a window that shows
    // frames, with a hardware renderer (Mesa's software ones on X do not wait whatever they accept).
    bool PresentWaits() const {
        return context->canShow && context->HasWindowFramebuffer() && context->swapInterval && !shared->caps.software;
    }

    // Returns the last presented image at the render target's size, which need not be the back
    // buffer's. On failure the vector is emptied and the sizes are left alone.
    bool ReadPresented(std::vector<uint32_t>* argb, UINT* width, UINT* height) {
        const GlRenderTarget& t = shared->target;
        argb->resize(size_t(t.width) * t.height);
        if (!ReadTargetArgb(*shared, true, t.width, t.height, reinterpret_cast<uint8_t*>(argb->data()),
                            size_t(t.width) * 4)) {
            argb->clear();
            return false;
        }
        *width = t.width, *height = t.height;
        return true;
    }

private:
    // Direct3D's defaults, applied to OpenGL (at creation and Reset).
    void SetDefaults() {
        DeviceState defaults;
        SetDefaultDeviceState(&defaults, autoDepth);
        // All values are stored before any is applied, because applying one state can read
        // another: each blend factor is set together with its partner.
        renderStates = defaults.renderStates;
        stageStates = defaults.stageStates;
        // Walks every index, including numbers that name no state; those fall through the switch
        // and reach only the pipeline's own handling.
        for (UINT i = 0; i < kRenderStates; ++i) ApplyRenderState(D3DRENDERSTATETYPE(i));
        for (UINT stage = 0; stage < kStages; ++stage) {
            pipeline->ApplyStage(stage);
            ApplySampler(stage);
        }
        pipeline->ApplyTextureEnables();
        world = defaults.world;
        view = defaults.view;
        projection = defaults.projection;
        material = defaults.material;
        pipeline->ApplyMaterial();
        fvf = defaults.vertexShader;
    }

    // The pointers are borrowed without a reference, so they hold only as long as the buffers stay
    // bound.
    DrawInputs BoundDrawInputs() const override {
        DrawInputs in;
        in.vertexShader = fvf;
        in.stream = streamSource.get();
        in.stride = streamStride;
        in.indices = indices.get();
        in.baseVertex = baseVertex;
        return in;
    }

    void UnbindAll() {
        for (ComRef<GlTexture>& t : textures) t.reset();
        streamSource.reset();
        indices.reset();
        streamStride = baseVertex = 0;
        // The units are emptied through the state cache, so its record of what is bound stays in
        // step with the textures just released.
        if (shared->context)
            for (int i = 0; i < units; ++i) shared->state.BindTexture(i, 0);
    }

    // The render states every context has as states of its own; then the pipeline's part.
    void ApplyRenderState(D3DRENDERSTATETYPE state) {
        GlStateCache& s = shared->state;
        DWORD v = renderStates[state];
        switch (state) {
            case D3DRS_ZENABLE: s.Enable(GL_DEPTH_TEST, v != D3DZB_FALSE); break;
            case D3DRS_FILLMODE:
                s.PolygonMode(v == D3DFILL_POINT ? GL_POINT : v == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
                break;
            case D3DRS_ZWRITEENABLE: s.DepthMask(v != 0); break;
            case D3DRS_SRCBLEND:
            case D3DRS_DESTBLEND:
                // OpenGL sets both factors in one call, so a change of either state reads the
                // other from the array.
                s.BlendFunc(GlBlendFactor(renderStates[D3DRS_SRCBLEND]), GlBlendFactor(renderStates[D3DRS_DESTBLEND]));
                break;
            case D3DRS_CULLMODE:
                s.Enable(GL_CULL_FACE, v == D3DCULL_CW || v == D3DCULL_CCW);
                // Front faces are clockwise (set in Init), so culling clockwise triangles means
                // culling the front.
                if (v == D3DCULL_CW) s.CullFace(GL_FRONT);
                if (v == D3DCULL_CCW) s.CullFace(GL_BACK);
                break;
            case D3DRS_ZFUNC: s.DepthFunc(GlCompareFunc(v)); break;
            case D3DRS_DITHERENABLE: s.Enable(GL_DITHER, v != 0); break;
            case D3DRS_ALPHABLENDENABLE: s.Enable(GL_BLEND, v != 0); break;
            case D3DRS_STENCILENABLE: s.Enable(GL_STENCIL_TEST, v != 0); break;
            default: break;
        }
        pipeline->ApplyRenderState(state);
    }

    void ApplySampler(DWORD stage) {
        // The default states are applied for every stage, including those without a texture unit.
        if (int(stage) >= units) return;
        const auto& st = stageStates[stage];
        GlSampler s;
        // Any magnification filter other than linear, anisotropic included, becomes nearest.
        s.magFilter = st[D3DTSS_MAGFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
        // OpenGL has one minification setting where Direct3D has two, so the filter within a level
        // and the one between levels are combined.
        s.minFilter = GlMinFilter(st[D3DTSS_MINFILTER], st[D3DTSS_MIPFILTER]);
        s.wrapS = GlAddressMode(st[D3DTSS_ADDRESSU]);
        s.wrapT = GlAddressMode(st[D3DTSS_ADDRESSV]);
        shared->state.Sampler(int(stage), s);
    }

    // Binds the framebuffer drawn into, then the pipeline sets the rest of the draw.
    bool PrepareDraw(UINT first, UINT end, UINT attributeStart) {
        // Reading or presenting a frame may leave another framebuffer bound, so each draw states
        // its own. The vertices needed run from first up to, but not including, end.
        shared->state.BindDrawFramebuffer(shared->target.Draw());
        return pipeline->PrepareDraw(first, end, attributeStart);
    }

    std::unique_ptr<GlContext> context;
    std::shared_ptr<GlShared> shared;
    // Holds references to the shared record and to the device's states, and is declared after the
    // record so that it is destroyed before it.
    std::unique_ptr<GlPipeline> pipeline;  // fixed-function on compatibility contexts, else shaders
    // The render size set (0 x 0: the back buffer's) and its samples; kept through Reset.
    UINT requestWidth = 0, requestHeight = 0, requestSamples = 0;
    bool autoDepth = true;
    // Pixels read back by Present; kept as a member so that its storage is reused from frame to
    // frame.
    std::vector<uint32_t> frame;
    GLsync previousFrame = nullptr;  // the fence after the last presented frame

    ComRef<GlIndexBuffer> indices;  // SetIndices's buffer and base vertex
    UINT baseVertex = 0;
};

}  // namespace

int32_t GlSetRenderSize(IDirect3DDevice8* device, UINT width, UINT height, UINT msaaSamples) {
    // The cast gives null for a null pointer and for a device of another kind, and both are
    // refused. The other entry points below rely on the same test.
    auto* d = dynamic_cast<GlDevice*>(device);
    return d ? d->SetRenderSize(width, height, msaaSamples) : D3DERR_INVALIDCALL;
}

bool GlReadPresentedFrame(IDirect3DDevice8* device, std::vector<uint32_t>* argb, UINT* width, UINT* height) {
    auto* d = dynamic_cast<GlDevice*>(device);
    return d && argb && width && height && d->ReadPresented(argb, width, height);
}

bool GlPresentWaitsForDisplay(IDirect3DDevice8* device) {
    auto* d = dynamic_cast<GlDevice*>(device);
    return d && d->PresentWaits();
}

int32_t CreateGlDevice(std::unique_ptr<GlContext> context, const D3DPRESENT_PARAMETERS& params,
                       IDirect3DDevice8** device, const GlCaps* withoutFeatures) {
    // The context is taken by value, so it is released on every failure, this early one included.
    if (!device || !context) return D3DERR_INVALIDCALL;
    *device = nullptr;
    GlDevice* d = nullptr;
    HRESULT hr = HandOutNew<GlDevice>(&d, std::move(context));
    if (FAILED(hr)) return hr;
    hr = d->Init(params, withoutFeatures);
    if (FAILED(hr)) {
        // Drops the reference the new device was made with; its destructor then cleans up whatever
        // Init had managed to create, and the caller's pointer stays null.
        d->Release();
        return hr;
    }
    *device = d;
    return S_OK;
}

// The returned pointer keeps the record alive after the device is gone, but its context is null
// from then on.
std::shared_ptr<GlShared> GlDeviceShared(IDirect3DDevice8* device) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    return gl ? gl->Shared() : nullptr;
}
