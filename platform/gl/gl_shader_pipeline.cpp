// Per-draw set-up of the shader pipeline: attributes from the vertex buffer, textures, the program
// and its uniforms.
#include "platform/gl/gl_shader_pipeline.h"

#include <algorithm>

#include "platform/gl/gl_transforms.h"

static_assert(kTextureStages == UINT(kGlShaderStages));

namespace {

void ColourFloats(D3DCOLOR c, float out[4]) {
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

}  // namespace

GlShaderPipeline::GlShaderPipeline(GlShared& s, const GlDeviceState& d)
    : shared(s), state(d), programs(s.caps.profile, s.caps.clipControl) {
    for (int i = 0; i < kGlShaderStages; ++i) stageStates[i] = state.stageStates[i].data();
}

bool GlShaderPipeline::Init() {
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &screenBuffer);
    if (!vertexArray || !screenBuffer) return false;
    shared.state.BindVertexArray(vertexArray);  // the only one: bound for the context's life
    return true;
}

void GlShaderPipeline::Release() {
    programs.Release();
    if (screenBuffer) {
        shared.state.ForgetBuffer(screenBuffer);
        glDeleteBuffers(1, &screenBuffer);
        screenBuffer = 0;
    }
    if (vertexArray) {
        shared.state.BindVertexArray(0);
        glDeleteVertexArrays(1, &vertexArray);
        vertexArray = 0;
    }
}

bool GlShaderPipeline::PrepareDraw(UINT first, UINT end, UINT attributeStart) {
    GlStateCache& s = shared.state;
    const GlDeviceState& d = state;
    const DWORD* rs = d.renderStates.data();
    GlVertexBuffer* stream = d.streamSource;
    UINT streamStride = d.streamStride;
    bool screen = (d.fvf & D3DFVF_XYZRHW) != 0;
    GLuint vb;
    uintptr_t base;
    if (screen) {
        // New storage each time, so that no draw still reading the old waits for the upload.
        vb = screenBuffer;
        s.BindArrayBuffer(vb);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(end - first) * streamStride),
                     stream->bytes.data() + size_t(first) * streamStride, GL_STREAM_DRAW);
        base = uintptr_t(attributeStart - first) * streamStride;
    } else {
        vb = stream->Prepare();
        if (!vb) return false;
        base = uintptr_t(attributeStart) * streamStride;
    }

    // Attributes straight from the buffer: position, then the optional parts in their FVF order.
    GLsizei stride = GLsizei(streamStride);
    uintptr_t offset = screen ? 16 : 12;
    s.VertexAttribArray(kGlPositionAttribute, true);
    s.VertexAttribPointer(kGlPositionAttribute, vb, screen ? 4 : 3, GL_FLOAT, false, stride, base);
    if (d.fvf & D3DFVF_NORMAL) offset += 12;  // no lights, so normals are not read
    bool lit = !screen && rs[D3DRS_LIGHTING] != 0;
    if (d.fvf & D3DFVF_DIFFUSE) {
        s.VertexAttribArray(kGlColourAttribute, true);
        s.VertexAttribPointer(kGlColourAttribute, vb, 4, GL_UNSIGNED_BYTE, true, stride, base + offset);
        offset += 4;
    } else {
        // Opaque white; lit, the material's diffuse alpha.
        s.VertexAttribArray(kGlColourAttribute, false);
        s.VertexAttribConstant(kGlColourAttribute, 1, 1, 1, lit ? d.material.Diffuse.a : 1.0f);
    }
    if (d.fvf & D3DFVF_TEX1) {
        s.VertexAttribArray(kGlTexCoordAttribute, true);
        s.VertexAttribPointer(kGlTexCoordAttribute, vb, 2, GL_FLOAT, false, stride, base + offset);
    } else {
        s.VertexAttribArray(kGlTexCoordAttribute, false);
        s.VertexAttribConstant(kGlTexCoordAttribute, 0, 0, 0, 1);
    }

    // Uploads first (they bind on unit 0), then every unit's binding.
    GLuint names[kGlShaderStages] = {};
    bool textured[kGlShaderStages] = {};
    int units = std::min(d.units, kGlShaderStages);
    for (int i = 0; i < units; ++i)
        if (d.textures[i]) names[i] = d.textures[i]->Prepare(), textured[i] = names[i] != 0;
    for (int i = 0; i < units; ++i)
        if (d.textures[i]) s.BindTexture(i, names[i]);

    GlProgram* program = programs.Get(ShaderKeyOf(rs, stageStates, textured, d.fvf));
    if (!program) return false;
    s.UseProgram(program->name);

    bool zeroToOne = shared.caps.clipControl;
    D3DMATRIX transform;
    if (screen)
        transform = GlClipProjection(GlPixelProjection(float(shared.width), float(shared.height)), zeroToOne);
    else
        transform = GlMultiply(GlMultiply(d.world, d.view), GlClipProjection(d.projection, zeroToOne));
    program->SetTransform(&transform._11);
    if (lit) {
        // Lighting without lights: emissive plus the ambient light on the material's ambient colour.
        const D3DMATERIAL8& m = d.material;
        float ambient[4], colour[4];
        ColourFloats(rs[D3DRS_AMBIENT], ambient);
        const float* e = &m.Emissive.r;
        const float* a = &m.Ambient.r;
        for (int i = 0; i < 3; ++i) colour[i] = std::clamp(e[i] + a[i] * ambient[i], 0.0f, 1.0f);
        colour[3] = 1;
        program->SetLit(colour);
    }
    float factor[4];
    ColourFloats(rs[D3DRS_TEXTUREFACTOR], factor);
    program->SetFactor(factor);
    program->SetAlphaRef(float(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
    return true;
}
