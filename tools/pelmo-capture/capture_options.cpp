// Command-line parsing for pelmo-capture: strict numbers, clear one-line errors.
#include "tools/pelmo-capture/capture_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/api/file_open.h"
#include "tools/pelmo-launcher/data_search.h"

namespace {

// Turns the command line into a CaptureOptions and does the arithmetic of a capture's timing and
// picture layout. The small parsers accept a text only when all of it is valid.
// ParseCaptureOptions calls them while walking the arguments, then checks the values that depend
// on each other, and settles the data folder last; any failure returns false with a message in
// error. CaptureFrameCount and CaptureFrameTime belong together: one says how many frames a span
// has, the other when each is shown. FitPicture centres a 4:3 picture in the requested size.
bool ParseInt(const std::string& text, long& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0' && !std::isspace(static_cast<unsigned char>(text[0]));
}

// Whitespace in front is refused here because strtod would skip it silently.
bool ParseSeconds(const std::string& text, double& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would look like a failure.
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod reads "inf" and "nan" without an error, so they are refused by the finiteness test.
    // "1.5s" fails because parsing stops at the s, not at the end of the text.
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

// FIRST:COUNT:FD of the internal --segment option.
bool ParseSegment(const std::string& text, CaptureOptions& options) {
    unsigned long long first = 0, count = 0;
    // used receives the number of characters consumed through %n, which does not count towards
    // sscanf's result; that is why three is the full match. Comparing it with the text's length
    // refuses trailing characters.
    int fd = -1, used = 0;
    if (std::sscanf(text.c_str(), "%llu:%llu:%d%n", &first, &count, &fd, &used) != 3 || size_t(used) != text.size() ||
        count == 0 || fd < -1)
        return false;
    // The options are written after all checks, so a refused text leaves them as they were.
    // "0:600:-1" sets first 0, count 600 and descriptor -1, the lowest one accepted.
    options.segment = true;
    options.segmentFirst = first;
    options.segmentCount = count;
    options.progressFd = fd;
    return true;
}

// WxH with both sides even (what H.264 in 4:2:0 needs) and within what the device can draw.
bool ParseSize(const std::string& text, uint32_t& width, uint32_t& height) {
    unsigned w = 0, h = 0;
    int used = 0;
    // "640x480" consumes all 7 characters and passes; "640x480p" leaves one over and fails. The
    // test for a leading minus is needed because %u accepts a sign and wraps the number.
    if (std::sscanf(text.c_str(), "%ux%u%n", &w, &h, &used) != 2 || size_t(used) != text.size() || text[0] == '-')
        return false;
    // A negative height wraps to a huge number and is caught by the upper limit. 641x480 fails
    // because its width is odd.
    if (w < 16 || h < 16 || w > 16384 || h > 16384 || w % 2 || h % 2) return false;
    width = w, height = h;
    return true;
}

// --data's default: data/ here where there is one (in any letter case), else the first of the
// user's copy and the installed content that holds the demo, as the pelmo command chooses.
bool DefaultDataFolder(std::string& dataDir, std::string& error) {
    std::string found;
    // When this succeeds dataDir is not touched, so the default that CaptureOptions starts with
    // stays in force.
    if (ResolveDataPath("data", &found)) return true;
    // With the error code, a working folder that cannot be determined gives an empty path instead
    // of an exception.
    std::error_code ec;
    DataChoice choice;
    if (!ChooseDataFolder(DataPlaces(std::filesystem::current_path(ec)), choice, error)) {
        // Appended to the search's own report, which is already in error at this point.
        error += "\n(--data DIR names the folder)";
        return false;
    }
    dataDir = choice.folder.string();
    return true;
}

// --preset is checked against this list. The error message for --preset spells the names out
// again, so a new preset has to be added in both places.
const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                "medium",    "slow",      "slower",   "veryslow", "placebo"};

}  // namespace

bool ParseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string& error) {
    // Whatever the caller had in options is discarded, so a reused object starts from the
    // defaults.
    options = CaptureOptions{};
    // Records that --data appeared, since the folder's text alone cannot tell a given "data" from
    // the default.
    bool dataGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            // Succeeds at once, skipping the remaining arguments and the checks below. The caller
            // must look at help before using the other fields, which may be incomplete.
            options.help = true;
            return true;
        }
        // The switches are matched before the split at '='. "--force=1" therefore misses this test
        // and is reported as unknown further down.
        if (arg == "--force" || arg == "-y") {
            options.force = true;
            continue;
        }
        if (arg == "--lossless") {
            options.encoder.lossless = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        size_t eq = arg.find('=');
        // Split at the first '=', so "--video=a=b.mp4" gives the value "a=b.mp4".
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            // Taken before arg is cut down to the name, because the cut removes it.
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        // Unknown names are refused before a value is looked for, so the message is about the
        // name. Each name here needs its own branch below: one without a branch would fall through
        // to the last else and be stored as the data folder.
        if (arg != "--fps" && arg != "--from" && arg != "--to" && arg != "--frames" && arg != "--video" &&
            arg != "--data" && arg != "--jobs" && arg != "--crf" && arg != "--preset" && arg != "--segment" &&
            arg != "--size" && arg != "--msaa" && arg != "--encoder-threads") {
            error = "unknown argument '" + std::string(argv[i]) + "'";
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like: "--video --force" names a file
            // "--force". Advancing i keeps the loop from reading the value as an option.
            value = argv[++i];
        }
        if (arg == "--fps") {
            long fps = 0;
            // The range is tested on the long, before the cast to int, so a large number cannot be
            // cut down to a valid one. The other whole-number options follow the same pattern.
            if (!ParseInt(value, fps) || fps < 1 || fps > 1000) {
                error = "--fps takes a whole number from 1 to 1000, not '" + value + "'";
                return false;
            }
            options.fps = static_cast<int>(fps);
        } else if (arg == "--from" || arg == "--to") {
            double seconds = 0;
            if (!ParseSeconds(value, seconds)) {
                error = arg + " takes a time in seconds, not '" + value + "'";
                return false;
            }
            (arg == "--from" ? options.from : options.to) = seconds;
        } else if (arg == "--jobs") {
            long jobs = 0;
            if (!ParseInt(value, jobs) || jobs < 1 || jobs > 256) {
                error = "--jobs takes a whole number from 1 to 256, not '" + value + "'";
                return false;
            }
            options.jobs = static_cast<int>(jobs);
        } else if (arg == "--crf") {
            long crf = 0;
            if (!ParseInt(value, crf) || crf < 0 || crf > 51) {
                error = "--crf takes a whole number from 0 (best) to 51, not '" + value + "'";
                return false;
            }
            options.encoder.crf = static_cast<int>(crf);
        } else if (arg == "--preset") {
            bool known = false;
            for (const char* preset : kPresets) known = known || value == preset;
            if (!known) {
                error =
                    "--preset takes one of ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, "
                    "veryslow, placebo, not '" +
                    value + "'";
                return false;
            }
            options.encoder.preset = value;
        } else if (arg == "--size") {
            // ParseSize writes width and height together and just on success.
            if (!ParseSize(value, options.width, options.height)) {
                error = "--size takes WIDTHxHEIGHT, both even, 16 to 16384 (as 1440x1080), not '" + value + "'";
                return false;
            }
        } else if (arg == "--msaa") {
            long samples = 0;
            if (!ParseInt(value, samples) || samples < 0 || samples > 32) {
                error = "--msaa takes the samples per pixel, 0 to 32 (as 4), not '" + value + "'";
                return false;
            }
            options.msaa = static_cast<uint32_t>(samples);
        } else if (arg == "--encoder-threads") {
            long threads = 0;
            if (!ParseInt(value, threads) || threads < 0 || threads > 256) {
                error = "--encoder-threads takes a whole number from 0 to 256, not '" + value + "'";
                return false;
            }
            options.encoder.threads = static_cast<int>(threads);
        } else if (arg == "--segment") {
            if (!ParseSegment(value, options)) {
                error = "--segment takes FIRST:COUNT:FD, not '" + value + "'";
                return false;
            }
        } else {
            // Reached by --frames, --video and --data. An empty text is refused because the checks
            // below read an empty path as "not given".
            if (value.empty()) {
                error = arg + " needs a non-empty value";
                return false;
            }
            if (arg == "--frames")
                options.framesDir = value;
            else if (arg == "--video")
                options.videoFile = value;
            else {
                options.dataDir = value;
                dataGiven = true;
            }
        }
    }
    // Checks that combine options wait until the loop is over, so the order of the arguments does
    // not matter. The start is in a half-open range: 0 is allowed, the demo's end is not.
    if (options.from < 0.0 || options.from >= kDemoSeconds) {
        error = "--from must lie in 0 .. 188 (the demo's length), excluding 188";
        return false;
    }
    // The end may equal the demo's length, because the span does not include its end.
    if (options.to <= options.from || options.to > kDemoSeconds) {
        error = "--to must be later than --from and at most 188 (the demo's length)";
        return false;
    }
    if (CaptureFrameCount(options.from, options.to, options.fps) == 0) {
        error = "the span from --from to --to is shorter than one frame (1/" + std::to_string(options.fps) + " s)";
        return false;
    }
    // Either output is enough, and both may be given.
    if (options.framesDir.empty() && options.videoFile.empty()) {
        error = "nothing to write: give --frames DIR and/or --video FILE";
        return false;
    }
    // The segment is counted in frames of the whole span. For 0 to 188 s at 60 frames per second
    // there are 11280, so 11000:280 just fits and 11000:281 does not.
    if (options.segment &&
        options.segmentFirst + options.segmentCount > CaptureFrameCount(options.from, options.to, options.fps)) {
        error = "--segment lies outside the span";
        return false;
    }
    // Comes last so that the search for a folder, and its longer message, happen when everything
    // else is in order and no --data was given.
    return dataGiven || DefaultDataFolder(options.dataDir, error);
}

std::string CaptureUsage(const char* program) {
    // Falls back to a fixed name when the program name is null or empty.
    std::string name = program && *program ? program : "pelmo-capture";
    // The ranges and defaults in this text are typed by hand; a change to a limit in
    // ParseCaptureOptions has to be repeated here.
    return "usage: " + name +
           " [--frames DIR] [--video FILE] [--fps N] [--from S] [--to S] [--data DIR]\n"
           "       [--size WxH] [--msaa N] [--jobs N] [--crf N] [--preset NAME] [--lossless] [--force]\n"
           "Renders the demo headless with a fixed-step clock (frame n at from + n / fps) and writes\n"
           "what every frame presents.\n"
           "  --frames DIR   numbered PNG files DIR/frame_000000.png, ... (created if missing)\n"
           "  --video FILE   a video with the music, encoded by the ffmpeg command-line tool: H.264 and\n"
           "                 AAC in an MP4, or in Matroska when FILE ends in .mkv\n"
           "  --fps N        frames per second, 1 to 1000 (default 60)\n"
           "  --from S       first frame's time in seconds (default 0)\n"
           "  --to S         end of the span in seconds, not included (default 188, the whole demo)\n"
           "  --data DIR     the folder with the scenes, pictures and music (default data/ here, else\n"
           "                 ~/.local/share/pelmo/data, else the installed content, as pelmo(6) says)\n"
           "  --size WxH     picture size, both even (default 640x480, the demo's own): the demo is drawn\n"
           "                 at that resolution, not scaled up; a size wider than 4:3 is pillarboxed\n"
           "                 (black bars left and right), a taller one letterboxed (bars above and below)\n"
           "  --msaa N       N samples per pixel against jagged edges (as 4; default none)\n"
           "  --jobs N       processes drawing pieces of the span at once (default: from the processors\n"
           "                 this process may use, see below); the pieces are joined without re-encoding\n"
           "  --crf N        H.264 quality, 0 (best) to 51 (default 18: hard to tell from the frames)\n"
           "  --preset NAME  x264 speed against file size, ultrafast .. placebo (default superfast:\n"
           "                 fast, with larger files than the slower presets at the same quality)\n"
           "  --lossless     exact pictures and sound: FFV1 and FLAC in a .mkv, else H.264 in RGB without\n"
           "                 loss and ALAC (for re-encoding; few players take it)\n"
           "  --force, -y    overwrite an existing video, write frames into a non-empty folder\n"
           "At least one of --frames and --video is needed. Outputs inside the data folder are refused.\n"
           "The video takes its name only when complete (a failed capture leaves none), and a link at\n"
           "an output's name is replaced, never written through.\n"
           "The demo's scene trace (log.txt) is written in a temporary folder of the capture's own\n"
           "(pelmo-capture-XXXXXX in $TMPDIR or /tmp), never beside the data folder nor in the working\n"
           "folder; it is removed at the end, or kept there and named when the demo cannot start.\n"
           "Processors: the threads of all processes together fit the processors this process may use\n"
           "(as taskset sets them). A model of a frame's cost decides: drawing on one thread about 4 ms\n"
           "+ 16.5 ms per million pixels of the picture (not its bars) + 9 ms per million extra MSAA\n"
           "samples, encoding about 11 ms per million pixels of the frame at superfast (slower presets\n"
           "more, lossless H.264 30, FFV1 30, PNG 20). A span of 20 s or more is split into processes\n"
           "that each draw on the demo's own thread (LP_NUM_THREADS=0) with as many encoder threads as\n"
           "keep pace with it, in as many processes as fill the processors and one more per eight of\n"
           "them (fewer where half the available memory would not hold them), four pieces each where the\n"
           "pieces last at least 8 s of the demo or 4 s of drawing. With --jobs N, or in one process,\n"
           "each process gets its share of the processors, split between the encoder and the\n"
           "rasteriser. An LP_NUM_THREADS in the environment is kept.\n";
}

uint64_t CaptureFrameCount(double from, double to, int fps) {
    // Written as a negated comparison so that a NaN time also gives 0 frames.
    if (!(to > from) || fps <= 0) return 0;
    double frames = (to - from) * fps;
    // Guards against rounding noise: 1.0 to 1.1 s at 60 frames per second comes out a hair above
    // 6, and rounding up would add a seventh frame at the excluded end.
    double whole = std::round(frames);
    if (std::fabs(frames - whole) < 1e-6) return static_cast<uint64_t>(whole);
    // A partial last frame counts. From 0 to 0.51 s at 10 frames per second gives 5.1, so 6
    // frames, the last at 0.5 s, which still lies before the end.
    return static_cast<uint64_t>(std::ceil(frames));
}

PictureBox FitPicture(uint32_t width, uint32_t height) {
    PictureBox box;
    // Compares width / height with 4 / 3 by cross-multiplying in 64 bits, free of rounding and
    // overflow. 1920x1080 gives 5760 > 4320, so the height is kept and the width becomes 4321 / 3
    // = 1440. An exact 4:3 size such as 1440x1080 takes the other branch and fills the frame.
    if (uint64_t(width) * 3 > uint64_t(height) * 4) {
        box.height = height;
        box.width = uint32_t((uint64_t(height) * 4 + 1) / 3);  // nearest whole pixel
    } else {
        box.width = width;
        // Adding 2 before dividing by 4 rounds to the nearest pixel, halves upwards: width 642
        // gives 1928 / 4 = 482 for an exact 481.5.
        box.height = uint32_t((uint64_t(width) * 3 + 2) / 4);
    }
    // Keeps the box within the frame, on which the unsigned subtractions below rely; a larger box
    // would make them wrap.
    box.width = std::min(box.width, width);
    box.height = std::min(box.height, height);
    // An odd remainder puts the extra pixel on the right or at the bottom. At 1920x1078 the box is
    // 1437 wide, leaving 241 columns on the left and 242 on the right.
    box.x = (width - box.width) / 2;
    box.y = (height - box.height) / 2;
    return box;
}

// Computed from the frame number instead of adding 1 / fps repeatedly, so no error builds up and a
// segment that starts at frame n gets the same times as a run from frame 0. From 10 s at 60 frames
// per second, frame 90 is at 11.5 s.
double CaptureFrameTime(double from, int fps, uint64_t n) { return from + static_cast<double>(n) / fps; }
