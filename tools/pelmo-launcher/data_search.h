// Where an installed pelmo finds the demo's files: a data/ in the working folder that holds them,
// else the user's own copy ($XDG_DATA_HOME/pelmo/data), else the content installed with it
// (share/pelmo/data beside the bin/ folder the command runs from). The launcher and pelmo-capture
// share this search.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The files the demo opens by fixed names in data/ (the textures are named inside the scenes).
extern const std::vector<std::string> kDemoFiles;

struct DataPlace {
    std::string what;  // "the working folder's data/", "your own copy", "the installed content"
    std::filesystem::path folder;
};

// What a folder lacks of kDemoFiles, found in any letter case as the program finds them:
// "does not exist", "is not a folder", "holds none of them", "lacks NAME, NAME", or empty when it
// holds every file.
std::string MissingDemoFiles(const std::filesystem::path& folder);

// $XDG_DATA_HOME/pelmo/data, or ~/.local/share/pelmo/data where XDG_DATA_HOME is unset, empty
// or relative (as the XDG base directories say); empty when no home folder is known.
std::filesystem::path UserDataFolder();
// $XDG_STATE_HOME/pelmo, or ~/.local/state/pelmo, by the same rules.
std::filesystem::path UserStateFolder();
// The installed content for the running executable: <its folder>/PELMO_BINDIR_TO_DATA.
std::filesystem::path InstalledDataFolder();
// The folder that holds the running executable.
std::filesystem::path ExecutableFolder();

// The places in the order they are searched: workingFolder/data (in any letter case), the
// user's copy, the installed content. A place whose folder is unknown is left out.
std::vector<DataPlace> DataPlaces(const std::filesystem::path& workingFolder);

struct DataChoice {
    std::filesystem::path folder;  // canonical: no link in it, so a link to it never points at itself
    std::string what;
};

// The first place that holds every demo file. False with a report (lines without the last line
// end) naming the files looked for, and each place with what it lacked.
bool ChooseDataFolder(const std::vector<DataPlace>& places, DataChoice& choice, std::string& report);
