// The memory rule the fuzz targets check on every input: the heap's peak during one call, above
// what was live when it began, measured through the sanitizer's allocation hooks. An input that
// breaks the rule stops the fuzzer like a crash, and the input is kept.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz_memory {

// Starts measuring from the bytes live now (installs the hooks on first use).
void Start();
// The most bytes live at once since Start, above the level at Start.
uint64_t Peak();
// Aborts with a message naming `what` when the peak since Start is over `allowed` bytes.
void Check(const char* what, uint64_t allowed);

constexpr uint64_t kMiB = uint64_t(1) << 20;

// The largest image the targets decode (2048 x 2048 pixels: 16 MB as ARGB), so that the
// fuzzers' own memory limits can be tight; the decoders' default is the largest texture.
constexpr uint64_t kFuzzPixelLimit = uint64_t(2048) * 2048;

}  // namespace fuzz_memory
