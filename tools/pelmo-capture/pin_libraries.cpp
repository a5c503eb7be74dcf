// Library pinning through the dynamic loader: RTLD_NOLOAD finds a loaded library, RTLD_NODELETE
// keeps it from being unloaded by later dlclose calls.
#include "tools/pelmo-capture/pin_libraries.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPin = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPin = true;
#else
constexpr bool kPin = false;
#endif
#else
constexpr bool kPin = false;
#endif

void PinLoadedLibraries() {
    if (!kPin) return;
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // The handles are kept on purpose: each holds its library for the rest of the run.
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
