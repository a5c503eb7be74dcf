// Per-draw set-up of the shader device: attributes from the vertex buffer, textures, the program
// and its uniforms.
#include "platform/gl/gl_shader_pipeline.h"

#include <algorithm>

namespace {

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

// a x b in Direct3D's row-vector convention, summed in the order OpenGL's matrix stack uses.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// The projection as clip space wants it: without clip control OpenGL clips depth to -w..w, so
// z' = 2 z - w is folded in.
D3DMATRIX ClipProjection(const D3DMATRIX& p, bool zeroToOne) {
    if (zeroToOne) return p;
    D3DMATRIX remap = Identity();
    remap._33 = 2;
    remap._43 = -1;
    return Multiply(p, remap);
}

void ColourFloats(D3DCOLOR c, float out[4]) {
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

}  // namespace

GlShaderPipeline::GlShaderPipeline(GlShared& s) : shared(s), programs(s.caps.profile, s.caps.clipControl) {}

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

bool GlShaderPipeline::PrepareDraw(const GlDrawState& d, UINT first, UINT end, UINT attributeStart) {
    GlStateCache& s = shared.state;
    const DWORD* rs = d.renderStates;
    bool screen = (d.fvf & D3DFVF_XYZRHW) != 0;
    GLuint vb;
    uintptr_t base;
    if (screen) {
        // New storage each time, so that no draw still reading the old waits for the upload.
        vb = screenBuffer;
        s.BindArrayBuffer(vb);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(end - first) * d.stride),
                     d.stream->bytes.data() + size_t(first) * d.stride, GL_STREAM_DRAW);
        base = uintptr_t(attributeStart - first) * d.stride;
    } else {
        vb = d.stream->Prepare();
        if (!vb) return false;
        base = uintptr_t(attributeStart) * d.stride;
    }

    // Attributes straight from the buffer: position, then the optional parts in their FVF order.
    GLsizei stride = GLsizei(d.stride);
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
        s.VertexAttribConstant(kGlColourAttribute, 1, 1, 1, lit ? d.material->Diffuse.a : 1.0f);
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

    GlProgram* program = programs.Get(ShaderKeyOf(rs, d.stageStates, textured, d.fvf));
    if (!program) return false;
    s.UseProgram(program->name);

    bool zeroToOne = shared.caps.clipControl;
    D3DMATRIX transform;
    if (screen) {
        // Pixels from the top-left corner onto clip space, depth unchanged.
        float w = float(shared.width), h = float(shared.height);
        D3DMATRIX ortho{};
        ortho._11 = 2 / w;
        ortho._22 = -2 / h;
        ortho._33 = 1;
        ortho._41 = -1;
        ortho._42 = 1;
        ortho._44 = 1;
        transform = ClipProjection(ortho, zeroToOne);
    } else {
        transform = Multiply(Multiply(*d.world, *d.view), ClipProjection(*d.projection, zeroToOne));
    }
    program->SetTransform(&transform._11);
    if (lit) {
        // Lighting without lights: emissive plus the ambient light on the material's ambient colour.
        const D3DMATERIAL8& m = *d.material;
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
