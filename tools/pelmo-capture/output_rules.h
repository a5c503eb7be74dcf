// Where a capture may write: never inside the demo's data folder nor over one of its files (also
// through a link), and over an existing video or into a non-empty frames folder only when the
// user said --force.
#pragma once

#include <filesystem>
#include <string>

// dataDir: the data folder. framesDir, videoFile: the outputs, absolute; empty when not asked
// for. Returns false with a one-line reason (which names the option to use, where one helps).
bool CheckCaptureOutputs(const std::filesystem::path& dataDir, const std::string& framesDir,
                         const std::string& videoFile, bool force, std::string& error);
