#pragma once
// The mod context: the one object that knows every mod. The runtime reaches
// it only while holding the mod mutex.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "portrt/config/config_value.hpp"
#include "portrt/mods/mod_errors.hpp"
#include "portrt/version.hpp"

namespace portrt {
struct GameEntry;
}

namespace portrt::mods {

// The public summary of an opened mod.
struct ModDetails {
    std::string id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    bool runtime_toggleable = false;
    bool enabled_by_default = false;
    bool custom_gamemode = false;
};

class ModContext {
public:
    ModContext();
    ~ModContext();
    ModContext(const ModContext&) = delete;
    ModContext& operator=(const ModContext&) = delete;

    // Records the mod game id of a registered game; the first registration of
    // an id keeps its game index.
    void register_game_id(const std::string& mod_game_id);
    std::optional<std::size_t> game_index(const std::string& mod_game_id) const;

    void set_mods_config_path(const std::filesystem::path& path);
    void set_mod_config_directory(const std::filesystem::path& path);
    const std::filesystem::path& mods_config_path() const { return mods_config_path_; }
    const std::filesystem::path& mod_config_directory() const { return mod_config_directory_; }

    // Closes every opened mod and opens the mods of the folder again; returns
    // the mods that could not be opened.
    std::vector<ModOpenErrorDetails> scan_mod_folder(const std::filesystem::path& mods_folder);

    // Reads the mod list file: mod order, enabled mods, latest game mode.
    void load_mods_config();

    // Loads the enabled mods of the entry's game from `load_address` upward;
    // `ram_used` receives the guest bytes they occupy. Returns the failures.
    std::vector<ModLoadErrorDetails> load_mods(const GameEntry& entry, const std::string& game_mode_id, uint8_t* rdram,
                                               int32_t load_address, int32_t& ram_used);

    std::optional<ModDetails> get_details_for_mod(const std::string& mod_id) const;
    // The opened mods, in mod order, that are for the given game (all of them
    // for an empty id).
    std::vector<ModDetails> get_mod_details(const std::string& mod_game_id) const;
    bool is_mod_enabled(const std::string& mod_id) const;
    bool is_mod_auto_enabled(const std::string& mod_id) const;

    // Remembers the game mode started last.
    void set_latest_game_mode(const std::string& game_mode_id);
    const std::string& latest_game_mode() const { return latest_game_mode_; }

    // Read-only accessors of an opened mod by index.
    std::string get_mod_display_name(std::size_t mod_index) const;
    std::filesystem::path get_mod_file_path(std::size_t mod_index) const;
    std::pair<std::string, std::string> get_mod_import_info(std::size_t mod_index, std::size_t import_index) const;
    DependencyStatus is_dependency_met(std::size_t mod_index, const std::string& dependency_id) const;
    config::ConfigValueVariant get_mod_config_value(std::size_t mod_index, const std::string& option_id) const;
    Version get_mod_version(std::size_t mod_index) const;
    std::string get_mod_id(std::size_t mod_index) const;

private:
    std::map<std::string, std::size_t> mod_game_ids_;
    std::vector<ModDetails> opened_mods_;  // in mod order
    std::set<std::string> enabled_mods_;
    std::set<std::string> auto_enabled_mods_;
    std::filesystem::path mods_config_path_;
    std::filesystem::path mod_config_directory_;
    std::string latest_game_mode_;
};

// The mod mutex and the one context it guards.
std::mutex& mod_mutex();
ModContext& mod_context();  // hold mod_mutex()

// Runs fn(context) while holding the mod mutex and returns its result.
template <typename Fn>
decltype(auto) with_mod_context(Fn&& fn) {
    std::lock_guard lock(mod_mutex());
    return fn(mod_context());
}

// Single calls under the mod mutex.
std::string get_mod_display_name(std::size_t mod_index);
std::filesystem::path get_mod_file_path(std::size_t mod_index);
std::pair<std::string, std::string> get_mod_import_info(std::size_t mod_index, std::size_t import_index);
DependencyStatus is_dependency_met(std::size_t mod_index, const std::string& dependency_id);
config::ConfigValueVariant get_mod_config_value(std::size_t mod_index, const std::string& option_id);
Version get_mod_version(std::size_t mod_index);
std::string get_mod_id(std::size_t mod_index);
std::optional<ModDetails> get_details_for_mod(const std::string& mod_id);
std::vector<ModDetails> get_mod_details(const std::string& mod_game_id);
bool is_mod_enabled(const std::string& mod_id);
bool is_mod_auto_enabled(const std::string& mod_id);
void set_latest_game_mode(const std::string& game_mode_id);

}  // namespace portrt::mods
