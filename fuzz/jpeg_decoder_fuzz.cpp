// Fuzz target: the JPEG decoder. libjpeg-turbo under it is not instrumented, so coverage shows
// little of it: the seeds carry its structures (sampling, progressive scans, restarts, CMYK).
// Every input either decodes to levels or fails with none, and keeps the decoders' memory rule:
// the peak is a small multiple of the decoded image, or of the largest image the target takes
// when the file fails.
#include "fuzz/memory_watch.h"
#include "platform/image/decoded_image.h"
#include "platform/image/decoder_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetImagePixelLimit(fuzz_memory::kFuzzPixelLimit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_memory::Start();
    DecodedImage image;
    const HRESULT hr = DecodeJpeg(data, size, &image);
    if (SUCCEEDED(hr) == image.levels.empty()) std::abort();
    uint64_t decoded = 0;
    for (const ImageLevel& level : image.levels) decoded += level.bits.size();
    const uint64_t basis = SUCCEEDED(hr) ? decoded : fuzz_memory::kFuzzPixelLimit * 4;
    fuzz_memory::Check("DecodeJpeg", 4 * basis + 16 * uint64_t(size) + 2 * fuzz_memory::kMiB);
    return 0;
}
