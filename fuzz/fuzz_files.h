// A per-process scratch folder for the fuzz targets that read files by name: each input is
// written to a file there before the code under test opens it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_files {

// The folder (made on first use in /dev/shm, else $TMPDIR or /tmp; removed at exit), with a
// trailing slash.
const std::string& Folder();
// Writes bytes to Folder() + name, replacing it; aborts when that fails.
void Write(const std::string& name, const uint8_t* data, size_t size);

}  // namespace fuzz_files
