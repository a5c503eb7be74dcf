// The two ways the OpenGL device draws, as peers behind one interface: the fixed-function pipeline
// of compatibility contexts (gl_fixed_pipeline.h) and the shaders of OpenGL 3.3 core and OpenGL ES
// 3.0 (gl_shader_pipeline.h). The device keeps the Direct3D state (GlDeviceState), applies what
// every context has as state of its own (depth, blending, culling, fill mode, samplers, bound
// textures, the framebuffer) and tells its pipeline of each change; the pipeline does the rest,
// from the record it is given (the shader pipeline mostly at the draw, through its program).
// A pipeline calls OpenGL only with the device's context current, through the state cache.
#pragma once

#include <array>

#include "platform/api/com_ref.h"
#include "platform/api/d3d8.h"
#include "platform/device/device_rules.h"
#include "platform/gl/gl_resources.h"

// The device's Direct3D state, as its pipeline reads it; only the device writes it.
struct GlDeviceState {
    std::array<DWORD, kRenderStateCount> renderStates{};                            // by D3DRENDERSTATETYPE
    std::array<std::array<DWORD, kStageStateCount>, kTextureStages> stageStates{};  // by D3DTEXTURESTAGESTATETYPE
    D3DMATRIX world{}, view{}, projection{};
    D3DMATERIAL8 material{};
    ComRef<GlTexture> textures[kTextureStages];  // bound per stage
    ComRef<GlVertexBuffer> streamSource;         // stream 0
    UINT streamStride = 0;                       // bytes per vertex of stream 0
    DWORD fvf = 0;                               // the vertex shader: a flexible vertex format, 0 when none
    int units = 1;                               // stages that can have a texture (the context's units)
};

class GlPipeline {
public:
    virtual ~GlPipeline() = default;
    // Sets up what the pipeline keeps for the context's life; false when it cannot.
    virtual bool Init() = 0;
    // Deletes the pipeline's OpenGL objects.
    virtual void Release() = 0;

    // A render state changed (the device has applied what every context has of it).
    virtual void ApplyRenderState(D3DRENDERSTATETYPE state) = 0;
    // The colour or alpha operation or an argument of a stage changed.
    virtual void ApplyStage(DWORD stage) = 0;
    // A stage's texture or colour operation changed: which stages sample.
    virtual void ApplyTextureEnables() = 0;
    virtual void ApplyMaterial() = 0;

    // Sets what a draw of the stream's vertices [first, end) reads (arrays or attributes, matrices,
    // textures, the program): vertex i of the draw is vertex attributeStart + i of the stream
    // (attributeStart is first for screen vertices). False when the draw cannot be made.
    virtual bool PrepareDraw(UINT first, UINT end, UINT attributeStart) = 0;
};
