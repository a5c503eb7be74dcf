// The quick route for PNG files of the commonest kind (image_png_quick.cpp); DecodePng tries it
// before libpng.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/image/decoded_image.h"

enum class PngRoute {
    NotTaken,  // another kind of file, or one to leave to libpng: nothing was written
    Decoded,   // level 0 is in *out (or in its target)
    Invalid,   // the image data is damaged: D3DXERR_INVALIDDATA
};

// data: a whole file whose signature has been checked.
PngRoute DecodePngQuickly(const uint8_t* data, size_t size, DecodedImage* out);
