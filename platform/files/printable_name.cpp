// PrintableName: file names escaped for a terminal.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/api/file_open.h"

namespace {

// The length of the valid UTF-8 sequence at text (shortest form, no surrogate, at most U+10FFFF),
// or 0.
size_t Utf8Length(const unsigned char* text) {
    unsigned char c = text[0];
    size_t length = c < 0x80                 ? 1
                    : c >= 0xC2 && c <= 0xDF ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 0;
    for (size_t i = 1; i < length; ++i)
        if ((text[i] & 0xC0) != 0x80) return 0;
    if (length == 3 && ((c == 0xE0 && text[1] < 0xA0) || (c == 0xED && text[1] >= 0xA0))) return 0;
    if (length == 4 && ((c == 0xF0 && text[1] < 0x90) || (c == 0xF4 && text[1] >= 0x90))) return 0;
    return length;
}

void Escape(std::string& out, unsigned char c) {
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02x", c);
    out += code;
}

}  // namespace

std::string PrintableName(const char* name) {
    std::string out;
    if (!name) return out;
    const auto* text = reinterpret_cast<const unsigned char*>(name);
    for (size_t i = 0; text[i];) {
        unsigned char c = text[i];
        size_t length = Utf8Length(text + i);
        bool control = c < 0x20 || c == 0x7F || (c == 0xC2 && length == 2 && text[i + 1] < 0xA0);
        if (length == 0 || control) {
            // A control character escaped whole (both bytes of a C1 one), a stray byte alone.
            for (size_t k = 0; k < (control && length ? length : 1); ++k) Escape(out, text[i + k]);
            i += control && length ? length : 1;
        } else if (c == '\\') {
            out += "\\\\";
            ++i;
        } else {
            out.append(name + i, length);
            i += length;
        }
    }
    return out;
}
