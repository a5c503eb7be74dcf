// What the current OpenGL context offers beyond OpenGL 3.0 / OpenGL ES 3.0, read once when a device
// is created.
#pragma once

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_profile.h"

struct GlCaps {
    GlProfile profile = GlProfile::Compatibility;  // which device draws with the context
    bool clipControl = false;                      // glClipControl: clip depth 0..1 without touching the projection
    bool s3tc = false;                             // DXT1/3/5 uploaded compressed
    bool samplers = false;                         // sampler objects carry the per-stage filter and address states
    bool provokingVertex = false;
    bool bgraRead = false;    // glReadPixels takes GL_BGRA (desktop; ES with EXT_read_format_bgra)
    bool packInvert = false;  // MESA_pack_invert: glReadPixels gives the rows top to bottom itself
    bool sync = false;        // fence objects: Present waits for the frame before the last
    bool software = false;    // Mesa's software rasterisers (llvmpipe, softpipe, swrast)
    // GL_TEXTURE_SWIZZLE_*: 32-bit textures upload their B, G, R, A bytes as they are (not WebGL)
    bool textureSwizzle = false;
    int maxClipPlanes = 0;
    int maxTextureSize = 0;
    int maxRenderbufferSize = 0;
    int maxSamples = 0;    // largest multisample count of a renderbuffer
    int textureUnits = 1;  // fixed-function texture units, or fragment samplers for shaders
};

// Fills caps from the current context; false when it has neither the fixed-function pipeline of
// OpenGL 3.0 and later compatibility contexts, nor OpenGL 3.3 core, nor OpenGL ES 3.0.
bool QueryGlCaps(GlCaps* caps);
