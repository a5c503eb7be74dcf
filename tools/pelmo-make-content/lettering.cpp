// The pictures' lettering: the font, the lines of each picture and the pixels they cover.
#include "lettering.h"

#include <cstring>

namespace content {

namespace {

// Turns fixed caption tables into pixel positions, drawn from a built-in bitmap font.
// PictureLettering picks the lines for a file name, and ForEachLetterPixel centres one line, looks
// up each character and hands every covered pixel to a callback, so the drawing itself is left to
// the caller. LetteringMask is one such caller and records the cover as a byte map. Nothing is
// kept between calls; the font is constant.
struct Glyph {
    char c;
    // Each string needs at least five characters, as columns 0 to 4 are read without a length
    // check; '#' marks a filled cell.
    const char* rows[7];
};

// Holds only some capitals, digits and signs, so a new caption may need new glyphs here. Order is
// free, but the first of two equal characters wins.
const Glyph kFont[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'-', {".....", ".....", ".....", ".###.", ".....", ".....", "....."}},
};

const Glyph* Find(char c) {
    for (const Glyph& g : kFont)
        if (g.c == c) return &g;
    // A character without a glyph, such as the space in "THE END", gives null, which the caller
    // must test.
    return nullptr;
}

// A letter takes five cells plus one of gap, and the gap after the last is taken off: "DEMOT" at
// scale 18 is 5 * 6 * 18 - 18 = 522 pixels.
int TextWidth(const char* text, int scale) { return static_cast<int>(std::strlen(text)) * 6 * scale - scale; }

}  // namespace

void ForEachLetterPixel(const TextLine& line,
                        const std::function<void(int x, int y, bool shadow, int row, int cellX, int cellY)>& visit) {
    const int x0 = line.centreX - TextWidth(line.text, line.scale) / 2, scale = line.scale;
    // The whole line's shadow comes before any letter, so a visitor that paints in call order
    // never lays a shadow over a neighbouring letter.
    for (int pass = 0; pass < 2; ++pass) {
        // The offset grows with the scale but is at least one pixel: 2 at scale 3, 7 at scale 18.
        int off = pass == 0 ? scale / 3 + 1 : 0;
        for (size_t i = 0; line.text[i]; ++i) {
            const Glyph* g = Find(line.text[i]);
            // The index still advances, so a skipped character leaves a blank six cells wide.
            if (!g) continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    if (g->rows[row][col] != '#') continue;
                    // For the E of "DEMOT", x0 is 320 - 261 = 59 and the left edge 59 + 108 = 167,
                    // or 174 in the shadow pass.
                    int cx = x0 + static_cast<int>(i) * 6 * scale + col * scale + off;
                    int cy = line.topY + row * scale + off;
                    for (int y = 0; y < scale; ++y)
                        for (int x = 0; x < scale; ++x) visit(cx + x, cy + y, pass == 0, row, x, y);
                }
        }
    }
}

// The closing pictures keep their lettering to bands the scenes in front of them stay out of:
// szolthozzank.bmp and demot.bmp at the top, koorrra.bmp at the bottom, asztan.bmp both.
std::vector<TextLine> PictureLettering(const std::string& picture) {
    // Names match exactly, case included. The texts are string literals, so the pointers in the
    // returned lines stay valid.
    if (picture == "istenkep2.bmp") return {{"ISTENKEP", 320, 356, 10, Hex(0xfff2b0), Hex(0xd08a20), Hex(0x100408)}};
    if (picture == "szolthozzank.bmp")
        return {{"SZOLT", 320, 42, 12, Hex(0xff3a6a), Hex(0x8a0a3a), Hex(0x6a6080)},
                {"HOZZANK", 320, 142, 10, Hex(0x2a7aff), Hex(0x0a2a8a), Hex(0x6a6080)},
                {"-PELMO-", 560, 448, 3, Hex(0xffffff), Hex(0xa0e0ff), Hex(0x000000)}};
    if (picture == "demot.bmp") return {{"DEMOT", 320, 30, 18, Hex(0xffffff), Hex(0x40e0ff), Hex(0x20003a)}};
    if (picture == "koorrra.bmp") return {{"KOORRRA", 320, 400, 9, Hex(0xffffff), Hex(0xffc040), Hex(0x000000)}};
    if (picture == "asztan.bmp")
        return {{"ASZTAN", 320, 26, 12, Hex(0xfff0a0), Hex(0xff7a20), Hex(0x000000)},
                {"PELMO 2026", 320, 410, 4, Hex(0xa0d0ff), Hex(0x6080ff), Hex(0x000000)},
                {"THE END", 320, 449, 3, Hex(0xffffff), Hex(0xc0c0c0), Hex(0x000000)}};
    return {};
}

std::vector<uint8_t> LetteringMask(const std::string& picture) {
    std::vector<uint8_t> mask(static_cast<size_t>(kPictureWidth) * kPictureHeight, 0);
    for (const TextLine& line : PictureLettering(picture))
        ForEachLetterPixel(line, [&](int x, int y, bool, int, int, int) {
            // ForEachLetterPixel does not clip, so this test keeps writes inside the mask. Pixels
            // visited in both passes are simply set to 1 again.
            if (x >= 0 && x < kPictureWidth && y >= 0 && y < kPictureHeight)
                mask[static_cast<size_t>(y) * kPictureWidth + x] = 1;
        });
    return mask;
}

}  // namespace content
