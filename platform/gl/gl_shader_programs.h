// The shader device's programs, compiled and linked on first use and kept by shader key, with the
// uniform values last given to each so that unchanged ones are not set again.
#pragma once

#include <map>

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_shader_key.h"
#include "platform/gl/gl_shader_source.h"

struct GlProgram {
    GLuint name = 0;  // 0: the program did not compile or link
    GLint transform = -1, lit = -1, factor = -1, alphaRef = -1;

    // Each sets the uniform of the program in use when it differs from the value it has.
    void SetTransform(const float m[16]);
    void SetLit(const float c[4]);
    void SetFactor(const float c[4]);
    void SetAlphaRef(float ref);

private:
    float transformValue[16] = {}, litValue[4] = {}, factorValue[4] = {}, alphaRefValue = 0;
    bool transformKnown = false, litKnown = false, factorKnown = false, alphaRefKnown = false;
};

class GlProgramCache {
public:
    GlProgramCache(GlProfile profile, bool depthZeroToOne) : profile(profile), depthZeroToOne(depthZeroToOne) {}
    // The program for the key, made on first use; null when it cannot be built (the GLSL compiler's
    // log goes to standard error once).
    GlProgram* Get(const GlShaderKey& key);
    size_t Count() const { return programs.size(); }
    void Release();  // deletes every program (context current)

private:
    GlProfile profile;
    bool depthZeroToOne;
    std::map<GlShaderKey, GlProgram> programs;
    GlShaderKey lastKey;
    GlProgram* last = nullptr;
};
