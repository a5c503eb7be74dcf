// Filtered OpenGL state changes of the device layer.
#include "platform/gl/gl_state.h"

#include <cstring>

namespace {
// Keeps a record of the OpenGL state last set and forwards a setter's call only when the new value
// differs from it. Init, with the context current, fixes the API profile and the number of texture
// units that the other methods check against. Many records start at a marker value or beside a
// "known" flag, and Invalidate brings that start back. The texture methods select their unit
// through Active, so they share one record of the active unit. State changed by direct OpenGL
// calls must be put back or followed by Invalidate, or the record no longer matches.
uint64_t Key(D3DCOLOR c) { return uint64_t(c); }
// D3DCOLOR holds alpha in the top byte, then red, green and blue: 0xFF804020 gives about 0.502,
// 0.251, 0.125 and alpha 1.
void ColourFloats(D3DCOLOR c, float out[4]) {
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}
}  // namespace

GlStateCache::GlStateCache() {
    // Zero cannot mark an unknown binding, because 0 is a real one: no texture.
    for (GLuint& t : textures) t = kUnknown;
}

void GlStateCache::Init(bool samplerObjectsAvailable, int unitCount, GlProfile api) {
    // Invalidate carries the old profile, unit count and sampler names over, so it has to run
    // before the new ones are stored.
    Invalidate();
    profile = api;
    fixedFunction = api == GlProfile::Compatibility;
    useSamplers = samplerObjectsAvailable;
    // The per-unit arrays have kGlMaxUnits entries, so the count is held to 1..8: 0 becomes 1 and
    // 16 becomes 8.
    units = unitCount < 1 ? 1 : (unitCount > kGlMaxUnits ? kGlMaxUnits : unitCount);
    if (useSamplers) {
        glGenSamplers(units, samplerObjects);
        // Each sampler object stays on its unit until Release, so Sampler only has to change the
        // object's parameters and never binds it again.
        for (int i = 0; i < units; ++i) glBindSampler(GLuint(i), samplerObjects[i]);
    }
}

void GlStateCache::Release() {
    if (useSamplers) {
        for (int i = 0; i < units; ++i) glBindSampler(GLuint(i), 0);
        glDeleteSamplers(units, samplerObjects);
    }
    // With this cleared, a second Release makes no OpenGL calls.
    useSamplers = false;
    std::memset(samplerObjects, 0, sizeof samplerObjects);
}

void GlStateCache::Invalidate() {
    // The assignment below resets every member, so what describes the context rather than its
    // current state is saved first and put back after. The parameters of the sampler objects do
    // count as unknown and are written in full at the next Sampler call.
    bool keepSamplers = useSamplers;
    int keepUnits = units;
    GlProfile keepProfile = profile;
    GLuint keepObjects[kGlMaxUnits];
    std::memcpy(keepObjects, samplerObjects, sizeof keepObjects);
    *this = GlStateCache{};
    profile = keepProfile;
    fixedFunction = profile == GlProfile::Compatibility;
    useSamplers = keepSamplers;
    units = keepUnits;
    std::memcpy(samplerObjects, keepObjects, sizeof keepObjects);
}

bool GlStateCache::Has(GLenum cap) const {
    // These capabilities went away with the fixed-function pipeline, and glEnable would raise
    // GL_INVALID_ENUM for them in a core or ES context. Enable drops them silently, so shared
    // device code need not ask which API it runs on.
    switch (cap) {
        case GL_LIGHTING:
        case GL_ALPHA_TEST:
        case GL_FOG:
        case GL_COLOR_MATERIAL:
        case GL_TEXTURE_2D: return fixedFunction;
        case GL_DEPTH_CLAMP: return profile != GlProfile::Es;
        default: return true;
    }
}

void GlStateCache::Enable(GLenum cap, bool on) {
    if (!Has(cap)) return;
    int i = 0;
    while (i < capCount && caps[i].cap != cap) ++i;
    if (i == capCount) {
        // When all 24 entries are taken, a further capability is passed straight to OpenGL each
        // time, unfiltered but still correct.
        if (capCount == int(sizeof caps / sizeof caps[0])) {
            on ? glEnable(cap) : glDisable(cap);
            return;
        }
        // -1 equals neither 0 nor 1, so the first call for a capability goes through whichever way
        // it switches.
        caps[capCount++] = {cap, -1};
    }
    if (caps[i].on == int8_t(on)) return;
    caps[i].on = int8_t(on);
    on ? glEnable(cap) : glDisable(cap);
}

void GlStateCache::DepthFunc(GLenum func) {
    // The record starts at 0, which is no OpenGL comparison function, so the first call after
    // Invalidate gets through.
    if (depthFunc == func) return;
    depthFunc = func;
    glDepthFunc(func);
}

void GlStateCache::DepthMask(bool on) {
    if (depthMask == int8_t(on)) return;
    depthMask = int8_t(on);
    glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void GlStateCache::BlendFunc(GLenum source, GLenum dest) {
    if (blendSource == source && blendDest == dest) return;
    blendSource = source;
    blendDest = dest;
    glBlendFunc(source, dest);
}

void GlStateCache::CullFace(GLenum face) {
    if (cullFace == face) return;
    cullFace = face;
    glCullFace(face);
}

void GlStateCache::FrontFace(GLenum mode) {
    if (frontFace == mode) return;
    frontFace = mode;
    glFrontFace(mode);
}

void GlStateCache::ShadeModel(GLenum mode) {
    if (!fixedFunction) return;
    if (shadeModel == mode) return;
    shadeModel = mode;
    glShadeModel(mode);
}

void GlStateCache::PolygonMode(GLenum mode) {
    if (profile == GlProfile::Es || polygonMode == mode) return;  // OpenGL ES fills polygons only
    polygonMode = mode;
    glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void GlStateCache::AlphaFunc(GLenum func, float ref) {
    if (!fixedFunction) return;
    if (alphaFunc == func && alphaRef == ref) return;
    alphaFunc = func;
    alphaRef = ref;
    glAlphaFunc(func, ref);
}

void GlStateCache::ClearColor(D3DCOLOR c) {
    // The record is 64 bits wide so that its start value, all bits set, differs from every 32-bit
    // colour, opaque white 0xFFFFFFFF included.
    if (clearColour == Key(c)) return;
    clearColour = Key(c);
    float f[4];
    ColourFloats(c, f);
    glClearColor(f[0], f[1], f[2], f[3]);
}

void GlStateCache::ClearDepth(float depth) {
    if (clearDepth == depth) return;
    clearDepth = depth;
    // OpenGL ES has only the float form of this call.
    if (profile == GlProfile::Es)
        glClearDepthf(depth);
    else
        glClearDepth(depth);
}

void GlStateCache::ClearStencil(int stencil) {
    if (clearStencil == stencil) return;
    clearStencil = stencil;
    glClearStencil(stencil);
}

void GlStateCache::LightModelAmbient(D3DCOLOR c) {
    if (!fixedFunction) return;
    if (ambient == Key(c)) return;
    ambient = Key(c);
    float f[4];
    ColourFloats(c, f);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, f);
}

void GlStateCache::SeparateSpecular(bool on) {
    if (!fixedFunction) return;
    if (separateSpecular == int8_t(on)) return;
    separateSpecular = int8_t(on);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, on ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
}

void GlStateCache::Material(const D3DMATERIAL8& m) {
    if (!fixedFunction) return;
    // The structure is compared byte by byte as the caller gave it, before the power is limited,
    // so a repeated out-of-range Power is filtered as well.
    if (materialKnown && std::memcmp(&material, &m, sizeof m) == 0) return;
    materialKnown = true;
    material = m;
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &m.Specular.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
    // OpenGL accepts a shininess of 0 to 128 only and would reject the call otherwise; a Power of
    // 200 is sent as 128.
    float power = m.Power < 0 ? 0 : (m.Power > 128 ? 128 : m.Power);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, power);
}

// ClientArray sets colour[0] to -1 whenever it switches the colour array, which makes the next
// ordinary colour differ from the record and reach OpenGL.
void GlStateCache::Colour(float r, float g, float b, float a) {
    if (!fixedFunction) return;
    // glColor is also changed by colour arrays, so this is only filtered between array-less draws.
    if (colour[0] == r && colour[1] == g && colour[2] == b && colour[3] == a) return;
    colour[0] = r, colour[1] = g, colour[2] = b, colour[3] = a;
    glColor4f(r, g, b, a);
}

void GlStateCache::Active(int unit) {
    if (activeUnit == unit) return;
    activeUnit = unit;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
}

void GlStateCache::BindTexture(int unit, GLuint texture) {
    if (unit < 0 || unit >= units) return;
    // The unit is made active only when a bind is needed, so after a filtered call another unit
    // may still be the active one.
    if (textures[unit] != texture) {
        Active(unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        textures[unit] = texture;
    }
    // Without sampler objects, filters and wrapping belong to the texture, so a newly bound one
    // has to be given this unit's settings.
    if (!useSamplers) ApplySampler(unit);
}

void GlStateCache::TextureEnabled(int unit, bool on) {
    if (!fixedFunction) return;
    // Stored as 0 for unknown, 1 for off and 2 for on, which lets the array start zeroed.
    if (unit < 0 || unit >= units || textureEnabled[unit] == int8_t(on) + 1) return;
    textureEnabled[unit] = int8_t(on) + 1;
    Active(unit);
    on ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
}

void GlStateCache::TexEnv(int unit, const GlTexEnv& env) {
    if (!fixedFunction) return;
    if (unit < 0 || unit >= units || (envKnown[unit] && envs[unit] == env)) return;
    Active(unit);
    // Combine mode and operands are the same for every GlTexEnv, so they are sent once per unit,
    // until Invalidate clears envKnown.
    if (!envKnown[unit]) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    }
    // A reference is enough here because envs[unit] is overwritten only after the last comparison.
    const GlTexEnv& old = envs[unit];
    bool all = !envKnown[unit];
    if (all || old.combineRgb != env.combineRgb) glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GLint(env.combineRgb));
    if (all || old.source0Rgb != env.source0Rgb) glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GLint(env.source0Rgb));
    if (all || old.source1Rgb != env.source1Rgb) glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GLint(env.source1Rgb));
    if (all || old.combineAlpha != env.combineAlpha)
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GLint(env.combineAlpha));
    if (all || old.source0Alpha != env.source0Alpha) glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GLint(env.source0Alpha));
    if (all || old.source1Alpha != env.source1Alpha) glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GLint(env.source1Alpha));
    envs[unit] = env;
    envKnown[unit] = true;
}

void GlStateCache::Sampler(int unit, const GlSampler& s) {
    if (unit < 0 || unit >= units || (samplerKnown[unit] && samplers[unit] == s)) return;
    // This must be a copy: samplers[unit] is overwritten just below, before the old values are
    // compared.
    const GlSampler old = samplers[unit];
    bool all = !samplerKnown[unit];
    samplers[unit] = s;
    samplerKnown[unit] = true;
    if (!useSamplers) {
        // Clearing this makes ApplySampler write the new settings even though the bound texture
        // has not changed.
        samplerAppliedTo[unit] = 0;
        ApplySampler(unit);
        return;
    }
    GLuint o = samplerObjects[unit];
    if (all || old.minFilter != s.minFilter) glSamplerParameteri(o, GL_TEXTURE_MIN_FILTER, GLint(s.minFilter));
    if (all || old.magFilter != s.magFilter) glSamplerParameteri(o, GL_TEXTURE_MAG_FILTER, GLint(s.magFilter));
    if (all || old.wrapS != s.wrapS) glSamplerParameteri(o, GL_TEXTURE_WRAP_S, GLint(s.wrapS));
    if (all || old.wrapT != s.wrapT) glSamplerParameteri(o, GL_TEXTURE_WRAP_T, GLint(s.wrapT));
}

void GlStateCache::ApplySampler(int unit) {
    GLuint texture = textures[unit];
    // Nothing is written while no texture is bound or no settings have been given; BindTexture
    // calls again when a texture arrives.
    if (texture == 0 || !samplerKnown[unit] || samplerAppliedTo[unit] == texture) return;
    Active(unit);
    const GlSampler& s = samplers[unit];
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(s.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(s.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(s.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(s.wrapT));
    samplerAppliedTo[unit] = texture;
}

void GlStateCache::ForgetTexture(GLuint texture) {
    // Deleting a bound texture makes OpenGL bind 0 in its place, and the record follows. Names are
    // reused, so without clearing samplerAppliedTo a new texture with the old name would miss its
    // filter settings.
    for (int i = 0; i < kGlMaxUnits; ++i) {
        if (textures[i] == texture) textures[i] = 0;
        if (samplerAppliedTo[i] == texture) samplerAppliedTo[i] = 0;
    }
}

void GlStateCache::ForgetBuffer(GLuint buffer) {
    // OpenGL also drops a deleted buffer from the current bindings, and a later buffer may get the
    // same name.
    if (arrayBuffer == buffer) arrayBuffer = 0;
    if (elementBuffer == buffer) elementBuffer = 0;
    // A new buffer given the name must be pointed at again.
    for (int i = 0; i < kGlMaxAttributes; ++i)
        if (attributes[i].buffer == buffer) attributeKnown[i] = false;
}

void GlStateCache::ForgetFramebuffer(GLuint framebuffer) {
    if (drawFramebuffer == framebuffer) drawFramebuffer = 0;
    if (readFramebuffer == framebuffer) readFramebuffer = 0;
}

void GlStateCache::ForgetRenderbuffer(GLuint name) {
    if (renderbuffer == name) renderbuffer = 0;
}

void GlStateCache::BindArrayBuffer(GLuint buffer) {
    if (arrayBuffer == buffer) return;
    arrayBuffer = buffer;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void GlStateCache::BindElementBuffer(GLuint buffer) {
    if (elementBuffer == buffer) return;
    elementBuffer = buffer;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
}

void GlStateCache::BindDrawFramebuffer(GLuint framebuffer) {
    // Draw and read targets are recorded apart. Binding GL_FRAMEBUFFER directly would change both
    // behind these records.
    if (drawFramebuffer == framebuffer) return;
    drawFramebuffer = framebuffer;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
}

void GlStateCache::BindReadFramebuffer(GLuint framebuffer) {
    if (readFramebuffer == framebuffer) return;
    readFramebuffer = framebuffer;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
}

void GlStateCache::BindRenderbuffer(GLuint name) {
    if (renderbuffer == name) return;
    renderbuffer = name;
    glBindRenderbuffer(GL_RENDERBUFFER, name);
}

void GlStateCache::ClientArray(GLenum array, bool on) {
    if (!fixedFunction) return;
    int i;
    switch (array) {
        case GL_VERTEX_ARRAY: i = 0; break;
        case GL_NORMAL_ARRAY: i = 1; break;
        case GL_COLOR_ARRAY: i = 2; break;
        case GL_TEXTURE_COORD_ARRAY: i = 3; break;
        default: return;
    }
    if (clientArrays[i] == int8_t(on)) return;
    clientArrays[i] = int8_t(on);
    // The texture coordinate array belongs to the client active unit, which is separate from the
    // unit Active selects.
    if (i == 3) glClientActiveTexture(GL_TEXTURE0);
    on ? glEnableClientState(array) : glDisableClientState(array);
    // A colour array leaves the current colour undefined afterwards.
    if (i == 2) colour[0] = -1;
}

void GlStateCache::Viewport(int x, int y, int width, int height) {
    if (viewport[0] == x && viewport[1] == y && viewport[2] == width && viewport[3] == height) return;
    viewport[0] = x, viewport[1] = y, viewport[2] = width, viewport[3] = height;
    glViewport(x, y, width, height);
}

void GlStateCache::Scissor(bool on, int x, int y, int width, int height) {
    // The switch is recorded here and not in the table Enable uses, so GL_SCISSOR_TEST should be
    // changed through this method alone.
    if (scissorOn != int8_t(on)) {
        scissorOn = int8_t(on);
        on ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
    }
    // While the test is off the rectangle is neither sent nor recorded, so the record still holds
    // what OpenGL has when it is turned on again.
    if (!on) return;
    if (scissor[0] == x && scissor[1] == y && scissor[2] == width && scissor[3] == height) return;
    scissor[0] = x, scissor[1] = y, scissor[2] = width, scissor[3] = height;
    glScissor(x, y, width, height);
}

void GlStateCache::LoadMatrix(GLenum mode, const float m[16]) {
    if (!fixedFunction) return;
    // Slot 0 serves every mode except GL_PROJECTION, so using a further matrix mode would need a
    // slot of its own.
    int i = mode == GL_PROJECTION ? 1 : 0;
    if (matrixKnown[i] && std::memcmp(matrices[i], m, sizeof matrices[i]) == 0) return;
    // The mode is switched only when a matrix is really loaded, so a filtered call may leave the
    // other mode selected.
    if (matrixMode != mode) {
        matrixMode = mode;
        glMatrixMode(mode);
    }
    glLoadMatrixf(m);
    std::memcpy(matrices[i], m, sizeof matrices[i]);
    matrixKnown[i] = true;
}

void GlStateCache::UseProgram(GLuint p) {
    // GlProgramCache::Get changes the program directly while setting samplers, and puts the old
    // one back so that this record stays right.
    if (program == p) return;
    program = p;
    glUseProgram(p);
}

void GlStateCache::BindVertexArray(GLuint v) {
    if (vertexArray == v) return;
    vertexArray = v;
    glBindVertexArray(v);
    // The element buffer binding and the attributes belong to the vertex array object.
    elementBuffer = kUnknown;
    // The array buffer binding and the constant attribute values are context state, not part of
    // the vertex array object, so their records stay.
    for (int i = 0; i < kGlMaxAttributes; ++i) attributeOn[i] = -1, attributeKnown[i] = false;
}

void GlStateCache::VertexAttribArray(GLuint index, bool on) {
    if (index >= GLuint(kGlMaxAttributes) || attributeOn[index] == int8_t(on)) return;
    attributeOn[index] = int8_t(on);
    on ? glEnableVertexAttribArray(index) : glDisableVertexAttribArray(index);
}

void GlStateCache::VertexAttribPointer(GLuint index, GLuint buffer, GLint size, GLenum type, bool normalized,
                                       GLsizei stride, uintptr_t offset) {
    if (index >= GLuint(kGlMaxAttributes)) return;
    AttributeSource source{buffer, size, type, normalized, stride, offset};
    if (attributeKnown[index] && attributes[index] == source) return;
    // glVertexAttribPointer takes its buffer from the current GL_ARRAY_BUFFER binding, so the bind
    // has to come first. A repeated source returns above, before the bind, and leaves
    // GL_ARRAY_BUFFER as it was.
    BindArrayBuffer(buffer);
    glVertexAttribPointer(index, size, type, normalized ? GL_TRUE : GL_FALSE, stride,
                          reinterpret_cast<const void*>(offset));
    attributes[index] = source;
    attributeKnown[index] = true;
}

void GlStateCache::VertexAttribConstant(GLuint index, float x, float y, float z, float w) {
    if (index >= GLuint(kGlMaxAttributes)) return;
    float* c = constants[index];
    // The known flag is needed because the stored constants start as four zeros, which a caller
    // may really ask for.
    if (constantKnown[index] && c[0] == x && c[1] == y && c[2] == z && c[3] == w) return;
    c[0] = x, c[1] = y, c[2] = z, c[3] = w;
    constantKnown[index] = true;
    glVertexAttrib4f(index, x, y, z, w);
}
