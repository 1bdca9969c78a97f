// The renderer's data folder and the paths derived from it.

#include "app/core/paths.hpp"

#include "platform/paths.hpp"

namespace Vidra {

namespace {

// Derives the games folder and the configuration, ImGui and log files from one data folder, and
// builds a per-application folder under the user's local data.
const std::filesystem::path GamesName = "games";
const std::filesystem::path UserConfigName = "vidra.json";
const std::filesystem::path ImguiName = "vidra-imgui.ini";
const std::filesystem::path LogName = "vidra.log";

}  // namespace

void ApplicationPaths::set(const std::filesystem::path& path) {
    dataPath = path;
    // dataPath is already replaced here, so isEmpty turns true even though the derived paths keep
    // their earlier values.
    if (path.empty()) {
        return;
    }
    gamesPath = path / GamesName;
    userConfigPath = path / UserConfigName;
    imguiPath = path / ImguiName;
    logPath = path / LogName;
}

bool ApplicationPaths::isEmpty() const { return dataPath.empty(); }

std::filesystem::path getLocalAppDataPath(const ApplicationConfiguration& configuration) {
    const std::filesystem::path folder = platform::local_data_folder();
    // Joining an empty folder with appId would yield a relative path.
    if (folder.empty()) {
        return {};
    }
    return folder / configuration.appId;
}

void initializeCOM() {}

void uninitializeCOM() {}

}  // namespace Vidra
