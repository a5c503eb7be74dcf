// The output checks, on resolved paths so that links (also dangling ones) and ".." do not hide
// where a file lands.
#include "tools/pelmo-capture/output_rules.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Where a write to path lands: every link along it followed, also one whose target is missing (a
// new file made through it lands at that target), ".." taken after the links before it. Gives up
// following after 40 links, as the system does.
fs::path Resolved(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) return path.lexically_normal();
    fs::path relative = absolute.relative_path();
    std::vector<fs::path> parts(relative.begin(), relative.end());
    std::vector<fs::path> rest(parts.rbegin(), parts.rend());  // the parts still to walk, the next one last
    fs::path done = absolute.root_path();
    for (int links = 0; !rest.empty();) {
        fs::path part = rest.back();
        rest.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            done = done.parent_path();
            continue;
        }
        fs::path next = done / part;
        if (links < 40 && fs::is_symlink(fs::symlink_status(next, ec))) {
            fs::path target = fs::read_symlink(next, ec);
            if (!ec) {
                ++links;
                fs::path within = target.relative_path();
                std::vector<fs::path> steps(within.begin(), within.end());
                rest.insert(rest.end(), steps.rbegin(), steps.rend());
                if (target.is_absolute()) done = target.root_path();
                continue;
            }
        }
        done = next;
    }
    return done;
}

bool IsInside(const fs::path& path, const fs::path& folder) {
    // Compares whole components, so /a/data2 is not inside /a/data, while /a/data itself counts as
    // inside.
    auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// The data folder's file that path is (the same file, also through a link), or empty.
std::string InputAt(const fs::path& data, const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return {};
    for (fs::directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code same;
        // Compares file identity, not names, so a hard link outside the folder is found, which the
        // containment test cannot see. An entry that fails to compare is passed over, since its
        // error is kept apart from ec.
        if (fs::equivalent(it->path(), path, same)) return it->path().string();
    }
    return {};
}

}  // namespace

bool CheckCaptureOutputs(const fs::path& dataDir, const std::string& framesDir, const std::string& videoFile,
                         bool force, std::string& error) {
    fs::path data = Resolved(dataDir);
    std::error_code ec;
    if (!videoFile.empty()) {
        fs::path video = Resolved(videoFile);
        std::string input = InputAt(data, videoFile);
        if (!input.empty()) {
            error = "the video " + videoFile + " would overwrite the demo's file " + input;
            return false;
        }
        if (IsInside(video, data)) {
            error = "the video " + videoFile + " would be written inside the data folder " + data.string();
            return false;
        }
        // A folder is refused even with force.
        if (fs::is_directory(videoFile, ec)) {
            error = "cannot write the video " + videoFile + ": it is a folder";
            return false;
        }
        // symlink_status does not follow the link, so a dangling link counts as existing too.
        if (fs::exists(fs::symlink_status(videoFile, ec)) && !force) {
            error = "the video " + videoFile + " exists: give --force (or -y) to overwrite it";
            return false;
        }
    }
    if (!framesDir.empty()) {
        fs::path frames = Resolved(framesDir);
        if (IsInside(frames, data)) {
            error = "the frames folder " + framesDir + " lies inside the data folder " + data.string();
            return false;
        }
        if (fs::exists(framesDir, ec) && !fs::is_directory(framesDir, ec)) {
            error = "the frames folder " + framesDir + " is a file, not a folder";
            return false;
        }
        // A missing folder passes, as does an empty one.
        if (fs::is_directory(framesDir, ec) && !fs::is_empty(framesDir, ec) && !force) {
            error = "the frames folder " + framesDir + " is not empty: give --force (or -y) to write into it";
            return false;
        }
    }
    return true;
}
