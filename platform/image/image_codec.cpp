// Recognising image files by content and reading files.
#include "platform/image/image_codec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t length) {
    return size >= length && std::memcmp(data, magic, length) == 0;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

constexpr long kMaxFileBytes = 256L << 20;

}  // namespace

HRESULT DecodeImage(const uint8_t* data, size_t size, DecodedImage* out) {
    if (!out) return D3DERR_INVALIDCALL;
    out->levels.clear();
    if (!data) return D3DXERR_INVALIDDATA;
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
    if (FAILED(hr)) out->levels.clear();
    return hr;
}

HRESULT ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
    if (!path || !out) return D3DERR_INVALIDCALL;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", program_invocation_short_name, path, std::strerror(errno));
        return D3DERR_NOTAVAILABLE;
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return D3DERR_NOTAVAILABLE;
    long length = std::ftell(file.get());
    if (length < 0) return D3DERR_NOTAVAILABLE;  // a directory or an unseekable file
    if (length > kMaxFileBytes) return D3DXERR_INVALIDDATA;
    std::rewind(file.get());
    out->resize(size_t(length));
    if (length > 0 && std::fread(out->data(), 1, out->size(), file.get()) != out->size()) return D3DERR_NOTAVAILABLE;
    return S_OK;
}

HRESULT DecodeImageFile(const char* path, DecodedImage* out) {
    std::vector<uint8_t> bytes;
    HRESULT hr = ReadWholeFile(path, &bytes);
    if (FAILED(hr)) return hr;
    hr = DecodeImage(bytes.data(), bytes.size(), out);
    if (FAILED(hr)) std::fprintf(stderr, "%s: cannot read %s: not an image it can decode\n", program_invocation_short_name, path);
    return hr;
}
