// ReadTextureImage through D3DX's file loaders; EncodePng through libpng.
#include "tools/pelmo-export/texture_image.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/api/com_ref.h"
#include "platform/api/d3dx8.h"
#include "platform/api/result_names.h"

namespace {

// Gives "0x80004005 (E_FAIL)" when ResultName knows the code. Otherwise name is null, the brackets
// and the name turn into empty strings, and the hex number stands alone.
std::string CodeText(HRESULT code) {
    char buffer[64];
    const char* name = ResultName(code);
    std::snprintf(buffer, sizeof(buffer), "0x%08x%s%s%s", unsigned(code), name ? " (" : "", name ? name : "",
                  name ? ")" : "");
    return buffer;
}

// libpng calls this repeatedly with successive pieces of the file. The io pointer is the vector
// that EncodePng passed to png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

}  // namespace

std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    // With null handlers libpng uses its default error handling, which jumps to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null info covers both failures, as it is also null when png could not be created.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // A libpng error in the calls below lands here with a nonzero value, and the bytes written so
    // far are dropped. It must be set before the first of those calls. A zero width or height ends
    // here too, since png_set_IHDR rejects it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // rgba must hold width * height * 4 bytes without padding between rows; the size is not
    // checked here. The size_t keeps the offset from wrapping at 32 bits.
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba.data() + size_t(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TextureImage ReadTextureImage(IDirect3DDevice8* device, const std::string& path) {
    TextureImage image;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        image.error = "cannot be opened";
        return image;
    }
    // The whole file is kept in memory, both to test its first bytes and to pass a PNG or JPEG on
    // unchanged.
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Decoded as the demo decodes its textures, at the file's own size, whatever its format.
    D3DXIMAGE_INFO info{};
    HRESULT hr = D3DXGetImageInfoFromFileA(path.c_str(), &info);
    if (FAILED(hr)) {
        image.error = "is not an image pelmo reads: " + CodeText(hr);
        return image;
    }
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    ComRef<IDirect3DSurface8> surface;
    // PNG and JPEG files are decoded too, though their pixels are not used, so a file the loader
    // rejects gives an error and not an image. hr is assigned inside the condition and the second
    // call runs only if the first succeeded, so the message shows the code of the step that
    // failed.
    if (FAILED(hr = device->CreateImageSurface(info.Width, info.Height, D3DFMT_A8R8G8B8, surface.put())) ||
        FAILED(hr = D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, path.c_str(), nullptr, D3DX_FILTER_NONE, 0,
                                             nullptr))) {
        image.error = "does not decode: " + CodeText(hr);
        return image;
    }
    // The format is told by the leading bytes, not the extension, so a PNG named .bmp still passes
    // through as it is. The size test keeps memcmp inside a short file. converted stays false,
    // which lets the exporter refer to the original file.
    if (file.size() >= sizeof(kPng) && std::memcmp(file.data(), kPng, sizeof(kPng)) == 0) {
        image.mimeType = "image/png";
        image.bytes = std::move(file);
        return image;
    }
    if (file.size() >= sizeof(kJpeg) && std::memcmp(file.data(), kJpeg, sizeof(kJpeg)) == 0) {
        image.mimeType = "image/jpeg";
        image.bytes = std::move(file);
        return image;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(hr = surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        image.error = "does not decode: " + CodeText(hr);
        return image;
    }
    std::vector<uint8_t> rgba(size_t(info.Width) * info.Height * 4);
    for (uint32_t y = 0; y < info.Height; ++y) {
        // Rows are Pitch bytes apart, which may be more than width * 4; the output is packed
        // without that gap.
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
        for (uint32_t x = 0; x < info.Width; ++x) {
            // A pixel is one 32-bit value with alpha on top: 0x80FF4020 becomes the bytes FF, 40,
            // 20, 80 in RGBA order.
            uint32_t argb;
            std::memcpy(&argb, row + 4 * x, 4);
            uint8_t* out = &rgba[(size_t(y) * info.Width + x) * 4];
            out[0] = uint8_t(argb >> 16);
            out[1] = uint8_t(argb >> 8);
            out[2] = uint8_t(argb);
            out[3] = uint8_t(argb >> 24);
        }
    }
    surface->UnlockRect();
    image.bytes = EncodePng(info.Width, info.Height, rgba);
    // EncodePng reports failure only by an empty vector.
    if (image.bytes.empty()) {
        image.error = "could not be encoded as PNG";
        return image;
    }
    image.mimeType = "image/png";
    image.converted = true;
    return image;
}
