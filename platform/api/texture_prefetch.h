// Image files decoded ahead, on any thread (a background task reading a scene), so that
// D3DXCreateTextureFromFileA of the same path on the device's thread takes the decoded pixels
// instead of reading and decoding the file again: the texture is the same either way. Nothing is
// said when a file cannot be decoded ahead; the later call reads it itself and reports as usual.
#pragma once

// Decodes the image file at path, unless it was decoded ahead already.
void PrefetchTextureFile(const char* path);
// Forgets every image decoded ahead (once the textures that wanted them are made).
void DropPrefetchedTextureFiles();
