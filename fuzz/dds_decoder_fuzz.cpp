// Fuzz target: the DDS decoder, over DXT, bit-field and luminance layouts and stored mip levels.
// Each input gets the checks of fuzz/decoder_target.h.
#include "fuzz/decoder_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_decoder::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_decoder::Run("DecodeDds", DecodeDds, data, size);
}
