// Staged outputs: mkstemp beside the target, then rename (replacing) or renameat2 with
// RENAME_NOREPLACE, falling back to link() where the file system has no such rename.
#include "tools/pelmo-capture/staged_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The process's file mode creation mask, read without changing it (other threads may be creating
// files meanwhile); 022 when it cannot be read.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0) return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    return 022;
}

// Renames without replacing; errno EEXIST when to is taken.
bool RenameNew(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a second name for the file, which fails on a taken name.
    if (::link(from, to) != 0) return false;
    ::unlink(from);
    return true;
}

}  // namespace

StagedFile::~StagedFile() { Discard(); }

bool StagedFile::Create(const std::string& target, std::string& error) {
    Discard();
    fs::path where(target);
    // Appended piece by piece: GCC 12 takes "." + string for an overlapping copy (-Wrestrict).
    std::string hidden = ".";
    hidden += where.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (where.parent_path() / hidden).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a file beside " + target + ": " + std::strerror(errno);
        return false;
    }
    // mkostemp makes the file for its owner alone; the output gets what any new file gets.
    if (::fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
    }  // the file is still usable
    ::close(fd);
    path = target;
    temporary = name.data();
    return true;
}

bool StagedFile::Place(bool replace, std::string& error) {
    if (temporary.empty()) {
        error = "nothing was written for " + path;
        return false;
    }
    bool placed = replace ? ::rename(temporary.c_str(), path.c_str()) == 0 : RenameNew(temporary.c_str(), path.c_str());
    if (!placed) {
        if (errno == EEXIST)
            error = path + " was made by another program while this capture ran; the capture's file is kept as " +
                    temporary;
        else
            error = "cannot name the file " + path + ": " + std::strerror(errno) + "; it is kept as " + temporary;
        temporary.clear();  // kept
        return false;
    }
    temporary.clear();
    return true;
}

void StagedFile::Discard() {
    if (!temporary.empty()) ::unlink(temporary.c_str());
    temporary.clear();
}
