// Building a shader key from the Direct3D render and texture-stage states.
#include "platform/gl/gl_shader_key.h"

namespace {

GlStageArg ArgOf(DWORD arg) {
    switch (arg & D3DTA_SELECTMASK) {  // modifier bits (complement, alpha replicate) are ignored, as the combiners do
        case D3DTA_DIFFUSE: return GlStageArg::Diffuse;
        case D3DTA_TEXTURE: return GlStageArg::Texture;
        case D3DTA_TFACTOR: return GlStageArg::Factor;
        default: return GlStageArg::Current;
    }
}

// One Direct3D operation and its two arguments, normalised so that equal effects give equal keys.
void OpOf(DWORD op, DWORD arg1, DWORD arg2, GlStageOp* out, GlStageArg* first, GlStageArg* second) {
    *first = ArgOf(arg1);
    *second = ArgOf(arg2);
    switch (op) {
        case D3DTOP_SELECTARG1: *out = GlStageOp::Replace; break;
        case D3DTOP_SELECTARG2: *out = GlStageOp::Replace, *first = *second; break;
        case D3DTOP_DISABLE: *out = GlStageOp::Replace, *first = GlStageArg::Current; break;
        case D3DTOP_ADD: *out = GlStageOp::Add; break;
        case D3DTOP_ADDSIGNED: *out = GlStageOp::AddSigned; break;
        case D3DTOP_SUBTRACT: *out = GlStageOp::Subtract; break;
        default: *out = GlStageOp::Modulate; break;  // MODULATE, and the operations not offered
    }
    if (*out == GlStageOp::Replace) *second = GlStageArg::Current;
}

}  // namespace

GlShaderKey ShaderKeyOf(const DWORD* rs, const DWORD* const stageStates[kGlShaderStages],
                        const bool textured[kGlShaderStages], DWORD fvf) {
    GlShaderKey key;
    key.screen = (fvf & D3DFVF_XYZRHW) != 0;
    key.lit = !key.screen && rs[D3DRS_LIGHTING] != 0;  // Direct3D does not light screen vertices
    key.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    DWORD func = rs[D3DRS_ALPHAFUNC];
    // The test passes everything when off, and with ALWAYS (or no valid function, as the default 0).
    if (rs[D3DRS_ALPHATESTENABLE] != 0 && func >= D3DCMP_NEVER && func < D3DCMP_ALWAYS) key.alphaTest = uint8_t(func);
    bool enabled = true;
    for (int i = 0; i < kGlShaderStages; ++i) {
        const DWORD* st = stageStates[i];
        enabled = enabled && st[D3DTSS_COLOROP] != D3DTOP_DISABLE;
        GlStageKey& k = key.stages[i];
        if (!enabled || !textured[i]) continue;  // passes the colour and alpha before it on
        k.runs = true;
        OpOf(st[D3DTSS_COLOROP], st[D3DTSS_COLORARG1], st[D3DTSS_COLORARG2], &k.colourOp, &k.colour1, &k.colour2);
        OpOf(st[D3DTSS_ALPHAOP], st[D3DTSS_ALPHAARG1], st[D3DTSS_ALPHAARG2], &k.alphaOp, &k.alpha1, &k.alpha2);
    }
    return key;
}
