// The block lettering of the five pictures: each line's text, place, size and colours, the pixels
// its letters and their drop shadows cover, and that cover as a mask of the whole picture (which the
// closing scenes keep clear of).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "images.h"

namespace content {

constexpr int kPictureWidth = 640, kPictureHeight = 480;

// One line of block letters from a 5 x 7 font: each font cell a scale x scale square, the line
// centred on centreX with its top at topY, coloured from top to bottom down the letters, with a
// drop shadow offset down and to the right.
struct TextLine {
    const char* text;
    int centreX, topY, scale;
    Rgb top, bottom, shadow;
};

// The lines on a picture, by its file name ("szolthozzank.bmp"); none for another name.
std::vector<TextLine> PictureLettering(const std::string& picture);

// Calls visit(x, y, shadow, row, cellX, cellY) for every pixel the line covers: first its drop
// shadow's, then its letters' own; row is the font row, cellX and cellY the place inside the cell.
void ForEachLetterPixel(const TextLine& line,
                        const std::function<void(int x, int y, bool shadow, int row, int cellX, int cellY)>& visit);

// kPictureWidth x kPictureHeight bytes, top row first: 1 where the picture's letters or their
// shadows lie, else 0.
std::vector<uint8_t> LetteringMask(const std::string& picture);

}  // namespace content
