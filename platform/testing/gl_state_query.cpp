// Fixed-function state read back from OpenGL.
#include "platform/testing/gl_state_query.h"

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_caps.h"

namespace {
// Reads the current context's state through glGet calls into a plain struct. The context's
// profile, asked first, decides which queries run: fixed-function ones need the compatibility
// profile, polygon mode anything but ES. Texture state comes from unit 0, which is made active for
// the reading and then swapped back. Pending GL errors are dropped along the way, so callers
// should check their own beforehand.
uint32_t Integer(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return uint32_t(v);
}
}  // namespace

GlFixedFunctionState QueryGlState() {
    GlFixedFunctionState s;
    // Only what the context's API has is asked for, so that the query itself makes no GL error.
    std::optional<GlProfile> profile = CurrentGlProfile();
    // False also when no profile is found, since an empty optional equals no value.
    bool fixed = profile == GlProfile::Compatibility;
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.depthFunc = Integer(GL_DEPTH_FUNC);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    s.depthMask = mask == GL_TRUE;
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    s.cullFaceMode = Integer(GL_CULL_FACE_MODE);
    s.frontFace = Integer(GL_FRONT_FACE);
    s.blend = glIsEnabled(GL_BLEND);
    s.blendSource = Integer(GL_BLEND_SRC_RGB);
    s.blendDest = Integer(GL_BLEND_DST_RGB);
    s.stencilTest = glIsEnabled(GL_STENCIL_TEST);
    s.dither = glIsEnabled(GL_DITHER);
    if (fixed) {
        s.lighting = glIsEnabled(GL_LIGHTING);
        s.alphaTest = glIsEnabled(GL_ALPHA_TEST);
        s.fog = glIsEnabled(GL_FOG);
        glGetFloatv(GL_LIGHT_MODEL_AMBIENT, s.lightModelAmbient);
        s.shadeModel = Integer(GL_SHADE_MODEL);
    }
    if (profile != GlProfile::Es) {
        GLint modes[2] = {};
        // The query can write two values, front and then back, so a single GLint would be overrun.
        glGetIntegerv(GL_POLYGON_MODE, modes);
        s.polygonMode = uint32_t(modes[0]);
    }

    GLint active = 0;
    // This gives the enum itself, GL_TEXTURE3 for unit 3 and not 3, so it can go back to
    // glActiveTexture unchanged.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0);
    GLint v = 0;
    if (fixed) {
        s.texture2D = glIsEnabled(GL_TEXTURE_2D);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v), s.envMode = uint32_t(v);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB, &v), s.combineRgb = uint32_t(v);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_SRC0_RGB, &v), s.source0Rgb = uint32_t(v);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_SRC1_RGB, &v), s.source1Rgb = uint32_t(v);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, &v), s.combineAlpha = uint32_t(v);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_SRC0_ALPHA, &v), s.source0Alpha = uint32_t(v);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_SRC1_ALPHA, &v), s.source1Alpha = uint32_t(v);
    }
    s.boundTexture = Integer(GL_TEXTURE_BINDING_2D);
    GLuint sampler = Integer(GL_SAMPLER_BINDING);
    // A context without sampler objects refuses the binding query, leaving sampler at 0 and an
    // error behind. The loop clears it, and the code goes on with the texture's own settings.
    while (glGetError() != GL_NO_ERROR) {
    }
    // A bound sampler object overrides the texture's own parameters. With neither bound, the four
    // fields stay zero.
    if (sampler != 0) {
        glGetSamplerParameteriv(sampler, GL_TEXTURE_MIN_FILTER, &v), s.minFilter = uint32_t(v);
        glGetSamplerParameteriv(sampler, GL_TEXTURE_MAG_FILTER, &v), s.magFilter = uint32_t(v);
        glGetSamplerParameteriv(sampler, GL_TEXTURE_WRAP_S, &v), s.wrapS = uint32_t(v);
        glGetSamplerParameteriv(sampler, GL_TEXTURE_WRAP_T, &v), s.wrapT = uint32_t(v);
    } else if (s.boundTexture != 0) {
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v), s.minFilter = uint32_t(v);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v), s.magFilter = uint32_t(v);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v), s.wrapS = uint32_t(v);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v), s.wrapT = uint32_t(v);
    }
    glActiveTexture(GLenum(active));
    return s;
}

std::optional<GlProfile> CurrentGlProfile() {
    GlCaps caps;
    if (!QueryGlCaps(&caps)) return std::nullopt;
    return caps.profile;
}
