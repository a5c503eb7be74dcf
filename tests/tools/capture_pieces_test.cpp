// pelmo-capture's pieces on their own: command line, frame times, PNG files, progress line,
// the ffmpeg encoder fed with synthetic frames and sound, and the music span.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/mp3_decoder.h"
#include "tests/tools/capture_test_support.h"
#include "tools/pelmo-capture/capture_options.h"
#include "tools/pelmo-capture/music_span.h"
#include "tools/pelmo-capture/png_writer.h"
#include "tools/pelmo-capture/png_writer_pool.h"
#include "tools/pelmo-capture/progress_bar.h"
#include "tools/pelmo-capture/video_encoder.h"

namespace fs = std::filesystem;

namespace {

// Exercises the capture tool's building blocks one by one, without starting the demo: argument
// parsing, frame arithmetic, PNG output alone and through a worker pool, the progress text, the
// ffmpeg pipe and the music reader. Most inputs are made here from simple formulas, so each
// expected byte, count or sample can be worked out again when the result is read back. Files go
// into a TempDir per test, and tests that need a real ffmpeg skip themselves when it is not
// installed. Two video tests change PATH for the whole process while the encoder starts, and put
// it back before they check anything. The helper below puts the program name in front, so the
// argument lists in the tests begin with the first real argument.
bool Parse(std::vector<const char*> args, CaptureOptions& options, std::string& error) {
    args.insert(args.begin(), "pelmo-capture");
    return ParseCaptureOptions(int(args.size()), args.data(), options, error);
}

TEST(CaptureOptions, AcceptsGoodCommandLines) {
    CaptureOptions o;
    std::string error;
    // Only an output is given here, so the values checked next are the defaults: the whole
    // timeline from 0 to 188 s at 60 fps.
    ASSERT_TRUE(Parse({"--video", "out/pelmo.mp4"}, o, error)) << error;
    EXPECT_EQ(o.fps, 60);
    EXPECT_EQ(o.from, 0.0);
    EXPECT_EQ(o.to, 188.0);
    EXPECT_EQ(o.dataDir, "data");
    EXPECT_EQ(o.videoFile, "out/pelmo.mp4");
    EXPECT_TRUE(o.framesDir.empty());

    // Covers both spellings, "--name value" and "--name=value". The times can be compared exactly
    // because the text 77.6 and the literal 77.6 round to the same double.
    ASSERT_TRUE(Parse({"--frames", "f", "--fps", "30", "--from", "77.6", "--to=80.25", "--data=/x/d"}, o, error))
        << error;
    EXPECT_EQ(o.framesDir, "f");
    EXPECT_EQ(o.fps, 30);
    EXPECT_EQ(o.from, 77.6);
    EXPECT_EQ(o.to, 80.25);
    EXPECT_EQ(o.dataDir, "/x/d");

    // The same options object still holds the end time 80.25 from the parse before. A start of
    // 187.5 is accepted only if parsing goes back to the default end of 188, so this also checks
    // that nothing leaks from one parse to the next.
    ASSERT_TRUE(Parse({"--frames", "f", "--video", "v.mp4", "--from", "187.5"}, o, error)) << error;
    // Help is accepted without an output, which would otherwise be refused with "nothing to
    // write".
    ASSERT_TRUE(Parse({"--help"}, o, error));
    EXPECT_TRUE(o.help);
}

TEST(CaptureOptions, RefusesBadCommandLinesWithAReason) {
    struct Case {
        std::vector<const char*> args;
        const char* reason;
    } cases[] = {
        {{}, "nothing to write"},
        {{"--fps", "60"}, "nothing to write"},
        {{"--frames", "f", "--fps", "0"}, "--fps takes a whole number"},
        {{"--frames", "f", "--fps", "29.97"}, "--fps takes a whole number"},
        {{"--frames", "f", "--fps", "1001"}, "--fps takes a whole number"},
        {{"--frames", "f", "--fps", "12x"}, "--fps takes a whole number"},
        {{"--frames", "f", "--from", "abc"}, "--from takes a time"},
        {{"--frames", "f", "--to", "nan"}, "--to takes a time"},
        {{"--frames", "f", "--from", "-1"}, "--from must lie"},
        {{"--frames", "f", "--from", "188"}, "--from must lie"},
        {{"--frames", "f", "--to", "189"}, "--to must be later"},
        {{"--frames", "f", "--from", "10", "--to", "10"}, "--to must be later"},
        {{"--frames", "f", "--from", "10", "--to", "5"}, "--to must be later"},
        {{"--frames", "f", "--from", "5", "--to", "5.00000001"}, "shorter than one frame (1/60 s)"},
        {{"--frames", "f", "--from", "5", "--to", "5.0000001", "--fps", "1"}, "shorter than one frame (1/1 s)"},
        {{"--frames"}, "--frames needs a value"},
        {{"--video="}, "--video needs a non-empty value"},
        {{"--frames", "f", "--speed", "2"}, "unknown argument '--speed'"},
        {{"--frames", "f", "extra"}, "unknown argument 'extra'"},
    };
    // Each reason is matched as a part of the message, so the words around it may change. The two
    // "shorter than one frame" cases have an end that is later than the start, yet by so little
    // (about 0.0000006 of a frame at 60 fps) that they count as no frame at all.
    for (const Case& c : cases) {
        CaptureOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, o, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << "got: " << error;
    }
    EXPECT_NE(CaptureUsage("pelmo-capture").find("usage: pelmo-capture"), std::string::npos);
}

TEST(CaptureFrames, CountAndTimes) {
    struct Case {
        double from, to;
        int fps;
        uint64_t frames;
    } cases[] = {
        {0, 188, 60, 11280}, {0, 1, 30, 30},       {0, 1.01, 30, 31}, {0.5, 0.51, 60, 1},
        {77.6, 77.7, 60, 6}, {187.99, 188, 60, 1}, {3, 3, 60, 0},     {0, 188, 1000, 188000},
    };
    // A begun frame counts as a whole one: 1.01 s at 30 fps is 30.3 frames and gives 31, and 0.01
    // s at 60 fps is 0.6 and gives 1. Rounding up needs a small tolerance, though: as doubles,
    // 77.7 - 77.6 is slightly more than 0.1, and the span must still give 6 frames, not 7.
    for (const Case& c : cases)
        EXPECT_EQ(CaptureFrameCount(c.from, c.to, c.fps), c.frames) << c.from << ".." << c.to << " at " << c.fps;
    // Start plus frame number over rate: 0 + 30 / 60, which is exact in binary. The next check, 77
    // + 36 / 60, is compared as float because the double sum may differ from the literal in its
    // last bits.
    EXPECT_EQ(CaptureFrameTime(0.0, 60, 30), 0.5);
    EXPECT_EQ(static_cast<float>(CaptureFrameTime(77.0, 60, 36)), static_cast<float>(77.6));
    // The last frame of the whole demo still lies inside the timeline as a float.
    EXPECT_LT(static_cast<float>(CaptureFrameTime(0.0, 1000, 187999)), 188.0f);
}

// A 5 x 3 test picture in B, G, R, A order with 4 padding bytes after each row.
std::vector<uint8_t> TestPicture(size_t& pitch) {
    // A row has 20 bytes of pixels but the next one starts 24 bytes on. A writer that took the
    // rows as packed would pull the 0xEE filler into the picture.
    pitch = 5 * 4 + 4;
    std::vector<uint8_t> bgra(pitch * 3, 0xEE);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Pixel (2, 1) starts at byte 1 * 24 + 2 * 4 = 32. Blue stays within 0 to 40, green
            // within 100 to 102 and red within 200 to 206, so swapped channels cannot go
            // unnoticed.
            uint8_t* p = &bgra[y * pitch + x * 4];
            p[0] = uint8_t(10 * x);       // blue
            p[1] = uint8_t(100 + y);      // green
            p[2] = uint8_t(200 + x + y);  // red
            p[3] = uint8_t(x * 50);       // alpha, not stored
        }
    return bgra;
}

TEST(CapturePng, WritesRgbRowsAndSameBytesEveryTime) {
    TempDir dir;
    size_t pitch;
    std::vector<uint8_t> bgra = TestPicture(pitch);
    std::string error;
    // The second folder ends in a slash, which must not be doubled in the path.
    std::string a = FramePngPath(dir.path, 0), b = FramePngPath(dir.path + "/", 1);
    EXPECT_EQ(a, dir.path + "/frame_000000.png");
    EXPECT_EQ(b, dir.path + "/frame_000001.png");
    ASSERT_TRUE(WriteFramePng(a, bgra.data(), 5, 3, pitch, error)) << error;
    ASSERT_TRUE(WriteFramePng(b, bgra.data(), 5, 3, pitch, error)) << error;
    EXPECT_EQ(ReadFileBytes(a), ReadFileBytes(b));

    RgbImage image;
    ASSERT_TRUE(ReadPngRgb(a, image));
    ASSERT_EQ(image.width, 5u);
    ASSERT_EQ(image.height, 3u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // The stored order is R, G, B without padding. Pixel (4, 2) went in as 40, 102, 206
            // and must come back as 206, 102, 40.
            const uint8_t* p = &image.rgb[(y * 5 + x) * 3];
            EXPECT_EQ(p[0], 200 + x + y);
            EXPECT_EQ(p[1], 100 + y);
            EXPECT_EQ(p[2], 10 * x);
        }
    // No time chunk: nothing in the file depends on when it was written.
    std::vector<uint8_t> bytes = ReadFileBytes(a);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("tIME"), std::string::npos);
}

TEST(CapturePng, ReportsFilesItCannotWrite) {
    size_t pitch;
    std::vector<uint8_t> bgra = TestPicture(pitch);
    std::string error;
    EXPECT_FALSE(WriteFramePng("/nonexistent-folder/frame.png", bgra.data(), 5, 3, pitch, error));
    EXPECT_NE(error.find("cannot create /nonexistent-folder/frame.png"), std::string::npos) << error;
    EXPECT_FALSE(WriteFramePng("/tmp/x.png", bgra.data(), 5, 3, 8, error));  // pitch below a row

    // A full disk (a file size limit here): the file is made but the bytes do not fit. The reason
    // is the system's, and no cut-off file is left.
    TempDir dir;
    std::string path = dir.path + "/frame.png", report = dir.path + "/error.txt";
    // 64 x 64 pixels hold 12288 bytes of colour, and noise stays far above the 4096-byte limit
    // even after compression, so the write has to fail part of the way through.
    std::vector<uint8_t> noise(64 * 64 * 4);
    uint32_t state = 12345;  // xorshift noise, which deflate cannot shrink
    for (uint8_t& byte : noise) {
        // A xorshift state of 0 would stay 0 for good, so the seed must not be zero.
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        byte = uint8_t(state >> 24);
    }
    int code = RunWithFileSizeLimit(4096, [&] {
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write
        // returns EFBIG instead, and the writer gets the chance to clean up and give a reason.
        std::signal(SIGXFSZ, SIG_IGN);  // as the tool does
        std::string why;
        bool written = WriteFramePng(path, noise.data(), 64, 64, 64 * 4, why);
        ::rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        std::ofstream(report) << why;
        // The result is turned round: 0 means that the write failed, as wanted here.
        return written ? 1 : 0;
    });
    EXPECT_EQ(code, 0) << "the write past the limit failed";
    std::vector<uint8_t> said = ReadFileBytes(report);
    EXPECT_EQ(std::string(said.begin(), said.end()), "cannot write " + path + ": " + std::strerror(EFBIG));
    EXPECT_FALSE(fs::exists(path)) << "a cut-off picture was left";
}

// A frame's file is made new: over a name already taken only when replacing, and then a link at
// the name is replaced, its target (a user's file, the demo's data) never written.
TEST(CapturePng, NeverWritesThroughALinkNorOverAFileUnlessReplacing) {
    TempDir dir;
    size_t pitch;
    std::vector<uint8_t> bgra = TestPicture(pitch);
    std::string target = dir.path + "/wire1.ase", linked = FramePngPath(dir.path, 0),
                dangling = FramePngPath(dir.path, 1);
    std::ofstream(target) << "a scene";
    fs::create_symlink(target, linked);
    fs::create_symlink(dir.path + "/missing.ase", dangling);
    std::string error;
    // The dangling link matters on its own: an existence check that follows links would take its
    // name for free, and creating the file would then make the link's target.
    for (const std::string& path : {linked, dangling}) {
        EXPECT_FALSE(WriteFramePng(path, bgra.data(), 5, 3, pitch, error)) << path;
        EXPECT_NE(error.find("cannot create " + path + ": it exists"), std::string::npos) << error;
        EXPECT_TRUE(fs::is_symlink(path));
        // With the last argument true the name is taken over, and a regular file stands where the
        // link was.
        ASSERT_TRUE(WriteFramePng(path, bgra.data(), 5, 3, pitch, error, true)) << error;
        EXPECT_FALSE(fs::is_symlink(path));
        RgbImage png;
        EXPECT_TRUE(ReadPngRgb(path, png));
    }
    std::vector<uint8_t> kept = ReadFileBytes(target);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "a scene");
    EXPECT_FALSE(fs::exists(dir.path + "/missing.ase"));
    // Replacing stops at folders: one that holds the frame's name makes the write fail and stays
    // in place.
    fs::create_directory(FramePngPath(dir.path, 2));
    EXPECT_FALSE(WriteFramePng(FramePngPath(dir.path, 2), bgra.data(), 5, 3, pitch, error, true));
    EXPECT_TRUE(fs::is_directory(FramePngPath(dir.path, 2)));
}

TEST(CapturePng, WorkerPoolWritesTheSameFilesAndReportsTheFirstFailure) {
    TempDir dir;
    size_t pitch;
    std::vector<uint8_t> padded = TestPicture(pitch);
    std::vector<uint8_t> packed;
    // Submit takes no pitch, so the padding is cut off first: 20 bytes from each of the three
    // rows.
    for (int y = 0; y < 3; ++y) packed.insert(packed.end(), &padded[y * pitch], &padded[y * pitch] + 20);
    std::string error;
    {
        PngWriterPool pool(3, 2);
        for (int n = 0; n < 20; ++n) {
            std::vector<uint8_t> frame = packed;
            // The frame number goes into the first pixel's blue byte, so a picture written under
            // another frame's name, or from a buffer already reused, differs from its reference
            // below.
            frame[0] = uint8_t(n);
            ASSERT_TRUE(pool.Submit(FramePngPath(dir.path, n), frame, 5, 3));
        }
        ASSERT_TRUE(pool.Finish(error)) << error;
    }
    for (int n = 0; n < 20; ++n) {
        std::vector<uint8_t> frame = packed;
        frame[0] = uint8_t(n);
        std::string single = dir.path + "/single.png";
        // The reference file is written again at the same path in every round, so replacing must
        // be allowed from the second round on.
        ASSERT_TRUE(WriteFramePng(single, frame.data(), 5, 3, 20, error, true));
        EXPECT_EQ(ReadFileBytes(single), ReadFileBytes(FramePngPath(dir.path, n))) << n;
    }

    PngWriterPool failing(2, 2);
    bool refused = false;
    // How many frames are accepted before a failure becomes known depends on the workers' timing.
    // The refusal is therefore not checked itself; it only ends the loop early, and Finish must
    // report the error in either case.
    for (int n = 0; n < 50 && !refused; ++n)
        refused = !failing.Submit(FramePngPath("/nonexistent-folder", n), packed, 5, 3);
    EXPECT_FALSE(failing.Finish(error));
    EXPECT_NE(error.find("cannot create /nonexistent-folder/frame_"), std::string::npos) << error;
}

TEST(CaptureProgress, LineShowsFramesSpeedAndTimeLeft) {
    // 50 frames in 10 s are 5 fps, so the other 50 take 10 s more, and half of the 30 bar places
    // are filled.
    EXPECT_EQ(ProgressBar::Line(50, 100, 10.0), "[###############...............] 50/100 frames  5.0 fps  0:10 left");
    // With no time elapsed there is no speed to divide by, hence the dashes for the time left.
    EXPECT_EQ(ProgressBar::Line(0, 11280, 0.0), "[..............................] 0/11280 frames  0.0 fps  --:-- left");
    EXPECT_EQ(ProgressBar::Line(11280, 11280, 94.0),
              "[##############################] 11280/11280 frames  120.0 fps  0:00 left");
    // 600 of 11280 frames would fill 1.6 of the 30 places, which is cut to 1. The remaining 10680
    // frames at 10 fps take 1068 s, or 17:48.
    EXPECT_EQ(ProgressBar::Line(600, 11280, 60.0),
              "[#.............................] 600/11280 frames  10.0 fps  17:48 left");
}

TEST(CaptureVideo, MissingFfmpegIsAClearError) {
    const char* path = std::getenv("PATH");
    // Copied before setenv runs, because the pointer from getenv may no longer be valid once the
    // variable changes.
    std::string saved = path ? path : "";
    ::setenv("PATH", "/nonexistent", 1);
    VideoEncoder encoder;
    std::string error;
    bool started = encoder.Start("/tmp/never.mp4", 64, 48, 30, AudioSource{}, error);
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(started);
    EXPECT_NE(error.find("ffmpeg was not found on PATH"), std::string::npos) << error;
}

// Pictures lent to the pipe reach ffmpeg as they were written, though the caller reuses each one's
// memory as soon as the next WriteFrame returns: an ffmpeg that starts reading late (a stand-in
// that stores what it reads) gets every picture unchanged.
TEST(CaptureVideo, LentPicturesReachFfmpegUnchangedThoughTheirMemoryIsReused) {
    TempDir dir;
    fs::create_directories(dir.path + "/bin");
    std::string standIn = dir.path + "/bin/ffmpeg";
    {
        std::ofstream script(standIn);
        // The loop leaves the last argument, the output path, in $last. After the pause, cat takes
        // the shell's place and copies the pipe into that file until the encoder closes its end.
        script << "#!/bin/sh\nfor last; do :; done\nsleep 0.3\nexec cat > \"$last\"\n";
    }
    ::chmod(standIn.c_str(), 0755);
    const char* path = std::getenv("PATH");
    std::string saved = path ? path : "";
    ::setenv("PATH", (dir.path + "/bin:" + saved).c_str(), 1);
    constexpr uint32_t w = 64, h = 48;  // three pages a picture
    constexpr int kPictures = 8;
    VideoEncoder encoder;
    EncoderSettings settings;
    settings.lendPictures = true;
    std::string error, file = dir.path + "/pictures.mp4";
    bool started = encoder.Start(file, w, h, 30, AudioSource{}, error, settings);
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(started) << error;
    // Without lending, the pictures would be copied, and the test would pass without touching the
    // case it is for.
    EXPECT_TRUE(encoder.LendsPictures());
    std::vector<uint8_t> buffers[2] = {std::vector<uint8_t>(size_t(w) * h * 4),
                                       std::vector<uint8_t>(size_t(w) * h * 4)};
    for (int n = 0; n < kPictures; ++n) {
        // Picture n overwrites picture n - 2, which is allowed only because WriteFrame for n - 1
        // has already returned. Filling the buffer of n - 1 here would break the lending rule.
        std::vector<uint8_t>& picture = buffers[n % 2];  // the one before last: free again
        // The fill values run from 1 to 8, so bytes left at the buffers' initial 0 count as wrong
        // too.
        std::fill(picture.begin(), picture.end(), uint8_t(n + 1));
        ASSERT_TRUE(encoder.WriteFrame(picture.data(), error)) << error;
    }
    ASSERT_TRUE(encoder.Finish(error)) << error;
    std::ifstream stored(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), size_t(w) * h * 4 * kPictures);
    for (int n = 0; n < kPictures; ++n) {
        size_t wrong = 0;
        // Wrong bytes are counted so that a bad picture gives one message rather than thousands.
        // Picture 3, for example, starts at byte 3 * 12288 = 36864 and holds only the value 4.
        for (size_t i = 0; i < size_t(w) * h * 4; ++i) wrong += uint8_t(bytes[size_t(n) * w * h * 4 + i]) != n + 1;
        EXPECT_EQ(wrong, 0u) << "picture " << n;
    }
}

// Synthetic frames (a red picture, then a blue one) and one second of a tone through ffmpeg.
TEST(CaptureVideo, EncodesFramesAndSoundOfTheRightLength) {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    TempDir dir;
    std::string file = dir.path + "/synthetic.mp4";
    const uint32_t w = 640, h = 480;
    const int fps = 30;
    uint64_t soundFrames = 0;
    AudioSource audio;
    audio.rate = 44100;
    // The callback fills interleaved stereo and returns the number of frames it wrote. It refers
    // to soundFrames, which is declared before the encoder and so outlives it.
    audio.read = [&soundFrames](int16_t* out, size_t frames) {
        // After 44100 frames this gives 0, which marks the end of the sound.
        size_t n = std::min<size_t>(frames, 44100 - soundFrames);
        for (size_t i = 0; i < n; ++i) {
            // The phase follows from the total position, not from i alone, so the tone runs on
            // without a jump however the reads are cut up.
            int16_t v = int16_t(8000 * std::sin(2 * M_PI * 440 * double(soundFrames + i) / 44100));
            out[2 * i] = out[2 * i + 1] = v;
        }
        soundFrames += n;
        return n;
    };
    VideoEncoder encoder;
    std::string error;
    ASSERT_TRUE(encoder.Start(file, w, h, fps, audio, error)) << error;
    std::vector<uint8_t> frame(size_t(w) * h * 4);
    for (int n = 0; n < fps; ++n) {
        for (size_t i = 0; i < frame.size(); i += 4) {
            // With 30 frames, 0 to 14 are red and 15 to 29 blue. The bytes below are in B, G, R, A
            // order.
            bool red = n < fps / 2;
            frame[i + 0] = red ? 0 : 255;
            frame[i + 1] = 0;
            frame[i + 2] = red ? 255 : 0;
            frame[i + 3] = 255;
        }
        ASSERT_TRUE(encoder.WriteFrame(frame.data(), error)) << error;
    }
    ASSERT_TRUE(encoder.Finish(error)) << error;

    EXPECT_EQ(ProbeEntry(file, "v:0", "stream=codec_name"), "h264");
    EXPECT_EQ(ProbeEntry(file, "v:0", "stream=width,height"), "640\n480");
    EXPECT_EQ(ProbeEntry(file, "v:0", "stream=pix_fmt"), "yuv420p");
    EXPECT_EQ(ProbeEntry(file, "v:0", "stream=r_frame_rate"), "30/1");
    EXPECT_EQ(ProbeEntry(file, "v:0", "stream=nb_read_frames", true), "30");
    EXPECT_EQ(ProbeEntry(file, "a:0", "stream=codec_name"), "aac");
    double audioSeconds = std::atof(ProbeEntry(file, "a:0", "stream=duration").c_str());
    // AAC stores sound in blocks of 1024 samples, about 23 ms at 44100 Hz, so the length is only
    // held to within one picture, 33 ms.
    EXPECT_NEAR(audioSeconds, 1.0, 1.0 / fps);

    // Channel order: the first frame decodes red, the last blue.
    std::string rgb;
    RunCommand("ffmpeg -v error -i " + ShellQuote(file) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null",
               &rgb);
    ASSERT_EQ(rgb.size(), size_t(w) * h * 3);
    // The middle of the picture, away from its edges. The wide bounds on red and blue leave room
    // for the losses of yuv420p and H.264.
    size_t mid = (size_t(h / 2) * w + w / 2) * 3;
    EXPECT_GT(uint8_t(rgb[mid]), 200);
    EXPECT_LT(uint8_t(rgb[mid + 2]), 50);
}

TEST(CaptureVideo, AFailingFfmpegIsReported) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
    std::string error;
    {
        VideoEncoder encoder;
        // No file can be made inside a missing folder.
        EXPECT_FALSE(encoder.Start("/nonexistent-folder/x.mp4", 64, 48, 30, AudioSource{}, error));
        EXPECT_NE(error.find("/nonexistent-folder/x.mp4"), std::string::npos) << error;
    }
    // ffmpeg refuses a preset x264 does not know: the failure is said and no file is left.
    TempDir dir;
    VideoEncoder encoder;
    EncoderSettings unknown;
    unknown.preset = "no-such-preset";
    // Starting still succeeds, since ffmpeg rejects the preset only once it is running.
    ASSERT_TRUE(encoder.Start(dir.path + "/x.mp4", 64, 48, 30, AudioSource{}, error, unknown)) << error;
    std::vector<uint8_t> frame(64 * 48 * 4, 0);
    // Writes may go through until the encoder notices that ffmpeg has gone, so the loop stops at
    // the first failure without requiring one. It is Finish that must report the exit code.
    for (int i = 0; i < 200 && encoder.WriteFrame(frame.data(), error); ++i) {
    }
    EXPECT_FALSE(encoder.Finish(error));
    EXPECT_NE(error.find("ffmpeg failed with exit code"), std::string::npos) << error;
    EXPECT_NE(error.find("no video was written to " + dir.path + "/x.mp4"), std::string::npos) << error;
    // An empty folder rules out leftover temporary files as well as the video itself.
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(CaptureMusic, SpanHoldsTheDecodersSamplesPaddedWithSilence) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed (needed to make a test MP3)";
    TempDir dir;
    std::string mp3 = dir.path + "/tone.mp3";
    ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i sine=frequency=300:duration=2:sample_rate=44100 -ac 2 "
                         "-c:a libmp3lame -b:a 128k " +
                         ShellQuote(mp3) + " 2>&1"),
              0);
    Mp3Decoder decoder;
    ASSERT_TRUE(decoder.Open(mp3)) << decoder.error();
    ASSERT_EQ(decoder.Rate(), 44100);
    std::vector<int16_t> all;
    // Room for 4096 stereo frames, the largest read below. Read counts frames, not samples, hence
    // the 2 * n whenever a chunk is appended.
    std::vector<int16_t> chunk(2 * 4096);
    while (size_t n = decoder.Read(chunk.data(), 1000)) all.insert(all.end(), chunk.begin(), chunk.begin() + 2 * n);
    // Two seconds are about 88200 frames. This lower bound also keeps the later subtraction of 2 *
    // 66150 samples from wrapping below zero.
    ASSERT_GT(all.size(), 2u * 80000);

    std::string error;
    MusicSpan span;
    ASSERT_TRUE(span.Open(mp3, 0.5, 1.0, error)) << error;
    EXPECT_EQ(span.TotalFrames(), 44100u);
    std::vector<int16_t> got;
    while (size_t n = span.Read(chunk.data(), 777)) got.insert(got.end(), chunk.begin(), chunk.begin() + 2 * n);
    ASSERT_EQ(got.size(), 2u * 44100);
    // The span starts at 0.5 s, which is frame 22050, or sample 44100 of the interleaved data.
    // Reads of 777 frames do not divide 44100 evenly, so the last one is a short read.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + 2 * 22050));

    // A span running past the end of the file is filled up with silence to its full length.
    MusicSpan late;
    // The span covers 1.5 s to 3.5 s of a tone of about 2 s: it starts at frame 66150, and most of
    // its 88200 frames lie past the end of the file.
    ASSERT_TRUE(late.Open(mp3, 1.5, 2.0, error)) << error;
    got.clear();
    while (size_t n = late.Read(chunk.data(), 4096)) got.insert(got.end(), chunk.begin(), chunk.begin() + 2 * n);
    ASSERT_EQ(got.size(), 2u * 88200);
    size_t fileLeft = all.size() - 2 * 66150;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + fileLeft, all.begin() + 2 * 66150));
    EXPECT_TRUE(std::all_of(got.begin() + fileLeft, got.end(), [](int16_t v) { return v == 0; }));

    // Reuses a span that was already opened and read to its end; a missing file must still be
    // refused.
    EXPECT_FALSE(span.Open(dir.path + "/missing.mp3", 0, 1, error));
    EXPECT_NE(error.find("cannot decode the music"), std::string::npos);
}

}  // namespace
