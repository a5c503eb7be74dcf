// The capture loop around DemoApp: working folder, outputs, the present hook and the end checks.
// Frames go from the device through its read-back ring (frame_capture.h; drawing the next frames
// overlaps reading this one) into reused buffers that one writer thread hands to the PNG workers
// (as copies) and to ffmpeg (lent to its pipe where it can be, video_encoder.h).
#include "tools/pelmo-capture/capture_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "app/demo_app.h"
#include "platform/api/frame_capture.h"
#include "platform/api/framework_codes.h"
#include "tools/pelmo-capture/data_folder.h"
#include "tools/pelmo-capture/frame_queue.h"
#include "tools/pelmo-capture/music_span.h"
#include "tools/pelmo-capture/output_rules.h"
#include "tools/pelmo-capture/png_writer.h"
#include "tools/pelmo-capture/png_writer_pool.h"
#include "tools/pelmo-capture/progress_bar.h"
#include "tools/pelmo-capture/segment_run.h"
#include "tools/pelmo-capture/step_clock.h"
#include "tools/pelmo-capture/stop_request.h"
#include "tools/pelmo-capture/video_encoder.h"

namespace fs = std::filesystem;

namespace {

// Frames waiting in the device's read-back ring, and buffers between the drawing and the writer.
constexpr unsigned kReadBackDepth = 3;
constexpr size_t kWriterBuffers = 4;

// DemoApp with a hook just before the window closes, while the device still exists.
class CaptureApp : public DemoApp {
public:
    std::function<void()> beforeClose;
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CLOSE && beforeClose) beforeClose();
        return DemoApp::HandleMessage(window, message, wParam, lParam);
    }
};

// Everything the present hook works with.
struct CaptureState {
    const CaptureOptions* options = nullptr;
    CaptureApp* app = nullptr;
    uint64_t first = 0;      // the span's frame this process starts at
    uint64_t total = 0;      // frames this process draws
    uint64_t presented = 0;  // read by the clock
    uint64_t taken = 0;      // frames out of the read-back ring
    std::string framesDir;   // absolute; empty: none
    std::string videoFile;   // absolute; empty: none
    std::unique_ptr<PngWriterPool> pngs;
    std::unique_ptr<MusicSpan> music;
    VideoEncoder encoder;
    bool encoderStarted = false;
    std::unique_ptr<PresentedFrameReader> reader;  // null: the device offers none
    std::unique_ptr<FrameQueue> queue;
    std::function<void(uint64_t)> progress;  // frames written so far (writer thread)
    UINT width = 0, height = 0;              // the frames written
    UINT backWidth = 0, backHeight = 0;      // the back buffer, as the demo sees it
    PictureBox box;                          // where the drawn picture lies in them
    std::vector<uint8_t*> barred;            // the writer's buffers whose bars are drawn
    bool stopped = false;                    // a stop was requested
    bool closing = false;                    // no more frames are taken
    std::string error;                       // the first failure of the drawing thread; the capture stops there
};

// The frame last presented into buffer, through the device's surfaces (devices other than the
// OpenGL one).
bool ReadFrontBuffer(CaptureState& s, IDirect3DDevice8* device, uint8_t* buffer) {
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(device->CreateImageSurface(s.width, s.height, D3DFMT_A8R8G8B8, &surface)) || !surface) {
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
        size_t row = size_t(s.width) * 4;
        for (UINT y = 0; y < s.height; ++y)
            std::memcpy(buffer + y * row, static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, row);
        surface->UnlockRect();
        ok = true;
    }
    surface->Release();
    return ok;
}

// Writer thread: one frame to the PNG workers and to ffmpeg.
bool WriteFrame(CaptureState& s, const uint8_t* frame, uint64_t index, std::string& error) {
    if (s.pngs) {
        std::vector<uint8_t> copy(frame, frame + size_t(s.width) * s.height * 4);
        if (!s.pngs->Submit(FramePngPath(s.framesDir, s.first + index), std::move(copy), s.width, s.height)) {
            s.pngs->Finish(error);  // the pool holds the reason
            return false;
        }
    }
    if (s.encoderStarted && !s.encoder.WriteFrame(frame, error)) return false;
    if (s.progress) s.progress(index + 1);
    return true;
}

// Moves the oldest frame of the read-back ring to the writer; false when the capture must stop.
bool TakeOldest(CaptureState& s) {
    uint8_t* buffer = s.queue->Acquire();
    if (!buffer) return false;  // the writer failed; its reason comes with Finish
    UINT width = 0, height = 0;
    s.reader->FrontSize(&width, &height);
    bool boxed = s.box.width != s.width || s.box.height != s.height;
    if (boxed && std::find(s.barred.begin(), s.barred.end(), buffer) == s.barred.end()) {
        // Black bars around the picture (pillar- or letterboxed), drawn once into each buffer: the
        // frames read into it later fill only the picture.
        auto* words = reinterpret_cast<uint32_t*>(buffer);
        std::fill(words, words + size_t(s.width) * s.height, 0xFF000000u);
        s.barred.push_back(buffer);
    }
    size_t row = size_t(s.width) * 4, offset = size_t(s.box.y) * row + size_t(s.box.x) * 4;
    bool read = width == s.box.width && height == s.box.height &&
                s.reader->Take(buffer + offset, s.queue->FrameBytes() - offset, row);
    if (!read) {
        s.queue->Release(buffer);
        s.error = width == s.box.width && height == s.box.height ? "cannot read the presented frame back"
                                                                 : "the drawn picture has another size than asked for";
        return false;
    }
    s.queue->Submit(buffer, s.taken++);
    return true;
}

// Hands every frame still in the ring to the writer (at the end, at a stop, before closing).
void Drain(CaptureState& s) {
    while (s.reader && s.reader->Queued() > 0 && s.error.empty())
        if (!TakeOldest(s)) break;
}

bool StartEncoder(CaptureState& s) {
    AudioSource audio;
    if (s.music) {
        audio.rate = s.music->Rate();
        MusicSpan* music = s.music.get();
        audio.read = [music](int16_t* out, size_t frames) { return music->Read(out, frames); };
    }
    EncoderSettings settings = s.options->encoder;
    settings.joinable = settings.joinable || s.options->segment;
    settings.replace = s.options->force;
    settings.lendPictures = true;  // the writer's buffers stay unchanged until the next frame is written
    if (!s.encoder.Start(s.videoFile, s.width, s.height, s.options->fps, std::move(audio), s.error, settings))
        return false;
    s.encoderStarted = true;
    return true;
}

void OnPresent(CaptureState& s, IDirect3DDevice8* device) {
    if (s.closing || s.presented >= s.total) return;
    auto stop = [&s] {
        s.closing = true;
        s.app->PostClose();
    };
    if (StopRequested()) {
        s.stopped = true;
        Drain(s);
        stop();
        return;
    }
    UINT width = s.app->backBufferDesc.Width, height = s.app->backBufferDesc.Height;
    if (s.width == 0) {
        // Set up with the first frame, so that a demo that cannot start leaves no video behind.
        s.width = s.backWidth = width;
        s.height = s.backHeight = height;
        s.box = PictureBox{width, height, 0, 0};
        if (s.options->width) {
            s.width = s.options->width;
            s.height = s.options->height;
            s.box = FitPicture(s.width, s.height);
        }
        s.reader = CreatePresentedFrameReader(device, kReadBackDepth);
        if (!s.reader && (s.box.width != width || s.box.height != height)) {
            s.error = "--size needs the OpenGL device";
            return stop();
        }
        if (!s.videoFile.empty() && !StartEncoder(s)) return stop();
        // A buffer lent to ffmpeg's pipe stays out of use until the next frame is written.
        s.queue = std::make_unique<FrameQueue>(
            kWriterBuffers, size_t(s.width) * s.height * 4,
            [&s](const uint8_t* frame, uint64_t index, std::string& error) {
                return WriteFrame(s, frame, index, error);
            },
            s.encoderStarted && s.encoder.LendsPictures() ? 1 : 0);
    } else if (width != s.backWidth || height != s.backHeight) {
        s.error = "the frame size changed during the capture";
        return stop();
    }
    if (s.reader) {
        if (s.reader->Queued() == s.reader->Depth() && !TakeOldest(s)) return stop();
        if (!s.reader->Queue()) {
            s.error = "cannot start reading the presented frame back";
            return stop();
        }
    } else {
        uint8_t* buffer = s.queue->Acquire();
        if (!buffer) return stop();
        if (!ReadFrontBuffer(s, device, buffer)) {
            s.queue->Release(buffer);
            return stop();
        }
        s.queue->Submit(buffer, s.taken++);
    }
    s.presented++;
    if (s.presented == s.total) Drain(s);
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
        if (ec) {
            s.error = "cannot write the video " + options.videoFile + ": " + ec.message();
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

int Fail(const std::string& message) {
    std::fprintf(stderr, "pelmo-capture: %s\n", message.c_str());
    return 1;
}

// The capture in this process: the whole span, or one piece of it (options.segment).
int CaptureHere(const CaptureOptions& options) {
    auto started = std::chrono::steady_clock::now();
    auto state = std::make_unique<CaptureState>();
    CaptureState& s = *state;
    s.options = &options;
    uint64_t spanFrames = CaptureFrameCount(options.from, options.to, options.fps);
    s.first = options.segment ? options.segmentFirst : 0;
    s.total = options.segment ? options.segmentCount : spanFrames;
    if (!ResolveOutputs(options, s)) return Fail(s.error);

    DataFolder folder;
    std::string error;
    if (!folder.Enter(options.dataDir, error)) return Fail(error);
    // A piece writes where its parent checked and chose.
    if (!options.segment && !CheckCaptureOutputs(folder.Path(), s.framesDir, s.videoFile, options.force, error))
        return Fail(error);

    if (!s.videoFile.empty() && !options.segment) {
        // The sound covers exactly the frames' span: frame count / fps seconds from --from.
        s.music = std::make_unique<MusicSpan>();
        double length = static_cast<double>(s.total) / options.fps;
        if (!s.music->Open((folder.Path() / "valdrin.mp3").string(), options.from, length, error)) return Fail(error);
    }
    if (!MakeOutputFolders(options, s)) return Fail(s.error);

    // Compressing frames on three threads keeps PNG output from halving the capture's speed.
    if (!s.framesDir.empty()) s.pngs = std::make_unique<PngWriterPool>(3, 6, options.force);

    UseHeadlessDrivers();
    CatchStopSignals();
    std::unique_ptr<ProgressBar> bar;
    {
        CaptureApp app;
        CatchStopSignals();  // over the handlers the framework installed with the application
        s.app = &app;
        app.SetClock(std::make_unique<StepClock>(options.from, options.fps, &s.presented, s.first));
        app.frameLimit = s.total;
        app.onPresent = [&s](IDirect3DDevice8* device) { OnPresent(s, device); };
        app.beforeClose = [&s] {
            Drain(s);
            s.closing = true;
            s.reader.reset();  // its buffers go before the device
        };
        app.StartScenePreloads();
        if (FAILED(app.Create(nullptr))) {
            fs::path trace = folder.KeepTrace();
            std::string log = trace.empty() ? std::string() : "; the scene reader's log is " + trace.string();
            return Fail("the demo could not start (see the messages above)" + log);
        }
        if (options.width || options.msaa) {
            // The demo goes on seeing its 640 x 480 back buffer; the device draws at this size.
            PictureBox box = options.width ? FitPicture(options.width, options.height)
                                           : PictureBox{app.backBufferDesc.Width, app.backBufferDesc.Height, 0, 0};
            if (FAILED(SetDeviceRenderSize(app.device, box.width, box.height, options.msaa)))
                return Fail("the device cannot draw at " + std::to_string(box.width) + "x" +
                            std::to_string(box.height) +
                            (options.msaa ? " with " + std::to_string(options.msaa) + " samples per pixel" : ""));
        }
        // Loading is done: the speed shown counts frames only.
        if (options.progressFd >= 0) {
            int fd = options.progressFd;
            auto last = std::make_shared<std::chrono::steady_clock::time_point>();
            uint64_t total = s.total;
            s.progress = [fd, last, total](uint64_t done) {
                auto now = std::chrono::steady_clock::now();
                if (done < total && now - *last < std::chrono::milliseconds(100)) return;
                *last = now;
                std::string line = std::to_string(done) + "\n";
                if (::write(fd, line.data(), line.size()) < 0) {
                }  // the parent may be gone; the capture goes on
            };
        } else if (!options.segment) {
            bar = std::make_unique<ProgressBar>(s.total);
            ProgressBar* b = bar.get();
            s.progress = [b](uint64_t done) { b->Step(done); };
        }
        app.Run();
        s.app = nullptr;
    }
    uint64_t written = 0;
    if (s.queue) {
        std::string writeError;
        if (!s.queue->Finish(writeError) && s.error.empty()) s.error = writeError;
        written = s.queue->Written();
    }
    if (options.progressFd >= 0) {
        // The exact count last: the parent joins a stopped piece's frames by it.
        std::string line = std::to_string(written) + "\n";
        if (::write(options.progressFd, line.data(), line.size()) < 0) {
        }
    }
    if (bar) bar->Finish();
    if (s.pngs) {
        std::string writeError;
        if (!s.pngs->Finish(writeError) && s.error.empty()) s.error = writeError;
    }
    if (s.encoderStarted) {
        std::string encodeError;
        // Also after a failed write: how ffmpeg ended (killed, unplayable file) is the news.
        if (!s.encoder.Finish(encodeError)) s.error = s.error.empty() ? encodeError : s.error + "; " + encodeError;
    }
    if (!s.error.empty()) return Fail(s.error);
    if (written < s.total) {
        if (options.segment) return 1;  // the parent tells
        return Fail((s.stopped ? "stopped: the demo closed after " : "the demo closed after ") +
                    std::to_string(written) + " of " + std::to_string(s.total) + " frames");
    }
    if (!options.segment) {
        std::fprintf(stderr, "pelmo-capture: %llu frames", static_cast<unsigned long long>(written));
        if (!s.framesDir.empty()) std::fprintf(stderr, " in %s", s.framesDir.c_str());
        if (!s.videoFile.empty())
            std::fprintf(stderr, "%s %s", s.framesDir.empty() ? " to" : " and", s.videoFile.c_str());
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, ", %.1f s (%.2f x real time, %ux%u", seconds, double(written) / options.fps / seconds,
                     s.width, s.height);
        if (options.msaa) std::fprintf(stderr, ", %u samples", options.msaa);
        std::fprintf(stderr, ", one process)\n");
    }
    return 0;
}

}  // namespace

void UseHeadlessDrivers() {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
}

int RunCapture(const CaptureOptions& options) {
    if (!options.videoFile.empty() && FindOnPath("ffmpeg").empty())
        return Fail(
            "--video needs the ffmpeg command-line tool, which is not on PATH (on Debian: apt-get install ffmpeg)");
    if (options.segment) return CaptureHere(options);
    CapturePlan plan = PlanCaptureHere(options);
    if (plan.jobs > 1) return RunSegments(options, plan);
    // One process: llvmpipe and the encoder share the processors (an LP_NUM_THREADS set stays).
    if (plan.rasteriserThreads >= 0) ::setenv("LP_NUM_THREADS", std::to_string(plan.rasteriserThreads).c_str(), 0);
    CaptureOptions here = options;
    if (here.encoder.threads == 0) here.encoder.threads = plan.encoderThreads;
    return CaptureHere(here);
}
