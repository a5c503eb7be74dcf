// Finding and entering the data folder.
#include "tools/pelmo-capture/data_folder.h"

#include "platform/api/file_open.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

// Checks the folder the user names and moves the process into a fresh temporary directory that
// reaches it through a link. Enter runs Find first and fills previous and tempDir as it goes, so
// the destructor can also undo an Enter that stopped halfway. It goes back to the old working
// directory, then removes the link, and last the trace and the directory unless KeepTrace found a
// trace to keep.
DataFolder::~DataFolder() {
    if (!previous.empty()) {
        std::error_code ignored;
        fs::current_path(previous, ignored);
    }
    if (!tempDir.empty()) {
        std::error_code ignored;
        fs::remove(tempDir / "data", ignored);  // the link only, never its target
        if (!keepTrace) {
            fs::remove(tempDir / "log.txt", ignored);
            // Removes the directory only when it is empty: any other file written there makes this
            // fail silently and stays.
            fs::remove(tempDir, ignored);
        }
    }
}

fs::path DataFolder::KeepTrace() {
    std::error_code ec;
    if (tempDir.empty() || !fs::is_regular_file(fs::symlink_status(tempDir / "log.txt", ec))) return {};
    keepTrace = true;
    return tempDir / "log.txt";
}

bool DataFolder::Find(const std::string& dir, std::string& error) {
    std::error_code ec;
    // The folder in another letter case when the exact name is missing, as the program finds its
    // files ("DATA/" for "data").
    std::string found;
    fs::path data = fs::absolute(ResolveDataPath(dir.c_str(), &found) ? found : dir, ec).lexically_normal();
    // A trailing slash survives lexically_normal and leaves the filename empty: /a/data/ becomes
    // /a/data here.
    if (!ec && data.filename().empty()) data = data.parent_path();
    fs::file_status status = ec ? fs::file_status() : fs::status(data, ec);
    // Tested before ec, because status may set ec for a missing path as well.
    if (status.type() == fs::file_type::not_found) {
        error = "the data folder " + dir + " does not exist";
        return false;
    }
    if (ec) {
        error = "cannot use the data folder " + dir + ": " + ec.message();
        return false;
    }
    if (!fs::is_directory(status)) {
        error = "--data " + dir + " is a file, not a folder: give the folder that holds the demo's files";
        return false;
    }
    path = data;
    return true;
}

bool DataFolder::Enter(const std::string& dir, std::string& error) {
    if (!Find(dir, error)) return false;
    std::error_code ec;
    previous = fs::current_path(ec);
    std::string pattern = (fs::temp_directory_path(ec) / "pelmo-capture-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        error = std::string("cannot make a temporary directory: ") + std::strerror(errno);
        return false;
    }
    tempDir = name.data();
    // path is absolute, as a relative target would be looked up from tempDir.
    fs::create_directory_symlink(path, tempDir / "data", ec);
    if (ec) {
        error = "cannot link the data folder: " + ec.message();
        return false;
    }
    fs::path work = tempDir;
    fs::current_path(work, ec);
    if (ec) {
        error = "cannot change to " + work.string() + ": " + ec.message();
        return false;
    }
    return true;
}
