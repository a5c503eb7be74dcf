// The test content with music for the framework-driven runs.
#include "tests/app/demo_run_helpers.h"

#include "tests/parts/test_content.h"
#include "tests/platform/audio/test_mp3.h"

bool WriteDemoDataWithMusic(const std::string& dir) {
    WriteDemoData(dir);
    return WriteTestMp3(dir + "/data/valdrin.mp3", 1.0);
}
