// The name that a *NODE_NAME or *MATERIAL_NAME line gives, as people read it: GeomObject::name and
// Material::name keep the whole line.
#pragma once

#include "maths/string_type.h"

// The text between the line's first and last double quote; without two quotes, the text after the
// keyword, without the blanks around it. Empty for an empty line.
String LineName(const String& line);
