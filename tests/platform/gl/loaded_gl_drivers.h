// The Mesa drivers loaded in this process (<name>_dri.so, libgallium-*.so), by path, so a test can
// tell whether a driver that was in use is still loaded once everything that used it is gone.
#pragma once

#include <link.h>

#include <cstring>
#include <set>
#include <string>

inline std::set<std::string> LoadedGlDrivers() {
    std::set<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            std::string path = info->dlpi_name ? info->dlpi_name : "";
            std::string file = path.substr(path.rfind('/') + 1);
            bool dri = file.size() > 7 && file.compare(file.size() - 7, 7, "_dri.so") == 0;
            if (dri || file.rfind("libgallium", 0) == 0) static_cast<std::set<std::string>*>(out)->insert(path);
            return 0;
        },
        &drivers);
    return drivers;
}
