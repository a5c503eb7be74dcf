// ScanLine against the C library's sscanf: the same count and the same bits for every input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "scene/line_scan.h"

namespace {

// Compares one format of up to three values ("%u" or "%f") with sscanf on text.
void ExpectSameAsScanf(const std::string& text, const char* format, const char kinds[3]) {
    uint32_t ours[3] = {11, 22, 33}, theirs[3] = {11, 22, 33};
    // Every slot is four bytes wide, so one array can take a %u or a %f result and the values can
    // be compared as raw bits.
    void* ourOuts[3] = {&ours[0], &ours[1], &ours[2]};
    int ourCount = ScanLine(text.c_str(), format, ourOuts);
    // All three pointers are passed even to formats with fewer conversions, because sscanf ignores
    // surplus arguments.
    int theirCount = std::sscanf(text.c_str(), format, &theirs[0], &theirs[1], &theirs[2]);
    if (theirCount < 0) theirCount = 0;  // end of input before the first conversion
    // A failed ASSERT leaves this helper but not the calling test, which is why the random tests
    // check HasFailure() after each call.
    ASSERT_EQ(ourCount, theirCount) << "[" << text << "] " << format;
    for (int i = 0; i < ourCount; ++i) {
        // Two NaNs may differ in sign or payload and still count as equal. Other values must match
        // bit for bit, so -0 does not pass for 0.
        if (kinds[i] == 'f') {
            float a, b;
            std::memcpy(&a, &ours[i], 4);
            std::memcpy(&b, &theirs[i], 4);
            if (a != a && b != b) continue;  // both NaN
        }
        EXPECT_EQ(ours[i], theirs[i]) << "[" << text << "] " << format << " value " << i;
    }
}

TEST(LineScan, MatchesScanfOnTrickyNumbers) {
    const char* numbers[] = {
        "0", "-0", "+5", "-1", "4294967295", "4294967296", "-4294967297", "99999999999999999999", "00012", "1.5", ".5",
        "5.", ".", "-.5e-3", "1e", "1e+", "1e5x", "1e--5", "1.2.3", "0x1.8p1", "0x", "0x.", "0x.p1", "0xg", "0x1p",
        "0X1P-2", "inf", "-iNf", "infinity", "infin", "infx", "nan", "nan(abc)", "-nan", "na", "1.5e5000", "1e-5000",
        "1e-45", "1e-46", "3.4028236e38", "3.40282357e38", "1.17549435e-38",
        "0.1000000000000000055511151231257827021181583404541015625", "2.5000000596046447753906250000001", "16777217",
        "1,5", "+-1", "- 5", "\v7", "12abc", "0.3333333333333333333333333333333333333333333",
        // Around the eight-digit and 2^24 limits of the quick route.
        "1234567", "12345678", "123456789", "1234567.1", "123456.78", "0.12345678", ".12345678", ".123456789",
        "16777216", "1677721.6", "1677721.7", "9999999.9", "-0.0000001", "0.00000001", "7.x", "7.e", "7.E+2"};
    const char kU[3] = {'u', 'u', 'u'}, kF[3] = {'f', 'f', 'f'};
    for (const char* n : numbers) {
        ExpectSameAsScanf(std::string("*K ") + n, "*K %u", kU);
        ExpectSameAsScanf(std::string("*K ") + n, "*K %f", kF);
        // The values after the number show where the scan stopped: "1.2.3 2 3" must give 1.2, .3
        // and 2, while "12abc 2 3" gives 12 and then a count of 1.
        ExpectSameAsScanf(std::string("*K ") + n + " 2 3", "*K %f %f %f", kF);
        ExpectSameAsScanf(std::string("*K ") + n + "\t-4.25\t1e3", "*K %f %f %f", kF);
    }
}

// A blank in the format matches any run of white space, even none, so "*MESH_FACE 0:A:1" yields
// two values. A literal must match at once: "0 : A:" stops after one value, and a leading blank in
// the line yields none.
TEST(LineScan, MatchesScanfOnLiteralsAndWhiteSpace) {
    const char kU[3] = {'u', 'u', 'u'};
    const char* lines[] = {"*MESH_FACE 0: A: 1", "*MESH_FACE    12:    A:    7", "*MESH_FACE 0 : A: 1",
                           "*MESH_FACE 0:A:1",   "*MESH_FACE\t3:\tA:\t4",        " *MESH_FACE 0: A: 1",
                           "*MESH_FACE",         "*MESH_FACE 0: B: 1",           "*MESH_FACE -2: A: +3"};
    for (const char* line : lines) ExpectSameAsScanf(line, "*MESH_FACE %u: A: %u", kU);
}

// The fixed seed repeats the same texts on each run, so a failure can be reproduced. The alphabet
// favours characters that continue or break off a number: signs, points, exponents, hex prefixes
// and the letters of inf and nan.
TEST(LineScan, MatchesScanfOnRandomText) {
    std::mt19937 random(1234);
    const char alphabet[] = "0123456789+-.eExXpPinfaINFA \t:()";
    const char* formats[] = {"*K %f %f %f", "*K %u %f %u", "*K %u: A: %u B: %u"};
    const char kinds[][3] = {{'f', 'f', 'f'}, {'u', 'f', 'u'}, {'u', 'u', 'u'}};
    for (int i = 0; i < 20000; ++i) {
        std::string text = "*K ";
        int length = int(random() % 24);
        for (int k = 0; k < length; ++k) text += alphabet[random() % (sizeof(alphabet) - 1)];
        // One index picks the format and its kinds, so the two tables must stay in the same order.
        int f = int(random() % 3);
        ExpectSameAsScanf(text, formats[f], kinds[f]);
        if (HasFailure()) return;
    }
}

// Up to 9 digits before the point and 11 after it, with the point left out a quarter of the time,
// give numbers on both sides of the quick route's limits. The digits may also be missing
// altogether.
TEST(LineScan, MatchesScanfOnRandomDecimals) {
    std::mt19937 random(99);
    const char kF[3] = {'f', 'f', 'f'};
    for (int i = 0; i < 50000; ++i) {
        std::string number = random() % 2 ? "-" : "";
        int whole = int(random() % 10), fraction = int(random() % 12);
        for (int k = 0; k < whole; ++k) number += char('0' + random() % 10);
        if (random() % 4) number += '.';
        for (int k = 0; k < fraction; ++k) number += char('0' + random() % 10);
        if (random() % 8 == 0) {
            number += 'e';
            number += std::to_string(int(random() % 90) - 45);
        }
        // The number stands twice, so it is read once up to a tab and once up to the end of the
        // text.
        ExpectSameAsScanf("*K " + number + "\t" + number, "*K %f %f", kF);
        if (HasFailure()) return;
    }
}

// The quick route multiplies by 10^-k in double where a correctly rounded division by 10^k in
// float is due: the same float for every integer up to 2^24 and every k it is used with.
TEST(LineScan, TenthPowersRoundLikeDivision) {
    // These powers and the integers up to 2^24 are exact in float, so the division below rounds
    // just once and can serve as the reference.
    const float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f};
    static_assert(std::size(powers) == std::size(line_scan::kTenthPowers));
    for (size_t k = 0; k < std::size(powers); ++k) {
        uint32_t mismatches = 0, first = 0;
        for (uint32_t m = 0; m <= (1u << 24); ++m) {
            float divided = float(m) / powers[k];
            float multiplied = float(double(m) * line_scan::kTenthPowers[k]);
            // The counter rises only on a mismatch, and its old value 0 marks the first one, so a
            // failure reports one m instead of millions of lines.
            if (std::memcmp(&divided, &multiplied, 4) != 0 && mismatches++ == 0) first = m;
        }
        EXPECT_EQ(mismatches, 0u) << "10^-" << k << ", first at " << first;
    }
}

// Numbers at every sign, length and point position around the eight bytes of the quick routes,
// each followed by each kind of character that may end it.
TEST(LineScan, MatchesScanfAroundTheQuickRoutes) {
    const char kF[3] = {'f', 'f', 'f'}, kU[3] = {'u', 'u', 'u'};
    const char* ends[] = {"", " 1", "\t2", "x", "e5", "E-1", ".5", ":", "-3", "\r", "0x1"};
    for (const char* sign : {"", "-", "+"}) {
        for (int digits = 0; digits <= 10; ++digits) {
            // -1 means no point, 0 a point before the first digit, and a value equal to digits a
            // point after the last.
            for (int point = -1; point <= digits; ++point) {
                std::string number = sign;
                for (int i = 0; i < digits; ++i) {
                    if (i == point) number += '.';
                    // Yields digits 1 to 9 and never 0, so no leading zero shortens the number:
                    // digits = 3 gives "429", and point = 1 makes it "4.29".
                    number += char('1' + (i * 7 + digits) % 9);
                }
                // The loop above stops before i reaches digits, so the trailing point is added
                // here. With no digits this leaves a lone ".".
                if (point == digits) number += '.';
                for (const char* end : ends) {
                    std::string text = "*K " + number + end;
                    ExpectSameAsScanf(text, "*K %f %f", kF);
                    ExpectSameAsScanf(text, "*K %u %u", kU);
                    ExpectSameAsScanf("*K\t" + number + end + " 7 " + number, "*K %f %f %f", kF);
                }
            }
        }
    }
}

}  // namespace
