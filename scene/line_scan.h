// scanf-style reading of one text line against a fixed format, without sscanf: the same values,
// the same count of conversions and the same stopping points as the C library's scanf in the
// "C" locale, for the directives the scene reader uses (literal text, white space, %u and %f).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

// One value a format reads: "%u" stores u, "%f" stores f.
union ScanValue {
    uint32_t u;
    float f;
};

// A format cut once into its steps (literal runs, white-space runs, values), so that a line is
// read without interpreting the format character by character. A literal type: the reader's
// formats are built at compile time and each gets a scanner of its own (ScanFixed).
struct ValueFormat {
    enum Step : uint8_t { kLiteral, kSpace, kUnsigned, kFloat };
    struct Item {
        Step step = kLiteral;
        uint8_t length = 0;  // kLiteral: the run's length
        uint8_t offset = 0;  // kLiteral: where the run starts in text
    };
    static constexpr int kMaxText = 80;
    static constexpr int kMaxItems = 32;
    static constexpr int kMaxValues = 16;

    char text[kMaxText] = {};  // the format; empty for a keyword whose line is not read with one
    bool valid = true;         // false: a longer text, or more steps or values than the limits hold
    uint8_t itemCount = 0;
    uint8_t valueCount = 0;
    Item items[kMaxItems] = {};

    constexpr ValueFormat() = default;
    constexpr explicit ValueFormat(const char* format) {
        int length = 0;
        while (format[length] != '\0') ++length;
        if (length >= kMaxText) {
            valid = false;
            return;
        }
        for (int i = 0; i <= length; ++i) text[i] = format[i];
        for (int i = 0; text[i] != '\0';) {
            char c = text[i];
            if (IsBlank(c)) {
                while (IsBlank(text[i])) ++i;
                // A value skips white space by itself, so a run just before one adds nothing.
                if (!IsValue(i)) Add({kSpace, 0, 0});
            } else if (IsValue(i)) {
                Add({text[i + 1] == 'u' ? kUnsigned : kFloat, 0, 0});
                valueCount = uint8_t(valueCount + 1);
                i += 2;
            } else {
                int start = i;
                while (text[i] != '\0' && !IsBlank(text[i]) && text[i] != '%') ++i;
                if (i == start) ++i;  // a lone '%' is literal text
                Add({kLiteral, uint8_t(i - start), uint8_t(start)});
            }
        }
        if (valueCount > kMaxValues) valid = false;
    }
    constexpr bool empty() const { return text[0] == '\0'; }

    static constexpr bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    constexpr bool IsValue(int i) const { return text[i] == '%' && (text[i + 1] == 'u' || text[i + 1] == 'f'); }
    constexpr void Add(Item item) {
        if (itemCount == kMaxItems) {
            valid = false;
            return;
        }
        items[itemCount] = item;
        itemCount = uint8_t(itemCount + 1);
    }
};

// Bytes past the text's terminating zero that the scanners may read (numbers are read eight
// bytes at a time).
constexpr size_t kScanPadding = 16;

// Reads text (readable for kScanPadding bytes past its zero) against format into values
// (valueCount entries). Returns the number of values stored; fewer than the format holds means
// failure (an invalid format stores none). With firstItem, the format's items before it are taken
// as already matched: text starts where item firstItem is to be read, and no value comes before it.
int ScanFormat(const ValueFormat& format, const char* text, ScanValue* values, int firstItem = 0);

// The same for any text and a format given as text: each "%u" stores a uint32_t and each "%f" a
// float through the next entry of outs.
int ScanLine(const char* text, const char* format, void* const* outs);

// ---- Scanners made for one format at compile time ---------------------------------------------
// The same reading as ScanFormat(format, text, values, first), with the format's steps laid out
// as straight code.

namespace line_scan {

const char* UnsignedInFull(const char* text, uint32_t* value);
const char* FloatInFull(const char* text, float* value);

inline uint64_t Load64(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// How many of the eight bytes of w (first byte lowest) are digits before any other byte, 0 to 8.
[[gnu::always_inline]] inline int DigitRun(uint64_t w) {
    constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ull, kThrees = 0x3030303030303030ull;
    // A byte is a digit when its high nibble is 3 both as it is and after adding 6. A carry out of
    // a byte of 0xFA or more only reaches later bytes, which come after a non-digit anyway.
    uint64_t off = ((w & kHighNibbles) ^ kThrees) | (((w + 0x0606060606060606ull) & kHighNibbles) ^ kThrees);
    uint64_t nonZero = (off | ((off & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full)) & 0x8080808080808080ull;
    return nonZero ? std::countr_zero(nonZero) >> 3 : 8;
}

// The value of the first count (1 to 8) bytes of w, all digits: moved to the high end (zeros
// before them add nothing), then summed in pairs, fours and eights.
[[gnu::always_inline]] inline uint64_t DigitsValue(uint64_t w, int count) {
    uint64_t digits = (w & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - count));
    digits = (digits * 2561) >> 8;
    digits = ((digits & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    return ((digits & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}

// The white space that scanf skips: a blank and \t \n \v \f \r.
[[gnu::always_inline]] inline bool IsSpace(char c) { return c == ' ' || unsigned(c - '\t') <= unsigned('\r' - '\t'); }

[[gnu::always_inline]] inline const char* SkipSpace(const char* p) {
    while (IsSpace(*p)) ++p;
    return p;
}

// "%u" for fewer than eight digits, the rest in full.
[[gnu::always_inline]] inline const char* ReadUnsigned(const char* start, uint32_t* value) {
    const char* p = SkipSpace(start);
    bool negative = *p == '-';
    p += *p == '+' || *p == '-';
    uint64_t w = Load64(p);
    int count = DigitRun(w);
    if (count == 0) return nullptr;
    if (count == 8) return UnsignedInFull(start, value);
    uint64_t magnitude = DigitsValue(w, count);
    *value = uint32_t(negative ? uint64_t(0) - magnitude : magnitude);
    return p + count;
}

inline constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// "%f" for a decimal without exponent of at most eight digits that make an integer up to 2^24:
// that integer over a power of ten, both exact floats, so one division rounds as strtof does.
// The rest in full.
[[gnu::always_inline]] inline const char* ReadFloat(const char* start, float* value) {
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
    float magnitude = float(mantissa) / kPowersOfTen[fraction];
    *value = negative ? -magnitude : magnitude;
    return q;
}

// One step of a format; false ends the scan.
template <ValueFormat format, int index>
[[gnu::always_inline]] inline bool ScanItem(const char*& p, ScanValue* values, int& stored) {
    constexpr ValueFormat::Item item = format.items[index];
    if constexpr (item.step == ValueFormat::kLiteral) {
        // Byte by byte: the line's terminating zero never equals format text.
        for (int k = 0; k < item.length; ++k)
            if (p[k] != format.text[item.offset + k]) return false;
        p += item.length;
    } else if constexpr (item.step == ValueFormat::kSpace) {
        p = SkipSpace(p);
    } else if constexpr (item.step == ValueFormat::kUnsigned) {
        if (!(p = ReadUnsigned(p, &values[stored].u))) return false;
        ++stored;
    } else {
        if (!(p = ReadFloat(p, &values[stored].f))) return false;
        ++stored;
    }
    return true;
}

template <ValueFormat format, int first, size_t... index>
[[gnu::always_inline]] inline int ScanItems(const char* p, ScanValue* values, std::index_sequence<index...>) {
    int stored = 0;
    bool going = true;
    ((going = going && ScanItem<format, first + int(index)>(p, values, stored)), ...);
    return stored;
}

}  // namespace line_scan

template <ValueFormat format, int first = 0>
int ScanFixed(const char* text, ScanValue* values) {
    static_assert(format.valid, "the format fits ValueFormat's limits");
    static_assert(first <= format.itemCount);
    return line_scan::ScanItems<format, first>(text, values, std::make_index_sequence<size_t(format.itemCount - first)>());
}
