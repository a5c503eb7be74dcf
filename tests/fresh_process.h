// Runs the current test again in a fresh process of the same test program: for what a process
// reads once (Mesa's overrides, the heap's settings, the environment at start-up).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

struct FreshProcessOutcome {
    std::string err;  // what it wrote on standard error
    int status = 0;   // as waitpid gives it
};

// The environment's entries starting with any of drop are left out, those of add appended; its
// standard output goes to /dev/null.
inline FreshProcessOutcome RunThisTestAfresh(const std::vector<std::string>& drop,
                                             const std::vector<std::string>& add) {
    FreshProcessOutcome out;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool dropped = false;
        for (const std::string& prefix : drop) dropped = dropped || entry.rfind(prefix, 0) == 0;
        if (!dropped) env.push_back(entry);
    }
    env.insert(env.end(), add.begin(), add.end());
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string self = "test";
    std::vector<char*> argv = {self.data(), filter.data(), nullptr};
    int fds[2];
    if (pipe(fds) != 0) {
        out.err = "no pipe";
        out.status = -1;
        return out;
    }
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(fds[1], 2);
        close(fds[0]);
        execve("/proc/self/exe", argv.data(), envp.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.err.append(buffer, size_t(n));
    close(fds[0]);
    waitpid(pid, &out.status, 0);
    return out;
}
