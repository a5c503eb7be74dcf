// pelmo-make-content [--out DIR]: writes the demo's scenes, textures, pictures and music into DIR
// (data/ by default), creating it, and never replaces a file that is already there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "content.h"

namespace {

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--out DIR]\n"
                 "Writes pelmo's scenes, textures, pictures and music into DIR (default: data/).\n"
                 "Files that already exist are left as they are.\n",
                 program);
    return 1;
}

// The temporary file being written, removed if the run is interrupted (a signal handler may only
// read a path that is complete: the flag is raised after the copy).
char gTempPath[4096];
volatile std::sig_atomic_t gHaveTemp = 0;

void RemoveTempAndStop(int signal) {
    if (gHaveTemp) unlink(gTempPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

enum class Outcome { kWritten, kAlreadyThere, kFailed };

// Moves temp to path unless something is at path: atomically where the file system can, else by
// a hard link, else (file systems without links) by a rename after a last look.
Outcome MoveIntoPlace(const std::string& temp, const std::string& path, std::string& error) {
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return Outcome::kWritten;
    if (errno == EEXIST) return Outcome::kAlreadyThere;
    if (errno == EINVAL || errno == ENOSYS) {
        if (link(temp.c_str(), path.c_str()) == 0) {
            unlink(temp.c_str());
            return Outcome::kWritten;
        }
        if (errno == EEXIST) return Outcome::kAlreadyThere;
        struct stat st;
        if (errno == EPERM || errno == ENOTSUP) {
            if (lstat(path.c_str(), &st) == 0) return Outcome::kAlreadyThere;
            if (rename(temp.c_str(), path.c_str()) == 0) return Outcome::kWritten;
        }
    }
    error = std::strerror(errno);
    return Outcome::kFailed;
}

// Writes bytes under a new, unique temporary name beside path (created exclusively, so neither a
// file nor a symbolic link of that name is ever followed or replaced), then moves it to path.
Outcome WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode, std::string& error) {
    std::string pattern = path + ".XXXXXX.part";
    if (pattern.size() >= sizeof gTempPath) {
        error = "path too long";
        return Outcome::kFailed;
    }
    gHaveTemp = 0;
    std::memcpy(gTempPath, pattern.c_str(), pattern.size() + 1);
    int fd = mkstemps(gTempPath, 5);  // O_CREAT | O_EXCL, a name no other file has
    if (fd < 0) {
        error = std::strerror(errno);
        return Outcome::kFailed;
    }
    gHaveTemp = 1;
    const std::string temp = gTempPath;
    bool ok = fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    if (!ok) error = std::strerror(errno);
    if (close(fd) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    Outcome outcome = ok ? MoveIntoPlace(temp, path, error) : Outcome::kFailed;
    if (outcome != Outcome::kWritten) unlink(temp.c_str());
    gHaveTemp = 0;
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    // A write past a limit on the size of files (ulimit -f) fails, and is said, instead of ending
    // the process.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string out = "data";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(argv[0]);
            return 0;
        } else {
            std::fprintf(stderr, "%s: unexpected argument '%s'\n", argv[0], argv[i]);
            return Usage(argv[0]);
        }
    }

    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec || !fs::is_directory(out)) {
        std::fprintf(stderr, "%s: cannot create directory '%s'\n", argv[0], out.c_str());
        return 1;
    }
    // New files get the permissions any program's new files get (the temporary files start private).
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t mode = 0666 & ~mask;

    // The four kinds of content are independent: each is made on a thread of its own, and each is
    // deterministic by itself, so the bytes do not depend on the threads' timing.
    using Maker = void (*)(std::vector<content::OutputFile>&);
    const Maker makers[] = {content::MakeScenes, content::MakeTextures, content::MakePictures, content::MakeMusic};
    std::vector<content::OutputFile> parts[std::size(makers)];
    std::string failures[std::size(makers)];
    {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < std::size(makers); ++i)
            threads.emplace_back([&, i] {
                try {
                    makers[i](parts[i]);
                } catch (const std::exception& e) {
                    failures[i] = e.what();
                }
            });
        for (std::thread& t : threads) t.join();
    }
    std::vector<content::OutputFile> files;
    for (size_t i = 0; i < std::size(makers); ++i) {
        if (!failures[i].empty()) {
            std::fprintf(stderr, "%s: %s\n", argv[0], failures[i].c_str());
            return 1;
        }
        for (content::OutputFile& f : parts[i]) files.push_back(std::move(f));
    }

    // An interrupted run leaves neither a half file nor its temporary file behind.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, RemoveTempAndStop);
    int written = 0, skipped = 0;
    for (const content::OutputFile& f : files) {
        const std::string path = (fs::path(out) / f.name).string();
        if (fs::exists(path) || fs::is_symlink(path)) {
            std::printf("skipped %s (already there)\n", path.c_str());
            ++skipped;
            continue;
        }
        std::string error;
        switch (WriteNewFile(path, f.bytes, mode, error)) {
            case Outcome::kWritten:
                std::printf("wrote %s\n", path.c_str());
                ++written;
                break;
            case Outcome::kAlreadyThere:
                std::printf("skipped %s (already there)\n", path.c_str());
                ++skipped;
                break;
            case Outcome::kFailed:
                std::fprintf(stderr, "%s: cannot write '%s': %s\n", argv[0], path.c_str(), error.c_str());
                return 1;
        }
    }
    std::printf("%d written, %d skipped\n", written, skipped);
    return 0;
}
