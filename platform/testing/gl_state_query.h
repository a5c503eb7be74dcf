// Reads back the fixed-function state of the current OpenGL context, for tests that check what
// the device really set (not what it recorded). On core and ES contexts the fixed-function fields
// stay zero (they are not asked for: the query makes no GL error).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/gl/gl_profile.h"

struct GlFixedFunctionState {
    bool depthTest = false;
    uint32_t depthFunc = 0;  // GL_LEQUAL, ...
    bool depthMask = false;
    bool cullFace = false;
    uint32_t cullFaceMode = 0;  // GL_BACK, GL_FRONT
    uint32_t frontFace = 0;     // GL_CW, GL_CCW
    bool blend = false;
    uint32_t blendSource = 0, blendDest = 0;
    bool lighting = false;
    bool alphaTest = false;
    bool fog = false;
    bool stencilTest = false;
    bool dither = false;
    float lightModelAmbient[4] = {};  // r, g, b, a
    uint32_t shadeModel = 0;          // GL_SMOOTH, GL_FLAT
    uint32_t polygonMode = 0;         // front faces: GL_FILL, GL_LINE, GL_POINT
    // Texture unit 0.
    bool texture2D = false;  // texturing enabled on unit 0
    uint32_t envMode = 0;    // GL_COMBINE
    uint32_t combineRgb = 0, source0Rgb = 0, source1Rgb = 0;
    uint32_t combineAlpha = 0, source0Alpha = 0, source1Alpha = 0;
    // The filters and wrap modes sampling unit 0 (its sampler object, else the bound texture).
    uint32_t minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    uint32_t boundTexture = 0;
};

GlFixedFunctionState QueryGlState();

// The profile of the current context, as the devices tell them apart; none without a usable one.
std::optional<GlProfile> CurrentGlProfile();
