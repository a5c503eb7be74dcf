// The JSON text that pelmo-inspect prints, written piece by piece in the order of its format.
#pragma once

#include <cstdint>
#include <string>

#include "maths/utils.h"

class JsonText {
public:
    std::string out;
    void Raw(const char* text) { out += text; }
    void Number(double value);  // %.9g; NaN, Infinity or -Infinity when not finite
    void Unsigned(uint64_t value) { out += std::to_string(value); }
    void Floats(const float* values, int count);  // an array
    void Vec(const Vector3& v);
    // A JSON string; bytes that are not UTF-8 are kept as the code points of their values.
    void Text(const std::string& text);
};
