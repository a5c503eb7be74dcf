// The three OpenGL APIs a device can draw with, and the user's choice among them (PELMO_GL).
#pragma once

#include <optional>

// Compatibility: the fixed-function device. Core (OpenGL 3.3 core) and Es (OpenGL ES 3.0, the API
// of WebGL 2): the shader device, one code path for both.
enum class GlProfile { Compatibility, Core, Es };

// "compat", "core" or "es".
const char* GlProfileName(GlProfile profile);

// What PELMO_GL asks for: unset or empty lets the device choose (the compatibility profile where
// it is available, else core, else ES); false for a value that names no profile.
struct GlProfileChoice {
    std::optional<GlProfile> forced;
};
bool ParseGlProfileChoice(const char* value, GlProfileChoice* choice);

// The profiles to try in order for a choice: the forced one alone, or all three.
int GlProfilesToTry(const GlProfileChoice& choice, GlProfile out[3]);
