// S3TC blocks: exact decoding, principal-axis encoding.
#include "platform/device/dxt_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A 5:6:5 colour widened to 8 bits per channel by bit replication.
void Unpack565(uint32_t value, int rgb[3]) {
    // Copying the top bits into the low ones makes both ends exact: level 31 becomes 248 | 7 = 255
    // and level 0 stays 0, while level 16 becomes 132.
    int r = int(value >> 11 & 31), g = int(value >> 5 & 63), b = int(value & 31);
    rgb[0] = r << 3 | r >> 2;
    rgb[1] = g << 2 | g >> 4;
    rgb[2] = b << 3 | b >> 2;
}

uint32_t Pack565(const float rgb[3]) {
    auto quantise = [](float v, int levels) {
        // Rounds to the nearest level, then clamps, because endpoints extrapolated along the
        // colour axis can lie outside 0 to 255. Values that Unpack565 produced return to the level
        // they came from: 82 gives 9.97, so 10.
        int q = int(std::lround(v * float(levels) / 255.0f));
        return uint32_t(q < 0 ? 0 : q > levels ? levels : q);
    };
    return quantise(rgb[0], 31) << 11 | quantise(rgb[1], 63) << 5 | quantise(rgb[2], 31);
}

// The four colours (R, G, B, A) that a colour block's endpoints give.
void ColourCodes(uint32_t c0, uint32_t c1, bool dxt1, int codes[4][4]) {
    Unpack565(c0, codes[0]);
    Unpack565(c1, codes[1]);
    // The order of the endpoints is itself the mode switch, and only in DXT1; the colour half of
    // the other kinds always has four colours. Equal endpoints count as three-colour.
    const bool threeColour = dxt1 && c0 <= c1;
    for (int i = 0; i < 3; ++i) {
        int a = codes[0][i], b = codes[1][i];
        if (threeColour) {
            codes[2][i] = (a + b) / 2;
            codes[3][i] = 0;
        } else {
            codes[2][i] = (2 * a + b) / 3;
            codes[3][i] = (a + 2 * b) / 3;
        }
    }
    codes[0][3] = codes[1][3] = codes[2][3] = 255;
    // Code 3 of the three-colour mode is black with alpha 0, the only transparent code a colour
    // block has.
    codes[3][3] = threeColour ? 0 : 255;
}

void DecodeColour(const uint8_t* block, bool dxt1, uint8_t rgba[64]) {
    uint32_t c0 = uint32_t(block[0]) | uint32_t(block[1]) << 8;
    uint32_t c1 = uint32_t(block[2]) | uint32_t(block[3]) << 8;
    int codes[4][4];
    ColourCodes(c0, c1, dxt1, codes);
    for (int i = 0; i < 16; ++i) {
        // Two bits per pixel, one byte per row, leftmost pixel in the lowest bits: pixel 5 reads
        // byte 5 of the block, shifted right by 2.
        int index = block[4 + i / 4] >> (2 * (i % 4)) & 3;
        for (int c = 0; c < 4; ++c) rgba[4 * i + c] = uint8_t(codes[index][c]);
    }
}

// The eight alpha values of an interpolated alpha block.
void AlphaCodes(int a0, int a1, int codes[8]) {
    codes[0] = a0;
    codes[1] = a1;
    // As with colours, the order of the two endpoints picks the mode. For 255 and 0 the six steps
    // between are 218, 182, 145, 109, 72 and 36. Otherwise there are four steps, and the last two
    // codes are fixed at 0 and 255.
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i) codes[1 + i] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i <= 4; ++i) codes[1 + i] = ((5 - i) * a0 + i * a1) / 5;
        codes[6] = 0;
        codes[7] = 255;
    }
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t rgba[64]) {
    int codes[8];
    AlphaCodes(block[0], block[1], codes);
    uint64_t bits = 0;
    // Sixteen 3-bit codes fill 48 bits, so some straddle a byte boundary. Gathering the six bytes
    // into one integer, lowest first, lets each code be read with a single shift.
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    // Writes only the alpha byte, leaving the colour that DecodeColour has already stored.
    for (int i = 0; i < 16; ++i) rgba[4 * i + 3] = uint8_t(codes[bits >> (3 * i) & 7]);
}

int Distance2(const int* a, const uint8_t* b) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += (a[c] - int(b[c])) * (a[c] - int(b[c]));
    return d;
}

// Orders the endpoints for the block's mode (four colours need c0 > c1, DXT1's three colours with
// transparency c0 <= c1), picks the nearest code for every pixel and writes the 8 colour bytes.
// Returns the squared error over the counted opaque pixels.
int FinishColour(const uint8_t rgba[64], int mask, bool dxt1, bool transparent, uint32_t c0, uint32_t c1,
                 uint8_t* block) {
    // Swapping loses nothing, because the codes are chosen afterwards from the swapped pair. Equal
    // endpoints cannot be put in strict order, so an opaque DXT1 block with c0 == c1 is handled as
    // three-colour below.
    if (transparent ? c0 > c1 : c0 < c1) {
        uint32_t swap = c0;
        c0 = c1;
        c1 = swap;
    }
    int codes[4][4];
    ColourCodes(c0, c1, dxt1, codes);
    const bool threeColour = dxt1 && c0 <= c1;
    uint8_t indices[4] = {0, 0, 0, 0};
    int error = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 0;
        const bool counted = mask >> i & 1;
        // Only counted pixels are forced to the transparent code. Uncounted ones take the nearest
        // colour, and their distance is left out of the error.
        if (threeColour && counted && rgba[4 * i + 3] < 128) {
            best = 3;
        } else {
            int bestDistance = 1 << 30;
            // In three-colour mode the search stops before code 3: it has the RGB of black but
            // decodes as transparent, so an opaque dark pixel must not get it.
            for (int code = 0; code < (threeColour ? 3 : 4); ++code) {
                int d = Distance2(codes[code], rgba + 4 * i);
                if (d < bestDistance) bestDistance = d, best = code;
            }
            if (counted) error += bestDistance;
        }
        indices[i / 4] = uint8_t(indices[i / 4] | best << (2 * (i % 4)));
    }
    block[0] = uint8_t(c0), block[1] = uint8_t(c0 >> 8);
    block[2] = uint8_t(c1), block[3] = uint8_t(c1 >> 8);
    std::memcpy(block + 4, indices, 4);
    return error;
}

// The endpoints that reproduce the used pixels best for the codes a block gives them: each code
// stands for a fixed mix of the two endpoints; false when the codes leave them undetermined.
bool FitEndpoints(const uint8_t rgba[64], const int* used, int count, const uint8_t* block, bool dxt1,
                  float endpoints[2][3]) {
    uint32_t c0 = uint32_t(block[0]) | uint32_t(block[1]) << 8;
    uint32_t c1 = uint32_t(block[2]) | uint32_t(block[3]) << 8;
    const bool threeColour = dxt1 && c0 <= c1;
    // Share of the first endpoint in each code; the second endpoint has the rest. The fourth entry
    // of the three-colour table is only a placeholder, since FinishColour gives opaque pixels
    // codes 0 to 2 there.
    const float fourWeights[4] = {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
    const float threeWeights[4] = {1.0f, 0.0f, 0.5f, 0.0f};
    float aa = 0, ab = 0, bb = 0, ax[3] = {0, 0, 0}, bx[3] = {0, 0, 0};
    for (int k = 0; k < count; ++k) {
        int i = used[k];
        int index = block[4 + i / 4] >> (2 * (i % 4)) & 3;
        float w = threeColour ? threeWeights[index] : fourWeights[index];
        float v = 1.0f - w;
        // Sums for the 2x2 normal equations of the least-squares fit. The matrix aa, ab, bb is
        // common to the three channels; only the right-hand sides ax and bx differ.
        aa += w * w, ab += w * v, bb += v * v;
        for (int c = 0; c < 3; ++c) {
            ax[c] += w * float(rgba[4 * i + c]);
            bx[c] += v * float(rgba[4 * i + c]);
        }
    }
    // The determinant vanishes when all the used pixels share one code: one mix of two unknown
    // endpoints has no unique solution.
    float determinant = aa * bb - ab * ab;
    if (std::fabs(determinant) < 1e-6f) return false;
    for (int c = 0; c < 3; ++c) {
        // Cramer's rule for each channel. The exact solution may leave the byte range, hence the
        // clamp.
        endpoints[0][c] = std::clamp((ax[c] * bb - bx[c] * ab) / determinant, 0.0f, 255.0f);
        endpoints[1][c] = std::clamp((bx[c] * aa - ax[c] * ab) / determinant, 0.0f, 255.0f);
    }
    return true;
}

// A block of one colour: for each channel the pair of endpoint levels whose two-thirds mix comes
// closest to it (a flat colour rarely lies on the 5:6:5 grid itself).
void SingleColourEndpoints(const uint8_t* rgb, float endpoints[2][3]) {
    for (int c = 0; c < 3; ++c) {
        const int levels = c == 1 ? 63 : 31;
        auto expand = [&](int level) { return c == 1 ? (level << 2 | level >> 4) : (level << 3 | level >> 2); };
        int bestError = 1 << 30, bestA = 0, bestB = 0;
        // Tries every pair of levels, stopping after the first level of a that yields an exact
        // match. A 5-bit channel of 101 lies between the grid values 99 and 107, yet levels 3 and
        // 31 widen to 24 and 255, and (2 * 24 + 255) / 3 is 101.
        for (int a = 0; a <= levels && bestError > 0; ++a) {
            for (int b = 0; b <= levels; ++b) {
                int mix = (2 * expand(a) + expand(b)) / 3;
                int error = std::abs(mix - int(rgb[c]));
                if (a == b) error = std::abs(expand(a) - int(rgb[c]));
                if (error < bestError) bestError = error, bestA = a, bestB = b;
            }
        }
        endpoints[0][c] = float(expand(bestA));
        endpoints[1][c] = float(expand(bestB));
    }
}

// Picks starting endpoints from the pixels that take part, then lets FinishColour assign the
// codes. Flat blocks take a direct search; others start from the extremes along their main colour
// axis and are refined.
void EncodeColour(const uint8_t rgba[64], int mask, bool dxt1, uint8_t* block) {
    // The pixels that take part: counted ones, and in DXT1 only the opaque ones.
    bool transparent = false;
    int used[16];
    int count = 0;
    for (int i = 0; i < 16; ++i) {
        if (!(mask >> i & 1)) continue;
        if (dxt1 && rgba[4 * i + 3] < 128) {
            transparent = true;
            continue;
        }
        used[count++] = i;
    }
    // These black endpoints stay when no pixel takes part. Being equal, they select DXT1's
    // three-colour mode, so counted transparent pixels can still get code 3.
    uint32_t c0 = 0, c1 = 0;
    bool single = count > 0;
    // Compares R, G and B only, so pixels that differ just in alpha still make a flat block.
    for (int k = 1; k < count && single; ++k) single = std::memcmp(rgba + 4 * used[k], rgba + 4 * used[0], 3) == 0;
    if (single) {
        float endpoints[2][3];
        SingleColourEndpoints(rgba + 4 * used[0], endpoints);
        uint8_t block8[8];
        // The pair may arrive in either order. For an opaque block FinishColour swaps it if
        // needed, and the two-thirds mix then appears as code 3 instead of code 2.
        FinishColour(rgba, mask, dxt1, transparent, Pack565(endpoints[0]), Pack565(endpoints[1]), block8);
        std::memcpy(block, block8, 8);
        return;
    }
    if (count > 0) {
        float mean[3] = {0, 0, 0};
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < 3; ++c) mean[c] += float(rgba[4 * used[k] + c]);
        for (float& m : mean) m /= float(count);
        // Covariance of the colours about their mean. The matrix is symmetric, so six sums hold
        // all nine entries.
        float cov[6] = {0, 0, 0, 0, 0, 0};  // xx, xy, xz, yy, yz, zz
        for (int k = 0; k < count; ++k) {
            float d[3];
            for (int c = 0; c < 3; ++c) d[c] = float(rgba[4 * used[k] + c]) - mean[c];
            cov[0] += d[0] * d[0], cov[1] += d[0] * d[1], cov[2] += d[0] * d[2];
            cov[3] += d[1] * d[1], cov[4] += d[1] * d[2], cov[5] += d[2] * d[2];
        }
        // The principal axis by power iteration, from the luminance direction.
        float axis[3] = {0.30f, 0.59f, 0.11f};
        for (int iteration = 0; iteration < 8; ++iteration) {
            float next[3] = {cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2],
                             cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2],
                             cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2]};
            float length = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
            // A vanishing product has no direction to normalise; the previous axis is kept and the
            // division by zero avoided.
            if (length < 1e-6f) break;
            for (int c = 0; c < 3; ++c) axis[c] = next[c] / length;
        }
        float low = 1e9f, high = -1e9f;
        for (int k = 0; k < count; ++k) {
            // Projects each pixel onto the axis. The smallest and largest positions, carried back
            // to colour space, become the starting endpoints.
            float t = 0;
            for (int c = 0; c < 3; ++c) t += (float(rgba[4 * used[k] + c]) - mean[c]) * axis[c];
            low = t < low ? t : low;
            high = t > high ? t : high;
        }
        float lowColour[3], highColour[3];
        for (int c = 0; c < 3; ++c) {
            lowColour[c] = mean[c] + low * axis[c];
            highColour[c] = mean[c] + high * axis[c];
        }
        c0 = Pack565(highColour);
        c1 = Pack565(lowColour);
    }
    // Refinement: with each pixel's code fixed, the endpoints that fit best (least squares), then
    // the codes again; the best of a few rounds is kept.
    uint8_t best[8];
    int bestError = FinishColour(rgba, mask, dxt1, transparent, c0, c1, best);
    for (int round = 0; round < 3 && count > 0; ++round) {
        float endpoints[2][3];
        // Fits against the codes of the best block so far, so every round builds on the last
        // improvement. Without a unique fit the current block stands.
        if (!FitEndpoints(rgba, used, count, best, dxt1, endpoints)) break;
        uint8_t candidate[8];
        int error =
            FinishColour(rgba, mask, dxt1, transparent, Pack565(endpoints[0]), Pack565(endpoints[1]), candidate);
        // The fitted endpoints are rounded to 5:6:5 and the codes chosen anew, so a round can come
        // out no better. Requiring a strict gain means the kept error only falls.
        if (error >= bestError) break;
        bestError = error;
        std::memcpy(best, candidate, 8);
    }
    std::memcpy(block, best, 8);
}

void EncodeExplicitAlpha(const uint8_t rgba[64], uint8_t* block) {
    std::memset(block, 0, 8);
    for (int i = 0; i < 16; ++i) {
        // Rounds to the nearest of 16 levels: alpha 128 gives 2047 / 255 = 8, which decodes to
        // 136. The mask is not needed, as each pixel has its own nibble and cannot disturb the
        // others.
        int quantised = (int(rgba[4 * i + 3]) * 15 + 127) / 255;
        block[i / 2] = uint8_t(block[i / 2] | quantised << (4 * (i % 2)));
    }
}

void EncodeInterpolatedAlpha(const uint8_t rgba[64], int mask, uint8_t* block) {
    int low = 255, high = 0;
    for (int i = 0; i < 16; ++i) {
        if (!(mask >> i & 1)) continue;
        int a = rgba[4 * i + 3];
        low = a < low ? a : low;
        high = a > high ? a : high;
    }
    // Without counted pixels low would stay above high and the loop's starting values would be
    // written as endpoints; this makes the block opaque instead.
    if (low > high) low = high = 255;  // nothing counted
    int codes[8];
    // Passing the larger value first selects the eight-value mode whenever the alphas differ. If
    // they are equal, the six-value mode applies and code 0 is that value exactly.
    AlphaCodes(high, low, codes);
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        int a = rgba[4 * i + 3], best = 0, bestDistance = 1 << 30;
        for (int code = 0; code < 8; ++code) {
            int d = (codes[code] - a) * (codes[code] - a);
            if (d < bestDistance) bestDistance = d, best = code;
        }
        bits |= uint64_t(best) << (3 * i);
    }
    block[0] = uint8_t(high);
    block[1] = uint8_t(low);
    for (int i = 0; i < 6; ++i) block[2 + i] = uint8_t(bits >> (8 * i));
}

}  // namespace

DxtKind DxtKindOf(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_DXT1: return DxtKind::Dxt1;
        // DXT2 and DXT4 differ from DXT3 and DXT5 only in holding premultiplied colour. The block
        // layout is the same, and the coder leaves the colours as they are.
        case D3DFMT_DXT2:
        case D3DFMT_DXT3: return DxtKind::Dxt3;
        default: return DxtKind::Dxt5;
    }
}

void DecodeDxtBlock(const uint8_t* block, DxtKind kind, uint8_t rgba[64]) {
    if (kind == DxtKind::Dxt1) {
        DecodeColour(block, true, rgba);
        return;
    }
    // Colour must be decoded first: it sets each alpha to 255, and the alpha half of the block
    // then replaces that.
    DecodeColour(block + 8, false, rgba);
    if (kind == DxtKind::Dxt3) {
        for (int i = 0; i < 16; ++i) {
            int nibble = block[i / 2] >> (4 * (i % 2)) & 15;
            // Repeating the nibble spreads 0 to 15 evenly over 0 to 255: 8 becomes 136 and 15
            // becomes 255.
            rgba[4 * i + 3] = uint8_t(nibble | nibble << 4);
        }
    } else {
        DecodeInterpolatedAlpha(block, rgba);
    }
}

void EncodeDxtBlock(const uint8_t rgba[64], int mask, DxtKind kind, uint8_t* block) {
    if (kind == DxtKind::Dxt1) {
        EncodeColour(rgba, mask, true, block);
        return;
    }
    if (kind == DxtKind::Dxt3)
        EncodeExplicitAlpha(rgba, block);
    else
        EncodeInterpolatedAlpha(rgba, mask, block);
    // With dxt1 false, every counted pixel influences the colour fit, even one with alpha 0.
    EncodeColour(rgba, mask, false, block + 8);
}

void DecodeDxtImage(const uint8_t* blocks, unsigned width, unsigned height, DxtKind kind, uint8_t* rgba) {
    const unsigned blockBytes = kind == DxtKind::Dxt1 ? 8 : 16;
    uint8_t pixels[64];
    // Sides round up to whole blocks, and the inner bounds drop the pixels past the edge: a 5x5
    // image reads 2x2 blocks but takes a single column from the right-hand ones. The block pointer
    // runs on across rows, so the input must have no padding between them.
    for (unsigned by = 0; by < (height + 3) / 4; ++by) {
        for (unsigned bx = 0; bx < (width + 3) / 4; ++bx, blocks += blockBytes) {
            DecodeDxtBlock(blocks, kind, pixels);
            for (unsigned py = 0; py < 4 && by * 4 + py < height; ++py)
                for (unsigned px = 0; px < 4 && bx * 4 + px < width; ++px)
                    std::memcpy(rgba + (size_t(by * 4 + py) * width + bx * 4 + px) * 4, pixels + (py * 4 + px) * 4, 4);
        }
    }
}
