// The desktop-only OpenGL entry points that the fixed-function pipeline (gl_fixed_pipeline.cpp) and
// the state cache name, for the web build, where WebGL has none of them. The device there always
// draws with the shader pipeline's OpenGL ES path (QueryGlCaps reports the ES profile for every
// WebGL context), so none is ever reached; should one be, it says which and stops rather than
// drawing wrong.
#include <cstdio>
#include <cstdlib>

#include "platform/gl/gl_api.h"

namespace {

[[noreturn]] void Unreachable(const char* name) {
    std::fprintf(stderr, "%s: not in WebGL (the compatibility device does not run in a browser)\n", name);
    std::abort();
}

}  // namespace

extern "C" {
void glAlphaFunc(GLenum, GLclampf) { Unreachable("glAlphaFunc"); }
void glClientActiveTexture(GLenum) { Unreachable("glClientActiveTexture"); }
void glClipControl(GLenum, GLenum) { Unreachable("glClipControl"); }
void glColor4f(GLfloat, GLfloat, GLfloat, GLfloat) { Unreachable("glColor4f"); }
void glColorMaterial(GLenum, GLenum) { Unreachable("glColorMaterial"); }
void glColorPointer(GLint, GLenum, GLsizei, const GLvoid*) { Unreachable("glColorPointer"); }
void glDisableClientState(GLenum) { Unreachable("glDisableClientState"); }
void glEnableClientState(GLenum) { Unreachable("glEnableClientState"); }
void glLightModelfv(GLenum, const GLfloat*) { Unreachable("glLightModelfv"); }
void glLightModeli(GLenum, GLint) { Unreachable("glLightModeli"); }
void glLoadMatrixf(const GLfloat*) { Unreachable("glLoadMatrixf"); }
void glMaterialf(GLenum, GLenum, GLfloat) { Unreachable("glMaterialf"); }
void glMaterialfv(GLenum, GLenum, const GLfloat*) { Unreachable("glMaterialfv"); }
void glNormalPointer(GLenum, GLsizei, const GLvoid*) { Unreachable("glNormalPointer"); }
void glPolygonMode(GLenum, GLenum) { Unreachable("glPolygonMode"); }
void glProvokingVertex(GLenum) { Unreachable("glProvokingVertex"); }
void glShadeModel(GLenum) { Unreachable("glShadeModel"); }
void glTexCoordPointer(GLint, GLenum, GLsizei, const GLvoid*) { Unreachable("glTexCoordPointer"); }
void glTexEnvi(GLenum, GLenum, GLint) { Unreachable("glTexEnvi"); }
}
