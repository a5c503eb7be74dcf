// Chunk checksums made right after mutation.
#include "fuzz/png_checksums.h"

#include <zlib.h>

#include <cstring>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace fuzz_png {

void FixChecksums(uint8_t* data, size_t size) {
    if (size < 8 || std::memcmp(data, "\x89PNG\r\n\x1A\n", 8) != 0) return;
    // `at` never passes size, so the unsigned subtraction cannot wrap. Twelve bytes are the
    // smallest chunk: length, type and CRC.
    for (size_t at = 8; size - at >= 12;) {
        const uint64_t length =
            uint64_t(data[at]) << 24 | uint64_t(data[at + 1]) << 16 | uint64_t(data[at + 2]) << 8 | data[at + 3];
        if (length > size - at - 12) return;
        // The CRC covers the type and the data but not the length field. A 13-byte header chunk at
        // 8 is summed over 17 bytes from 12, its CRC goes to 29, and the next chunk starts at 33.
        const uint32_t crc = uint32_t(crc32(0, data + at + 4, uInt(length + 4)));
        uint8_t* out = data + at + 8 + length;
        out[0] = uint8_t(crc >> 24);
        out[1] = uint8_t(crc >> 16);
        out[2] = uint8_t(crc >> 8);
        out[3] = uint8_t(crc);
        at += 12 + size_t(length);
    }
}

size_t MutateKeepingChecksums(uint8_t* data, size_t size, size_t maxSize) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    FixChecksums(data, size);
    return size;
}

}  // namespace fuzz_png
