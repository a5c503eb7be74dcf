// Helpers for the installed tree's and the package's tests.
#include "tests/packaging/package_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

// Runs commands in child processes and takes snapshots of folder trees for the packaging tests.
// RunCommand forks, applies the RunSettings in the child, and polls from the parent until the
// child ends, is stopped while playing or runs out of time. Its output passes through files in a
// TempFolder, which are read back before that folder is removed. The other helpers prepare
// environments and data folders for such runs, or describe their results.
TempFolder::TempFolder() {
    char name[] = "/tmp/pelmo install-XXXXXX";
    path = ::mkdtemp(name);
}

TempFolder::~TempFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

RunResult RunCommand(const std::vector<std::string>& argv, const RunSettings& settings) {
    TempFolder outputs;
    // With files instead of pipes, a child that prints a lot cannot block on a full pipe while the
    // parent only polls.
    fs::path outFile = outputs.path / "out", errFile = outputs.path / "err";
    RunResult result;
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!settings.cwd.empty() && ::chdir(settings.cwd.c_str()) != 0) _exit(126);
        for (const std::string& e : settings.env) {
            if (e[0] == '-') {
                ::unsetenv(e.c_str() + 1);
            } else {
                // Split at the first equals sign, so the value may hold more of them.
                size_t eq = e.find('=');
                ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
        }
        // Reading standard input gives end of file at once, so a command cannot hang waiting for
        // keys.
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // execvp needs a null pointer after the last argument. It searches the PATH as the
        // settings above have left it.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        // Reached only when execvp fails. _exit ends the child without running the test program's
        // exit handlers or flushing its copied output buffers.
        _exit(127);
    }
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, so the loop goes round until its own
    // pid comes back.
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (settings.playing && settings.playing()) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            // A child that ended during that second is collected here with its own status, and
            // stoppedWhilePlaying stays false.
            if (::waitpid(pid, &status, WNOHANG) == pid) break;
            result.stoppedWhilePlaying = true;
            ::kill(pid, SIGTERM);
            ::waitpid(pid, &status, 0);
            break;
        }
        // A command killed here comes back with exited false and code 9, the number of SIGKILL.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(settings.timeoutSeconds)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.exited = WIFEXITED(status);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
    result.out = ReadAll(outFile);
    result.err = ReadAll(errFile);
    return result;
}

RunSettings Settings(const fs::path& cwd, const std::vector<std::string>& env, const std::function<bool()>& playing,
                     int timeoutSeconds) {
    RunSettings settings;
    settings.cwd = cwd;
    settings.env = env;
    settings.playing = playing;
    settings.timeoutSeconds = timeoutSeconds;
    return settings;
}

std::string Describe(const std::vector<std::string>& argv, const RunResult& result) {
    std::string text;
    for (const std::string& a : argv) text += (text.empty() ? "" : " ") + a;
    return text + "\n" + (result.exited ? "exit code " : "signal ") + std::to_string(result.code) +
           "\nstandard output:\n" + result.out + "\nstandard error:\n" + result.err;
}

bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // The PATH is searched folder by folder, with a plain default when it is unset; empty entries
    // are skipped.
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((fs::path(folder) / name).c_str(), X_OK) == 0) return true;
    return false;
}

std::map<std::string, std::string> TreeState(const fs::path& root) {
    std::map<std::string, std::string> state;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat info;
        // lstat looks at a link itself, not at its target; an entry that cannot be examined is
        // left out.
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        // The mode number holds type and permissions together: a regular file with 0644 gives
        // 33188. Times are not recorded, so merely rewriting the same bytes does not count as a
        // change.
        std::string entry = std::to_string(info.st_mode);
        if (S_ISLNK(info.st_mode)) {
            entry += " -> " + fs::read_symlink(it->path()).string();
        } else if (S_ISREG(info.st_mode)) {
            uint64_t hash = 1469598103934665603ull;  // FNV-1a over the bytes
            for (unsigned char c : ReadAll(it->path())) hash = (hash ^ c) * 1099511628211ull;
            entry += " " + std::to_string(info.st_size) + " " + std::to_string(hash);
        }
        state[fs::relative(it->path(), root).string()] = entry;
    }
    return state;
}

std::vector<std::string> HeadlessUser(const fs::path& home) {
    // Only these variables change; the rest, PATH included, is inherited. The SDL drivers named
    // here need neither a display nor a sound device.
    return {"HOME=" + home.string(),     "-XDG_DATA_HOME",       "-XDG_STATE_HOME", "-XDG_CONFIG_HOME",
            "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
}

void LinkFolder(const fs::path& from, const fs::path& to) {
    // The links store the entry paths as given, so from should be absolute: a relative target
    // would be resolved from inside the new folder.
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
        fs::create_symlink(entry.path(), to / entry.path().filename());
}

fs::path BuildDir() {
    const char* build = std::getenv("PELMO_BUILD_DIR");
    return build ? fs::path(build) : fs::path("build");
}
