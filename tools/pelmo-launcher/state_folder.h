// The folder an installed pelmo plays in: the program reads data/ and writes log.txt in its working
// directory, so the launcher runs it in a per-user folder whose data is a link to the chosen data
// folder. Nothing is written anywhere else, the data folder least of all.
#pragma once

#include <filesystem>
#include <string>

// Makes folder (with its missing parents, each mode 0700) and in it the link data -> target,
// replacing an earlier link in one step (a new link renamed over it), so a run never sees the
// link missing or half made. False with a reason; a folder or file named data there is left
// alone and named in the reason.
bool PrepareStateFolder(const std::filesystem::path& folder, const std::filesystem::path& target, std::string& error);
