// Direct3D state values as OpenGL's, for the states every context has (blending, depth and alpha
// comparisons, texture addressing and filtering). Values Direct3D 8 does not have give OpenGL's
// default for the state.
#pragma once

#include "platform/api/d3d8.h"
#include "platform/gl/gl_api.h"

GLenum GlBlendFactor(DWORD blend);  // a D3DBLEND; GL_ONE for others
GLenum GlCompareFunc(DWORD func);   // a D3DCMPFUNC; GL_ALWAYS for others
GLenum GlAddressMode(DWORD mode);   // a D3DTEXTUREADDRESS; GL_REPEAT for others
// The minification filter of a D3DTEXTUREFILTERTYPE and a mip filter (D3DTEXF_NONE: no mipmaps).
GLenum GlMinFilter(DWORD min, DWORD mip);
