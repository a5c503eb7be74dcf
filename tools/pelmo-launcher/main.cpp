// pelmo (the installed command): chooses the demo's data folder, then runs the program in the
// user's state folder, where data is a link to that folder and log.txt goes. The program itself
// takes no command line; this command answers --help and --version.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "tools/pelmo-launcher/data_search.h"
#include "tools/pelmo-launcher/state_folder.h"

namespace fs = std::filesystem;

namespace {

// Built at run time rather than kept as a constant, because the third folder depends on where the
// executable lies.
std::string Usage() {
    return "usage: pelmo [--help | --version]\n"
           "Plays the pelmo demo (188 seconds, with music) in a window. The demo's files come from\n"
           "the first of these folders that holds them all:\n"
           "  1. data/ in the current folder;\n"
           "  2. $XDG_DATA_HOME/pelmo/data (default ~/.local/share/pelmo/data): your own copy, for\n"
           "     example the original demo's files;\n"
           "  3. the content installed with pelmo (" +
           InstalledDataFolder().string() +
           ").\n"
           "The program runs in $XDG_STATE_HOME/pelmo (default ~/.local/state/pelmo), which holds the\n"
           "scene reader's log.txt and a link named data to the chosen folder; pelmo never writes\n"
           "into the data folder. PELMO_SCALE and PELMO_GL work as for the program; see pelmo(6).\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::string arg = argv[1];
        // Both options count only when they stand alone; with anything after them the command ends
        // in the error below.
        if (argc == 2 && (arg == "--help" || arg == "-h")) {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        }
        if (argc == 2 && arg == "--version") {
            std::printf("pelmo %s\n", PELMO_VERSION);
            return 0;
        }
        // A single argument is named itself, and with more the second one is: "pelmo --help now"
        // complains about "now".
        std::fprintf(stderr, "pelmo: unexpected argument %s\n%s", argc == 2 ? argv[1] : argv[2], Usage().c_str());
        return 1;
    }

    std::error_code ec;
    // Taken before the chdir below, since the first place searched is data/ in the folder the user
    // started from.
    fs::path working = fs::current_path(ec);
    if (ec) {
        std::fprintf(stderr, "pelmo: cannot tell the current folder: %s\n", ec.message().c_str());
        return 1;
    }
    DataChoice choice;
    std::string report;
    if (!ChooseDataFolder(DataPlaces(working), choice, report)) {
        std::fprintf(stderr, "pelmo: %s\n", report.c_str());
        return 1;
    }
    fs::path state = UserStateFolder();
    if (state.empty()) {
        std::fputs("pelmo: no home folder is known (set HOME or XDG_STATE_HOME)\n", stderr);
        return 1;
    }
    std::string error;
    // The link has to be in place before the program starts, as the program opens its files
    // through data/.
    if (!PrepareStateFolder(state, choice.folder, error)) {
        std::fprintf(stderr, "pelmo: %s\n", error.c_str());
        return 1;
    }
    // The program is found from the launcher's own folder and not through PATH.
    fs::path program = (ExecutableFolder() / PELMO_BINDIR_TO_PROGRAM).lexically_normal();
    // execv keeps the working directory, so this is how the program comes to run in the state
    // folder.
    if (::chdir(state.c_str()) != 0) {
        std::fprintf(stderr, "pelmo: cannot enter %s: %s\n", state.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("pelmo: the demo's files from %s (%s); log.txt in %s\n", choice.folder.c_str(), choice.what.c_str(),
                state.c_str());
    // execv replaces the process without flushing stdio. When stdout is a pipe or a file, the line
    // above would otherwise be lost in the buffer.
    std::fflush(stdout);
    // The program gets its own path as argv[0] and nothing more; the null ends the list.
    char* programArgs[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execv(program.c_str(), programArgs);
    // execv returns only when it failed, so reaching this line is itself the error.
    std::fprintf(stderr, "pelmo: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}
