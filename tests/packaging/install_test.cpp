// The installed tree (`cmake --install` into a temporary prefix whose path holds spaces): its
// layout, the desktop entry, AppStream metadata and manual pages through their validators, and
// the installed pelmo command and pelmo-capture run from other folders, headless, with the table
// of data folders the command chooses from and where log.txt goes. Nothing is ever written into
// the installed tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/packaging/package_test_support.h"

namespace fs = std::filesystem;

namespace {

// Installs the build once for the suite into a shared temporary prefix and checks what lands
// there. Static members hold the prefix and the installer's output after a failure, and SetUp
// stops a test when that output is not empty. The tests that play or capture give the programs
// their own home and working folders and compare snapshots of the prefix taken before and after.
// Both also move the content folder aside for a run and must move it back, because every test in
// the suite reads the same tree.
class InstalledTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root = new TempFolder;
        prefix = root->path / "pelmo prefix";
        RunResult installed =
            RunCommand({PELMO_CMAKE_COMMAND, "--install", BuildDir().string(), "--prefix", prefix.string()});
        // RunResult::code is an exit code only when exited is true; otherwise it holds a signal
        // number, so both are tested.
        installError = installed.exited && installed.code == 0 ? "" : installed.out + installed.err;
    }
    // Deleting the TempFolder is what removes the installed tree, so it has to wait until the last
    // test has run.
    static void TearDownTestSuite() {
        delete root;
        root = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so a broken install shows the
    // installer's output instead of a string of missing files.
    void SetUp() override { ASSERT_EQ(installError, "") << "cmake --install failed"; }

    static fs::path Data() { return prefix / "share/pelmo/data"; }

    static TempFolder* root;
    static fs::path prefix;
    static std::string installError;
};

TempFolder* InstalledTree::root = nullptr;
fs::path InstalledTree::prefix;
std::string InstalledTree::installError;

// Until the scene reader's log is there: the program has loaded its scenes and plays.
std::function<bool()> LogWritten(const fs::path& log) {
    return [log] {
        std::error_code ec;
        // For a log that does not exist yet, file_size returns the largest unsigned value, which
        // is above 0, so the error code has to be tested as well.
        return fs::file_size(log, ec) > 0 && !ec;
    };
}

}  // namespace

TEST_F(InstalledTree, HoldsTheCommandsProgramContentDesktopFilesManualsAndDocuments) {
    std::set<std::string> expected = {
        "bin/pelmo",
        "bin/pelmo-capture",
        "bin/pelmo-export",
        "bin/pelmo-inspect",
        "bin/pelmo-make-content",
        "libexec/pelmo/pelmo",
        "share/applications/" PELMO_APP_ID ".desktop",
        "share/metainfo/" PELMO_APP_ID ".metainfo.xml",
        "share/icons/hicolor/scalable/apps/pelmo.svg",
        "share/man/man6/pelmo.6.gz",
        "share/man/man1/pelmo-capture.1.gz",
        "share/man/man1/pelmo-export.1.gz",
        "share/man/man1/pelmo-inspect.1.gz",
        "share/man/man1/pelmo-make-content.1.gz",
        "share/doc/pelmo/README.md",
        "share/doc/pelmo/copyright",
        "share/doc/pelmo/changelog.gz",
    };
    if (fs::exists(BuildDir() / "packaging/icons"))  // rendered where rsvg-convert is installed
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            expected.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                            "/apps/pelmo.png");
    std::set<std::string> files;
    // TreeState lists folders too, so they are dropped here. The content files are left out
    // because they are compared with the build's own copy below; rfind from position 0 is a test
    // for a leading share/pelmo/data/.
    for (const auto& [path, state] : TreeState(prefix))
        if (!fs::is_directory(prefix / path) && path.rfind("share/pelmo/data/", 0) != 0) files.insert(path);
    // Comparing whole sets makes an extra file fail just as a missing one does, so a newly
    // installed file has to be added to the list above.
    EXPECT_EQ(files, expected);
    for (const char* program : {"bin/pelmo", "bin/pelmo-capture", "bin/pelmo-export", "bin/pelmo-inspect",
                                "bin/pelmo-make-content", "libexec/pelmo/pelmo"}) {
        struct stat info;
        ASSERT_EQ(::stat((prefix / program).c_str(), &info), 0) << program;
        // The mask drops the file type bits: a regular program with mode 0100755 leaves 0755.
        EXPECT_EQ(info.st_mode & 0777, 0755u) << program;
    }
    // The content is the content maker's, file for file.
    EXPECT_EQ(TreeState(Data()), TreeState(BuildDir() / "packaging/data"));
    // The comparison above would also hold if both trees lacked the music, so it is looked for by
    // name.
    EXPECT_TRUE(fs::is_regular_file(Data() / "valdrin.mp3"));
}

TEST_F(InstalledTree, DesktopEntryAndAppStreamMetadataPassTheirValidators) {
    fs::path desktop = prefix / "share/applications/" PELMO_APP_ID ".desktop";
    fs::path metainfo = prefix / "share/metainfo/" PELMO_APP_ID ".metainfo.xml";
    std::ifstream in(desktop);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The newlines on both sides match the whole line: neither TryExec=pelmo nor Exec=pelmo with
    // an argument would do.
    EXPECT_NE(text.find("\nExec=pelmo\n"), std::string::npos) << text;  // the launcher, from the PATH
    EXPECT_NE(text.find("\nIcon=pelmo\n"), std::string::npos) << text;
    bool ran = false;
    if (HaveProgram("desktop-file-validate")) {
        std::vector<std::string> command = {"desktop-file-validate", desktop.string()};
        RunResult result = RunCommand(command);
        // The validator can print warnings and still exit with 0, so its output must be empty too.
        EXPECT_TRUE(result.exited && result.code == 0 && result.out.empty() && result.err.empty())
            << Describe(command, result);
        ran = true;
    } else {
        std::printf("desktop-file-validate is not installed (desktop-file-utils): the desktop entry is not checked\n");
    }
    if (HaveProgram("appstreamcli")) {
        std::vector<std::string> command = {"appstreamcli", "validate", "--no-net", "--pedantic", metainfo.string()};
        RunResult result = RunCommand(command);
        EXPECT_TRUE(result.exited && result.code == 0) << Describe(command, result);
        // Warnings need not change the exit code, so their W: mark is searched for in the output.
        EXPECT_EQ(result.out.find("W:"), std::string::npos) << Describe(command, result);
        ran = true;
    } else {
        std::printf("appstreamcli is not installed (appstream): the metadata is not checked\n");
    }
    // One validator is enough for the test to count as run; it is reported as skipped only when
    // both are absent.
    if (!ran)
        GTEST_SKIP() << "desktop-file-validate and appstreamcli are not installed (desktop-file-utils, appstream)";
}

TEST_F(InstalledTree, ManualPagesRenderWithoutWarnings) {
    if (!HaveProgram("man")) GTEST_SKIP() << "man is not installed (man-db)";
    for (const char* page : {"man6/pelmo.6.gz", "man1/pelmo-capture.1.gz", "man1/pelmo-export.1.gz",
                             "man1/pelmo-inspect.1.gz", "man1/pelmo-make-content.1.gz"}) {
        std::vector<std::string> command = {"man",   "--warnings", "-E",
                                            "UTF-8", "-l",         (prefix / "share/man" / page).string()};
        // MANPAGER takes precedence over PAGER, so it is unset to let cat print the page without
        // waiting for keys. MANWIDTH fixes the line width whatever the terminal.
        RunResult result = RunCommand(command, Settings({}, {"MANWIDTH=80", "-MANPAGER", "PAGER=cat"}));
        EXPECT_TRUE(result.exited && result.code == 0) << Describe(command, result);
        // Formatting warnings go to standard error while man may still exit with 0, so that stream
        // must be empty.
        EXPECT_EQ(result.err, "") << Describe(command, result);
        EXPECT_NE(result.out.find("NAME"), std::string::npos) << Describe(command, result);
    }
}

TEST_F(InstalledTree, LauncherAnswersHelpAndVersionAndRefusesOtherArguments) {
    std::string pelmo = (prefix / "bin/pelmo").string();
    RunResult version = RunCommand({pelmo, "--version"});
    EXPECT_TRUE(version.exited && version.code == 0);
    EXPECT_EQ(version.out, "pelmo " PELMO_VERSION "\n");
    RunResult help = RunCommand({pelmo, "--help"});
    EXPECT_TRUE(help.exited && help.code == 0);
    // The help text has to show the real path of the installed content, here one with a space in
    // it, while the user's folders appear as unexpanded variables.
    for (const std::string& part :
         {std::string("data/ in the current folder"), std::string("$XDG_DATA_HOME/pelmo/data"),
          "(" + Data().string() + ")", std::string("$XDG_STATE_HOME/pelmo")})
        EXPECT_NE(help.out.find(part), std::string::npos) << part << " in\n" << help.out;
    RunResult wrong = RunCommand({pelmo, "--window"});
    EXPECT_TRUE(wrong.exited && wrong.code == 1);
    EXPECT_NE(wrong.err.find("pelmo: unexpected argument --window\nusage: pelmo"), std::string::npos) << wrong.err;
}

// The table: where the demo's files are, which folder the command plays, and where log.txt goes.
TEST_F(InstalledTree, LauncherPlaysTheFirstDataFolderAndKeepsTheLogInTheStateFolder) {
    enum Place { kWorking, kUser, kInstalled, kNone };
    // The three flags say which data folders exist for the run. Each row takes away the folder
    // chosen in the row before, so the rows together show the order of preference.
    struct Case {
        const char* name;
        bool workingData, userData, installedData;
        Place chosen;
    } cases[] = {
        {"data/ in the working folder", true, true, true, kWorking},
        {"the user's copy", false, true, true, kUser},
        {"the installed content", false, false, true, kInstalled},
        {"none", false, false, false, kNone},
    };
    // Taken before the first case and compared after the last, so it also shows that the content
    // folder moved aside for the last case came back unchanged.
    const auto installedBefore = TreeState(prefix);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder user;
        fs::path home = user.path / "home", working = user.path / "some folder";
        fs::path userData = home / ".local/share/pelmo/data", state = home / ".local/state/pelmo";
        fs::create_directories(working);
        // LinkFolder makes a real folder holding links. Were data itself a link to the installed
        // folder, fs::canonical would resolve both to the same path and the checks below could not
        // tell the choices apart.
        if (c.workingData) LinkFolder(Data(), working / "data");
        if (c.userData) LinkFolder(Data(), userData);
        if (!c.installedData) fs::rename(Data(), prefix / "share/pelmo/away");

        std::vector<std::string> command = {(prefix / "bin/pelmo").string()};
        RunSettings settings = Settings(working, HeadlessUser(home), LogWritten(state / "log.txt"));
        // With nothing to play no log is expected, so the command is waited for until it ends by
        // itself.
        if (c.chosen == kNone) settings.playing = nullptr;
        RunResult result = RunCommand(command, settings);
        // Put back before any check, so that a failing one cannot leave the later tests without
        // content.
        if (!c.installedData) fs::rename(prefix / "share/pelmo/away", Data());

        if (c.chosen == kNone) {
            EXPECT_TRUE(result.exited && result.code == 1) << Describe(command, result);
            // The list of files is matched by its beginning and its end only; the folders must
            // each appear on a line of their own with the reason they were passed over.
            for (const std::string& line :
                 {std::string("pelmo: no folder holds all the demo's files (terep2_2.ase, gomb.ase, ut.ase,"),
                  std::string(", asztan.bmp, valdrin.mp3). Looked in:\n"),
                  "\n  " + (working / "data").string() + " (the working folder's data/): does not exist",
                  "\n  " + userData.string() + " (your own copy): does not exist",
                  "\n  " + Data().string() + " (the installed content): does not exist"})
                EXPECT_NE(result.err.find(line), std::string::npos) << line << "\n" << Describe(command, result);
            EXPECT_FALSE(fs::exists(home / ".local/state")) << "nothing is made when there is nothing to play";
            continue;
        }
        fs::path expected = c.chosen == kWorking ? working / "data" : c.chosen == kUser ? userData : Data();
        const char* what = c.chosen == kWorking ? "the working folder's data/"
                           : c.chosen == kUser  ? "your own copy"
                                                : "the installed content";
        // True only if the command was still running a second after its log had content, so a
        // program that writes a log and then quits fails here.
        EXPECT_TRUE(result.stoppedWhilePlaying) << Describe(command, result);
        // Exit code 0 after SIGTERM means the signal was handled; a program killed by it would
        // have exited false and code 15.
        EXPECT_TRUE(result.exited && result.code == 0) << Describe(command, result);
        EXPECT_NE(result.out.find("pelmo: the demo's files from " + fs::canonical(expected).string() + " (" + what +
                                  "); log.txt in " + state.string() + "\n"),
                  std::string::npos)
            << Describe(command, result);
        // read_symlink returns the stored target as it is, so the link has to hold the full
        // resolved path of the chosen folder.
        EXPECT_EQ(fs::read_symlink(state / "data"), fs::canonical(expected));
        EXPECT_GT(fs::file_size(state / "log.txt"), 0u);
        EXPECT_FALSE(fs::exists(working / "log.txt"));
        EXPECT_EQ(result.err.find("cannot read"), std::string::npos) << Describe(command, result);
    }
    EXPECT_EQ(TreeState(prefix), installedBefore) << "the installed tree changed";
}

TEST_F(InstalledTree, CaptureFindsTheInstalledContentFromAnotherFolder) {
    const auto installedBefore = TreeState(prefix);
    TempFolder user;
    fs::path home = user.path / "home", working = user.path / "elsewhere";
    fs::create_directories(working);
    // The relative folder shots is resolved against the working folder. No playing condition is
    // given, so the capture has to end by itself within the default 120 seconds.
    std::vector<std::string> command = {
        (prefix / "bin/pelmo-capture").string(), "--frames", "shots", "--fps", "1", "--from", "40", "--to", "41"};
    RunResult result = RunCommand(command, Settings(working, HeadlessUser(home)));
    EXPECT_TRUE(result.exited && result.code == 0) << Describe(command, result);
    // Numbering starts at 0 although the capture starts at 40.
    EXPECT_TRUE(fs::is_regular_file(working / "shots/frame_000000.png")) << Describe(command, result);
    EXPECT_FALSE(fs::exists(working / "log.txt"));
    EXPECT_EQ(TreeState(prefix), installedBefore) << "the installed tree changed";

    // With no data anywhere it names where it looked.
    fs::rename(Data(), prefix / "share/pelmo/away");
    // The same command runs again with only the content gone, so the different outcome comes from
    // that alone.
    result = RunCommand(command, Settings(working, HeadlessUser(home)));
    fs::rename(prefix / "share/pelmo/away", Data());
    EXPECT_TRUE(result.exited && result.code == 1) << Describe(command, result);
    EXPECT_NE(result.err.find("\n  " + Data().string() + " (the installed content): does not exist"), std::string::npos)
        << Describe(command, result);
    EXPECT_NE(result.err.find("(--data DIR names the folder)"), std::string::npos) << Describe(command, result);
}
