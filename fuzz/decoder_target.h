// The body every image-decoder fuzz target shares: decode one input, check that it either decoded
// to levels or failed with none, and keep the decoders' memory rule (the peak is a small multiple
// of the decoded image, or of the largest image the target takes when the file fails).
#pragma once

#include "fuzz/memory_watch.h"
#include "platform/image/decoded_image.h"
#include "platform/image/decoder_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz_decoder {

using Decoder = HRESULT (*)(const uint8_t* data, size_t size, DecodedImage* image);

// For LLVMFuzzerInitialize: the targets' pixel limit, so that the fuzzers' memory limits can be tight.
inline void Initialize() { SetImagePixelLimit(fuzz_memory::kFuzzPixelLimit); }

// For LLVMFuzzerTestOneInput: one input through decode, named `what` in a broken memory rule.
inline int Run(const char* what, Decoder decode, const uint8_t* data, size_t size) {
    fuzz_memory::Start();
    DecodedImage image;
    const HRESULT hr = decode(data, size, &image);
    if (SUCCEEDED(hr) == image.levels.empty()) std::abort();
    uint64_t decoded = 0;
    for (const ImageLevel& level : image.levels) decoded += level.bits.size();
    const uint64_t basis = SUCCEEDED(hr) ? decoded : fuzz_memory::kFuzzPixelLimit * 4;
    fuzz_memory::Check(what, 4 * basis + 16 * uint64_t(size) + 2 * fuzz_memory::kMiB);
    return 0;
}

}  // namespace fuzz_decoder
