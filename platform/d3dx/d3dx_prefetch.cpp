// Images decoded ahead: a list shared between threads, each entry with the file's identity and
// change time, so that a file replaced meanwhile is decoded again.
#include "platform/d3dx/d3dx_prefetch.h"

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/api/file_open.h"
#include "platform/api/texture_prefetch.h"
#include "platform/image/decoder_support.h"
#include "platform/image/image_codec.h"

namespace {

// Which file a path names, and when it last changed.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

bool StampOf(const char* path, FileStamp* stamp) {
    std::string resolved;
    struct stat st;
    if (!ResolveDataPath(path, &resolved) || stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *stamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return true;
}

struct Entry {
    std::string path;
    FileStamp stamp;
    std::shared_ptr<const DecodedImage> image;  // null while it is being decoded
};

// Never destroyed: a task may still decode while the process's static objects go at its end.
struct Entries {
    std::mutex lock;
    std::vector<Entry> list;
};
Entries& Shared() {
    static Entries* entries = new Entries;
    return *entries;
}

}  // namespace

void PrefetchTextureFile(const char* path) try {
    if (!path) return;
    FileStamp stamp;
    if (!StampOf(path, &stamp)) return;
    {
        std::lock_guard<std::mutex> hold(Shared().lock);
        for (const Entry& e : Shared().list)
            if (e.path == path) return;
        Shared().list.push_back({path, stamp, nullptr});
    }
    auto image = std::make_shared<DecodedImage>();
    bool decoded = SUCCEEDED(DecodeImageFileQuietly(path, image.get()));
    std::lock_guard<std::mutex> hold(Shared().lock);
    for (auto e = Shared().list.begin(); e != Shared().list.end(); ++e) {
        if (e->path != path) continue;
        if (decoded)
            e->image = std::move(image);
        else
            Shared().list.erase(e);
        return;
    }
} catch (...) {
    // No memory: the texture is decoded when it is made.
}

void DropPrefetchedTextureFiles() {
    std::lock_guard<std::mutex> hold(Shared().lock);
    Shared().list.clear();
}

std::shared_ptr<const DecodedImage> TakePrefetchedImage(const char* path) {
    if (!path) return nullptr;
    std::shared_ptr<const DecodedImage> image;
    FileStamp stamp;
    {
        std::lock_guard<std::mutex> hold(Shared().lock);
        if (Shared().list.empty()) return nullptr;
        for (const Entry& e : Shared().list)
            if (e.path == path) {
                image = e.image;
                stamp = e.stamp;
            }
    }
    FileStamp now;
    if (!image || !StampOf(path, &now) || !(now == stamp)) return nullptr;
    if (!ImageWithinThreadBound(image->Width(), image->Height())) return nullptr;
    return image;
}

bool TexturePrefetched(const char* path) { return TakePrefetchedImage(path) != nullptr; }
