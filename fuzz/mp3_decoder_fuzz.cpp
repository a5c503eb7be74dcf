// Fuzz target: the MP3 decoder (libmpg123 under it is not instrumented: the seeds carry every
// MPEG version and layer). Opens the file, decodes its first 65536 frames (about 1.5 s: more
// adds time, not coverage), seeks back and into it. Memory stays within a multiple of the file's
// size plus the decoder's fixed state.
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "fuzz/memory_watch.h"
#include "platform/audio/mp3_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_files::Write("in.mp3", data, size);
    fuzz_memory::Start();
    {
        Mp3Decoder decoder;
        if (decoder.Open(fuzz_files::Folder() + "in.mp3")) {
            if (decoder.Rate() <= 0 || decoder.Channels() != 2) std::abort();
            std::vector<int16_t> buffer(2 * 4096);
            size_t total = 0;
            for (size_t got; total < (size_t(1) << 16) && (got = decoder.Read(buffer.data(), 4096)) > 0;) {
                if (got > 4096) std::abort();
                total += got;
            }
            if (decoder.Seek(0)) decoder.Read(buffer.data(), 4096);
            if (decoder.Seek(int64_t(total / 2))) decoder.Read(buffer.data(), 1000);
        }
    }
    fuzz_memory::Check("Mp3Decoder", 16 * uint64_t(size) + 8 * fuzz_memory::kMiB);
    return 0;
}
