// scanf-compatible number conversion: integers wrap like strtoul, floats round like strtof.
#include "scene/line_scan.h"

#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using line_scan::IsSpace;
using line_scan::kPowersOfTen;
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Case-insensitive match of a lower-case word at p.
bool MatchWord(const char* p, const char* word) {
    for (; *word; ++p, ++word)
        if (Lower(*p) != *word) return false;
    return true;
}

// Converts [begin, end) (no sign, no "0x") rounded to float exactly as strtof would.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
float ConvertFloat(const char* begin, const char* end, bool hex, bool negative) {
    float value = 0.0f;
    auto result = std::from_chars(begin, end, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow or underflow: rare; let the C library round it (to infinity, a denormal or zero).
        std::string copy = hex ? "0x" : "";
        copy.append(begin, end);
        value = std::strtof(copy.c_str(), nullptr);
    } else if (result.ec != std::errc()) {
        value = 0.0f;  // "0x." and the like: no digits, value zero
    }
    return negative ? -value : value;
}
#else
// A C++ library without floating-point from_chars (the web build's): strtof itself, on a copy
// that ends where the number does.
float ConvertFloat(const char* begin, const char* end, bool hex, bool negative) {
    std::string copy = hex ? "0x" : "";
    copy.append(begin, end);
    char* stop = nullptr;
    float value = std::strtof(copy.c_str(), &stop);
    if (stop == copy.c_str()) value = 0.0f;  // "0x." and the like: no digits, value zero
    return negative ? -value : value;
}
#endif

}  // namespace

namespace line_scan {

// The whole of "%u": any number of digits, wrapping as strtoul does.
const char* UnsignedInFull(const char* p, uint32_t* value) {
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!IsDigit(*p)) return nullptr;
    // strtoul on 64-bit unsigned long, then truncated to 32 bits, as scanf stores "%u".
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; IsDigit(*p); ++p) {
        unsigned digit = unsigned(*p - '0');
        if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
        magnitude = magnitude * 10 + digit;
    }
    uint64_t result = overflow ? UINT64_MAX : (negative ? uint64_t(0) - magnitude : magnitude);
    *value = uint32_t(result);
    return p;
}

// The whole of "%f": infinities, NaN, hexadecimal, exponents and any number of digits.
const char* FloatInFull(const char* p, float* value) {
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (Lower(*p) == 'i') {
        if (!MatchWord(p, "inf")) return nullptr;
        p += 3;
        if (Lower(*p) == 'i') {
            // Once "inf" continues with an 'i', the whole "infinity" must follow.
            if (!MatchWord(p, "inity")) return nullptr;
            p += 5;
        }
        *value = negative ? -__builtin_inff() : __builtin_inff();
        return p;
    }
    if (Lower(*p) == 'n') {
        if (!MatchWord(p, "nan")) return nullptr;
        *value = negative ? -__builtin_nanf("") : __builtin_nanf("");
        return p + 3;  // a "(...)" that may follow is not taken
    }
    if (*p == '0' && Lower(p[1]) == 'x') {
        const char* digits = p + 2;
        const char* q = digits;
        bool anyDigit = false;
        while (IsHexDigit(*q)) ++q, anyDigit = true;
        if (*q == '.') {
            ++q;
            while (IsHexDigit(*q)) ++q, anyDigit = true;
        } else if (!anyDigit) {
            return nullptr;  // "0x" must go on with a digit or a point
        }
        const char* mantissaEnd = q;
        const char* numberEnd = q;
        if (anyDigit && Lower(*q) == 'p') {
            ++q;
            if (*q == '+' || *q == '-') ++q;
            if (IsDigit(*q)) {
                while (IsDigit(*q)) ++q;
                numberEnd = q;
            }
            mantissaEnd = q;  // an exponent without digits is taken but adds nothing
        }
        *value = ConvertFloat(digits, numberEnd, true, negative);
        return mantissaEnd;
    }
    // Decimal: digits, an optional point and digits, an optional exponent. The digits are gathered
    // on the way so that the common short numbers convert exactly without the general converter.
    const char* q = p;
    uint64_t mantissa = 0;
    int digits = 0;    // digits gathered into mantissa
    int fraction = 0;  // of them, after the point
    bool anyDigit = false;
    for (; IsDigit(*q); ++q) {
        anyDigit = true;
        if (digits < 19)
            mantissa = mantissa * 10 + uint64_t(*q - '0'), ++digits;
        else
            digits = 99;
    }
    if (*q == '.') {
        ++q;
        for (; IsDigit(*q); ++q) {
            anyDigit = true;
            if (digits < 19)
                mantissa = mantissa * 10 + uint64_t(*q - '0'), ++digits, ++fraction;
            else
                digits = 99;
        }
    }
    if (!anyDigit) return nullptr;
    const char* numberEnd = q;
    bool exponent = false;
    if (Lower(*q) == 'e') {
        ++q;
        if (*q == '+' || *q == '-') ++q;
        if (IsDigit(*q)) {
            while (IsDigit(*q)) ++q;
            numberEnd = q;
            exponent = true;
        }
    }
    // An integer below 2^24 and a power of ten up to 10^10 are exact floats, so one division is
    // the correctly rounded result, as strtof gives it.
    if (!exponent && digits <= 19 && mantissa <= (uint64_t(1) << 24) && fraction <= 10) {
        float value_ = float(mantissa) / kPowersOfTen[fraction];
        *value = negative ? -value_ : value_;
        return q;
    }
    *value = ConvertFloat(p, numberEnd, false, negative);
    return q;
}

namespace {

// How many of the eight bytes of w (first byte lowest) are digits before any other byte, 0 to 8.
int DigitRun(uint64_t w) {
    uint64_t nonDigits = NonDigitBytes(w);
    return nonDigits ? std::countr_zero(nonDigits) >> 3 : 8;
}

}  // namespace

// A decimal of at most eight digits that make an integer up to 2^24, whole part and fraction
// each read from a word of its own; the rest in full.
const char* ReadFloatLong(const char* start, float* value) {
    const char* p = SkipSpace(start);
    bool negative = *p == '-';
    p += *p == '+' || *p == '-';
    uint64_t w = Load64(p);
    int whole = DigitRun(w);  // 8: eight or more
    if (whole == 8) return FloatInFull(start, value);
    const char* q = p + whole;
    int fraction = 0;
    uint64_t digits = w;
    if (*q == '.') {
        // The fraction's digits follow the whole part's in one word.
        uint64_t f = Load64(q + 1);
        fraction = DigitRun(f);
        digits = whole > 0 ? (w & ((uint64_t(1) << (8 * whole)) - 1)) | (f << (8 * whole)) : f;
        q += 1 + fraction;
    }
    int count = whole + fraction;
    // "inf", "nan", hexadecimal, an exponent and long numbers take the full route.
    char after = char(*q | 0x20);
    if (count == 0 || count > 8 || fraction == 8 || after == 'e' || after == 'x') return FloatInFull(start, value);
    uint64_t mantissa = DigitsValue(digits, count);
    if (mantissa > (uint64_t(1) << 24)) return FloatInFull(start, value);
    float magnitude = float(double(mantissa) * kTenthPowers[fraction]);
    *value = negative ? -magnitude : magnitude;
    return q;
}

}  // namespace line_scan

using namespace line_scan;

int ScanFormat(const ValueFormat& format, const char* p, ScanValue* values, int firstItem) {
    if (!format.valid) return 0;
    int stored = 0;
    for (int i = firstItem; i < format.itemCount; ++i) {
        const ValueFormat::Item& item = format.items[i];
        switch (item.step) {
            case ValueFormat::kLiteral: {
                // Compared byte by byte: the line's terminating zero never equals format text.
                const char* literal = format.text + item.offset;
                for (int k = 0; k < item.length; ++k)
                    if (p[k] != literal[k]) return stored;
                p += item.length;
                break;
            }
            case ValueFormat::kSpace: p = SkipSpace(p); break;
            case ValueFormat::kUnsigned:
                p = ReadUnsigned(p, &values[stored].u);
                if (!p) return stored;
                ++stored;
                break;
            case ValueFormat::kFloat:
                p = ReadFloat(p, &values[stored].f);
                if (!p) return stored;
                ++stored;
                break;
        }
    }
    return stored;
}

int ScanLine(const char* text, const char* format, void* const* outs) {
    const ValueFormat compiled(format);
    ScanValue values[ValueFormat::kMaxValues];
    std::string padded;
    try {
        padded.assign(text);
        padded.append(kScanPadding, '\0');
    } catch (...) {
        return 0;
    }
    int stored = ScanFormat(compiled, padded.c_str(), values);
    // Each value goes out with the type of its directive, in order.
    int value = 0;
    for (int i = 0; i < compiled.itemCount && value < stored; ++i) {
        if (compiled.items[i].step == ValueFormat::kUnsigned)
            *static_cast<uint32_t*>(outs[value]) = values[value].u, ++value;
        else if (compiled.items[i].step == ValueFormat::kFloat)
            *static_cast<float*>(outs[value]) = values[value].f, ++value;
    }
    return stored;
}
