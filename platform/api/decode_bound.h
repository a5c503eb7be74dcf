// A bound on the images decoded on the calling thread, for a caller that budgets what a series of
// loads may make (the scene reader keeps a load's textures within its texel budget): while it is
// set, an image of more pixels fails to decode when its header is read, before any of its memory
// is taken, and the caller can tell that this was why.
#pragma once

#include <cstdint>

// Sets the bound, in pixels (0: none, the process's own limits alone), and clears the mark below.
void SetThreadImagePixelBound(uint64_t pixels);
// Whether an image was refused for the bound since it was last set.
bool ThreadImagePixelBoundHit();
