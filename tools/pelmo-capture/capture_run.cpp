// The capture loop around DemoApp: working folder, outputs, the present hook and the end checks.
#include "tools/pelmo-capture/capture_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "app/demo_app.h"
#include "tools/pelmo-capture/music_span.h"
#include "tools/pelmo-capture/png_writer.h"
#include "tools/pelmo-capture/png_writer_pool.h"
#include "tools/pelmo-capture/progress_bar.h"
#include "tools/pelmo-capture/step_clock.h"
#include "tools/pelmo-capture/video_encoder.h"

namespace fs = std::filesystem;

namespace {

// The program finds its files as "data/..." in the working directory. A folder named data is used
// by working in its parent; any other folder through a temporary directory holding a link named
// data to it (log.txt is then written there and removed with it).
class DataFolder {
public:
    ~DataFolder() {
        if (!previous.empty()) {
            std::error_code ignored;
            fs::current_path(previous, ignored);
        }
        if (!tempDir.empty()) {
            std::error_code ignored;
            fs::remove(tempDir / "data", ignored);  // the link only, never its target
            fs::remove(tempDir / "log.txt", ignored);
            fs::remove(tempDir, ignored);
        }
    }

    bool Enter(const std::string& dir, std::string& error) {
        std::error_code ec;
        fs::path data = fs::absolute(dir, ec).lexically_normal();
        if (!ec && data.filename().empty()) data = data.parent_path();
        if (ec || !fs::is_directory(data, ec)) {
            error = "the data folder " + dir + " does not exist";
            return false;
        }
        previous = fs::current_path(ec);
        path = data;
        fs::path work;
        if (data.filename() == "data") {
            work = data.parent_path();
        } else {
            std::string pattern = (fs::temp_directory_path(ec) / "pelmo-capture-XXXXXX").string();
            std::vector<char> name(pattern.begin(), pattern.end());
            name.push_back('\0');
            if (!::mkdtemp(name.data())) {
                error = std::string("cannot make a temporary directory: ") + std::strerror(errno);
                return false;
            }
            tempDir = name.data();
            fs::create_directory_symlink(data, tempDir / "data", ec);
            if (ec) {
                error = "cannot link the data folder: " + ec.message();
                return false;
            }
            work = tempDir;
        }
        fs::current_path(work, ec);
        if (ec) {
            error = "cannot change to " + work.string() + ": " + ec.message();
            return false;
        }
        return true;
    }

    bool IsTemporary() const { return !tempDir.empty(); }
    const fs::path& Path() const { return path; }  // the data folder, absolute

private:
    fs::path path;
    fs::path previous;
    fs::path tempDir;
};

// Everything the present hook works with.
struct CaptureState {
    const CaptureOptions* options = nullptr;
    DemoApp* app = nullptr;
    uint64_t total = 0;
    uint64_t presented = 0;  // read by the clock
    std::string framesDir;   // absolute; empty: none
    std::string videoFile;   // absolute; empty: none
    std::unique_ptr<PngWriterPool> pngs;
    bool pngsFailed = false;
    std::unique_ptr<MusicSpan> music;
    VideoEncoder encoder;
    bool encoderStarted = false;
    std::unique_ptr<ProgressBar> progress;
    std::vector<uint8_t> pixels;  // the frame, tightly packed BGRA
    UINT width = 0, height = 0;
    std::string error;  // the first failure; the capture stops there
};

bool ReadFrame(CaptureState& s, IDirect3DDevice8* device) {
    UINT width = s.app->backBufferDesc.Width, height = s.app->backBufferDesc.Height;
    if (s.width == 0) {
        s.width = width;
        s.height = height;
        s.pixels.assign(size_t(width) * height * 4, 0);
    } else if (width != s.width || height != s.height) {
        s.error = "the frame size changed during the capture";
        return false;
    }
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(device->CreateImageSurface(width, height, D3DFMT_A8R8G8B8, &surface)) || !surface) {
        s.error = "cannot make a surface to read the frame into";
        return false;
    }
    bool ok = false;
    D3DLOCKED_RECT locked{};
    if (FAILED(device->GetFrontBuffer(surface))) {
        s.error = "cannot read the presented frame";
    } else if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)) || !locked.pBits) {
        s.error = "cannot lock the frame surface";
    } else {
        size_t row = size_t(width) * 4;
        for (UINT y = 0; y < height; ++y)
            std::memcpy(s.pixels.data() + y * row, static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                        row);
        surface->UnlockRect();
        ok = true;
    }
    surface->Release();
    return ok;
}

void OnPresent(CaptureState& s, IDirect3DDevice8* device) {
    if (!s.error.empty() || s.pngsFailed || s.presented >= s.total) return;
    if (!ReadFrame(s, device)) {
        s.app->PostClose();
        return;
    }
    uint64_t n = s.presented;
    if (s.pngs && !s.pngs->Submit(FramePngPath(s.framesDir, n), s.pixels, s.width, s.height)) {
        s.pngsFailed = true;  // the pool holds the reason
        s.app->PostClose();
        return;
    }
    if (!s.videoFile.empty()) {
        // Started with the first frame, so that a demo that cannot start leaves no video behind.
        if (!s.encoderStarted) {
            AudioSource audio;
            audio.rate = s.music->Rate();
            MusicSpan* music = s.music.get();
            audio.read = [music](int16_t* out, size_t frames) { return music->Read(out, frames); };
            if (!s.encoder.Start(s.videoFile, s.width, s.height, s.options->fps, std::move(audio), s.error)) {
                s.app->PostClose();
                return;
            }
            s.encoderStarted = true;
        }
        if (!s.encoder.WriteFrame(s.pixels.data(), s.error)) {
            s.app->PostClose();
            return;
        }
    }
    s.presented = n + 1;
    s.progress->Step(s.presented);
}

// The output paths made absolute (the capture changes its working directory).
bool ResolveOutputs(const CaptureOptions& options, CaptureState& s) {
    std::error_code ec;
    if (!options.framesDir.empty()) {
        s.framesDir = fs::absolute(options.framesDir, ec).string();
        if (ec) {
            s.error = "cannot use the frames folder " + options.framesDir + ": " + ec.message();
            return false;
        }
    }
    if (!options.videoFile.empty()) {
        s.videoFile = fs::absolute(options.videoFile, ec).string();
        if (ec || fs::is_directory(s.videoFile)) {
            s.error = "cannot write the video " + options.videoFile + (ec ? ": " + ec.message() : ": it is a folder");
            return false;
        }
    }
    return true;
}

// The frames folder and the video's folder, created where missing.
bool MakeOutputFolders(const CaptureOptions& options, CaptureState& s) {
    std::error_code ec;
    if (!s.framesDir.empty()) {
        fs::create_directories(s.framesDir, ec);
        if (ec || !fs::is_directory(s.framesDir)) {
            s.error = "cannot make the frames folder " + options.framesDir + (ec ? ": " + ec.message() : "");
            return false;
        }
    }
    if (!s.videoFile.empty()) {
        fs::path parent = fs::path(s.videoFile).parent_path();
        fs::create_directories(parent, ec);
        if (ec || !fs::is_directory(parent)) {
            s.error = "cannot make the folder of the video " + options.videoFile + (ec ? ": " + ec.message() : "");
            return false;
        }
    }
    return true;
}

}  // namespace

void UseHeadlessDrivers() {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
}

int RunCapture(const CaptureOptions& options) {
    auto fail = [](const std::string& message) {
        std::fprintf(stderr, "pelmo-capture: %s\n", message.c_str());
        return 1;
    };
    if (!options.videoFile.empty() && FindOnPath("ffmpeg").empty())
        return fail("--video needs the ffmpeg command-line tool, which is not on PATH (on Debian: apt-get install ffmpeg)");

    auto state = std::make_unique<CaptureState>();
    CaptureState& s = *state;
    s.options = &options;
    s.total = CaptureFrameCount(options.from, options.to, options.fps);
    if (!ResolveOutputs(options, s)) return fail(s.error);

    DataFolder folder;
    std::string error;
    if (!folder.Enter(options.dataDir, error)) return fail(error);

    if (!s.videoFile.empty()) {
        // The sound covers exactly the frames' span: frame count / fps seconds from --from.
        s.music = std::make_unique<MusicSpan>();
        double length = static_cast<double>(s.total) / options.fps;
        if (!s.music->Open((folder.Path() / "valdrin.mp3").string(), options.from, length, error)) return fail(error);
    }
    if (!MakeOutputFolders(options, s)) return fail(s.error);

    // Compressing frames on three threads keeps PNG output from halving the capture's speed.
    if (!s.framesDir.empty()) s.pngs = std::make_unique<PngWriterPool>(3, 6);

    UseHeadlessDrivers();
    int exitCode = 0;
    {
        DemoApp app;
        s.app = &app;
        app.SetClock(std::make_unique<StepClock>(options.from, options.fps, &s.presented));
        app.frameLimit = s.total;
        app.onPresent = [&s](IDirect3DDevice8* device) { OnPresent(s, device); };
        if (FAILED(app.Create(nullptr))) {
            std::error_code ec;
            std::string log;
            if (!folder.IsTemporary() && fs::exists("log.txt", ec))
                log = "; the scene reader's log is " + fs::absolute("log.txt", ec).string();
            return fail("the demo could not start (see the messages above)" + log);
        }
        // Loading is done: the speed shown counts frames only.
        s.progress = std::make_unique<ProgressBar>(s.total);
        app.Run();
        s.progress->Finish();
        s.app = nullptr;
    }
    if (s.pngs) {
        std::string writeError;
        if (!s.pngs->Finish(writeError) && s.error.empty()) s.error = writeError;
    }
    if (s.encoderStarted) {
        std::string encodeError;
        if (!s.encoder.Finish(encodeError) && s.error.empty()) s.error = encodeError;
    }
    if (!s.error.empty()) {
        exitCode = fail(s.error);
    } else if (s.presented < s.total) {
        exitCode = fail("the demo closed after " + std::to_string(s.presented) + " of " + std::to_string(s.total) +
                        " frames");
    }
    if (exitCode == 0) {
        std::fprintf(stderr, "pelmo-capture: %llu frames", static_cast<unsigned long long>(s.presented));
        if (!s.framesDir.empty()) std::fprintf(stderr, " in %s", s.framesDir.c_str());
        if (!s.videoFile.empty()) std::fprintf(stderr, "%s %s", s.framesDir.empty() ? " to" : " and", s.videoFile.c_str());
        std::fprintf(stderr, "\n");
    }
    return exitCode;
}
