// What the current OpenGL context offers beyond OpenGL 3.0, read once when a device is created.
#pragma once

#include "platform/gl/gl_api.h"

struct GlCaps {
    bool clipControl = false;   // glClipControl: clip depth 0..1 without touching the projection
    bool s3tc = false;          // DXT1/3/5 uploaded compressed
    bool samplers = false;      // sampler objects carry the per-stage filter and address states
    bool provokingVertex = false;
    bool sync = false;          // fence objects: Present waits for the frame before the last
    bool software = false;      // Mesa's software rasterisers (llvmpipe, softpipe, swrast)
    int maxClipPlanes = 0;
    int maxTextureSize = 0;
    int maxRenderbufferSize = 0;
    int maxSamples = 0;         // largest multisample count of a renderbuffer
    int textureUnits = 1;       // fixed-function texture units
};

// Fills caps from the current context; false when it is older than OpenGL 3.0 (no framebuffer objects).
bool QueryGlCaps(GlCaps* caps);
