// The OpenGL headers as the device layer uses them: core and compatibility entry points are called
// directly (GLVND's libOpenGL exports them); what a context lacks is checked in GlCaps first.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
