// Helpers for the tests of the installed tree and the Debian package: temporary folders, running
// a command (optionally until it plays, then stopping it with SIGTERM), and a tree's contents.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A fresh empty folder whose name holds a space (paths with spaces must work), removed with it.
struct TempFolder {
    TempFolder();
    ~TempFolder();
    std::filesystem::path path;
};

struct RunSettings {
    std::filesystem::path cwd;     // empty: the test's own
    std::vector<std::string> env;  // "NAME=value" sets, "-NAME" unsets
    // While it runs: when this turns true, the command is left to run one more second, then
    // stopped with SIGTERM. Empty: it is waited for.
    std::function<bool()> playing;
    int timeoutSeconds = 120;  // then it is killed (and the test fails on the outcome)
};

struct RunResult {
    bool exited = false;               // by itself or after SIGTERM, with a code; not killed by a signal
    int code = -1;                     // exit code, or the signal that ended it
    bool stoppedWhilePlaying = false;  // it was still running when SIGTERM was sent
    std::string out, err;
};

RunResult RunCommand(const std::vector<std::string>& argv, const RunSettings& settings = {});
// The settings, member by member (brace lists that leave members out do not build with -Werror).
RunSettings Settings(const std::filesystem::path& cwd, const std::vector<std::string>& env,
                     const std::function<bool()>& playing = nullptr, int timeoutSeconds = 120);
// The command's line for messages.
std::string Describe(const std::vector<std::string>& argv, const RunResult& result);

bool HaveProgram(const std::string& name);

// Every entry under root by its path relative to root: type, mode, and the bytes' checksum (files)
// or the target (links). Equal maps: nothing under root was added, removed or changed.
std::map<std::string, std::string> TreeState(const std::filesystem::path& root);

// The environment of a headless run for a user whose home folder is home (no XDG variables set,
// so the defaults under home apply).
std::vector<std::string> HeadlessUser(const std::filesystem::path& home);

// A data folder whose entries are links to the files of from (cheap copies of the content).
void LinkFolder(const std::filesystem::path& from, const std::filesystem::path& to);

// The build tree under test (PELMO_BUILD_DIR).
std::filesystem::path BuildDir();
