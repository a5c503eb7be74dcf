// Reading a framebuffer of the device back into memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gl/gl_resources.h"

// Reads a width x height framebuffer as ARGB words, top row first, into rows of pitch bytes.
bool ReadFramebufferArgb(GlShared& shared, GLuint framebuffer, UINT width, UINT height, uint8_t* out, size_t pitch);
// The same from the read framebuffer bound in the current context, which has caps (any context
// sharing the device's objects; its pack state is left at the defaults, alignment 1).
bool ReadBoundFramebufferArgb(const GlCaps& caps, UINT width, UINT height, uint8_t* out, size_t pitch);
// Reads the frame last presented (front) or the one being drawn (multisampling resolved first) at
// the render size or, scaled down, at the back buffer's size; false for any other size.
bool ReadTargetArgb(GlShared& shared, bool front, UINT width, UINT height, uint8_t* out, size_t pitch);

// Swaps the first and third byte of each of the row's width pixels: RGBA to BGRA and back, for
// contexts that read no BGRA (GlCaps::bgraRead false).
void SwapRedBlue(uint8_t* row, UINT width);
