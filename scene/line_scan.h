// scanf-style reading of one text line against a fixed format, without sscanf: the same values,
// the same count of conversions and the same stopping points as the C library's scanf in the
// "C" locale, for the directives the scene reader uses (literal text, white space, %u and %f).
#pragma once

#include <bit>
#if defined(__SSE2__) && !defined(PELMO_NO_SIMD)
#include <emmintrin.h>
#endif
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

// Bytes past the text's terminating zero that the scanners may read (numbers are read eight or
// sixteen bytes at a time, from a byte of the text).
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
const char* ReadFloatLong(const char* start, float* value);

inline uint64_t Load64(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// A 0x80 in each byte of w that is not a digit, exact in every byte: a byte is a digit when its
// value xor '0' is below 10, which the sum with 0x76 tells in its high bit, no byte carrying
// into the next.
[[gnu::always_inline]] inline uint64_t NonDigitBytes(uint64_t w) {
    constexpr uint64_t kZeros = 0x3030303030303030ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t kToTen = 0x7676767676767676ull, kHighs = 0x8080808080808080ull;
    uint64_t t = w ^ kZeros;
    return (((t & kLow7) + kToTen) | t) & kHighs;
}

// The value of the first count (1 to 8) bytes of w, each a digit's value (0 to 9): moved to the
// high end (zeros before them add nothing), then summed in pairs, fours and eights.
[[gnu::always_inline]] inline uint64_t DigitBytesValue(uint64_t w, int count) {
    uint64_t digits = w << (8 * (8 - count));
    digits = (digits * 2561) >> 8;
    digits = ((digits & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    return ((digits & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}

// The same for the first count bytes of w, all digits.
[[gnu::always_inline]] inline uint64_t DigitsValue(uint64_t w, int count) {
    return DigitBytesValue(w & 0x0F0F0F0F0F0F0F0Full, count);
}

// The white space that scanf skips: a blank and \t \n \v \f \r, as bits of a word indexed by the
// character code.
constexpr uint64_t kSpaceCodes = (uint64_t(1) << ' ') | (uint64_t(0x1F) << '\t');
[[gnu::always_inline]] inline bool IsSpace(char c) { return uint8_t(c) <= ' ' && ((kSpaceCodes >> uint8_t(c)) & 1); }

[[gnu::always_inline]] inline const char* SkipSpace(const char* p) {
    while (IsSpace(*p)) ++p;
    return p;
}

// 0x80 in each byte of w that equals c (a byte value below 0x80), exact in every byte.
[[gnu::always_inline]] inline uint64_t BytesEqual(uint64_t w, uint8_t c) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
    uint64_t x = w ^ (kOnes * c);
    return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
}

// The quick routes below find where a number ends first (the next read waits for that) and its
// value after, and test every condition of the quick route at once, so that neither the sign
// nor the length of a number costs a branch.

// "%u" for digits that end within the first eight bytes (sign included), the rest in full.
[[gnu::always_inline]] inline const char* ReadUnsigned(const char* start, uint32_t* value) {
    const char* p = SkipSpace(start);
    uint64_t w = Load64(p);
    uint64_t nonDigits = NonDigitBytes(w);
    uint64_t stops = nonDigits & ~uint64_t(0xFF);  // byte 0 may be a sign
    int end = stops ? std::countr_zero(stops) >> 3 : 8;
    uint8_t first = uint8_t(w);
    uint32_t negative = first == '-';
    uint32_t signLength = negative | uint32_t(first == '+');
    uint32_t startsWell = uint32_t((nonDigits & 0xFF) == 0) | signLength;
    if (!(uint32_t(end < 8) & uint32_t(end > int(signLength)) & startsWell)) {
        if (!startsWell) return nullptr;
        return UnsignedInFull(start, value);
    }
    uint32_t magnitude = uint32_t(DigitsValue(w >> (8 * signLength), end - int(signLength)));
    *value = (magnitude ^ (0u - negative)) + negative;  // wraps like strtoul for '-'
    return p + end;
}

inline constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The magnitude with its sign bit set when negative is 1 (the builtin: the web build's C++ library
// has no std::bit_cast).
[[gnu::always_inline]] inline float WithSign(float magnitude, uint32_t negative) {
    return __builtin_bit_cast(float, __builtin_bit_cast(uint32_t, magnitude) | (negative << 31));
}

// 10^-k as doubles. For an integer m up to 2^24 and k up to 8, m * 10^-k in double lies within
// 2^-52 of m / 10^k, which is never closer than 2^-25 / 10^k to a point halfway between two
// floats (m has too few digits for that), so the product rounds to the float that m / 10^k,
// correctly rounded, is: a multiplication in place of a division.
inline constexpr double kTenthPowers[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8};

// Whether the decimal at the start of the word w is one ReadFloat's one-word route takes, in one
// test without a branch per condition: it ended in the word (end, its length with sign and point),
// has a digit (count of them) and at most one point (points: a bit or a byte for each),
// begins with a digit, a point or a sign (startsWell), and no exponent or "0x" follows.
template <typename Mask>
[[gnu::always_inline]] inline bool FitsOneWord(uint64_t w, int end, int count, Mask points, uint32_t startsWell) {
    uint32_t after = uint8_t(w >> (8 * (end & 7))) | 0x20;
    return uint32_t(end < 8) & uint32_t(count > 0) & uint32_t((points & (points - 1)) == 0) & startsWell &
           uint32_t(after != 'e') & uint32_t(after != 'x');
}

// The value of a decimal that FitsOneWord takes, its point (if point) at byte pointAt: its digits
// without the point (those before it, then those after it moved down one byte) over a power of
// ten (kTenthPowers), the sign set in the bits.
[[gnu::always_inline]] inline float OneWordDecimal(uint64_t w, uint32_t signLength, uint32_t negative, int pointAt,
                                                   uint32_t point, int count, int end) {
    uint64_t digitsWord = w >> (8 * signLength);
    uint64_t wholeMask = (uint64_t(1) << (8 * (pointAt - int(signLength)))) - 1;
    uint64_t digits = (digitsWord & wholeMask) | ((digitsWord >> (8 * point)) & ~wholeMask);
    int fraction = end - pointAt - int(point);
    return WithSign(float(double(uint32_t(DigitsValue(digits, count))) * kTenthPowers[fraction]), negative);
}

// "%f" for a decimal without exponent that ends within the first eight bytes (sign and point
// included): at most seven digits over a power of ten, rounded as strtof does (kTenthPowers),
// the sign set in the bits; the shapes d.dddd and dd.dddd, which exporters write most, with
// their value made in fewer steps. Longer decimals take a second word; the rest goes in full.
[[gnu::always_inline]] inline const char* ReadFloat(const char* start, float* value) {
    const char* p = SkipSpace(start);
#if defined(__SSE2__) && defined(__x86_64__) && !defined(PELMO_NO_SIMD)  // _mm_cvtsi128_si64: x86-64 only
    // Sixteen bytes classed in one register, the digits' values taken from it too.
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    unsigned digitBits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)));
    unsigned pointBits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
    int end = std::countr_zero(~(digitBits | pointBits) & ~1u);  // byte 0 may be a sign; 16 at most
    uint64_t w = uint64_t(_mm_cvtsi128_si64(bytes));
    uint8_t first = uint8_t(w);
    uint32_t negative = first == '-';
    uint32_t signLength = negative | uint32_t(first == '+');
    // The shapes that exporters write most, one or two digits, a point and four: their value in
    // fewer steps (the same value as below).
    const char* q = p + signLength;
    uint32_t digitsAt = digitBits >> signLength, pointsAt = pointBits >> signLength;
    int whole = (digitsAt & 0x7F) == 0x3D && (pointsAt & 0x7F) == 0x02   ? 1
                : (digitsAt & 0xFF) == 0x7B && (pointsAt & 0xFF) == 0x04 ? 2
                                                                         : 0;
    uint32_t stop = uint8_t(q[whole + 5]) | 0x20;
    if (whole && stop != 'e' && stop != 'x') {
        uint64_t x = Load64(q) & 0x0F0F0F0F0F0F0F0Full;  // digits' values (the point's is not used)
        uint32_t head = uint32_t(x & 0xFF);
        if (whole == 2) head = head * 10 + uint32_t((x >> 8) & 0xFF);
        uint64_t four = (x >> (8 * (whole + 1))) & 0xFFFFFFFF;  // the fraction's digits, first lowest
        four = ((four * 10) + (four >> 8)) & 0x00FF00FF;
        four = ((four * 100) + (four >> 16)) & 0xFFFF;
        float magnitude = float(double(head * 10000 + uint32_t(four)) * kTenthPowers[4]);
        *value = WithSign(magnitude, negative);
        return q + whole + 5;
    }
    unsigned points = pointBits & ((1u << end) - 1);
    uint32_t point = points != 0;
    int count = end - int(signLength) - int(point);
    uint32_t startsWell = ((digitBits | pointBits) & 1) | signLength;
    if (!FitsOneWord(w, end, count, points, startsWell)) return ReadFloatLong(start, value);
    *value = OneWordDecimal(w, signLength, negative, std::countr_zero(points | (1u << end)), point, count, end);
    return p + end;
#else
    uint64_t w = Load64(p);
    uint64_t nonDigits = NonDigitBytes(w);
    uint64_t points = BytesEqual(w, '.');
    uint64_t stops = nonDigits & ~points & ~uint64_t(0xFF);  // byte 0 is a digit, a point or a sign
    int end = stops ? std::countr_zero(stops) >> 3 : 8;
    uint8_t first = uint8_t(w);
    uint32_t negative = first == '-';
    uint32_t signLength = negative | uint32_t(first == '+');
    uint64_t below = (uint64_t(1) << (8 * (end & 7))) - 1;  // end 8 is sorted out below
    points &= below;
    uint32_t point = points != 0;
    int count = end - int(signLength) - int(point);
    uint32_t startsWell = uint32_t((nonDigits & ~points & 0xFF) == 0) | signLength;
    if (!FitsOneWord(w, end, count, points, startsWell)) return ReadFloatLong(start, value);
    *value = OneWordDecimal(w, signLength, negative, point ? std::countr_zero(points) >> 3 : end, point, count, end);
    return p + end;
#endif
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
    return line_scan::ScanItems<format, first>(text, values,
                                               std::make_index_sequence<size_t(format.itemCount - first)>());
}
