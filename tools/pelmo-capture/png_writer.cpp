// Deterministic PNG writing through libpng (errors come back through setjmp, as libpng reports them),
// into files made new, removed again when the write fails.
#include "tools/pelmo-capture/png_writer.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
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
    FILE* file = nullptr;
    int writeErrno = 0;  // why the last failed write failed
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    if (state) state->message = message ? message : "libpng error";
    // libpng requires that an error handler does not return.
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng's writes, keeping the system's reason of a failed one (a full disk, a file size limit).
void WritePngBytes(png_structp png, png_bytep data, size_t length) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    errno = 0;
    if (std::fwrite(data, 1, length, state->file) != length) {
        state->writeErrno = errno ? errno : EIO;
        png_error(png, std::strerror(state->writeErrno));
    }
}

void FlushPng(png_structp png) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    if (std::fflush(state->file) != 0) {
        state->writeErrno = errno ? errno : EIO;
        png_error(png, std::strerror(state->writeErrno));
    }
}

// A new file at path for writing (see WriteFramePng); null with errno on failure.
FILE* CreateNewFile(const std::string& path, bool replace) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && replace) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return nullptr;
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            errno = EEXIST;  // a folder, device or pipe of that name is not replaced
            return nullptr;
        }
        if (::unlink(path.c_str()) != 0) return nullptr;
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return file;
}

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
bool WriteImage(png_structp png, png_infop info, png_bytep* rows, uint32_t width, uint32_t height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, nullptr, WritePngBytes, FlushPng);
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
                   std::string& error, bool replace) {
    if (!bgra || width == 0 || height == 0 || pitch < size_t(width) * 4) {
        error = "bad image for " + path;
        return false;
    }
    PngErrorState state;
    PngFile out;
    out.file = CreateNewFile(path, replace);
    if (!out.file) {
        error = errno == EEXIST ? "cannot create " + path + ": it exists (another capture writing there?)"
                                : "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    state.file = out.file;
    // Once made, the file is this writer's: on any failure it goes, so no empty or cut-off
    // picture is left.
    auto fail = [&](const std::string& reason) {
        error = reason;
        if (out.file) std::fclose(out.file);
        out.file = nullptr;
        ::unlink(path.c_str());
        return false;
    };
    out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
    if (!out.png) return fail("out of memory writing " + path);
    out.info = png_create_info_struct(out.png);
    if (!out.info) return fail("out of memory writing " + path);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(bgra + y * pitch);

    if (!WriteImage(out.png, out.info, rows.data(), width, height))
        return fail("cannot write " + path + ": " + state.message);
    if (std::fflush(out.file) != 0 || std::ferror(out.file))
        return fail("cannot write " + path + ": " + std::strerror(errno));
    int closed = std::fclose(out.file);
    out.file = nullptr;
    if (closed != 0) return fail("cannot write " + path + ": " + std::strerror(errno));
    return true;
}

std::string FramePngPath(const std::string& dir, uint64_t n) {
    char name[40];
    // Six digits are a minimum: 42 gives frame_000042.png, 1234567 gives frame_1234567.png. The
    // longest 64-bit number still fits the buffer.
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(n));
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}
