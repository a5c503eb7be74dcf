// Making the state folder and its data link.
#include "tools/pelmo-launcher/state_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// Reads errno, so it has to be called right after the call that failed.
std::string Reason(const std::string& what, const fs::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

bool PrepareStateFolder(const fs::path& folder, const fs::path& target, std::string& error) {
    fs::path partial;
    // Each step adds one part of the path, so /a/b/c is made as /, /a, /a/b and /a/b/c, and a
    // parent exists before its child.
    for (const fs::path& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = Reason("cannot make the folder", partial);
            return false;
        }
    }
    struct stat info;
    // EEXIST above is also what mkdir gives for a plain file of that name, which is caught here.
    // stat follows links, so a link to a folder is accepted.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = folder.string() + " is not a folder";
        return false;
    }
    fs::path link = folder / "data";
    // lstat looks at the entry itself, so a link whose target is gone still counts as a link and
    // can be replaced.
    if (::lstat(link.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
        error = link.string() + " is not the link pelmo keeps there to the data folder: move it away";
        return false;
    }
    // A name of this process's own, so that two launchers starting at once do not meet.
    fs::path fresh = folder / (".data-" + std::to_string(::getpid()));
    ::unlink(fresh.c_str());
    // symlink never overwrites, hence the unlink of any leftover with the same process id first.
    if (::symlink(target.c_str(), fresh.c_str()) != 0) {
        error = Reason("cannot make the link", fresh);
        return false;
    }
    if (::rename(fresh.c_str(), link.c_str()) != 0) {
        error = Reason("cannot replace the link", link);
        ::unlink(fresh.c_str());
        return false;
    }
    return true;
}
