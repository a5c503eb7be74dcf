// Processor times read from /proc: a process's stat line, its threads' lists of children.
#include "tools/pelmo-capture/process_watch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

uint64_t ProcessCpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    uint64_t user = 0, system = 0;
    // After the name: state, then fields 4 .. 13, then utime and stime.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) system = std::strtoull(field.c_str(), nullptr, 10);
    }
    return user + system;
}

uint64_t ProcessTreeCpuTicks(pid_t pid) {
    uint64_t ticks = 0;
    std::vector<pid_t> pending{pid};
    // Bounded, in case the lists change while they are read.
    for (size_t visited = 0; !pending.empty() && visited < 4096; ++visited) {
        pid_t next = pending.back();
        pending.pop_back();
        ticks += ProcessCpuTicks(next);
        std::error_code ec;
        for (std::filesystem::directory_iterator task("/proc/" + std::to_string(next) + "/task", ec), end;
             !ec && task != end; task.increment(ec)) {
            std::ifstream children(task->path() / "children");
            for (long child = 0; children >> child;) pending.push_back(pid_t(child));
        }
    }
    return ticks;
}
