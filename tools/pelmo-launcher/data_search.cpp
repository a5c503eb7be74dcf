// Finding the demo's data folder for an installed pelmo.
#include "tools/pelmo-launcher/data_search.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/api/file_open.h"

namespace fs = std::filesystem;

const std::vector<std::string> kDemoFiles = {
    "terep2_2.ase", "gomb.ase",      "ut.ase",           "terem2_1.ase", "wire1.ase",   "wire2.ase",  "wire3.ase",
    "wire4.ase",    "istenkep2.bmp", "szolthozzank.bmp", "demot.bmp",    "koorrra.bmp", "asztan.bmp", "valdrin.mp3"};

namespace {

// HOME wins when it is an absolute path, then the user's entry in the password database. A
// relative path is refused in both, since its meaning would change with the working folder. An
// empty result means no home is known, and the callers pass that on.
fs::path HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
        return user->pw_dir;
    return {};
}

// An XDG base folder: the variable when it holds an absolute path, else fallback under the home.
fs::path BaseFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    fs::path home = HomeFolder();
    return home.empty() ? fs::path() : home / fallback;
}

// The path as the program would find it, in any letter case; empty when it is not there.
fs::path Resolved(const fs::path& path) {
    std::string found;
    if (!ResolveDataPath(path.c_str(), &found)) return {};
    return found;
}

}  // namespace

std::string MissingDemoFiles(const fs::path& folder) {
    // The folder is resolved before the files, so that each name is looked up under the folder's
    // real spelling.
    fs::path found = Resolved(folder);
    std::error_code ec;
    if (found.empty()) return "does not exist";
    if (!fs::is_directory(found, ec)) return "is not a folder";
    std::string missing;
    size_t count = 0;
    for (const std::string& name : kDemoFiles) {
        fs::path file = Resolved(found / name);
        // A folder that bears a demo file's name counts as missing. An error while asking gives
        // false, so it counts as missing too.
        if (!file.empty() && fs::is_regular_file(file, ec)) continue;
        // With two files absent the text grows to "lacks ut.ase, demot.bmp", in the order of
        // kDemoFiles.
        missing += (missing.empty() ? "lacks " : ", ") + name;
        ++count;
    }
    return count == kDemoFiles.size() ? "holds none of them" : missing;
}

fs::path UserDataFolder() {
    fs::path base = BaseFolder("XDG_DATA_HOME", ".local/share");
    return base.empty() ? base : base / "pelmo" / "data";
}

fs::path UserStateFolder() {
    fs::path base = BaseFolder("XDG_STATE_HOME", ".local/state");
    return base.empty() ? base : base / "pelmo";
}

fs::path ExecutableFolder() {
    std::error_code ec;
    // On Linux this link names the running executable itself, so the answer does not depend on
    // PATH, argv[0] or the working folder.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

fs::path InstalledDataFolder() {
    fs::path bin = ExecutableFolder();
    // The macro is a relative path set by the build. lexically_normal folds any ".." by text
    // alone, without asking the disk.
    return bin.empty() ? bin : (bin / PELMO_BINDIR_TO_DATA).lexically_normal();
}

std::vector<DataPlace> DataPlaces(const fs::path& workingFolder) {
    std::vector<DataPlace> places;
    // This place is added without a check, so the list always has at least one entry.
    places.push_back({"the working folder's data/", workingFolder / "data"});
    if (fs::path user = UserDataFolder(); !user.empty()) places.push_back({"your own copy", user});
    if (fs::path installed = InstalledDataFolder(); !installed.empty())
        places.push_back({"the installed content", installed});
    return places;
}

bool ChooseDataFolder(const std::vector<DataPlace>& places, DataChoice& choice, std::string& report) {
    // The failure report is built while searching and thrown away as soon as a place fits.
    report = "no folder holds all the demo's files (";
    // Comparing addresses tells the first name, which gets no comma before it.
    for (const std::string& name : kDemoFiles) report += (&name == &kDemoFiles[0] ? "" : ", ") + name;
    report += "). Looked in:";
    for (const DataPlace& place : places) {
        std::string missing = MissingDemoFiles(place.folder);
        std::error_code ec;
        // Only a complete folder is made canonical. It is resolved again because place.folder
        // still has the spelling that was asked for, which may differ in case from the one on
        // disk.
        fs::path canonical = missing.empty() ? fs::canonical(Resolved(place.folder), ec) : fs::path();
        if (missing.empty() && !ec) {
            choice = {canonical, place.what};
            report.clear();
            return true;
        }
        // An empty text at this point means that the files are all there but the canonical path
        // failed, so the reason comes from ec and the search goes on to the next place.
        if (missing.empty()) missing = "cannot be used: " + ec.message();
        report += "\n  " + place.folder.string() + " (" + place.what + "): " + missing;
    }
    return false;
}
