// JsonText: numbers, arrays and strings of pelmo-inspect's output.
#include "tools/pelmo-inspect/json_text.h"

#include <cmath>
#include <cstdio>

namespace {

// Returns how many bytes the UTF-8 sequence starting at s[i] takes, or 0 when none of two to four
// bytes starts there. Plain ASCII gives 0 as well, so Text handles it one byte at a time.
size_t ValidUtf8Length(const std::string& s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte alone picks the length: 0xC3 gives 2 and 0xE2 gives 3, while a continuation
    // byte such as 0xA9 gives 0.
    size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // Bytes above 0xF4 left the line above with length 3 and are turned away here. The size check
    // keeps the loop below inside the string.
    if (length == 0 || c > 0xF4 || i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

void JsonText::Number(double value) {
    if (!std::isfinite(value)) {
        out += "null";
        ++nonFinite;
        return;
    }
    char buffer[32];
    // Nine significant digits are enough to read a float back unchanged.
    std::snprintf(buffer, sizeof(buffer), "%.9g", value);
    out += buffer;
}

void JsonText::Floats(const float* values, int count) {
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i) out += ", ";
        Number(values[i]);
    }
    out += ']';
}

void JsonText::Vec(const Vector3& v) {
    float values[3] = {v.x, v.y, v.z};
    Floats(values, 3);
}

void JsonText::Text(const std::string& text) {
    out += '"';
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = ValidUtf8Length(text, i);
        if (c >= 0x80 && length > 0) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x80) {
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
            out += buffer;
        } else {
            out += char(c);
        }
        ++i;
    }
    out += '"';
}
