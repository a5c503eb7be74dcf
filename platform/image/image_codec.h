// Image files told apart by their first bytes (BMP, JPEG, PNG or DDS), never by the file name,
// and read whole from disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/image/decoded_image.h"

// Decodes any of the four formats; D3DXERR_INVALIDDATA for anything else or a bad file.
HRESULT DecodeImage(const uint8_t* data, size_t size, DecodedImage* out);

// Reads a whole data file (opened as OpenDataFileDescriptor opens it: a regular file, its name
// in any letter case). A file that is missing, is not a regular file or cannot be read gives
// D3DERR_NOTAVAILABLE; one larger than 256 MB gives D3DXERR_INVALIDDATA.
HRESULT ReadWholeFile(const char* path, std::vector<uint8_t>* out);
// ReadWholeFile then DecodeImage.
HRESULT DecodeImageFile(const char* path, DecodedImage* out);
// The same without a word on standard error when it fails (an image decoded ahead, whose later
// use reads the file again and says why it fails).
HRESULT DecodeImageFileQuietly(const char* path, DecodedImage* out);
