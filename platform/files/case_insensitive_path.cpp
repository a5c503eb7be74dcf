// File names found whatever their letter case, one path component at a time, as on the
// case-insensitive file system the demo's data was made for.
#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/api/file_open.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string LowerAsciiCopy(std::string text) {
    for (char& c : text) c = LowerAscii(c);
    return text;
}

// A folder's entries by their lower-case names: the entry's own name, or empty where several
// entries differ only in case.
using FolderNames = std::unordered_map<std::string, std::string>;

bool ReadFolderNames(const std::string& folder, FolderNames* names) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    while (const dirent* entry = readdir(dir)) {
        auto [at, added] = names->try_emplace(LowerAsciiCopy(entry->d_name), entry->d_name);
        if (!added) at->second.clear();
    }
    closedir(dir);
    return true;
}

// Folders read before, so that each missing name costs a look-up, not a read of the whole folder
// (a scene names many textures, and a data folder can hold many files). A listing is used again
// only while the folder is the same and unchanged since: same device, inode, change and
// modification times. A folder changed within the last second is not kept, since a change in the
// same tick of the file system's clock would leave its times as they were.
class FolderCache {
public:
    // The entry of `folder` for lower-case `key`; false when the folder cannot be read.
    bool Find(const std::string& folder, const std::string& key, std::string* match) {
        struct stat st;
        if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        auto cached = folders_.find(folder);
        if (cached == folders_.end() || !Same(cached->second.stamp, st)) {
            if (cached != folders_.end()) folders_.erase(cached);
            FolderNames names;
            if (!ReadFolderNames(folder, &names)) return false;
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            const bool settled = (now.tv_sec - st.st_ctim.tv_sec) * 1000000000LL + (now.tv_nsec - st.st_ctim.tv_nsec) >
                                 kSettledNanoseconds;
            if (!settled) return Lookup(names, key, match);
            if (folders_.size() >= kMaxFolders) folders_.clear();
            cached = folders_.emplace(folder, Listing{st, std::move(names)}).first;
        }
        return Lookup(cached->second.names, key, match);
    }

private:
    static constexpr size_t kMaxFolders = 32;
    static constexpr long long kSettledNanoseconds = 1000000000LL;
    struct Listing {
        struct stat stamp;
        FolderNames names;
    };
    static bool Same(const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
               a.st_ctim.tv_nsec == b.st_ctim.tv_nsec && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
               a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    }
    static bool Lookup(const FolderNames& names, const std::string& key, std::string* match) {
        auto found = names.find(key);
        if (found == names.end() || found->second.empty()) return false;
        *match = found->second;
        return true;
    }
    std::mutex mutex_;
    std::unordered_map<std::string, Listing> folders_;
};

// The single entry of `folder` equal to `name` ignoring case; false when there is none or several.
bool FindSingleMatch(const std::string& folder, const std::string& name, std::string* match) {
    static FolderCache cache;
    return cache.Find(folder, LowerAsciiCopy(name), match);
}

}  // namespace

bool ResolveDataPath(const char* path, std::string* resolved) {
    if (!resolved) return false;
    resolved->clear();
    if (!path || !*path) return false;
    const std::string whole = path;
    if (Exists(whole)) {
        *resolved = whole;
        return true;
    }
    std::string done = whole[0] == '/' ? "/" : "";
    size_t at = 0;
    while (at < whole.size()) {
        size_t slash = whole.find('/', at);
        if (slash == std::string::npos) slash = whole.size();
        const std::string part = whole.substr(at, slash - at);
        at = slash + 1;
        if (part.empty()) continue;  // a doubled or leading slash
        const std::string folder = done;
        std::string name = part;
        if (part != "." && part != ".." && !Exists(folder + part) && !FindSingleMatch(folder, part, &name))
            return false;
        done = folder + name;
        if (at < whole.size() || whole.back() == '/') done += '/';
    }
    if (!Exists(done)) return false;
    *resolved = done;
    return true;
}
