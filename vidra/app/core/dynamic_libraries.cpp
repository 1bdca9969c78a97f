// Preloading of libraries that live beside the renderer's own module.

#include "app/core/paths.hpp"

#include <dlfcn.h>

#include <cstdio>

namespace Vidra {

std::vector<DynamicLibraries::Entry>& DynamicLibraries::table() {
    static std::vector<Entry> entries;
    return entries;
}

bool DynamicLibraries::load() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DynamicLibraries::load), &info) == 0 || info.dli_fname == nullptr) {
        const char* error = dlerror();
        fprintf(stderr, "dladdr failed: %s\n", error != nullptr ? error : "no module holds the renderer's code");
        return false;
    }
    // The folder keeps its trailing separator; names are appended to it as they are.
    std::string folder = info.dli_fname;
    folder.erase(folder.find_last_of('/') + 1);

    for (const Entry& entry : table()) {
        const std::string path = folder + entry.name;
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr && entry.required) {
            const char* error = dlerror();
            fprintf(stderr, "dlopen with path %s failed: %s\n", path.c_str(), error != nullptr ? error : "");
            return false;
        }
    }
    return true;
}

}  // namespace Vidra
