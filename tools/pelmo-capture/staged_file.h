// An output written under a temporary name in its folder and given its own name only when it is
// complete: a failed or cut-off write never leaves a broken file under that name, a link at the
// name is replaced instead of written through, and of two captures to one new name only the first
// to finish gets it (the name is taken without replacing, atomically).
#pragma once

#include <string>

class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile();  // the temporary file removed unless it was placed or kept
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Makes the temporary file ".NAME.XXXXXX" beside path, a new file of its own with the
    // permissions a new file gets; false with a reason.
    bool Create(const std::string& path, std::string& error);
    const std::string& Temporary() const { return temporary; }
    const std::string& Path() const { return path; }

    // Gives the temporary file its name. Over an existing file (or link, which is replaced) only
    // when replace; else a name taken meanwhile fails, the temporary file is kept and the reason
    // names it.
    bool Place(bool replace, std::string& error);
    // Removes the temporary file.
    void Discard();

private:
    std::string path, temporary;
};
