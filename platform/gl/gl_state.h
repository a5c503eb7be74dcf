// The OpenGL state the device has set: every change goes through here and reaches OpenGL only
// when it differs from what was set before. Invalidate forgets everything (after a new context).
// On a core or ES context the fixed-function calls (lighting, texture environments, client arrays,
// matrices, ...) do nothing, and so do the ones OpenGL ES lacks (polygon mode, depth clamp): this is
// where the shader device's desktop-only state is guarded.
#pragma once

#include <cstdint>

#include "platform/api/d3d8.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_profile.h"

constexpr int kGlMaxUnits = 8;
constexpr int kGlMaxAttributes = 4;  // generic vertex attributes the shader device uses

// Texture environment of one unit (GL_COMBINE): operation and the two sources, colour and alpha.
struct GlTexEnv {
    GLenum combineRgb = GL_MODULATE;
    GLenum source0Rgb = GL_TEXTURE;
    GLenum source1Rgb = GL_PREVIOUS;
    GLenum combineAlpha = GL_MODULATE;
    GLenum source0Alpha = GL_TEXTURE;
    GLenum source1Alpha = GL_PREVIOUS;
    bool operator==(const GlTexEnv&) const = default;
};

// Filtering and addressing of one unit.
struct GlSampler {
    GLenum minFilter = GL_NEAREST;
    GLenum magFilter = GL_NEAREST;
    GLenum wrapS = GL_REPEAT;
    GLenum wrapT = GL_REPEAT;
    bool operator==(const GlSampler&) const = default;
};

class GlStateCache {
public:
    GlStateCache();
    // useSamplers: sampler objects exist (else filters are set on each bound texture).
    void Init(bool useSamplers, int units, GlProfile profile = GlProfile::Compatibility);
    void Release();     // deletes the sampler objects (context current)
    void Invalidate();  // the real state is unknown: the next set of each kind reaches OpenGL

    void Enable(GLenum cap, bool on);
    void DepthFunc(GLenum func);
    void DepthMask(bool on);
    void BlendFunc(GLenum source, GLenum dest);
    void CullFace(GLenum face);
    void FrontFace(GLenum mode);
    void ShadeModel(GLenum mode);
    void PolygonMode(GLenum mode);
    void AlphaFunc(GLenum func, float ref);
    void ClearColor(D3DCOLOR colour);
    void ClearDepth(float depth);
    void ClearStencil(int stencil);
    void LightModelAmbient(D3DCOLOR colour);
    void SeparateSpecular(bool on);
    void Material(const D3DMATERIAL8& material);
    void Colour(float r, float g, float b, float a);  // the current vertex colour (no colour array)

    void BindTexture(int unit, GLuint texture);  // 0 unbinds
    void TextureEnabled(int unit, bool on);      // GL_TEXTURE_2D on that unit
    void TexEnv(int unit, const GlTexEnv& env);
    void Sampler(int unit, const GlSampler& sampler);

    void BindArrayBuffer(GLuint buffer);
    void BindElementBuffer(GLuint buffer);
    void BindDrawFramebuffer(GLuint framebuffer);
    void BindReadFramebuffer(GLuint framebuffer);
    void BindRenderbuffer(GLuint renderbuffer);
    void ClientArray(GLenum array, bool on);  // vertex, normal, colour, texture coordinates of unit 0
    void Viewport(int x, int y, int width, int height);
    void Scissor(bool on, int x, int y, int width, int height);

    void LoadMatrix(GLenum mode, const float m[16]);

    // Programs, the vertex array object and generic vertex attributes (core and ES).
    void UseProgram(GLuint program);
    void BindVertexArray(GLuint vertexArray);
    void VertexAttribArray(GLuint index, bool on);
    // Binds buffer as GL_ARRAY_BUFFER and points the attribute into it.
    void VertexAttribPointer(GLuint index, GLuint buffer, GLint size, GLenum type, bool normalized, GLsizei stride,
                             uintptr_t offset);
    void VertexAttribConstant(GLuint index, float x, float y, float z, float w);  // for a disabled array

    GLuint BoundTexture(int unit) const {
        return unit >= 0 && unit < units && textures[unit] != kUnknown ? textures[unit] : 0;
    }
    // Called when a texture object is deleted, so that a new one with its name is bound again.
    void ForgetTexture(GLuint texture);
    void ForgetBuffer(GLuint buffer);
    // Called when a framebuffer or renderbuffer is deleted (OpenGL binds 0 in its place).
    void ForgetFramebuffer(GLuint framebuffer);
    void ForgetRenderbuffer(GLuint renderbuffer);

private:
    static constexpr GLuint kUnknown = ~0u;
    void Active(int unit);
    void ApplySampler(int unit);
    bool Has(GLenum cap) const;  // whether the context's API has the capability

    struct AttributeSource {
        GLuint buffer;
        GLint size;
        GLenum type;
        bool normalized;
        GLsizei stride;
        uintptr_t offset;
        bool operator==(const AttributeSource&) const = default;
    };

    struct CapEntry {
        GLenum cap;
        int8_t on;
    };
    CapEntry caps[24] = {};
    int capCount = 0;

    GlProfile profile = GlProfile::Compatibility;
    bool fixedFunction = true;
    bool useSamplers = false;
    int units = 1;
    GLuint samplerObjects[kGlMaxUnits] = {};
    GLenum depthFunc = 0, blendSource = 0, blendDest = 0, cullFace = 0, frontFace = 0, shadeModel = 0, polygonMode = 0,
           alphaFunc = 0;
    float alphaRef = -1;
    int8_t depthMask = -1, separateSpecular = -1;
    uint64_t clearColour = ~0ull, ambient = ~0ull;
    float clearDepth = -1;
    int clearStencil = -1;
    bool materialKnown = false;
    D3DMATERIAL8 material{};
    float colour[4] = {-1, -1, -1, -1};
    int activeUnit = -1;
    GLuint textures[kGlMaxUnits];  // kUnknown until bound
    int8_t textureEnabled[kGlMaxUnits] = {};
    bool envKnown[kGlMaxUnits] = {};
    GlTexEnv envs[kGlMaxUnits];
    bool samplerKnown[kGlMaxUnits] = {};
    GlSampler samplers[kGlMaxUnits];
    GLuint samplerAppliedTo[kGlMaxUnits] = {};  // without sampler objects: the texture last given them
    GLuint arrayBuffer = ~0u, elementBuffer = ~0u, drawFramebuffer = ~0u, readFramebuffer = ~0u, renderbuffer = ~0u;
    int8_t clientArrays[4] = {-1, -1, -1, -1};
    int viewport[4] = {-1, -1, -1, -1};
    int8_t scissorOn = -1;
    int scissor[4] = {-1, -1, -1, -1};
    bool matrixKnown[2] = {};
    float matrices[2][16] = {};
    GLenum matrixMode = 0;
    GLuint program = kUnknown, vertexArray = kUnknown;
    int8_t attributeOn[kGlMaxAttributes] = {-1, -1, -1, -1};
    bool attributeKnown[kGlMaxAttributes] = {};
    AttributeSource attributes[kGlMaxAttributes] = {};
    bool constantKnown[kGlMaxAttributes] = {};
    float constants[kGlMaxAttributes][4] = {};
};
