// Test helpers for files that are not what they seem: FIFOs, and a guard that runs a step in a
// child process so that a step which would block for ever fails the test instead of hanging it.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace file_test {

// Makes a FIFO at path (nothing ever writes to it); false when that fails.
inline bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

// Runs step in a child process and returns its exit code (step's result), or -1 when it did not
// end within seconds (the child is then killed). Only the exit code comes back.
inline int ExitCodeWithin(double seconds, const std::function<int()>& step) {
    const pid_t child = fork();
    if (child == 0) _exit(step());
    if (child < 0) return -2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

}  // namespace file_test
