// The Debian package made from this build tree by CPack (as scripts/package.sh makes it from its
// release build): its name, dependencies and file list, lintian's verdict, and the package
// extracted into a temporary root, where the pelmo command plays the installed content headless
// from the user's home folder and ends with 0 on SIGTERM, leaving the extracted tree unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/packaging/package_test_support.h"

namespace fs = std::filesystem;

TEST(DebianPackage, IsBuiltListedLintianCleanAndPlaysExtracted) {
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "file"})
        if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed (dpkg-dev, file): no package";
    TempFolder work;
    std::vector<std::string> pack = {PELMO_CPACK_COMMAND, "--config", (BuildDir() / "CPackConfig.cmake").string(), "-B",
                                     (work.path / "packages").string()};
    RunResult packed = RunCommand(pack, Settings({}, {}, nullptr, 600));
    ASSERT_TRUE(packed.exited && packed.code == 0) << Describe(pack, packed);
    RunResult arch = RunCommand({"dpkg", "--print-architecture"});
    std::string architecture = arch.out.substr(0, arch.out.find('\n'));
    fs::path deb = work.path / "packages" / ("pelmo_" PELMO_VERSION "_" + architecture + ".deb");
    ASSERT_TRUE(fs::is_regular_file(deb)) << Describe(pack, packed);

    // Dependencies from the libraries the binaries link, and the two loaded at run time.
    RunResult fields = RunCommand({"dpkg-deb", "--field", deb.string(), "Package", "Version", "Depends"});
    for (const char* part : {"Package: pelmo\n", "Version: " PELMO_VERSION "\n", "libsdl2-2.0-0 (>=", "libmpg123-0 (>=",
                             "libpng16-16 (>=", "libc6 (>=", "libgl1,", "libgl1-mesa-dri"})
        EXPECT_NE(fields.out.find(part), std::string::npos) << part << " in\n" << fields.out;

    // The file list: the tree under /usr, owned by root.
    std::vector<std::string> list = {"dpkg-deb", "--contents", deb.string()};
    RunResult listed = RunCommand(list);
    ASSERT_TRUE(listed.exited && listed.code == 0) << Describe(list, listed);
    for (const char* path :
         {" ./usr/bin/pelmo\n", " ./usr/bin/pelmo-capture\n", " ./usr/libexec/pelmo/pelmo\n",
          " ./usr/share/pelmo/data/valdrin.mp3\n", " ./usr/share/applications/" PELMO_APP_ID ".desktop\n",
          " ./usr/share/metainfo/" PELMO_APP_ID ".metainfo.xml\n",
          " ./usr/share/icons/hicolor/scalable/apps/pelmo.svg\n", " ./usr/share/man/man6/pelmo.6.gz\n",
          " ./usr/share/doc/pelmo/copyright\n", " ./usr/share/doc/pelmo/changelog.gz\n"})
        EXPECT_NE(listed.out.find(path), std::string::npos) << path << " in\n" << listed.out;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
        EXPECT_EQ(line.find(" ./usr/local/"), std::string::npos) << line;
    }

    if (HaveProgram("lintian")) {
        std::vector<std::string> lint = {"lintian", "--tag-display-limit", "0", deb.string()};
        RunResult linted = RunCommand(lint, Settings({}, {}, nullptr, 600));
        EXPECT_EQ(linted.out.find("E: "), std::string::npos) << Describe(lint, linted);
    } else {
        std::printf("lintian is not installed: the package is not checked by it\n");
    }

    // Extracted, it plays from the home folder on the content it carries.
    fs::path root = work.path / "root", home = work.path / "home";
    RunResult extracted = RunCommand({"dpkg-deb", "--extract", deb.string(), root.string()});
    ASSERT_TRUE(extracted.exited && extracted.code == 0) << extracted.err;
    fs::create_directories(home);
    const auto before = TreeState(root);
    fs::path state = home / ".local/state/pelmo";
    std::vector<std::string> play = {(root / "usr/bin/pelmo").string()};
    RunResult played = RunCommand(play, Settings(home, HeadlessUser(home), [log = state / "log.txt"] {
                                      std::error_code ec;
                                      return fs::file_size(log, ec) > 0 && !ec;
                                  }));
    EXPECT_TRUE(played.stoppedWhilePlaying) << Describe(play, played);
    EXPECT_TRUE(played.exited && played.code == 0) << Describe(play, played);
    EXPECT_EQ(fs::read_symlink(state / "data"), fs::canonical(root / "usr/share/pelmo/data"));
    EXPECT_FALSE(fs::exists(home / "log.txt"));
    EXPECT_EQ(TreeState(root), before) << "the extracted tree changed";
}
