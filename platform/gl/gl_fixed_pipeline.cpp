// Drawing with OpenGL's fixed-function pipeline: texture combiners, client arrays, matrices.
#include "platform/gl/gl_fixed_pipeline.h"

#include <cstring>

#include "platform/gl/gl_state_values.h"
#include "platform/gl/gl_transforms.h"

namespace {

GLenum TextureArg(DWORD arg) {
    switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: return GL_PRIMARY_COLOR;
        case D3DTA_TEXTURE: return GL_TEXTURE;
        case D3DTA_TFACTOR: return GL_CONSTANT;
        default: return GL_PREVIOUS;  // D3DTA_CURRENT (on stage 0 the diffuse colour)
    }
}

// One Direct3D operation as a GL_COMBINE function and its two sources.
void CombineOf(DWORD op, DWORD arg1, DWORD arg2, GLenum* combine, GLenum* source0, GLenum* source1) {
    *source0 = TextureArg(arg1);
    *source1 = TextureArg(arg2);
    switch (op) {
        case D3DTOP_SELECTARG1: *combine = GL_REPLACE; break;
        case D3DTOP_SELECTARG2: *combine = GL_REPLACE, *source0 = *source1; break;
        case D3DTOP_DISABLE: *combine = GL_REPLACE, *source0 = GL_PREVIOUS; break;
        case D3DTOP_ADD: *combine = GL_ADD; break;
        case D3DTOP_ADDSIGNED: *combine = GL_ADD_SIGNED; break;
        case D3DTOP_SUBTRACT: *combine = GL_SUBTRACT; break;
        default: *combine = GL_MODULATE; break;
    }
}

}  // namespace

GlFixedPipeline::VertexLayout GlFixedPipeline::LayoutOf(DWORD fvf) {
    VertexLayout l;
    l.rhw = (fvf & D3DFVF_XYZRHW) != 0;
    UINT offset = l.rhw ? 16 : 12;
    if (fvf & D3DFVF_NORMAL) l.hasNormal = true, l.normal = offset, offset += 12;
    if (fvf & D3DFVF_DIFFUSE) l.hasDiffuse = true, l.diffuse = offset, offset += 4;
    if (fvf & D3DFVF_TEX1) l.hasTexture = true, l.texture = offset, offset += 8;
    return l;
}

bool GlFixedPipeline::Init() {
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    shared.state.AlphaFunc(GL_ALWAYS, 0);
    return true;
}

void GlFixedPipeline::ApplyRenderState(D3DRENDERSTATETYPE renderState) {
    GlStateCache& s = shared.state;
    const auto& rs = state.renderStates;
    DWORD v = rs[renderState];
    switch (renderState) {
        case D3DRS_SHADEMODE: s.ShadeModel(v == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH); break;
        case D3DRS_ALPHATESTENABLE: s.Enable(GL_ALPHA_TEST, v != 0); break;
        case D3DRS_ALPHAREF:
        case D3DRS_ALPHAFUNC:
            s.AlphaFunc(GlCompareFunc(rs[D3DRS_ALPHAFUNC]), float(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
            break;
        case D3DRS_FOGENABLE: s.Enable(GL_FOG, v != 0); break;
        case D3DRS_SPECULARENABLE: s.SeparateSpecular(v != 0); break;
        case D3DRS_LIGHTING: s.Enable(GL_LIGHTING, v != 0); break;
        case D3DRS_AMBIENT: s.LightModelAmbient(v); break;
        default: break;
    }
}

void GlFixedPipeline::ApplyStage(DWORD stage) {
    if (int(stage) >= state.units) return;
    const auto& st = state.stageStates[stage];
    GlTexEnv env;
    CombineOf(st[D3DTSS_COLOROP], st[D3DTSS_COLORARG1], st[D3DTSS_COLORARG2], &env.combineRgb, &env.source0Rgb,
              &env.source1Rgb);
    CombineOf(st[D3DTSS_ALPHAOP], st[D3DTSS_ALPHAARG1], st[D3DTSS_ALPHAARG2], &env.combineAlpha, &env.source0Alpha,
              &env.source1Alpha);
    shared.state.TexEnv(int(stage), env);
}

// A unit samples only while its stage and every stage before it are enabled and it has a texture;
// otherwise it passes the colour and alpha from before it on (the vertex colour at 0).
void GlFixedPipeline::ApplyTextureEnables() {
    bool on = true;
    for (int i = 0; i < state.units; ++i) {
        on = on && state.stageStates[i][D3DTSS_COLOROP] != D3DTOP_DISABLE;
        shared.state.TextureEnabled(i, on && state.textures[i] != nullptr);
    }
}

void GlFixedPipeline::ApplyMaterial() { shared.state.Material(state.material); }

// Screen vertices [first, end) are converted (first is then attributeStart), world-space ones are
// read from the buffer object.
bool GlFixedPipeline::PrepareDraw(UINT first, UINT end, UINT attributeStart) {
    GlStateCache& s = shared.state;
    GlVertexBuffer* stream = state.streamSource;
    const uint8_t* base = stream->bytes.data();
    if (state.fvf != layoutFvf) layout = LayoutOf(state.fvf), layoutFvf = state.fvf;
    const VertexLayout& l = layout;
    UINT streamStride = state.streamStride;
    GLsizei stride = GLsizei(streamStride);
    uintptr_t attributes;  // address or buffer offset of the first vertex
    s.ClientArray(GL_VERTEX_ARRAY, true);
    if (l.rhw) {
        // Screen vertices: (x, y, z, 1/rhw) as homogeneous (x w, y w, z w, w) so that the
        // orthographic pixel projection puts them where Direct3D does and textures interpolate
        // with perspective.
        scratch.resize(size_t(end - first) * 4);
        for (UINT i = first; i < end; ++i) {
            float v[4];
            std::memcpy(v, base + size_t(i) * streamStride, sizeof v);
            float w = (v[3] != 0 && v[3] == v[3]) ? 1.0f / v[3] : 1.0f;
            float* out = &scratch[size_t(i - first) * 4];
            out[0] = v[0] * w, out[1] = v[1] * w, out[2] = v[2] * w, out[3] = w;
        }
        s.BindArrayBuffer(0);
        glVertexPointer(4, GL_FLOAT, 0, scratch.data());
        attributes = reinterpret_cast<uintptr_t>(base) + size_t(first) * streamStride;
    } else {
        GLuint vb = stream->Prepare();
        if (!vb) return false;
        s.BindArrayBuffer(vb);
        attributes = uintptr_t(attributeStart) * streamStride;
        glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(attributes));
    }
    s.ClientArray(GL_NORMAL_ARRAY, l.hasNormal);
    if (l.hasNormal) glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(attributes + l.normal));
    s.ClientArray(GL_COLOR_ARRAY, l.hasDiffuse);
    if (l.hasDiffuse)
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const void*>(attributes + l.diffuse));
    else
        s.Colour(1, 1, 1, 1);
    s.Enable(GL_COLOR_MATERIAL, l.hasDiffuse);
    s.ClientArray(GL_TEXTURE_COORD_ARRAY, l.hasTexture);
    if (l.hasTexture) glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(attributes + l.texture));
    s.Enable(GL_DEPTH_CLAMP, l.rhw);

    if (l.rhw) {
        LoadProjection(GlPixelProjection(float(shared.width), float(shared.height)));
        D3DMATRIX identity = GlIdentity();
        s.LoadMatrix(GL_MODELVIEW, &identity._11);
    } else {
        D3DMATRIX modelView = GlMultiply(state.world, state.view);
        s.LoadMatrix(GL_MODELVIEW, &modelView._11);
        LoadProjection(state.projection);
    }
    // Uploads first (they bind on unit 0), then every unit's binding.
    GLuint names[kTextureStages] = {};
    for (int i = 0; i < state.units; ++i)
        if (state.textures[i]) names[i] = state.textures[i]->Prepare();
    for (int i = 0; i < state.units; ++i)
        if (state.textures[i]) s.BindTexture(i, names[i]);
    // Direct3D does not light pre-transformed vertices.
    s.Enable(GL_LIGHTING, !l.rhw && state.renderStates[D3DRS_LIGHTING] != 0);
    return true;
}

void GlFixedPipeline::LoadProjection(const D3DMATRIX& p) {
    D3DMATRIX clip = GlClipProjection(p, shared.caps.clipControl);
    shared.state.LoadMatrix(GL_PROJECTION, &clip._11);
}
