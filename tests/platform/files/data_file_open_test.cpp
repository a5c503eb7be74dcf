// Data files opened as on the original's file system: the exact name first, else the single entry
// of the same name in another letter case, component by component; only regular files open, and
// opening a FIFO neither blocks nor succeeds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/api/file_open.h"
#include "tests/platform/files/file_test_support.h"

namespace {

namespace fs = std::filesystem;

class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        root = fs::temp_directory_path() / ("pelmo-files-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(root);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Writes text to the file at root/relative, making its folders.
    void Make(const std::string& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << text;
    }
    std::string At(const std::string& relative) const { return (root / relative).string(); }
    // The contents read through OpenDataFile, or "missing" when it refused.
    std::string Read(const std::string& relative) const {
        std::FILE* file = OpenDataFile(At(relative).c_str());
        if (!file) return errno == ENOENT ? "missing" : "error";
        std::string text;
        for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
        std::fclose(file);
        return text;
    }
    fs::path root;
};

TEST_F(DataFileTest, NamesAreFoundWhateverTheirCaseComponentByComponent) {
    Make("DATA/Grass.JPG", "grass");
    Make("data2/sub/Tex.bmp", "tex");
    Make("plain.txt", "plain");
    struct Case {
        const char* asked;
        const char* expected;
    };
    const Case cases[] = {
        {"plain.txt", "plain"},          {"PLAIN.TXT", "plain"},          {"DATA/Grass.JPG", "grass"},
        {"data/grass.jpg", "grass"},     {"Data/GRASS.jpg", "grass"},     {"data2/SUB/tex.BMP", "tex"},
        {"./data/./grass.jpg", "grass"}, {"data//grass.jpg", "grass"},    {"data/grass.jpeg", "missing"},
        {"nodata/grass.jpg", "missing"}, {"data/grass.jpg/x", "missing"}, {"grass.jpg", "missing"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.asked), c.expected) << c.asked;

    std::string resolved;
    ASSERT_TRUE(ResolveDataPath(At("data/grass.jpg").c_str(), &resolved));
    EXPECT_EQ(resolved, At("DATA/Grass.JPG"));
    ASSERT_TRUE(ResolveDataPath(At("data/").c_str(), &resolved));
    EXPECT_EQ(resolved, At("DATA/"));
    EXPECT_FALSE(ResolveDataPath(At("data/none").c_str(), &resolved));
    EXPECT_TRUE(resolved.empty());
    EXPECT_FALSE(ResolveDataPath("", &resolved));
    EXPECT_FALSE(ResolveDataPath(nullptr, &resolved));
}

TEST_F(DataFileTest, TheExactNameWinsAndSeveralOtherCandidatesAreMissing) {
    Make("a.bmp", "lower");
    Make("A.BMP", "upper");
    Make("A.bmp", "mixed");
    EXPECT_EQ(Read("a.bmp"), "lower");
    EXPECT_EQ(Read("A.BMP"), "upper");
    EXPECT_EQ(Read("a.BMP"), "missing");  // three candidates, none of them the name asked for
    Make("dir/x", "lower dir");
    Make("DIR/x", "upper dir");
    EXPECT_EQ(Read("dir/x"), "lower dir");
    EXPECT_EQ(Read("Dir/x"), "missing");
    // A relative name is resolved from the working directory.
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    std::FILE* file = OpenDataFile("DIR/X");
    fs::current_path(previous);
    ASSERT_NE(file, nullptr);
    std::fclose(file);
}

// A folder's names are read once and used again while it is unchanged (the folder must have
// settled for a second first): every change to it is seen at the next look-up.
TEST_F(DataFileTest, FolderChangesAreSeenAfterItsNamesWereKept) {
    Make("data/Grass.JPG", "grass");
    Make("data/Sky.png", "sky");
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(Read("data/grass.jpg"), "grass");  // read and kept
    EXPECT_EQ(Read("data/SKY.PNG"), "sky");      // from the kept names
    EXPECT_EQ(Read("data/road.jpg"), "missing");
    Make("data/ROAD.jpg", "road");  // a new name
    EXPECT_EQ(Read("data/road.jpg"), "road");
    Make("data/grass.JPG", "second");  // a second candidate: neither is taken
    EXPECT_EQ(Read("data/GRASS.jpg"), "missing");
    fs::remove(root / "data/grass.JPG");
    fs::rename(root / "data/Sky.png", root / "data/Sky2.png");
    EXPECT_EQ(Read("data/GRASS.jpg"), "grass");
    EXPECT_EQ(Read("data/sky.png"), "missing");
    // The folder itself replaced by another of the same name.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(Read("data/SKY2.png"), "sky");
    fs::rename(root / "data", root / "old");
    Make("data/Sky2.PNG", "new sky");
    EXPECT_EQ(Read("data/SKY2.png"), "new sky");
}

TEST_F(DataFileTest, OnlyRegularFilesOpenAndNothingBlocks) {
    ASSERT_TRUE(file_test::MakeFifo(At("fifo.bmp")));
    fs::create_directories(root / "folder.bmp");
    Make("file.bmp", "file");
    fs::create_symlink(root / "file.bmp", root / "link.bmp");
    fs::create_symlink(root / "fifo.bmp", root / "fifo_link.bmp");
    const std::string fifo = At("fifo.bmp");
    // In a child: a FIFO nobody writes to would block the open for ever.
    const int code = file_test::ExitCodeWithin(10, [&] {
        errno = 0;
        const int fd = OpenDataFileDescriptor(fifo.c_str());
        return fd < 0 && errno == ENOENT ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "-1: the open blocked";
    EXPECT_EQ(file_test::ExitCodeWithin(10, [&] { return OpenDataFile(fifo.c_str()) ? 1 : 0; }), 0);
    EXPECT_EQ(file_test::ExitCodeWithin(10, [&] { return OpenDataFile(At("FIFO_LINK.BMP").c_str()) ? 1 : 0; }), 0);
    EXPECT_EQ(Read("folder.bmp"), "missing");
    EXPECT_EQ(Read("Folder.BMP"), "missing");
    EXPECT_EQ(Read("link.bmp"), "file");
    EXPECT_EQ(Read("LINK.bmp"), "file");
    errno = 0;
    EXPECT_LT(OpenDataFileDescriptor("/dev/null"), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_LT(OpenDataFileDescriptor(""), 0);
    EXPECT_LT(OpenDataFileDescriptor(nullptr), 0);

    // A regular file's descriptor reads normally (blocking mode restored).
    const int fd = OpenDataFileDescriptor(At("FILE.BMP").c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    char buffer[8] = {};
    EXPECT_EQ(read(fd, buffer, sizeof buffer), 4);
    close(fd);
}

}  // namespace
