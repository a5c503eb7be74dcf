// Reading the current context's version, extensions and limits.
#include "platform/gl/gl_caps.h"

#include <cstdio>
#include <cstring>

bool QueryGlCaps(GlCaps* caps) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2 || major < 3) return false;
    int v = major * 10 + minor;
    auto has = [](const char* name) {
        GLint n = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &n);
        for (GLint i = 0; i < n; ++i) {
            const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
            if (e && std::strcmp(e, name) == 0) return true;
        }
        return false;
    };
    caps->clipControl = v >= 45 || has("GL_ARB_clip_control");
    caps->s3tc = has("GL_EXT_texture_compression_s3tc");
    caps->samplers = v >= 33 || has("GL_ARB_sampler_objects");
    caps->provokingVertex = v >= 32 || has("GL_ARB_provoking_vertex");
    caps->sync = v >= 32 || has("GL_ARB_sync");
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    caps->software = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                                  std::strstr(renderer, "swrast"));
    glGetIntegerv(GL_MAX_CLIP_PLANES, &caps->maxClipPlanes);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &caps->maxTextureSize);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &caps->textureUnits);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &caps->maxRenderbufferSize);
    glGetIntegerv(GL_MAX_SAMPLES, &caps->maxSamples);
    while (glGetError() != GL_NO_ERROR) {
    }
    return true;
}
