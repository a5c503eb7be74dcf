// Structure-aware mutation for PNG inputs: after the fuzzer's own mutation every chunk's checksum
// is made right again, so that mutants reach libpng's decoding instead of its checksum test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz_png {

// Rewrites the CRC of every whole chunk of a PNG file in place; other data is left as it is.
void FixChecksums(uint8_t* data, size_t size);

// The libFuzzer custom mutator for targets that take PNG files among others.
size_t MutateKeepingChecksums(uint8_t* data, size_t size, size_t maxSize);

}  // namespace fuzz_png
