// Collecting OpenGL's error messages through glDebugMessageCallback.
#include "platform/testing/gl_error_log.h"

#include <mutex>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_caps.h"

namespace {

// Gathers the error messages OpenGL hands to a debug callback into one process-wide list guarded
// by a mutex. StartGlErrorLog empties the list and registers the callback on the current context.
// The readers work on a copy taken under the lock.
std::mutex logged;
std::vector<std::string> errors;

void GLAPIENTRY Collect(GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message, const void*) {
    if (type != GL_DEBUG_TYPE_ERROR) return;
    std::lock_guard<std::mutex> lock(logged);
    // A negative length marks a null-terminated message, whose size is then measured.
    errors.emplace_back(message, length >= 0 ? size_t(length) : std::string(message).size());
}

}  // namespace

bool StartGlErrorLog() {
    {
        std::lock_guard<std::mutex> lock(logged);
        errors.clear();
    }
    GlCaps caps;
    if (!QueryGlCaps(&caps)) return false;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    int v = major * 10 + minor;
    if (v < (caps.profile == GlProfile::Es ? 32 : 43)) return false;
    glEnable(GL_DEBUG_OUTPUT);
    // Errors arrive before the offending call returns, so a test can read them straight after it.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(Collect, nullptr);
    return glGetError() == GL_NO_ERROR;
}

std::vector<std::string> GlErrorsLogged() {
    std::lock_guard<std::mutex> lock(logged);
    return errors;
}

std::string GlErrorReport() {
    std::vector<std::string> e = GlErrorsLogged();
    return e.empty() ? "" : std::to_string(e.size()) + " GL calls refused, the first: " + e.front();
}
