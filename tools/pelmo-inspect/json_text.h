// The JSON text that pelmo-inspect prints, written piece by piece in the order of its format.
// Strict JSON: a non-finite number is written as null and counted.
#pragma once

#include <cstdint>
#include <string>

#include "maths/utils.h"

class JsonText {
public:
    std::string out;
    uint64_t nonFinite = 0;  // numbers written as null because they were NaN or infinite
    void Raw(const char* text) { out += text; }
    void Number(double value);  // %.9g, or null
    void Unsigned(uint64_t value) { out += std::to_string(value); }
    void Floats(const float* values, int count);  // an array
    void Vec(const Vector3& v);
    // A JSON string; bytes that are not UTF-8 are kept as the code points of their values.
    void Text(const std::string& text);
};
