// Reading the current context's version, profile, extensions and limits.
#include "platform/gl/gl_caps.h"

#include <cstdio>
#include <cstring>

bool QueryGlCaps(GlCaps* caps) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) return false;
    const char* esPrefix = "OpenGL ES ";
    bool es = std::strncmp(version, esPrefix, std::strlen(esPrefix)) == 0;
    if (es) version += std::strlen(esPrefix);
    int major = 0, minor = 0;
    if (std::sscanf(version, "%d.%d", &major, &minor) != 2 || major < 3) return false;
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
    if (es) {
        caps->profile = GlProfile::Es;
    } else {
        GLint mask = 0;
        if (v >= 32) glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        // OpenGL 3.0 keeps the fixed-function pipeline; from 3.1 on only a compatibility context has it.
        bool fixedFunction = v < 31 || (mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) || has("GL_ARB_compatibility");
        if (fixedFunction)
            caps->profile = GlProfile::Compatibility;
        else if (v >= 33)
            caps->profile = GlProfile::Core;
        else
            return false;
    }
    // The ES path uses only what OpenGL ES 3.0 (and so WebGL 2) has, and three extensions where they
    // are offered: S3TC, clip control (glClipControlEXT, the same entry point as glClipControl) and
    // BGRA read-back.
    caps->clipControl = es ? has("GL_EXT_clip_control") : v >= 45 || has("GL_ARB_clip_control");
#ifdef __EMSCRIPTEN__
    // WebGL's EXT_clip_control has no entry point in Emscripten's GL library: depth is folded into
    // the projection there.
    caps->clipControl = false;
#endif
    caps->s3tc =
        has("GL_EXT_texture_compression_s3tc") || has("GL_WEBGL_compressed_texture_s3tc");  // WebGL names it so
    caps->samplers = es || v >= 33 || has("GL_ARB_sampler_objects");
    caps->provokingVertex = !es && (v >= 32 || has("GL_ARB_provoking_vertex"));
    caps->bgraRead = !es || has("GL_EXT_read_format_bgra");
    caps->packInvert = has("GL_MESA_pack_invert");
    caps->sync = es || v >= 32 || has("GL_ARB_sync");  // fence objects are part of OpenGL ES 3.0
#ifdef __EMSCRIPTEN__
    // WebGL waits on a fence with no timeout but zero (a longer one is an error); the browser paces
    // the frames there.
    caps->sync = false;
#endif
    caps->textureSwizzle = es || v >= 33 || has("GL_ARB_texture_swizzle") || has("GL_EXT_texture_swizzle");
#ifdef __EMSCRIPTEN__
    caps->textureSwizzle = false;  // WebGL 2 has no texture swizzle
#endif
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    caps->software = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                                  std::strstr(renderer, "swrast"));
    caps->maxClipPlanes = 0;
    if (!es) glGetIntegerv(GL_MAX_CLIP_PLANES, &caps->maxClipPlanes);  // GL_MAX_CLIP_DISTANCES in core
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &caps->maxTextureSize);
    glGetIntegerv(caps->profile == GlProfile::Compatibility ? GL_MAX_TEXTURE_UNITS : GL_MAX_TEXTURE_IMAGE_UNITS,
                  &caps->textureUnits);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &caps->maxRenderbufferSize);
    glGetIntegerv(GL_MAX_SAMPLES, &caps->maxSamples);
    while (glGetError() != GL_NO_ERROR) {
    }
    return true;
}
