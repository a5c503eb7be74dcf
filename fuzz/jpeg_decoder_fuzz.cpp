// Fuzz target: the JPEG decoder. libjpeg-turbo under it is not instrumented, so coverage shows
// little of it: the seeds carry its structures (sampling, progressive scans, restarts, CMYK).
// Each input gets the checks of fuzz/decoder_target.h.
#include "fuzz/decoder_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_decoder::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_decoder::Run("DecodeJpeg", DecodeJpeg, data, size);
}
