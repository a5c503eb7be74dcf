// pelmo-capture: renders the demo to numbered PNG frames and/or an MP4 with its music.
#include <csignal>
#include <cstdio>
#include <string>

#include "tools/pelmo-capture/capture_options.h"
#include "tools/pelmo-capture/capture_run.h"

int main(int argc, char** argv) {
    // A write past a limit on the size of files (ulimit -f) fails, and is said, instead of ending
    // the process.
    std::signal(SIGXFSZ, SIG_IGN);
    CaptureOptions options;
    std::string error;
    if (!ParseCaptureOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "pelmo-capture: %s\n%s", error.c_str(), CaptureUsage(argv[0]).c_str());
        return 1;
    }
    if (options.help) {
        std::fputs(CaptureUsage(argv[0]).c_str(), stdout);
        return 0;
    }
    return RunCapture(options);
}
