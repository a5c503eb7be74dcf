// The demo's data folder for a capture. The program finds its files as "data/..." in the working
// directory and writes the scene reader's trace log.txt there: a capture always works in a
// temporary directory of its own holding a link named data to the folder, so that the trace never
// lands beside the data folder nor in the user's working folder. The directory is removed at the
// end, unless its trace is kept (KeepTrace) to be read after a failed start.
#pragma once

#include <filesystem>
#include <string>

class DataFolder {
public:
    ~DataFolder();  // back to the previous working directory; the temporary directory removed

    // Checks the folder (absolute path in Path()); false with a reason when it is missing or not
    // a folder.
    bool Find(const std::string& dir, std::string& error);
    // Find, then makes the working directory a temporary one whose data/ is the folder.
    bool Enter(const std::string& dir, std::string& error);
    // The trace written in the temporary directory, kept there after the object goes (the link to
    // the data folder is removed); empty when there is none.
    std::filesystem::path KeepTrace();

    const std::filesystem::path& Path() const { return path; }  // the data folder, absolute

private:
    std::filesystem::path path;
    std::filesystem::path previous;
    std::filesystem::path tempDir;
    bool keepTrace = false;
};
