// Test helpers for pelmo-capture.
#include "tests/tools/capture_test_support.h"

#include <png.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

// Support for tests that run programs and inspect what they produce. Commands go through popen or,
// where file sizes must be bounded, through a forked child that sets its own limit, so the test
// process keeps its own. Both ways reduce the result to an exit code, or -1 when there is none.
// ProbeEntry and HaveProgram build shell lines around ShellQuote and hand them to RunCommand.
bool ReadPngRgb(const std::string& path, RgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image.width = png.width;
    image.height = png.height;
    // The zero fill matters for a PNG with alpha: given no background colour, libpng composes the
    // pixels onto what the buffer holds, here black.
    image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer;
    size_t n;
    // Reads to the end even without an output string, so a talkative command cannot block on a
    // full pipe.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        if (output) output->append(buffer.data(), n);
    int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    // A single quote closes the string, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool HaveProgram(const std::string& name) {
    return RunCommand("command -v " + ShellQuote(name) + " >/dev/null 2>&1") == 0;
}

namespace {

// The child of RunWithFileSizeLimit, started; -1 when it cannot be.
pid_t StartWithFileSizeLimit(uint64_t bytes, const std::function<int()>& body) {
    // Text still buffered here would be copied into the child and written twice, by its flush
    // below and by the parent.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    struct rlimit limit {
        rlim_t(bytes), rlim_t(bytes)
    };
    ::signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it: the programs ignore it themselves
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    int code = body();
    // _exit skips the parent's inherited exit handlers but also stdio's flush, hence this one.
    std::fflush(nullptr);
    ::_exit(code);
}

int WaitForExit(pid_t pid) {
    if (pid < 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int RunWithFileSizeLimit(uint64_t bytes, const std::function<int()>& body) {
    return WaitForExit(StartWithFileSizeLimit(bytes, body));
}

int RunCommandWithFileSizeLimit(uint64_t bytes, const std::string& command, std::string* output) {
    // The output goes through a pipe, which the limit does not bound.
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = StartWithFileSizeLimit(bytes, [&] {
        ::close(fds[0]);
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[1]);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails; 127 is also the shell's code for a command not found.
        return 127;
    });
    ::close(fds[1]);
    char buffer[4096];
    // End of file needs every write end closed, the parent's included. Waiting before reading
    // could deadlock once the pipe fills.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        if (output) output->append(buffer, size_t(n));
    ::close(fds[0]);
    return WaitForExit(pid);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmo-capture-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // On failure path stays empty, and the destructor then removes nothing.
    if (::mkdtemp(name.data())) path = name.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::string ProbeEntry(const std::string& file, const std::string& stream, const std::string& entry, bool countFrames) {
    std::string out;
    RunCommand("ffprobe -v error " + std::string(countFrames ? "-count_frames " : "") + "-select_streams " + stream +
                   " -show_entries " + entry + " -of default=noprint_wrappers=1:nokey=1 " + ShellQuote(file) +
                   " 2>/dev/null",
               &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}
