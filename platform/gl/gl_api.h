// The OpenGL headers as the device layer uses them: core, compatibility and ES entry points are
// called directly (GLVND's libOpenGL exports them and dispatches to the current context, ES ones
// included); what a context lacks is checked in GlCaps first.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
