#include "skf/data_folder.hpp"

#include <cstdlib>
#include <system_error>

namespace skf {

std::filesystem::path data_folder() {
    if (const char* dir = std::getenv("SKF_DATA_DIR"); dir != nullptr) return std::filesystem::path(dir);
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path("skf_data") : cwd / "skf_data";
}

}  // namespace skf
