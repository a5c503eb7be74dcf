// Compiling, linking and caching the shader device's programs.
#include "platform/gl/gl_shader_programs.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns a shader key into a linked OpenGL program, keeps the outcome, and filters the uniform
// writes of each program. Get has the GLSL written by ShaderSourceOf, Link compiles and joins the
// two stages, and Get then looks up the uniform locations. Name 0 carries a failure from Link to
// Get, which stores it and answers null. The Set methods write to whichever program is in use, so
// the GlProgram's own name must be made current before they are called.
std::string InfoLog(GLuint object, bool program) {
    GLint length = 0;
    program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the closing NUL and is 0 without a log, so at least one byte is
    // kept; c_str() below cuts off the padding.
    std::string log(size_t(length > 0 ? length : 1), '\0');
    program ? glGetProgramInfoLog(object, length, nullptr, log.data())
            : glGetShaderInfoLog(object, length, nullptr, log.data());
    return log.c_str();
}

GLuint Compile(GLenum type, const std::string& text) {
    GLuint shader = glCreateShader(type);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::fprintf(stderr, "pelmo: GLSL %s shader does not compile:\n%s\n%s\n",
                     type == GL_VERTEX_SHADER ? "vertex" : "fragment", InfoLog(shader, false).c_str(), source);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint Link(const GlShaderSource& source) {
    GLuint vertex = Compile(GL_VERTEX_SHADER, source.vertex);
    GLuint fragment = vertex ? Compile(GL_FRAGMENT_SHADER, source.fragment) : 0;
    if (!fragment) {
        if (vertex) glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);  // kept by the program while attached
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::fprintf(stderr, "pelmo: GLSL program does not link:\n%s\n", InfoLog(program, true).c_str());
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

bool Same(const float* a, const float* b, size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

}  // namespace

void GlProgram::SetTransform(const float m[16]) {
    // Uniform values live in the program object and survive a switch to another program, so the
    // copy kept here stays true meanwhile. Location -1 means the linked program has no such
    // uniform.
    if (transform < 0 || (transformKnown && Same(transformValue, m, 16))) return;
    std::memcpy(transformValue, m, sizeof transformValue);
    transformKnown = true;
    // Direct3D's row-vector matrix as it is stored is OpenGL's column-major matrix of the same map.
    glUniformMatrix4fv(transform, 1, GL_FALSE, m);
}

void GlProgram::SetLit(const float c[4]) {
    if (lit < 0 || (litKnown && Same(litValue, c, 4))) return;
    std::memcpy(litValue, c, sizeof litValue);
    litKnown = true;
    glUniform4fv(lit, 1, c);
}

void GlProgram::SetFactor(const float c[4]) {
    if (factor < 0 || (factorKnown && Same(factorValue, c, 4))) return;
    std::memcpy(factorValue, c, sizeof factorValue);
    factorKnown = true;
    glUniform4fv(factor, 1, c);
}

void GlProgram::SetAlphaRef(float ref) {
    if (alphaRef < 0 || (alphaRefKnown && alphaRefValue == ref)) return;
    alphaRefValue = ref;
    alphaRefKnown = true;
    glUniform1f(alphaRef, ref);
}

GlProgram* GlProgramCache::Get(const GlShaderKey& key) {
    // Testing last first matters because lastKey means nothing before the first Get or after
    // Release.
    if (last && key == lastKey) return last->name ? last : nullptr;
    auto found = programs.find(key);
    if (found == programs.end()) {
        GlProgram p;
        p.name = Link(ShaderSourceOf(key, profile, depthZeroToOne));
        if (p.name) {
            p.transform = glGetUniformLocation(p.name, "u_transform");
            p.lit = glGetUniformLocation(p.name, "u_lit");
            p.factor = glGetUniformLocation(p.name, "u_factor");
            p.alphaRef = glGetUniformLocation(p.name, "u_alphaRef");
            // Each stage's sampler reads its own texture unit, set once.
            GLint previous = 0;
            // glUniform1i acts on the program in use. The earlier program is put back because
            // GlStateCache::UseProgram filters by its own record and would otherwise skip a call
            // that is needed.
            glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
            glUseProgram(p.name);
            for (int i = 0; i < kGlShaderStages; ++i) {
                GLint sampler = glGetUniformLocation(p.name, ("u_texture" + std::to_string(i)).c_str());
                if (sampler >= 0) glUniform1i(sampler, i);
            }
            glUseProgram(GLuint(previous));
        }
        // A failure is stored too, with name 0, so the same key is not compiled again.
        found = programs.emplace(key, p).first;
    }
    lastKey = key;
    // Map nodes do not move when others are added, so this pointer holds until Release.
    last = &found->second;
    return last->name ? last : nullptr;
}

void GlProgramCache::Release() {
    for (auto& [key, program] : programs)
        if (program.name) glDeleteProgram(program.name);
    programs.clear();
    last = nullptr;
}
