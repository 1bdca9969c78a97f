#pragma once
// The data folder: the stored ROM, saves, mods and the leaderboard files.

#include <filesystem>

namespace skf {

// $SKF_DATA_DIR as given when set and not empty, else "skf_data" under the current
// directory. Does not create the folder.
std::filesystem::path data_folder();

}  // namespace skf
