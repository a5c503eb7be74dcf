// DXT decompression for uploads through libsquish.
#include "platform/gl/gl_dxt.h"

#include <squish.h>

void GlDecompressDxt(const uint8_t* blocks, UINT width, UINT height, D3DFORMAT format, uint8_t* rgba) {
    // DXT2 has DXT3's block layout, and its premultiplied colours come out still premultiplied.
    // Whatever is not DXT1 to DXT3 is decoded as DXT5, which fits DXT4 too.
    int flags = format == D3DFMT_DXT1                            ? squish::kDxt1
                : format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ? squish::kDxt3
                                                                 : squish::kDxt5;
    squish::DecompressImage(rgba, int(width), int(height), blocks, flags);
}
