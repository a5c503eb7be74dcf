// Fuzz target: the PNG decoder. libpng under it is not instrumented, so coverage shows little of
// it: the seeds carry its structures (every colour type and bit depth, interlacing, ancillary chunks).
// Each input gets the checks of fuzz/decoder_target.h.
#include "fuzz/decoder_target.h"
#include "fuzz/png_checksums.h"

// Mutants keep right chunk checksums (libpng would refuse nearly all of them otherwise).
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned) {
    return fuzz_png::MutateKeepingChecksums(data, size, maxSize);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_decoder::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_decoder::Run("DecodePng", DecodePng, data, size);
}
