// RGB images and their encoders (24-bit BMP, PNG, baseline JPEG, DXT1 DDS), all written to memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content {

struct Rgb {
    double r = 0, g = 0, b = 0;  // 0..1
};

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // top row first, 3 bytes a pixel

    Image(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0) {}
    void Set(int x, int y, Rgb c);
    Rgb Get(int x, int y) const;
    // Blends c over the pixel with coverage a (0..1); out-of-range pixels are ignored.
    void Blend(int x, int y, Rgb c, double a);
};

Rgb Mix(Rgb a, Rgb b, double t);
// A colour from its 0xRRGGBB value.
inline Rgb Hex(uint32_t c) { return {((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0}; }
Rgb Scale(Rgb a, double s);

std::vector<uint8_t> EncodeBmp(const Image& image);
std::vector<uint8_t> EncodePng(const Image& image);
std::vector<uint8_t> EncodeJpeg(const Image& image, int quality);
// DXT1 via libsquish (range fit: fast and deterministic); width and height multiples of 4.
std::vector<uint8_t> EncodeDdsDxt1(const Image& image);
// Uncompressed 32-bit (X8R8G8B8) DDS holding the given mip chain, largest first, each level half
// the one before (down to 1 x 1): a loader that keeps the file's levels shows these, not its own.
std::vector<uint8_t> EncodeDdsMipChain(const std::vector<Image>& levels);

}  // namespace content
