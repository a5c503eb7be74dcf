// Deterministic PNG writing through libpng (errors come back through setjmp, as libpng reports them).
#include "tools/pelmo-capture/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "A8R8G8B8 words are B, G, R, A in memory");

namespace {

struct PngErrorState {
    std::string message;
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    if (state) state->message = message ? message : "libpng error";
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng state and the open file, released on every path.
struct PngFile {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngFile() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
    }
};

// The libpng calls, kept apart from C++ objects because libpng reports errors with longjmp.
bool WriteImage(png_structp png, png_infop info, FILE* file, png_bytep* rows, uint32_t width, uint32_t height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // The rows hold B, G, R, X: swap to RGB order and drop the fourth byte while writing.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool WriteFramePng(const std::string& path, const uint8_t* bgra, uint32_t width, uint32_t height, size_t pitch,
                   std::string& error) {
    if (!bgra || width == 0 || height == 0 || pitch < size_t(width) * 4) {
        error = "bad image for " + path;
        return false;
    }
    PngErrorState state;
    PngFile out;
    out.file = std::fopen(path.c_str(), "wb");
    if (!out.file) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
    if (!out.png) {
        error = "out of memory writing " + path;
        return false;
    }
    out.info = png_create_info_struct(out.png);
    if (!out.info) {
        error = "out of memory writing " + path;
        return false;
    }
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(bgra + y * pitch);

    if (!WriteImage(out.png, out.info, out.file, rows.data(), width, height)) {
        error = "cannot write " + path + ": " + state.message;
        return false;
    }
    if (std::fflush(out.file) != 0 || std::ferror(out.file)) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    int closed = std::fclose(out.file);
    out.file = nullptr;
    if (closed != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string FramePngPath(const std::string& dir, uint64_t n) {
    char name[40];
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(n));
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}
