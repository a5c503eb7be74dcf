// Streaming MP3 decoding over libmpg123: the file is read as decoding goes, never held whole.
// Output is forced to interleaved signed 16-bit stereo at the file's own rate.
#include "platform/audio/mp3_decoder.h"

#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/api/file_open.h"

namespace {

// The file as libmpg123 reads it, through a buffer: its own fd reader asks for a few bytes per
// call (one at a time while it looks for a frame header), each a system call.
struct BufferedFile {
    int fd = -1;
    std::vector<unsigned char> bytes = std::vector<unsigned char>(size_t(64) << 10);
    size_t at = 0, end = 0;  // the unread part of bytes
    off_t bufferEnd = 0;     // the file position after bytes[end - 1]

    off_t Position() const { return bufferEnd - off_t(end - at); }

    static mpg123_ssize_t Read(void* handle, void* out, size_t count) {
        auto* f = static_cast<BufferedFile*>(handle);
        size_t done = 0;
        while (done < count) {
            if (f->at == f->end) {
                const ssize_t got = read(f->fd, f->bytes.data(), f->bytes.size());
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) return done > 0 ? mpg123_ssize_t(done) : -1;
                if (got == 0) break;
                f->at = 0;
                f->end = size_t(got);
                f->bufferEnd += got;
            }
            const size_t n = std::min(count - done, f->end - f->at);
            std::memcpy(static_cast<unsigned char*>(out) + done, f->bytes.data() + f->at, n);
            f->at += n;
            done += n;
        }
        return mpg123_ssize_t(done);
    }

    static off_t Seek(void* handle, off_t offset, int whence) {
        auto* f = static_cast<BufferedFile*>(handle);
        off_t target = offset;
        if (whence == SEEK_CUR) target = f->Position() + offset;
        if (whence != SEEK_END && target >= f->bufferEnd - off_t(f->end) && target <= f->bufferEnd) {
            f->at = size_t(target - (f->bufferEnd - off_t(f->end)));  // inside the buffer
            return target;
        }
        const off_t where = whence == SEEK_END ? lseek(f->fd, offset, SEEK_END) : lseek(f->fd, target, SEEK_SET);
        if (where < 0) return where;
        f->at = f->end = 0;
        f->bufferEnd = where;
        return where;
    }
};

// libmpg123 before 1.27 needs one global initialisation; later versions ignore the call.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

}  // namespace

struct Mp3Decoder::Impl {
    mpg123_handle* handle = nullptr;
    int fd = -1;  // the open file, which libmpg123 reads but does not close
    BufferedFile file;
    long rate = 0;
    bool ended = false;
    std::string error;
    // Samples decoded by Open's probe, handed out before anything else is decoded.
    std::vector<int16_t> pending;
    size_t pendingPos = 0;

    void Close() {
        if (handle) {
            mpg123_close(handle);
            mpg123_delete(handle);
            handle = nullptr;
        }
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
        rate = 0;
        ended = false;
        pending.clear();
        pendingPos = 0;
    }

    // Decodes into out up to maxBytes; returns bytes written. Marks the end on MPG123_DONE or on
    // an error, and gives up on a stream that keeps returning nothing.
    size_t Decode(unsigned char* out, size_t maxBytes) {
        size_t total = 0;
        int idle = 0;
        while (!ended && total < maxBytes) {
            size_t done = 0;
            int result = mpg123_read(handle, out + total, maxBytes - total, &done);
            total += done;
            if (result == MPG123_DONE || (result != MPG123_OK && result != MPG123_NEW_FORMAT)) {
                ended = true;
                break;
            }
            idle = done == 0 ? idle + 1 : 0;
            if (idle > 64) ended = true;
        }
        return total;
    }
};

Mp3Decoder::Mp3Decoder() : impl(std::make_unique<Impl>()) {}

Mp3Decoder::~Mp3Decoder() { impl->Close(); }

bool Mp3Decoder::Open(const std::string& path) {
    InitLibrary();
    impl->Close();
    impl->error.clear();

    // Only a regular file opens (a FIFO would block for ever), its name in any letter case; an
    // empty file is refused before libmpg123 sees it.
    impl->fd = OpenDataFileDescriptor(path.c_str());
    if (impl->fd < 0) {
        impl->error = "cannot open " + path;
        return false;
    }
    unsigned char first = 0;
    if (pread(impl->fd, &first, 1, 0) != 1) {
        impl->error = path + " is empty";
        impl->Close();
        return false;
    }

    int err = MPG123_OK;
    impl->handle = mpg123_new(nullptr, &err);
    if (!impl->handle) {
        impl->error = std::string("libmpg123: ") + mpg123_plain_strerror(err);
        impl->Close();
        return false;
    }
    // Added to the defaults, which keep gapless decoding: the music starts on its first sample.
    // ID3v2 tags are skipped unread: libmpg123 would allocate whatever size a tag's header claims
    // (a 28-byte file claiming 31 MB), and nothing here reads tags.
    mpg123_param(impl->handle, MPG123_ADD_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
    mpg123_format_none(impl->handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(impl->handle, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);

    impl->file.fd = impl->fd;
    impl->file.at = impl->file.end = 0;
    impl->file.bufferEnd = 0;
    if (mpg123_replace_reader_handle(impl->handle, BufferedFile::Read, BufferedFile::Seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(impl->handle, &impl->file) != MPG123_OK) {
        impl->error = "cannot open " + path + ": " + mpg123_strerror(impl->handle);
        impl->Close();
        return false;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(impl->handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels != 2 ||
        encoding != MPG123_ENC_SIGNED_16) {
        impl->error = path + " holds no decodable MPEG audio";
        impl->Close();
        return false;
    }
    impl->rate = rate;

    // Decode a first stretch so that a file whose header parses but whose frames do not decode
    // is refused here rather than playing silence.
    impl->pending.resize(4096);
    size_t bytes =
        impl->Decode(reinterpret_cast<unsigned char*>(impl->pending.data()), impl->pending.size() * sizeof(int16_t));
    impl->pending.resize(bytes / sizeof(int16_t) / 2 * 2);
    if (impl->pending.empty()) {
        impl->error = path + " holds no decodable MPEG audio";
        impl->Close();
        return false;
    }
    return true;
}

long Mp3Decoder::Rate() const { return impl->rate; }

int Mp3Decoder::Channels() const { return impl->handle ? 2 : 0; }

size_t Mp3Decoder::Read(int16_t* out, size_t maxFrames) {
    if (!impl->handle || !out || maxFrames == 0) return 0;
    size_t frames = 0;
    size_t pendingFrames = (impl->pending.size() - impl->pendingPos) / 2;
    if (pendingFrames > 0) {
        size_t n = pendingFrames < maxFrames ? pendingFrames : maxFrames;
        std::memcpy(out, impl->pending.data() + impl->pendingPos, n * 2 * sizeof(int16_t));
        impl->pendingPos += n * 2;
        frames = n;
    }
    if (frames < maxFrames) {
        size_t bytes = impl->Decode(reinterpret_cast<unsigned char*>(out + frames * 2),
                                    (maxFrames - frames) * 2 * sizeof(int16_t));
        // A partial stereo frame at a damaged end is dropped.
        frames += bytes / (2 * sizeof(int16_t));
    }
    return frames;
}

bool Mp3Decoder::Seek(int64_t frame) {
    if (!impl->handle || frame < 0) return false;
    off_t where = mpg123_seek(impl->handle, static_cast<off_t>(frame), SEEK_SET);
    if (where < 0) return false;
    impl->pending.clear();
    impl->pendingPos = 0;
    impl->ended = false;
    return true;
}

const std::string& Mp3Decoder::error() const { return impl->error; }
