// The device's context in a web page: WebGL 2 (OpenGL ES 3.0 to the device) on a canvas named by
// its CSS selector, made through emscripten_webgl_create_context. A canvas has one WebGL context
// for its life, so every GlContext on a canvas shares its handle and none destroys it. Frames are
// blitted into the canvas's framebuffer; the browser shows them when the frame callback returns,
// so there is no swap.
#include <emscripten/html5.h>

#include <map>
#include <string>

#include "platform/gl/gl_context.h"

namespace {

class CanvasGlContext : public GlContext {
public:
    CanvasGlContext(std::string selector, EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle)
        : selector(std::move(selector)), handle(handle) {
        canShow = true;
    }
    void WindowSize(int* width, int* height) override {
        if (emscripten_get_canvas_element_size(selector.c_str(), width, height) != EMSCRIPTEN_RESULT_SUCCESS)
            *width = *height = 0;
    }
    bool HasWindowFramebuffer() const override { return true; }

protected:
    bool Bind() override { return emscripten_webgl_make_context_current(handle) == EMSCRIPTEN_RESULT_SUCCESS; }

private:
    std::string selector;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle;
};

}  // namespace

std::unique_ptr<GlContext> CreateCanvasGlContext(const char* selector, std::string* error) {
    static std::map<std::string, EMSCRIPTEN_WEBGL_CONTEXT_HANDLE> handles;
    std::string name = selector ? selector : "";
    auto found = handles.find(name);
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle = found != handles.end() ? found->second : 0;
    if (handle <= 0) {
        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        attributes.majorVersion = 2;
        attributes.minorVersion = 0;
        attributes.alpha = EM_FALSE;  // the page shows the frame opaque, whatever its alpha
        attributes.depth = EM_FALSE;  // the device draws into framebuffer objects of its own
        attributes.stencil = EM_FALSE;
        attributes.antialias = EM_FALSE;
        attributes.preserveDrawingBuffer = EM_FALSE;
        attributes.enableExtensionsByDefault = EM_TRUE;
        handle = emscripten_webgl_create_context(name.c_str(), &attributes);
        if (handle <= 0) {
            if (error) *error = "no WebGL 2 context on " + name;
            return nullptr;
        }
        handles[name] = handle;
    }
    auto context = std::make_unique<CanvasGlContext>(name, handle);
    if (!context->MakeCurrent()) {
        if (error) *error = "the WebGL 2 context on " + name + " cannot be made current";
        return nullptr;
    }
    return context;
}
