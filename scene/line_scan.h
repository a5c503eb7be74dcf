// scanf-style reading of one text line against a fixed format, without sscanf: the same values,
// the same count of conversions and the same stopping points as the C library's scanf in the
// "C" locale, for the directives the scene reader uses (literal text, white space, %u and %f).
#pragma once

#include <cstdint>

// Reads text against format. Each "%u" stores a uint32_t and each "%f" a float through the next
// entry of outs. Returns the number of values stored; fewer than the format holds means failure.
int ScanLine(const char* text, const char* format, void* const* outs);

// Reads one number as "%u" / "%f" would, after skipping white space. Returns the position after it,
// or null when no number converts.
const char* ScanUnsigned(const char* text, uint32_t* value);
const char* ScanFloat(const char* text, float* value);
