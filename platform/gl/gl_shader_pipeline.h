// The shader device's drawing: what the fixed-function device gets from OpenGL's fixed pipeline,
// done with vertex buffers, one vertex array object and programs chosen by shader key, on OpenGL
// 3.3 core and OpenGL ES 3.0 alike. The device keeps its Direct3D states as records; a draw reads
// them here (the states OpenGL has as such, depth, blending, culling, go through the state cache
// as on the compatibility device).
#pragma once

#include "platform/api/com_ref.h"
#include "platform/api/d3d8.h"
#include "platform/gl/gl_resources.h"
#include "platform/gl/gl_shader_programs.h"

// What a draw reads of the device's records.
struct GlDrawState {
    const DWORD* renderStates = nullptr;             // 256 values, by D3DRENDERSTATETYPE
    const DWORD* stageStates[kGlShaderStages] = {};  // 32 values each, by D3DTEXTURESTAGESTATETYPE
    const ComRef<GlTexture>* textures = nullptr;     // per stage
    int units = 1;                                   // stages that can have a texture
    const D3DMATRIX* world = nullptr;
    const D3DMATRIX* view = nullptr;
    const D3DMATRIX* projection = nullptr;
    const D3DMATERIAL8* material = nullptr;
    GlVertexBuffer* stream = nullptr;
    UINT stride = 0;
    DWORD fvf = 0;
};

class GlShaderPipeline {
public:
    explicit GlShaderPipeline(GlShared& shared);
    // Makes and binds the vertex array object (context current); false when it cannot.
    bool Init();
    void Release();  // programs and the vertex array object (context current)
    // Sets the program, its uniforms, the vertex attributes and the textures for a draw of the
    // stream's vertices [first, end): vertex i of the draw is vertex attributeStart + i of the stream
    // (attributeStart is first for screen vertices). False when the draw cannot be made.
    bool PrepareDraw(const GlDrawState& state, UINT first, UINT end, UINT attributeStart);
    size_t ProgramCount() const { return programs.Count(); }

private:
    GlShared& shared;
    GLuint vertexArray = 0;
    // Screen vertices are drawn from here: the range a draw uses, uploaded for that draw. Their
    // buffers (a quad made, filled and released per draw by the effects) get no GL buffer of their own.
    GLuint screenBuffer = 0;
    GlProgramCache programs;
};
