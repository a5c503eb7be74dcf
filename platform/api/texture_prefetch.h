// Image files decoded ahead, on any thread (a background task reading a scene), so that
// D3DXCreateTextureFromFileA and D3DXLoadSurfaceFromFileA of the same path on the device's thread
// take the decoded pixels instead of reading and decoding the file again: the result is the same
// either way. Nothing is said when a file cannot be decoded ahead; the later call reads it itself
// and reports as usual. An image decoded ahead is taken only while the file is unchanged and its
// size is within the calling thread's decode bound (decode_bound.h): otherwise the call decodes
// the file as it always does (and refuses it as it always would).
#pragma once

// Decodes the image file at path, unless it was decoded ahead already.
void PrefetchTextureFile(const char* path);
// Whether a call for path would take an image decoded ahead now.
bool TexturePrefetched(const char* path);
// Forgets every image decoded ahead (once the textures that wanted them are made).
void DropPrefetchedTextureFiles();
