// Pixel format sizes.
#include "platform/device/surface_format.h"

// Sizes build on each other: FormatSize multiplies FormatPitch by the row count, and a format in
// neither list has 0 bytes per pixel, so its pitch and size come out 0 too.
bool IsCompressedFormat(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

UINT FormatBytesPerPixel(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_D32:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D24X4S4: return 4;
        case D3DFMT_R8G8B8: return 3;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8L8:
        case D3DFMT_D16: return 2;
        case D3DFMT_A8:
        case D3DFMT_L8:
        case D3DFMT_P8: return 1;
        default: return 0;
    }
}

UINT FormatPitch(D3DFORMAT format, UINT width) {
    if (IsCompressedFormat(format)) {
        // Rounds up because a partly covered block is stored whole: width 5 gives 2 blocks, 16
        // bytes in DXT1 or 32 in the others.
        UINT blocks = (width + 3) / 4;
        return blocks * (format == D3DFMT_DXT1 ? 8u : 16u);
    }
    return FormatBytesPerPixel(format) * width;
}

UINT FormatSize(D3DFORMAT format, UINT width, UINT height) {
    UINT rows = IsCompressedFormat(format) ? (height + 3) / 4 : height;
    return FormatPitch(format, width) * rows;
}

UINT FullMipCount(UINT width, UINT height) {
    UINT levels = 1;
    UINT size = width > height ? width : height;
    // The longer side decides, halved rounding down: 5 x 2 runs 5, 2, 1 for 3 levels; 0 x 0 still
    // gives 1.
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}
