// OpenGL contexts: SDL's on the window, and Mesa's software renderer through the EGL device platform,
// each for the compatibility, core or ES profile.
#include "platform/gl/gl_context.h"

#include <SDL2/SDL.h>
#if defined(PELMO_EGL)
#include <EGL/egl.h>
#include <EGL/eglext.h>
#endif
#include <dlfcn.h>
#if defined(__GLIBC__)
#include <link.h>
#endif

#include <cstring>
#include <memory>
#include <vector>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_caps.h"
#include "platform/gl/gl_device.h"
#include "platform/gl/gl_shared_reader.h"
#include "platform/gl/gl_surface_presenter.h"
#include "platform/gl/gl_window.h"

namespace {

bool pinDrivers = true;  // GlSetDriverPinning

#if defined(__GLIBC__)
// Mesa's drivers by file name: <name>_dri.so, whichever route its loader took to the name
// (software, kms_swrast, the GPU's), and libgallium-<version>.so where the drivers are one library.
bool IsMesaDriver(const char* path) {
    size_t n = path ? std::strlen(path) : 0;
    if (n > 7 && std::strcmp(path + n - 7, "_dri.so") == 0) return true;
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    return slash && std::strncmp(slash + 1, "libgallium", 10) == 0;
}
#endif
}  // namespace

void GlSetDriverPinning(bool pin) { pinDrivers = pin; }

// Mesa unloads its driver when the last display goes; memory the driver keeps past its contexts
// then shows as leaked. Pinned, that memory stays reachable from the driver's own data. (glibc's
// loader lists the loaded libraries; elsewhere nothing is pinned.)
void GlPinLoadedDrivers() {
    if (!pinDrivers) return;
#if defined(__GLIBC__)
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (IsMesaDriver(info->dlpi_name)) {
                void* handle = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
                (void)handle;  // never closed: the reference is the pin
            }
            return 0;
        },
        nullptr);
#endif
}

namespace {
bool WindowCanShow(SDL_Window* window) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return window && !(driver && std::strcmp(driver, "offscreen") == 0);
}

}  // namespace

namespace {
GlProfile windowProfile = GlProfile::Compatibility;
}  // namespace

void GlSetWindowAttributes() { GlSetWindowAttributes(windowProfile); }

void GlSetWindowAttributes(GlProfile profile) {
    windowProfile = profile;
    GlSetContextAttributes(profile);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

void GlSetContextAttributes(GlProfile profile) {
    switch (profile) {
        case GlProfile::Compatibility:
            // SDL's defaults: any version; Mesa gives its newest compatibility context.
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
            break;
        case GlProfile::Core:
            // Forward-compatible: what macOS requires of a core context.
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
            break;
        case GlProfile::Es:
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
            break;
    }
}

// ---- the window context ----

namespace {
class WindowGlContext : public GlContext {
public:
    ~WindowGlContext() override {
        presenter.reset();
        DropReader();
        if (context) {
            // Only this context is let go: another device's may be the current one.
            if (SDL_GL_GetCurrentContext() == context) SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
        }
    }
    void WindowSize(int* width, int* height) override {
        if (throughSurface)
            SDL_GetWindowSize(window, width, height);
        else
            SDL_GL_GetDrawableSize(window, width, height);
    }
    bool HasWindowFramebuffer() const override { return !throughSurface; }
    void Swap() override { SDL_GL_SwapWindow(window); }
    GlSurfacePresenter* SurfacePresenter() override {
        if (!presenter && throughSurface) presenter = std::make_unique<GlSurfacePresenter>(window);
        return presenter.get();
    }
    GlSharedReader* SharedReader() override { return reader.get(); }
    // The shared reader and its context, made where frames go through the surface, as this context
    // is made current on its window (while the window is surely there: SDL makes a context on a
    // window another client destroyed from a visual of garbage). This context is current after.
    void MakeReader() {
        DropReader();
        GlCaps caps;
        if (!throughSurface || !QueryGlCaps(&caps)) return;
        GlSetContextAttributes(profile);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        readerContext = SDL_GL_CreateContext(window);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        if (!BindAgain() || !readerContext) return DropReader();
        SDL_Window* w = window;
        SDL_GLContext c = readerContext;
        // Let go through GLX itself: SDL would wait for the X server there (XSync), and after the
        // connection's end Xlib keeps the display locked for the device's thread.
        using GetDisplay = void* (*)();
        using MakeCurrent = int (*)(void*, unsigned long, void*);
        auto getDisplay = reinterpret_cast<GetDisplay>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
        auto makeCurrent = reinterpret_cast<MakeCurrent>(SDL_GL_GetProcAddress("glXMakeCurrent"));
        // SDL keeps data of its own for the thread (its current context, its error text), freed with
        // SDL_TLSCleanup as the thread is not one of SDL's.
        reader = std::make_unique<GlSharedReader>(
            [w, c] {
                if (SDL_GL_MakeCurrent(w, c) == 0) return true;
                SDL_TLSCleanup();
                return false;
            },
            [getDisplay, makeCurrent] {
                void* display = getDisplay ? getDisplay() : nullptr;
                if (display && makeCurrent) makeCurrent(display, 0, nullptr);
                SDL_TLSCleanup();
            },
            caps);
        if (!reader->Usable()) DropReader();  // waits for the thread to have made its context current
    }
    void DropReader() {
        reader.reset();  // its thread lets its context go
        if (readerContext) SDL_GL_DeleteContext(readerContext);
        readerContext = nullptr;
    }

    SDL_GLContext context = nullptr;
    GlProfile profile = GlProfile::Compatibility;
    // Mesa's software renderer on X: frames go through the window's SDL surface instead of the
    // context's own window buffer. That buffer takes its size from the window at every frame, and
    // a window destroyed by another client leaves it a size of garbage the renderer then crashes
    // on; the surface only loses an image (an X error, which the framework ignores).
    bool throughSurface = false;
    std::unique_ptr<GlSurfacePresenter> presenter;
    std::unique_ptr<GlSharedReader> reader;
    SDL_GLContext readerContext = nullptr;

protected:
    bool Bind() override { return SDL_GL_MakeCurrent(window, context) == 0; }
};
}  // namespace

namespace {
// What depends on the window a context is current on: whether frames can be seen, vsync, and
// whether they go through the window's SDL surface.
void ChooseWindowPresentation(WindowGlContext* c) {
    c->canShow = WindowCanShow(c->window);
    // Vsync, adaptive (late frames are not held for the next refresh) where the driver offers it.
    c->swapInterval = c->canShow && (SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* driver = SDL_GetCurrentVideoDriver();
    bool software = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                                 std::strstr(renderer, "swrast"));
    c->throughSurface = false;
    if (c->canShow && software && driver && std::strcmp(driver, "x11") == 0) {
        c->throughSurface = true;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // a plain surface, no renderer of SDL's
    }
    c->MakeReader();
}
}  // namespace

std::unique_ptr<GlContext> CreateWindowGlContext(SDL_Window* window, std::string* error, GlProfile profile) {
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        *error = "the window was not created with SDL_WINDOW_OPENGL";
        return nullptr;
    }
    auto c = std::make_unique<WindowGlContext>();
    c->window = window;
    c->profile = profile;
    GlSetContextAttributes(profile);
    c->context = SDL_GL_CreateContext(window);
    GlPinLoadedDrivers();  // loaded with the window or with the context, even when that failed
    if (!c->context) {
        *error = SDL_GetError();
        return nullptr;
    }
    if (!c->MakeCurrent()) {
        *error = SDL_GetError();
        return nullptr;
    }
    ChooseWindowPresentation(c.get());
    return c;
}

std::unique_ptr<GlContext> MoveWindowGlContext(std::unique_ptr<GlContext> context, SDL_Window* window,
                                               std::string* error) {
    auto* c = dynamic_cast<WindowGlContext*>(context.get());
    if (!c || !window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        *error = "not a window context, or a window without SDL_WINDOW_OPENGL";
        return nullptr;
    }
    c->presenter.reset();  // made again for the new window when needed
    c->DropReader();
    c->window = window;
    if (!c->BindAgain()) {
        *error = SDL_GetError();
        return nullptr;
    }
    ChooseWindowPresentation(c);
    return context;
}

// ---- the software context ----

#if defined(PELMO_EGL)
namespace {
class SoftwareGlContext : public GlContext {
public:
    ~SoftwareGlContext() override {
        presenter.reset();
        if (display != EGL_NO_DISPLAY) {
            eglBindAPI(api);  // the current context asked about is that of the bound API
            if (eglGetCurrentContext() == context)
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
            eglTerminate(display);
        }
    }
    void WindowSize(int* width, int* height) override { SDL_GetWindowSize(window, width, height); }
    bool HasWindowFramebuffer() const override { return false; }
    GlSurfacePresenter* SurfacePresenter() override {
        if (!presenter && window) presenter = std::make_unique<GlSurfacePresenter>(window);
        return presenter.get();
    }

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLenum api = EGL_OPENGL_API;
    std::unique_ptr<GlSurfacePresenter> presenter;

protected:
    bool Bind() override { return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE; }
};

bool HasWord(const char* list, const char* word) {
    if (!list) return false;
    size_t n = std::strlen(word);
    for (const char* p = std::strstr(list, word); p; p = std::strstr(p + 1, word))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0)) return true;
    return false;
}
}  // namespace

std::unique_ptr<GlContext> CreateSoftwareGlContext(SDL_Window* window, std::string* error, GlProfile profile) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasWord(clientExtensions, "EGL_EXT_device_enumeration") ||
        !HasWord(clientExtensions, "EGL_EXT_platform_device")) {
        *error = "EGL cannot enumerate devices";
        return nullptr;
    }
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryDeviceString =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!queryDevices || !queryDeviceString || !getPlatformDisplay) {
        *error = "EGL device functions missing";
        return nullptr;
    }
    EGLint count = 0;
    if (!queryDevices(0, nullptr, &count) || count <= 0) {
        *error = "no EGL devices";
        return nullptr;
    }
    std::vector<EGLDeviceEXT> devices(static_cast<size_t>(count));
    queryDevices(count, devices.data(), &count);
    EGLDeviceEXT software = EGL_NO_DEVICE_EXT;
    for (EGLint i = 0; i < count && software == EGL_NO_DEVICE_EXT; ++i)
        if (HasWord(queryDeviceString(devices[size_t(i)], EGL_EXTENSIONS), "EGL_MESA_device_software"))
            software = devices[size_t(i)];
    if (software == EGL_NO_DEVICE_EXT) {
        *error = "no software EGL device";
        return nullptr;
    }
    auto c = std::make_unique<SoftwareGlContext>();
    c->window = window;
    c->canShow = WindowCanShow(window);
    c->display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, software, nullptr);
    bool initialised = c->display != EGL_NO_DISPLAY && eglInitialize(c->display, nullptr, nullptr);
    GlPinLoadedDrivers();  // eglInitialize loads the driver; eglTerminate would unload it
    if (!initialised) {
        c->display = EGL_NO_DISPLAY;
        *error = "the software EGL display cannot be initialised";
        return nullptr;
    }
    bool es = profile == GlProfile::Es;
    c->api = es ? EGL_OPENGL_ES_API : EGL_OPENGL_API;
    if (!HasWord(eglQueryString(c->display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context") || !eglBindAPI(c->api)) {
        *error = "the software EGL display has no surfaceless OpenGL";
        return nullptr;
    }
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                       0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(c->display, configAttributes, &config, 1, &configs) || configs < 1) {
        *error = std::string("no ") + GlProfileName(profile) + " config on the software EGL display";
        return nullptr;
    }
    const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                    EGL_NONE};
    const EGLint core[] = {EGL_CONTEXT_MAJOR_VERSION,
                           3,
                           EGL_CONTEXT_MINOR_VERSION,
                           3,
                           EGL_CONTEXT_OPENGL_PROFILE_MASK,
                           EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                           EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE,
                           EGL_TRUE,
                           EGL_NONE};
    const EGLint esContext[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    const EGLint* contextAttributes = es ? esContext : profile == GlProfile::Core ? core : compatibility;
    c->context = eglCreateContext(c->display, config, EGL_NO_CONTEXT, contextAttributes);
    if (c->context == EGL_NO_CONTEXT) {
        *error = std::string("the software OpenGL context (") + GlProfileName(profile) + ") cannot be created";
        return nullptr;
    }
    if (!c->MakeCurrent()) {
        *error = "the software OpenGL context cannot be made current";
        return nullptr;
    }
    if (window) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return c;
}
#else
// Built without EGL: no reference rasterizer.
std::unique_ptr<GlContext> CreateSoftwareGlContext(SDL_Window*, std::string* error, GlProfile) {
    *error = "built without EGL";
    return nullptr;
}
#endif
