// The OpenGL headers as the device layer uses them: core and compatibility entry points are called
// directly (GLVND's libOpenGL exports them); what a context lacks is checked in GlCaps first.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

// What the current context offers beyond OpenGL 3.0, read once when a device is created.
struct GlCaps {
    bool clipControl = false;   // glClipControl: clip depth 0..1 without touching the projection
    bool s3tc = false;          // DXT1/3/5 uploaded compressed
    bool samplers = false;      // sampler objects carry the per-stage filter and address states
    bool provokingVertex = false;
    int maxClipPlanes = 0;
    int maxTextureSize = 0;
    int textureUnits = 1;       // fixed-function texture units
};

// Fills caps from the current context; false when it is older than OpenGL 3.0 (no framebuffer objects).
bool QueryGlCaps(GlCaps* caps);
