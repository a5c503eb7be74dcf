// Direct3DCreate8 on OpenGL: one adapter (the display SDL reports), the hardware device through
// SDL's OpenGL context and the reference rasterizer through Mesa's software renderer, each on the
// first profile that works (or the one PELMO_GL names). The hardware device's probe window becomes
// the application's window and its context the first hardware device's; the reference rasterizer
// is probed only when asked about.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/device/memory_resources.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_device.h"
#include "platform/gl/gl_resources.h"
#include "platform/gl/gl_window.h"

namespace {

// The context a probe of the hardware device made, kept on its hidden window. The application
// takes the window over as its own (CreateApplicationWindow), and the device's context is this
// one, current there; a device on another window (made with the same attributes) gets it moved
// there. Either way the driver sets up one window context, not two.
struct KeptProbe {
    SDL_Window* window = nullptr;
    bool adopted = false;  // the window is the application's now: not destroyed here
    std::unique_ptr<GlContext> context;

    void Drop() {
        context.reset();
        if (window && !adopted) SDL_DestroyWindow(window);
        window = nullptr;
        adopted = false;
    }
};

// Makes a context of the kind and profile and reads its capabilities. A context that serves goes
// into kept where one is given (the hardware device's); every other is dropped again.
bool ProbeCaps(D3DDEVTYPE type, GlProfile profile, GlCaps* caps, KeptProbe* kept) {
    std::string error;
    KeptProbe probe;
    if (type == D3DDEVTYPE_HAL) {
        GlSetWindowAttributes(profile);
        probe.window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!probe.window) return false;
        probe.context = CreateWindowGlContext(probe.window, &error, profile);
    } else {
        probe.context = CreateSoftwareGlContext(nullptr, &error, profile);
    }
    // A context of another profile than asked for (an old desktop one for compat) is not this backend.
    bool ok = probe.context && QueryGlCaps(caps) && caps->profile == profile;
    if (ok && kept) {
        kept->Drop();
        kept->context = std::move(probe.context);
        kept->window = std::exchange(probe.window, nullptr);
    }
    probe.Drop();
    return ok;
}

// The first profile of the choice that makes a usable context of the kind.
bool ProbeBackend(D3DDEVTYPE type, const GlProfileChoice& choice, GlCaps* caps, KeptProbe* kept) {
    GlProfile order[3];
    int n = GlProfilesToTry(choice, order);
    for (int i = 0; i < n; ++i)
        if (ProbeCaps(type, order[i], caps, kept)) return true;
    return false;
}

class GlDirect3D : public RefCounted<IDirect3D8> {
public:
    explicit GlDirect3D(const GlProfileChoice& c) : choice(c) {}

    bool Init() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        videoStarted = true;
        halKnown = ProbeBackend(D3DDEVTYPE_HAL, choice, &hal, &halProbe);
        // The application's window gets the attributes of the hardware device's profile.
        GlSetWindowAttributes(halKnown ? hal.profile : GlProfile::Compatibility);
        return halKnown || Caps(D3DDEVTYPE_REF);
    }

    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
        SDL_DisplayMode m;
        if (SDL_GetDesktopDisplayMode(0, &m) != 0) {
            *mode = {640, 480, 60, D3DFMT_X8R8G8B8};
            return S_OK;
        }
        mode->Width = UINT(m.w);
        mode->Height = UINT(m.h);
        mode->RefreshRate = UINT(m.refresh_rate);
        int bits = int(SDL_BITSPERPIXEL(m.format));
        mode->Format = bits == 16 ? D3DFMT_R5G6B5 : bits == 15 ? D3DFMT_X1R5G5B5 : D3DFMT_X8R8G8B8;
        return S_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override {
        if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
        const GlCaps* c = Caps(type);
        if (!c) return D3DERR_NOTAVAILABLE;
        *caps = D3DCAPS8{};
        caps->DeviceType = type;
        caps->AdapterOrdinal = 0;
        caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps->MaxUserClipPlanes = DWORD(c->maxClipPlanes);
        caps->MaxTextureWidth = caps->MaxTextureHeight = DWORD(c->maxTextureSize);
        return S_OK;
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthFormat) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        if (!Caps(type)) return D3DERR_NOTAVAILABLE;
        auto colour = [](D3DFORMAT f) {
            return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
        };
        if (!colour(adapterFormat) || !colour(renderTargetFormat)) return D3DERR_NOTAVAILABLE;
        // The depth buffer is always 24-bit depth with 8 bits of stencil.
        if (depthFormat == D3DFMT_D24X8 || depthFormat == D3DFMT_D24S8 || depthFormat == D3DFMT_D16) return S_OK;
        return D3DERR_NOTAVAILABLE;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice8** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != 0 || !params) return D3DERR_INVALIDCALL;
        HWND hwnd = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
        auto* window = reinterpret_cast<SDL_Window*>(hwnd);
        std::string error;
        std::unique_ptr<GlContext> context;
        if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF) return D3DERR_NOTAVAILABLE;
        const GlCaps* caps = Caps(type);
        if (!caps) return D3DERR_NOTAVAILABLE;
        if (type == D3DDEVTYPE_HAL && halProbe.context)
            context = MoveWindowGlContext(std::move(halProbe.context), window, &error);
        halProbe.Drop();  // one try: a device made later gets a context of its own
        if (type == D3DDEVTYPE_HAL && !context) context = CreateWindowGlContext(window, &error, caps->profile);
        if (type == D3DDEVTYPE_REF) context = CreateSoftwareGlContext(window, &error, caps->profile);
        if (!context) return D3DERR_NOTAVAILABLE;
        return CreateGlDevice(std::move(context), *params, device);
    }

    // The probe's hidden window made the application's, or null when there is none to give or the
    // flags ask for more than it takes.
    SDL_Window* AdoptProbeWindow(const char* title, int width, int height, Uint32 flags) {
        constexpr Uint32 kTaken = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN | SDL_WINDOW_HIDDEN;
        SDL_Window* window = halProbe.window;
        if (!window || halProbe.adopted || !halProbe.context || !(flags & SDL_WINDOW_OPENGL) || (flags & ~kTaken))
            return nullptr;
        // A Wayland compositor places a window by the size it has when it first maps, and the
        // probe's, made 1 x 1, kept its first place once grown (often off the output's edge):
        // there the application's window is made at its own size and the context moved onto it.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "wayland") == 0) return nullptr;
        halProbe.adopted = true;
        SDL_SetWindowTitle(window, title);
        SDL_SetWindowSize(window, width, height);
        // Where SDL puts a new window whose place is left to it: centred (the probe's 1 x 1 was).
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        SDL_SetWindowResizable(window, (flags & SDL_WINDOW_RESIZABLE) ? SDL_TRUE : SDL_FALSE);
        if (!(flags & SDL_WINDOW_HIDDEN)) SDL_ShowWindow(window);
        return window;
    }

protected:
    ~GlDirect3D() override {
        halProbe.Drop();
        if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

private:
    const GlCaps* Caps(D3DDEVTYPE type) {
        if (type == D3DDEVTYPE_HAL) return halKnown ? &hal : nullptr;
        if (type != D3DDEVTYPE_REF) return nullptr;
        if (!refProbed) {
            refProbed = true;
            refKnown = ProbeBackend(D3DDEVTYPE_REF, choice, &ref, nullptr);
        }
        return refKnown ? &ref : nullptr;
    }

    GlProfileChoice choice;
    bool videoStarted = false;
    bool halKnown = false, refProbed = false, refKnown = false;
    GlCaps hal, ref;
    KeptProbe halProbe;  // until the first device is made
};

}  // namespace

IDirect3D8* CreateGlDirect3D(const GlProfileChoice& choice) {
    auto* d3d = new (std::nothrow) GlDirect3D(choice);
    if (!d3d) return nullptr;
    if (!d3d->Init()) {
        d3d->Release();
        return nullptr;
    }
    return d3d;
}

SDL_Window* CreateApplicationWindow(IDirect3D8* d3d, const char* title, int width, int height, uint32_t flags) {
    SDL_Window* window = nullptr;
    if (auto* gl = dynamic_cast<GlDirect3D*>(d3d)) window = gl->AdoptProbeWindow(title, width, height, flags);
    if (!window)
        window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    // SDL's offscreen driver loads Mesa's with the window and unloads it with it.
    if (window) GlPinLoadedDrivers();
    return window;
}

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    const char* value = std::getenv("PELMO_GL");
    GlProfileChoice choice;
    if (!ParseGlProfileChoice(value, &choice)) {
        // No backend by that name is available: the same failure as no OpenGL at all.
        std::fprintf(stderr, "PELMO_GL=%s: expected compat, core or es\n", value);
        return nullptr;
    }
    return CreateGlDirect3D(choice);
}
