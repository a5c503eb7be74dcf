// The fuzz targets' scratch folder.
#include "fuzz/fuzz_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fuzz_files {

// The scratch folder belongs to a function-local static, so the first call makes it and later
// calls return the same path; its destructor runs at normal exit.
const std::string& Folder() {
    struct Scratch {
        std::string path;
        Scratch() {
            // Memory-backed where there is such a folder: an input is written for every run.
            const char* tmp = std::getenv("TMPDIR");
            std::string base = tmp && *tmp ? tmp : "/tmp";
            if (access("/dev/shm", W_OK) == 0) base = "/dev/shm";
            std::string pattern = base + "/pelmo-fuzz-XXXXXX";
            // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated copy
            // of the pattern.
            std::vector<char> name(pattern.begin(), pattern.end());
            name.push_back('\0');
            if (!mkdtemp(name.data())) {
                std::perror("pelmo fuzz: mkdtemp");
                std::abort();
            }
            path = std::string(name.data()) + "/";
        }
        ~Scratch() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Scratch scratch;
    return scratch.path;
}

void Write(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = Folder() + name;
    // O_TRUNC drops the previous input's tail: 10 bytes written after 100 leave a 10-byte file.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done. A size of zero skips
    // it and leaves an empty file.
    while (fd >= 0 && done < size) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote <= 0) break;
        done += size_t(wrote);
    }
    if (fd < 0 || done != size || close(fd) != 0) {
        std::perror(("pelmo fuzz: writing " + path).c_str());
        std::abort();
    }
}

}  // namespace fuzz_files
