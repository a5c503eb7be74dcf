// The fixed-function pipeline of compatibility contexts: client arrays, the matrix stacks,
// GL_COMBINE texture environments per stage, the alpha test, fixed-function lighting and material.
#pragma once

#include <vector>

#include "platform/gl/gl_pipeline.h"

class GlFixedPipeline final : public GlPipeline {
public:
    GlFixedPipeline(GlShared& shared, const GlDeviceState& state) : shared(shared), state(state) {}
    bool Init() override;
    void Release() override {}  // nothing of its own in OpenGL
    void ApplyRenderState(D3DRENDERSTATETYPE renderState) override;
    void ApplyStage(DWORD stage) override;
    void ApplyTextureEnables() override;
    void ApplyMaterial() override;
    bool PrepareDraw(UINT first, UINT end, UINT attributeStart) override;

private:
    // Offsets of the parts of a vertex of the flexible vertex format.
    struct VertexLayout {
        bool rhw = false;
        UINT normal = 0, diffuse = 0, texture = 0;  // offsets, when present
        bool hasNormal = false, hasDiffuse = false, hasTexture = false;
    };
    // The layout of a format the device accepted (XYZ or XYZRHW, then normal, diffuse, one texture).
    static VertexLayout LayoutOf(DWORD fvf);
    void LoadProjection(const D3DMATRIX& projection);

    GlShared& shared;
    const GlDeviceState& state;
    std::vector<float> scratch;  // screen vertices converted for a draw
    DWORD layoutFvf = 0;         // the format layout was made for
    VertexLayout layout;
};
