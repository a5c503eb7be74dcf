// The demo's data folder for a capture. The program finds its files as "data/..." in the working
// directory: the working directory's own data/ is used in place; any other folder (an installed
// one too) through a temporary directory holding a link named data to it (log.txt is then written
// there and removed with it).
#pragma once

#include <filesystem>
#include <string>

class DataFolder {
public:
    ~DataFolder();  // back to the previous working directory; the temporary directory removed

    // Checks the folder (absolute path in Path()); false with a reason when it is missing or not
    // a folder.
    bool Find(const std::string& dir, std::string& error);
    // Find, then makes the working directory one whose data/ is the folder.
    bool Enter(const std::string& dir, std::string& error);

    bool IsTemporary() const { return !tempDir.empty(); }
    const std::filesystem::path& Path() const { return path; }  // the data folder, absolute

private:
    std::filesystem::path path;
    std::filesystem::path previous;
    std::filesystem::path tempDir;
};
