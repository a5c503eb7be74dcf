// The images decoded ahead (platform/api/texture_prefetch.h), as D3DXCreateTextureFromFileA takes them.
#pragma once

#include <memory>

#include "platform/image/decoded_image.h"

// The image decoded ahead from path, when the file there is still the one that was decoded and the
// image is within the calling thread's decode bound; null otherwise (the caller then decodes the
// file itself).
std::shared_ptr<const DecodedImage> TakePrefetchedImage(const char* path);
