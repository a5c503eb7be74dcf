// What selects a shader program of the shader device: the parts of the Direct3D state that change
// the shader text (vertex kind, lighting, shading, the texture stages that run and their
// operations, the alpha test). Values such as colours and matrices are uniforms, not key.
#pragma once

#include <compare>
#include <cstdint>

#include "platform/api/d3d8.h"

constexpr int kGlShaderStages = 8;

// A stage's colour or alpha operation, as the compatibility device's texture combiners do it.
enum class GlStageOp : uint8_t { Replace, Modulate, Add, AddSigned, Subtract };
// Where an operation's argument comes from. Current on stage 0 is the diffuse colour.
enum class GlStageArg : uint8_t { Diffuse, Current, Texture, Factor };

struct GlStageKey {
    bool runs = false;  // the stage and every one before it are enabled and it has a texture
    GlStageOp colourOp = GlStageOp::Replace, alphaOp = GlStageOp::Replace;
    GlStageArg colour1 = GlStageArg::Current, colour2 = GlStageArg::Current;  // colour2 only for two-argument ops
    GlStageArg alpha1 = GlStageArg::Current, alpha2 = GlStageArg::Current;
    auto operator<=>(const GlStageKey&) const = default;
};

struct GlShaderKey {
    bool screen = false;    // pre-transformed (XYZRHW) vertices
    bool lit = false;       // lighting on for world-space vertices: emissive + ambient, no lights
    bool flat = false;      // D3DSHADE_FLAT
    uint8_t alphaTest = 0;  // the D3DCMPFUNC the alpha test passes with; 0 for no test
    GlStageKey stages[kGlShaderStages];
    auto operator<=>(const GlShaderKey&) const = default;
};

// The key for the current states. renderStates has 256 entries, each stageStates[i] 32;
// textured[i] tells whether stage i has a texture.
GlShaderKey ShaderKeyOf(const DWORD* renderStates, const DWORD* const stageStates[kGlShaderStages],
                        const bool textured[kGlShaderStages], DWORD fvf);
