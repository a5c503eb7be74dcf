// The GLSL of the shader pipeline, written once for OpenGL 3.3 core and OpenGL ES 3.0: a vertex and a
// fragment template (gl_shader_source.cpp) whose #if switches take the variant of a shader key from
// the #define lines put before them, after the API's version line (and ES's precision).
#pragma once

#include <string>

#include "platform/gl/gl_profile.h"
#include "platform/gl/gl_shader_key.h"

// Where the vertex shader reads its attributes.
constexpr unsigned kGlPositionAttribute = 0;  // x, y, z (w 1), or x, y, z, rhw of screen vertices
constexpr unsigned kGlColourAttribute = 1;    // the D3DCOLOR's bytes B, G, R, A, normalised
constexpr unsigned kGlTexCoordAttribute = 2;  // u, v

// Uniforms: u_transform (mat4, Direct3D's row-vector matrix as stored: world x view x projection,
// or the pixel projection of screen vertices), u_lit (vec4, the lit colour), u_factor (vec4, the
// texture factor), u_alphaRef (float, 0..1) and u_texture0..7 (the samplers of stages 0..7).
struct GlShaderSource {
    std::string vertex, fragment;
};

// depthZeroToOne: the context clips depth to 0..w (glClipControl), so screen vertices clamp to that.
GlShaderSource ShaderSourceOf(const GlShaderKey& key, GlProfile profile, bool depthZeroToOne);
