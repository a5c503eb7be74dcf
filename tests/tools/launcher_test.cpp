// The installed pelmo command's pieces: which data folder it chooses and what it reports when none
// holds the demo, where the XDG folders are, and the state folder with its data link. The command
// itself, installed and running the program, is tested in tests/packaging/.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/pelmo-launcher/data_search.h"
#include "tools/pelmo-launcher/state_folder.h"

namespace fs = std::filesystem;

namespace {

// Exercises the launcher's folder search and state folder on real directory trees. Each test that
// touches the disk owns a TempFolder, which is removed when the test ends, even after a failed
// assertion. MakeDemoFolder fills a folder with placeholder files named by kDemoFiles, the list
// the launcher itself supplies, and ScopedEnv confines changes of the environment to a scope. The
// tests build a layout, call the launcher's functions directly, and compare the chosen path or the
// wording of the message.
struct TempFolder {
    TempFolder() {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place.
        char name[] = "/tmp/pelmo-launcher-test-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempFolder() {
        // The overload with an error code does not throw on a file system error; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// A folder holding every demo file (contents do not matter to the search), in upper case when
// asked, without the named one.
void MakeDemoFolder(const fs::path& folder, bool upperCase = false, const std::string& without = "") {
    fs::create_directories(folder);
    // Taken by value because the upper-case variant changes the name in place.
    for (std::string name : kDemoFiles) {
        // Compared before any change of case, so the name to leave out is given as kDemoFiles
        // spells it.
        if (name == without) continue;
        // The cast matters because toupper is undefined for negative values, which a plain char
        // may hold.
        if (upperCase)
            for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        std::ofstream(folder / name) << "x";
    }
}

// Sets or (nullptr) unsets an environment variable for the test's lifetime.
struct ScopedEnv {
    ScopedEnv(const char* name, const char* value) : name(name) {
        // The old value is copied at once, since the setenv below may invalidate the pointer
        // getenv returned. The flag keeps a variable that was set but empty apart from one that
        // was not set.
        if (const char* old = std::getenv(name)) previous = old, had = true;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { had ? ::setenv(name, previous.c_str(), 1) : ::unsetenv(name); }
    // Kept as a pointer and used again in the destructor, so the name must outlive this object;
    // the tests pass literals.
    const char* name;
    std::string previous;
    bool had = false;
};

}  // namespace

TEST(LauncherData, TheFirstFolderHoldingEveryFileIsChosenAndTheReportNamesWhatWasLookedFor) {
    TempFolder dir;
    // The space and the apostrophe check that such paths pass through the search and the report
    // unchanged.
    const fs::path work = dir.path / "work dir", user = dir.path / "user's data", installed = dir.path / "share/data";
    struct Case {
        const char* name;
        // workData says whether the working folder has a data/ at all, workComplete whether that
        // folder holds every file.
        bool workData, workComplete, userData, installedData;
        const char* chosen;  // "work", "user", "installed", or nullptr: none
    } cases[] = {
        {"the working folder's data/ first", true, true, true, true, "work"},
        {"an incomplete data/ here is passed over", true, false, true, true, "user"},
        {"the user's copy before the installed content", false, false, true, true, "user"},
        {"the installed content last", false, false, false, true, "installed"},
        {"none", true, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one temporary folder, so each starts by clearing what the previous row
        // built.
        fs::remove_all(dir.path / "work dir");
        fs::remove_all(user);
        fs::remove_all(dir.path / "share");
        fs::create_directories(work);
        // An incomplete folder lacks exactly one file. In the second row that is enough for the
        // search to go on to the user's copy.
        if (c.workData) MakeDemoFolder(work / "data", false, c.workComplete ? "" : "valdrin.mp3");
        if (c.userData) MakeDemoFolder(user);
        if (c.installedData) MakeDemoFolder(installed);
        // The order of this list is the order of preference, and the descriptions reappear in the
        // report in parentheses.
        std::vector<DataPlace> places = {{"the working folder's data/", work / "data"},
                                         {"your own copy", user},
                                         {"the installed content", installed}};
        DataChoice choice;
        std::string report;
        bool found = ChooseDataFolder(places, choice, report);
        if (!c.chosen) {
            EXPECT_FALSE(found);
            // This check and the next pin the first and last names of the file list, leaving the
            // names between them free to change.
            EXPECT_NE(report.find("(terep2_2.ase, gomb.ase,"), std::string::npos) << report;
            EXPECT_NE(report.find(", valdrin.mp3). Looked in:"), std::string::npos) << report;
            EXPECT_NE(
                report.find("\n  " + (work / "data").string() + " (the working folder's data/): lacks valdrin.mp3"),
                std::string::npos)
                << report;
            EXPECT_NE(report.find("\n  " + user.string() + " (your own copy): does not exist"), std::string::npos)
                << report;
            EXPECT_NE(report.find("\n  " + installed.string() + " (the installed content): does not exist"),
                      std::string::npos)
                << report;
            // With nothing chosen there is no folder to compare.
            continue;
        }
        // Fatal on failure, because choice means nothing when the search found no folder.
        ASSERT_TRUE(found) << report;
        fs::path expected = std::string(c.chosen) == "work"   ? work / "data"
                            : std::string(c.chosen) == "user" ? user
                                                              : installed;
        // Both sides are canonical, so the test also holds where the temporary folder is itself
        // reached through a link.
        EXPECT_EQ(choice.folder, fs::canonical(expected));
    }
}

TEST(LauncherData, NamesInAnyLetterCaseCountAndALinkIsFollowedToItsFolder) {
    TempFolder dir;
    MakeDemoFolder(dir.path / "real" / "DATA", true);
    fs::create_directories(dir.path / "work");
    // The working folder's data/ is a link to a folder named in upper case, holding upper-case files.
    fs::create_directory_symlink(dir.path / "real" / "DATA", dir.path / "work" / "data");
    // An empty result means that nothing is missing; otherwise the result is the reason used in
    // the report.
    EXPECT_EQ(MissingDemoFiles(dir.path / "work" / "data"), "");
    EXPECT_EQ(MissingDemoFiles(dir.path / "real" / "data"), "");  // the folder, too, in any case
    DataChoice choice;
    std::string report;
    ASSERT_TRUE(ChooseDataFolder({{"here", dir.path / "work" / "data"}}, choice, report)) << report;
    EXPECT_EQ(choice.folder, fs::canonical(dir.path / "real" / "DATA"));  // never the link itself

    std::ofstream(dir.path / "file") << "x";
    // Three different reasons follow: a regular file in place of the folder, a folder with no demo
    // file in it (real holds just DATA), and a folder that lacks a particular file.
    EXPECT_EQ(MissingDemoFiles(dir.path / "file"), "is not a folder");
    EXPECT_EQ(MissingDemoFiles(dir.path / "real"), "holds none of them");
    // A folder of that name is no file: the demo opens only regular files.
    MakeDemoFolder(dir.path / "odd", false, "gomb.ase");
    fs::create_directory(dir.path / "odd" / "gomb.ase");
    EXPECT_EQ(MissingDemoFiles(dir.path / "odd"), "lacks gomb.ase");
}

TEST(LauncherData, XdgFoldersFollowTheirVariablesAndOtherwiseTheHomeFolder) {
    struct Case {
        const char* value;  // of XDG_DATA_HOME and XDG_STATE_HOME; nullptr: unset
        const char* data;
        const char* state;
    } cases[] = {
        {"/x/data home", "/x/data home/pelmo/data", "/x/data home/pelmo"},
        {nullptr, "/home/u/.local/share/pelmo/data", "/home/u/.local/state/pelmo"},
        {"", "/home/u/.local/share/pelmo/data", "/home/u/.local/state/pelmo"},
        {"relative", "/home/u/.local/share/pelmo/data", "/home/u/.local/state/pelmo"},  // ignored, as the XDG rules say
    };
    // Declared outside the loop, so the fixed home folder holds for all rows and the real one
    // comes back when the test ends.
    ScopedEnv home("HOME", "/home/u");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // Both variables get the row's value, and both are restored at the end of each pass,
        // before the next row sets its own.
        ScopedEnv data("XDG_DATA_HOME", c.value), state("XDG_STATE_HOME", c.value);
        EXPECT_EQ(UserDataFolder(), fs::path(c.data));
        EXPECT_EQ(UserStateFolder(), fs::path(c.state));
    }
}

TEST(LauncherState, TheFolderIsMadePrivateAndTheLinkReplacedButAFolderNamedDataIsLeftAlone) {
    TempFolder dir;
    // Neither this folder nor its parent exists yet, so the call has to create both levels; the
    // modes of both are checked below.
    fs::path state = dir.path / "a b" / "state's folder";
    // Spaces, a semicolon and $(x) would go wrong if the path ever went through a shell; the link
    // must hold them literally.
    fs::path first = dir.path / "first data", second = dir.path / "second; data $(x)";
    fs::create_directories(first);
    fs::create_directories(second);
    std::string error;
    ASSERT_TRUE(PrepareStateFolder(state, first, error)) << error;
    EXPECT_EQ(fs::read_symlink(state / "data"), first);
    struct stat info;
    ASSERT_EQ(::stat(state.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode carries beside the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((dir.path / "a b").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Written between the two calls to show that preparing an existing folder again changes the
    // link and keeps other content.
    std::ofstream(state / "log.txt") << "earlier";
    ASSERT_TRUE(PrepareStateFolder(state, second, error)) << error;
    EXPECT_EQ(fs::read_symlink(state / "data"), second);
    // Only the link and what was there: no temporary link left behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(state)) names.push_back(entry.path().filename());
    // Directory iteration has no defined order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data", "log.txt"}));

    fs::path other = dir.path / "other";
    // A real folder named data may hold someone's files. The call must fail, say which path is in
    // the way, and leave the file inside untouched.
    fs::create_directories(other / "data");
    std::ofstream(other / "data" / "mine") << "x";
    EXPECT_FALSE(PrepareStateFolder(other, first, error));
    EXPECT_NE(error.find((other / "data").string() + " is not the link pelmo keeps there"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(other / "data" / "mine"));

    // A regular file where the state folder should be has to give an error that names it.
    std::ofstream(dir.path / "plain file") << "x";
    EXPECT_FALSE(PrepareStateFolder(dir.path / "plain file", first, error));
    EXPECT_NE(error.find("plain file"), std::string::npos) << error;
}
