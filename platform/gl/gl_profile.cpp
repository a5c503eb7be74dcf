// Profile names and the order in which a device tries them.
#include "platform/gl/gl_profile.h"

#include <cstring>

const char* GlProfileName(GlProfile profile) {
    switch (profile) {
        case GlProfile::Compatibility: return "compat";
        case GlProfile::Core: return "core";
        case GlProfile::Es: return "es";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

bool ParseGlProfileChoice(const char* value, GlProfileChoice* choice) {
    // Cleared first, so a choice used before keeps no old profile, whether the value is empty or
    // unknown.
    choice->forced.reset();
    if (!value || !*value) return true;
    for (GlProfile p : {GlProfile::Compatibility, GlProfile::Core, GlProfile::Es}) {
        // The match is exact and case-sensitive: "core" is taken, "Core" is not.
        if (std::strcmp(value, GlProfileName(p)) == 0) {
            choice->forced = p;
            return true;
        }
    }
    return false;
}

int GlProfilesToTry(const GlProfileChoice& choice, GlProfile out[3]) {
    // Only out[0] is written here; callers read no further than the returned count.
    if (choice.forced) {
        out[0] = *choice.forced;
        return 1;
    }
    out[0] = GlProfile::Compatibility;
    out[1] = GlProfile::Core;
    out[2] = GlProfile::Es;
    return 3;
}
