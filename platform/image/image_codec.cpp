// Recognising image files by content and reading files.
#include "platform/image/image_codec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/api/file_open.h"
#include "platform/api/program_name.h"
#include "platform/image/decoder_support.h"

namespace {

// Chooses a decoder by the leading bytes of a buffer and loads images from a path. The public file
// functions all run through ReadFile, and the two that decode pass its bytes on to DecodeImage by
// way of DecodeFile. The report flag handed down that chain decides whether failures are also
// described on standard error, while the HRESULT goes back to the caller either way. DecodeImage
// empties its output before it starts and again after a decoder fails, so a failed decode leaves
// no levels behind.
bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t length) {
    return size >= length && std::memcmp(data, magic, length) == 0;
}

// Owns the descriptor from the moment ReadFile has a valid one, so each later return, early or
// not, closes it once.
struct DescriptorCloser {
    int fd;
    ~DescriptorCloser() { close(fd); }
};

constexpr off_t kMaxFileBytes = 256L << 20;

}  // namespace

HRESULT DecodeImage(const uint8_t* data, size_t size, DecodedImage* out) {
    if (!out) return D3DERR_INVALIDCALL;
    // Reset ahead of the data check, so an image object used before does not keep its old levels
    // when data is null.
    out->levels.clear();
    out->levelZeroInTarget = false;
    if (!data) return D3DXERR_INVALIDDATA;
    // A buffer that matches no signature keeps this failure and falls into the clean-up below.
    HRESULT hr = D3DXERR_INVALIDDATA;
    if (StartsWith(data, size, "BM", 2)) {
        hr = DecodeBmp(data, size, out);
    } else if (StartsWith(data, size, "\xFF\xD8\xFF", 3)) {
        hr = DecodeJpeg(data, size, out);
    } else if (StartsWith(data, size, "\x89PNG\r\n\x1A\n", 8)) {
        hr = DecodePng(data, size, out);
    } else if (StartsWith(data, size, "DDS ", 4)) {
        hr = DecodeDds(data, size, out);
    }
    if (FAILED(hr)) {
        out->levels.clear();
        out->levelZeroInTarget = false;
    }
    return hr;
}

namespace {

// ReadWholeFile and DecodeImageFile, saying why they fail when report is set.
HRESULT ReadFile(const char* path, std::vector<uint8_t>* out, bool report) {
    if (!path || !out) return D3DERR_INVALIDCALL;
    const int fd = OpenDataFileDescriptor(path);
    if (fd < 0) {
        if (report)
            std::fprintf(stderr, "%s: cannot read %s: %s\n", ProgramName(), PrintableName(path).c_str(),
                         std::strerror(errno));
        return D3DERR_NOTAVAILABLE;
    }
    DescriptorCloser closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0) return D3DERR_NOTAVAILABLE;
    // Checked before the buffer is sized, so an oversized file costs no memory. A file of exactly
    // 268435456 bytes still passes.
    if (st.st_size > kMaxFileBytes) return D3DXERR_INVALIDDATA;
    // An empty file skips the loop and counts as read; DecodeImage then refuses it because no
    // signature fits in zero bytes.
    out->resize(size_t(st.st_size));
    size_t done = 0;
    while (done < out->size()) {
        const ssize_t got = read(fd, out->data() + done, out->size() - done);
        // A signal interrupted the call before it delivered anything; done has not moved, so the
        // same range is asked for again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return D3DERR_NOTAVAILABLE;  // a read error, or the file shrank
        done += size_t(got);
    }
    return S_OK;
}

HRESULT DecodeFile(const char* path, DecodedImage* out, bool report) {
    std::vector<uint8_t> bytes;
    HRESULT hr = ReadFile(path, &bytes, report);
    if (FAILED(hr)) return hr;
    hr = DecodeImage(bytes.data(), bytes.size(), out);
    uint64_t width = 0, height = 0;
    // Asked only after a failure, to tell an image refused for its pixel count from one that is
    // damaged or of an unknown kind.
    if (FAILED(hr) && ThreadImagePixelBoundRefused(&width, &height)) {
        if (report)
            std::fprintf(stderr,
                         "%s: cannot load %s: its %llu x %llu pixels would take more memory than is left for them\n",
                         ProgramName(), PrintableName(path).c_str(), static_cast<unsigned long long>(width),
                         static_cast<unsigned long long>(height));
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr) && report)
        std::fprintf(stderr, "%s: cannot read %s: not an image it can decode\n", ProgramName(),
                     PrintableName(path).c_str());
    return hr;
}

}  // namespace

HRESULT ReadWholeFile(const char* path, std::vector<uint8_t>* out) { return ReadFile(path, out, true); }

HRESULT DecodeImageFile(const char* path, DecodedImage* out) { return DecodeFile(path, out, true); }

HRESULT DecodeImageFileQuietly(const char* path, DecodedImage* out) { return DecodeFile(path, out, false); }
