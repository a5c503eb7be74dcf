// A material's texture file as a glTF image: PNG and JPEG files as they are, other formats (BMP,
// DDS) decoded by the program's own loaders and encoded as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/api/d3d8.h"

struct TextureImage {
    std::string error;     // why the file gives no image; empty when it does
    std::string mimeType;  // "image/png" or "image/jpeg"
    std::vector<uint8_t> bytes;
    bool converted = false;  // bytes are a PNG made from another format
};

// Reads and decodes the file at path (decoded on device, as the demo's textures are).
TextureImage ReadTextureImage(IDirect3DDevice8* device, const std::string& path);

// A PNG file of width x height RGBA pixels, rows top to bottom; empty when libpng fails.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
