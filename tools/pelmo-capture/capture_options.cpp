// Command-line parsing for pelmo-capture: strict numbers, clear one-line errors.
#include "tools/pelmo-capture/capture_options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

bool ParseInt(const std::string& text, long& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0' && !std::isspace(static_cast<unsigned char>(text[0]));
}

bool ParseSeconds(const std::string& text, double& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

}  // namespace

bool ParseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string& error) {
    options = CaptureOptions{};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return true;
        }
        std::string value;
        bool inlineValue = false;
        size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        if (arg != "--fps" && arg != "--from" && arg != "--to" && arg != "--frames" && arg != "--video" &&
            arg != "--data") {
            error = "unknown argument '" + std::string(argv[i]) + "'";
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (arg == "--fps") {
            long fps = 0;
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
        } else {
            if (value.empty()) {
                error = arg + " needs a non-empty value";
                return false;
            }
            if (arg == "--frames") options.framesDir = value;
            else if (arg == "--video") options.videoFile = value;
            else options.dataDir = value;
        }
    }
    if (options.from < 0.0 || options.from >= kDemoSeconds) {
        error = "--from must lie in 0 .. 188 (the demo's length), excluding 188";
        return false;
    }
    if (options.to <= options.from || options.to > kDemoSeconds) {
        error = "--to must be later than --from and at most 188 (the demo's length)";
        return false;
    }
    if (options.framesDir.empty() && options.videoFile.empty()) {
        error = "nothing to write: give --frames DIR and/or --video FILE";
        return false;
    }
    return true;
}

std::string CaptureUsage(const char* program) {
    std::string name = program && *program ? program : "pelmo-capture";
    return "usage: " + name +
           " [--frames DIR] [--video FILE] [--fps N] [--from S] [--to S] [--data DIR]\n"
           "Renders the demo headless with a fixed-step clock (frame n at from + n / fps) and writes\n"
           "what every frame presents.\n"
           "  --frames DIR  numbered PNG files DIR/frame_000000.png, ... (created if missing)\n"
           "  --video FILE  an MP4 (H.264 + AAC music) muxed by the ffmpeg command-line tool\n"
           "  --fps N       frames per second, 1 to 1000 (default 60)\n"
           "  --from S      first frame's time in seconds (default 0)\n"
           "  --to S        end of the span in seconds, not included (default 188, the whole demo)\n"
           "  --data DIR    the folder with the scenes, pictures and music (default data)\n"
           "At least one of --frames and --video is needed.\n";
}

uint64_t CaptureFrameCount(double from, double to, int fps) {
    if (!(to > from) || fps <= 0) return 0;
    double frames = (to - from) * fps;
    double whole = std::round(frames);
    if (std::fabs(frames - whole) < 1e-6) return static_cast<uint64_t>(whole);
    return static_cast<uint64_t>(std::ceil(frames));
}

double CaptureFrameTime(double from, int fps, uint64_t n) {
    return from + static_cast<double>(n) / fps;
}
