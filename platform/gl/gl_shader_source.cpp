// Writing the GLSL for a shader key.
#include "platform/gl/gl_shader_source.h"

namespace {

// Builds the vertex and fragment GLSL of a shader key as text, adding the optional parts only when
// the key asks for them. The vertex shader places the vertex and hands on colour and texture
// coordinates. The fragment shader starts with that colour in "current", lets each running stage
// replace it, and ends with the alpha test. The names ArgText returns must match the variables
// ShaderSourceOf declares, and the uniform names must match those GlProgramCache::Get looks up.
const char* Prelude(GlProfile profile) {
    // highp in fragment shaders is part of OpenGL ES 3.0, so colours keep float precision everywhere.
    return profile == GlProfile::Es ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
}

const char* ArgText(GlStageArg arg) {
    switch (arg) {
        case GlStageArg::Diffuse: return "diffuse";
        case GlStageArg::Texture: return "texel";
        case GlStageArg::Factor: return "u_factor";
        case GlStageArg::Current: break;
    }
    return "current";
}

// The operation on two arguments, on one swizzle (".rgb" or ".a").
std::string OpText(GlStageOp op, GlStageArg a, GlStageArg b, const char* part) {
    // Results may leave 0..1 here: Subtract of 0.25 and 0.5 gives -0.25, which the clamp around
    // the stage turns into 0. Replace uses the first argument alone.
    std::string x = std::string(ArgText(a)) + part, y = std::string(ArgText(b)) + part;
    switch (op) {
        case GlStageOp::Replace: return x;
        case GlStageOp::Modulate: return x + " * " + y;
        case GlStageOp::Add: return x + " + " + y;
        case GlStageOp::AddSigned: return x + " + " + y + " - 0.5";
        case GlStageOp::Subtract: return x + " - " + y;
    }
    return x;
}

const char* CompareText(uint8_t func) {
    // An alphaTest of 0 means no test but lands in the default case, so ShaderSourceOf checks for
    // 0 itself before using the answer. Null stands for a test without an operator, written as a
    // plain discard.
    switch (func) {
        case D3DCMP_NEVER: return nullptr;
        case D3DCMP_LESS: return "<";
        case D3DCMP_EQUAL: return "==";
        case D3DCMP_LESSEQUAL: return "<=";
        case D3DCMP_GREATER: return ">";
        case D3DCMP_NOTEQUAL: return "!=";
        default: return ">=";  // D3DCMP_GREATEREQUAL
    }
}

}  // namespace

GlShaderSource ShaderSourceOf(const GlShaderKey& key, GlProfile profile, bool depthZeroToOne) {
    // The vertex output and the fragment input get the same qualifier, as GLSL ES requires them to
    // match.
    const std::string interpolation = key.flat ? "flat " : "";
    GlShaderSource s;

    std::string& v = s.vertex;
    v = Prelude(profile);
    v += "layout(location = " + std::to_string(kGlPositionAttribute) + ") in vec4 a_position;\n";
    v += "layout(location = " + std::to_string(kGlColourAttribute) + ") in vec4 a_colour;\n";
    v += "layout(location = " + std::to_string(kGlTexCoordAttribute) + ") in vec2 a_texcoord;\n";
    v += "uniform mat4 u_transform;\n";
    if (key.lit) v += "uniform vec4 u_lit;\n";
    v += interpolation + "out vec4 v_colour;\nout vec2 v_texcoord;\n";
    v += "void main() {\n    vec4 p = a_position;\n";
    if (key.screen) {
        // (x, y, z, 1/rhw) as homogeneous (x w, y w, z w, w): in place in pixels, textures
        // interpolated with perspective.
        v += "    float w = (p.w != 0.0 && !isnan(p.w)) ? 1.0 / p.w : 1.0;\n";
        // With rhw 0.5, w is 2 and (100, 50, 0.5) becomes (200, 100, 1, 2), which divides back to
        // the same point. An rhw of 0 or NaN leaves w at 1.
        v += "    p = vec4(p.xyz * w, w);\n";
    }
    v += "    gl_Position = u_transform * p;\n";
    if (key.screen) {
        // Screen vertices are not clipped by depth: their depth is clamped instead.
        v += std::string("    gl_Position.z = min(max(gl_Position.z, ") + (depthZeroToOne ? "0.0" : "-gl_Position.w") +
             "), gl_Position.w);\n";
    }
    // The attribute arrives as B, G, R, A, so the swizzle restores red first.
    v += "    v_colour = a_colour.zyxw;\n";
    // Lighting replaces only the colour; alpha still comes from the vertex.
    if (key.lit) v += "    v_colour.rgb = u_lit.rgb;\n";
    v += "    v_texcoord = a_texcoord;\n";
    v += "    gl_PointSize = 1.0;\n}\n";

    std::string& f = s.fragment;
    f = Prelude(profile);
    f += interpolation + "in vec4 v_colour;\nin vec2 v_texcoord;\n";
    bool factor = false;
    for (int i = 0; i < kGlShaderStages; ++i) {
        const GlStageKey& st = key.stages[i];
        if (!st.runs) continue;
        f += "uniform sampler2D u_texture" + std::to_string(i) + ";\n";
        // Second arguments count even for Replace, which ignores them. If the GLSL compiler then
        // drops u_factor, its location is -1 and SetFactor does nothing.
        for (GlStageArg a : {st.colour1, st.colour2, st.alpha1, st.alpha2}) factor = factor || a == GlStageArg::Factor;
    }
    if (factor) f += "uniform vec4 u_factor;\n";
    const char* compare = CompareText(key.alphaTest);
    if (key.alphaTest != 0 && compare) f += "uniform float u_alphaRef;\n";
    f += "layout(location = 0) out vec4 o_colour;\n";
    f += "void main() {\n    vec4 diffuse = v_colour;\n    vec4 current = diffuse;\n    vec4 texel;\n";
    for (int i = 0; i < kGlShaderStages; ++i) {
        const GlStageKey& st = key.stages[i];
        if (!st.runs) continue;
        // Only stage 0 has the vertex's texture coordinates; the others sample at (0, 0).
        f +=
            "    texel = texture(u_texture" + std::to_string(i) + ", " + (i == 0 ? "v_texcoord" : "vec2(0.0)") + ");\n";
        // Colour and alpha are both worked out from the old "current", since the assignment
        // happens once the whole vec4 is built.
        f += "    current = clamp(vec4(" + OpText(st.colourOp, st.colour1, st.colour2, ".rgb") + ", " +
             OpText(st.alphaOp, st.alpha1, st.alpha2, ".a") + "), 0.0, 1.0);\n";
    }
    if (key.alphaTest != 0) {
        if (compare)
            f += std::string("    if (!(current.a ") + compare + " u_alphaRef)) discard;\n";
        else
            f += "    discard;\n";  // D3DCMP_NEVER
    }
    f += "    o_colour = current;\n}\n";
    return s;
}
