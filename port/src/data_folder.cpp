#include "skf/data_folder.hpp"

#include <cstdlib>
#include <system_error>

namespace skf {

std::filesystem::path data_folder() {
    // Set but empty names no folder: it counts as unset.
    if (const char* dir = std::getenv("SKF_DATA_DIR"); dir != nullptr && dir[0] != '\0') {
        return std::filesystem::path(dir);
    }
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path("skf_data") : cwd / "skf_data";
}

}  // namespace skf
