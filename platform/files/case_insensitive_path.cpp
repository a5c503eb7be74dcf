// File names found whatever their letter case, one path component at a time, as on the
// case-insensitive file system the demo's data was made for.
#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "platform/api/file_open.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return a[i] == '\0' && i == b.size();
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The single entry of `folder` equal to `name` ignoring case; false when there is none or several.
bool FindSingleMatch(const std::string& folder, const std::string& name, std::string* match) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    int found = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!EqualIgnoringAsciiCase(entry->d_name, name)) continue;
        if (++found > 1) break;
        *match = entry->d_name;
    }
    closedir(dir);
    return found == 1;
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
