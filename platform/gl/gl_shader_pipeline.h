// The shader pipeline of OpenGL 3.3 core and OpenGL ES 3.0 contexts: what the fixed-function
// pipeline gets from OpenGL, done with vertex buffers, one vertex array object and programs chosen
// by shader key. It reads the device's states at each draw (the states OpenGL has as such, depth,
// blending, culling, the device applies as on compatibility contexts), so a change of state only
// selects another program or uniform value at the next draw.
#pragma once

#include "platform/gl/gl_pipeline.h"
#include "platform/gl/gl_shader_programs.h"

class GlShaderPipeline final : public GlPipeline {
public:
    GlShaderPipeline(GlShared& shared, const GlDeviceState& state);
    // Makes and binds the vertex array object; false when it cannot.
    bool Init() override;
    void Release() override;  // programs, the screen-vertex buffer and the vertex array object
    void ApplyRenderState(D3DRENDERSTATETYPE) override {}
    void ApplyStage(DWORD) override {}
    void ApplyTextureEnables() override {}
    void ApplyMaterial() override {}
    bool PrepareDraw(UINT first, UINT end, UINT attributeStart) override;

private:
    GlShared& shared;
    const GlDeviceState& state;
    const DWORD* stageStates[kGlShaderStages];  // each stage's states in the record, for ShaderKeyOf
    GLuint vertexArray = 0;
    // Screen vertices are drawn from here: the range a draw uses, uploaded for that draw. Their
    // buffers (a quad made, filled and released per draw by the effects) get no GL buffer of their own.
    GLuint screenBuffer = 0;
    GlProgramCache programs;
};
