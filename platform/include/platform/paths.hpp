#pragma once
// Well-known folders of the host.

#include <filesystem>

namespace platform {

// The per-user data folder: $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path local_data_folder();

// Path of the running executable.
std::filesystem::path executable_path();

}  // namespace platform
