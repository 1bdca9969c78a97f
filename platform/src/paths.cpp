/*
 * Locates host folders from the environment and /proc; a variable that is set but empty counts as
 * unset.
 */
#include "platform/paths.hpp"

#include <cstdlib>
#include <system_error>

namespace platform {

std::filesystem::path local_data_folder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] != '\0') {
        return xdg;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return std::filesystem::current_path();
}

std::filesystem::path executable_path() {
    // The error_code overload reports a failed read as an empty path instead of throwing.
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
}

}  // namespace platform
