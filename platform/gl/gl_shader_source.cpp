// The GLSL of the shader pipeline: one template per shader, the variant of a shader key chosen by
// the #define lines written before it.
#include "platform/gl/gl_shader_source.h"

#include <string>

namespace {

// Switches, defined for a key that has them:
//   SCREEN             pre-transformed (XYZRHW) vertices
//   LIT                lighting without lights: the colour is u_lit's
//   FLAT               flat shading: the colour of the first vertex
//   DEPTH_ZERO_TO_ONE  the context clips depth to 0..w (glClipControl)
//   ALPHA_TEST         the D3DCMPFUNC the alpha test passes with; 0 for no test (always defined)
//   STAGEn_RGB, STAGEn_ALPHA  for each stage n that runs: its colour and alpha operations, as
//                      OP(first, second) on one swizzle, OP one of the operations below
// and the attribute locations POSITION_ATTRIBUTE, COLOUR_ATTRIBUTE and TEXCOORD_ATTRIBUTE.
constexpr const char kVertexTemplate[] = R"glsl(
#ifdef FLAT
#define INTERPOLATION flat
#else
#define INTERPOLATION
#endif
#ifdef DEPTH_ZERO_TO_ONE
#define DEPTH_NEAR 0.0
#else
#define DEPTH_NEAR -gl_Position.w
#endif

layout(location = POSITION_ATTRIBUTE) in vec4 a_position;
layout(location = COLOUR_ATTRIBUTE) in vec4 a_colour;
layout(location = TEXCOORD_ATTRIBUTE) in vec2 a_texcoord;
uniform mat4 u_transform;
#ifdef LIT
uniform vec4 u_lit;
#endif
INTERPOLATION out vec4 v_colour;
out vec2 v_texcoord;

void main() {
    vec4 p = a_position;
#ifdef SCREEN
    // (x, y, z, 1/rhw) as homogeneous (x w, y w, z w, w): in place in pixels, textures
    // interpolated with perspective.
    float w = (p.w != 0.0 && !isnan(p.w)) ? 1.0 / p.w : 1.0;
    p = vec4(p.xyz * w, w);
#endif
    gl_Position = u_transform * p;
#ifdef SCREEN
    // Screen vertices are not clipped by depth: their depth is clamped instead.
    gl_Position.z = min(max(gl_Position.z, DEPTH_NEAR), gl_Position.w);
#endif
    v_colour = a_colour.zyxw;
#ifdef LIT
    v_colour.rgb = u_lit.rgb;
#endif
    v_texcoord = a_texcoord;
    gl_PointSize = 1.0;
}
)glsl";

constexpr const char kFragmentTemplate[] = R"glsl(
#ifdef FLAT
#define INTERPOLATION flat
#else
#define INTERPOLATION
#endif
// A stage's operations (D3DTOP_*) on its two arguments.
#define REPLACE(x, y) x
#define MODULATE(x, y) x * y
#define ADD(x, y) x + y
#define ADDSIGNED(x, y) x + y - 0.5
#define SUBTRACT(x, y) x - y
// One stage: its texel, then its colour and alpha, clamped as Direct3D's stages are.
#define STAGE(sampler, coord, rgb, alpha) texel = texture(sampler, coord); current = clamp(vec4(rgb, alpha), 0.0, 1.0)
// The alpha test's comparison, by D3DCMPFUNC value; D3DCMP_NEVER discards every fragment.
#define CMP_NEVER 1
#define CMP_LESS 2
#define CMP_EQUAL 3
#define CMP_LESSEQUAL 4
#define CMP_GREATER 5
#define CMP_NOTEQUAL 6
#define CMP_GREATEREQUAL 7
#if ALPHA_TEST == CMP_LESS
#define ALPHA_COMPARE <
#elif ALPHA_TEST == CMP_EQUAL
#define ALPHA_COMPARE ==
#elif ALPHA_TEST == CMP_LESSEQUAL
#define ALPHA_COMPARE <=
#elif ALPHA_TEST == CMP_GREATER
#define ALPHA_COMPARE >
#elif ALPHA_TEST == CMP_NOTEQUAL
#define ALPHA_COMPARE !=
#elif ALPHA_TEST == CMP_GREATEREQUAL
#define ALPHA_COMPARE >=
#endif

INTERPOLATION in vec4 v_colour;
in vec2 v_texcoord;
// The stages' textures and the texture factor; those a variant does not read are not active.
uniform sampler2D u_texture0, u_texture1, u_texture2, u_texture3, u_texture4, u_texture5, u_texture6, u_texture7;
uniform vec4 u_factor;
#ifdef ALPHA_COMPARE
uniform float u_alphaRef;
#endif
layout(location = 0) out vec4 o_colour;

void main() {
    vec4 diffuse = v_colour;
    vec4 current = diffuse;
    vec4 texel;
    // Only stage 0 has the vertex's texture coordinates; the others sample at (0, 0).
#ifdef STAGE0_RGB
    STAGE(u_texture0, v_texcoord, STAGE0_RGB, STAGE0_ALPHA);
#endif
#ifdef STAGE1_RGB
    STAGE(u_texture1, vec2(0.0), STAGE1_RGB, STAGE1_ALPHA);
#endif
#ifdef STAGE2_RGB
    STAGE(u_texture2, vec2(0.0), STAGE2_RGB, STAGE2_ALPHA);
#endif
#ifdef STAGE3_RGB
    STAGE(u_texture3, vec2(0.0), STAGE3_RGB, STAGE3_ALPHA);
#endif
#ifdef STAGE4_RGB
    STAGE(u_texture4, vec2(0.0), STAGE4_RGB, STAGE4_ALPHA);
#endif
#ifdef STAGE5_RGB
    STAGE(u_texture5, vec2(0.0), STAGE5_RGB, STAGE5_ALPHA);
#endif
#ifdef STAGE6_RGB
    STAGE(u_texture6, vec2(0.0), STAGE6_RGB, STAGE6_ALPHA);
#endif
#ifdef STAGE7_RGB
    STAGE(u_texture7, vec2(0.0), STAGE7_RGB, STAGE7_ALPHA);
#endif
#if ALPHA_TEST == CMP_NEVER
    discard;
#elif defined(ALPHA_COMPARE)
    if (!(current.a ALPHA_COMPARE u_alphaRef)) discard;
#endif
    o_colour = current;
}
)glsl";

const char* OpMacro(GlStageOp op) {
    switch (op) {
        case GlStageOp::Replace: return "REPLACE";
        case GlStageOp::Modulate: return "MODULATE";
        case GlStageOp::Add: return "ADD";
        case GlStageOp::AddSigned: return "ADDSIGNED";
        case GlStageOp::Subtract: return "SUBTRACT";
    }
    return "REPLACE";
}

const char* ArgName(GlStageArg arg) {
    switch (arg) {
        case GlStageArg::Diffuse: return "diffuse";
        case GlStageArg::Texture: return "texel";
        case GlStageArg::Factor: return "u_factor";
        case GlStageArg::Current: break;
    }
    return "current";
}

// "#define STAGEn_RGB OP(first.rgb, second.rgb)", and the same for ".a".
std::string StageDefine(int stage, const char* part, const char* swizzle, GlStageOp op, GlStageArg first,
                        GlStageArg second) {
    return "#define STAGE" + std::to_string(stage) + part + " " + OpMacro(op) + "(" + ArgName(first) + swizzle + ", " +
           ArgName(second) + swizzle + ")\n";
}

// The version line, then the switches of the key.
std::string Defines(const GlShaderKey& key, GlProfile profile, bool depthZeroToOne) {
    // highp in fragment shaders is part of OpenGL ES 3.0, so colours keep float precision everywhere.
    std::string d = profile == GlProfile::Es ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    d += "#define POSITION_ATTRIBUTE " + std::to_string(kGlPositionAttribute) + "\n";
    d += "#define COLOUR_ATTRIBUTE " + std::to_string(kGlColourAttribute) + "\n";
    d += "#define TEXCOORD_ATTRIBUTE " + std::to_string(kGlTexCoordAttribute) + "\n";
    if (key.screen) d += "#define SCREEN\n";
    if (key.lit) d += "#define LIT\n";
    if (key.flat) d += "#define FLAT\n";
    if (depthZeroToOne) d += "#define DEPTH_ZERO_TO_ONE\n";
    d += "#define ALPHA_TEST " + std::to_string(key.alphaTest) + "\n";
    for (int i = 0; i < kGlShaderStages; ++i) {
        const GlStageKey& st = key.stages[i];
        if (!st.runs) continue;
        d += StageDefine(i, "_RGB", ".rgb", st.colourOp, st.colour1, st.colour2);
        d += StageDefine(i, "_ALPHA", ".a", st.alphaOp, st.alpha1, st.alpha2);
    }
    return d;
}

static_assert(D3DCMP_NEVER == 1 && D3DCMP_LESS == 2 && D3DCMP_GREATEREQUAL == 7, "the template's CMP_ values");

}  // namespace

GlShaderSource ShaderSourceOf(const GlShaderKey& key, GlProfile profile, bool depthZeroToOne) {
    std::string defines = Defines(key, profile, depthZeroToOne);
    return {defines + kVertexTemplate, defines + kFragmentTemplate};
}
