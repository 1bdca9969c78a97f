#include "portrt/mods/mod_context.hpp"

#include "portrt/game.hpp"

namespace portrt::mods {

// Opening, enabling and loading mods are not built yet: the context keeps the
// registered games, the paths and the latest game mode, and has no opened mods.

ModContext::ModContext() = default;
ModContext::~ModContext() = default;

void ModContext::register_game_id(const std::string& mod_game_id) {
    mod_game_ids_.try_emplace(mod_game_id, mod_game_ids_.size());
}

std::optional<std::size_t> ModContext::game_index(const std::string& mod_game_id) const {
    auto it = mod_game_ids_.find(mod_game_id);
    if (it == mod_game_ids_.end()) return std::nullopt;
    return it->second;
}

void ModContext::set_mods_config_path(const std::filesystem::path& path) { mods_config_path_ = path; }

void ModContext::set_mod_config_directory(const std::filesystem::path& path) { mod_config_directory_ = path; }

std::vector<ModOpenErrorDetails> ModContext::scan_mod_folder(const std::filesystem::path&) {
    opened_mods_.clear();
    enabled_mods_.clear();
    auto_enabled_mods_.clear();
    return {};
}

void ModContext::load_mods_config() {}

std::vector<ModLoadErrorDetails> ModContext::load_mods(const GameEntry&, const std::string&, uint8_t*, int32_t,
                                                       int32_t& ram_used) {
    ram_used = 0;
    return {};
}

std::optional<ModDetails> ModContext::get_details_for_mod(const std::string& mod_id) const {
    for (const auto& mod : opened_mods_) {
        if (mod.id == mod_id) return mod;
    }
    return std::nullopt;
}

std::vector<ModDetails> ModContext::get_mod_details(const std::string& mod_game_id) const {
    if (!mod_game_id.empty() && !game_index(mod_game_id)) return {};
    return opened_mods_;
}

bool ModContext::is_mod_enabled(const std::string& mod_id) const { return enabled_mods_.contains(mod_id); }

bool ModContext::is_mod_auto_enabled(const std::string& mod_id) const { return auto_enabled_mods_.contains(mod_id); }

void ModContext::set_latest_game_mode(const std::string& game_mode_id) { latest_game_mode_ = game_mode_id; }

std::string ModContext::get_mod_display_name(std::size_t mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].display_name : std::string();
}

std::filesystem::path ModContext::get_mod_file_path(std::size_t) const { return {}; }

std::pair<std::string, std::string> ModContext::get_mod_import_info(std::size_t, std::size_t) const { return {}; }

DependencyStatus ModContext::is_dependency_met(std::size_t, const std::string&) const {
    return DependencyStatus::NotDeclared;
}

config::ConfigValueVariant ModContext::get_mod_config_value(std::size_t, const std::string&) const { return {}; }

Version ModContext::get_mod_version(std::size_t mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].version : Version{};
}

std::string ModContext::get_mod_id(std::size_t mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].id : std::string();
}

std::mutex& mod_mutex() {
    static std::mutex m;
    return m;
}

ModContext& mod_context() {
    static ModContext context;
    return context;
}

std::string get_mod_display_name(std::size_t mod_index) {
    return with_mod_context([&](ModContext& c) { return c.get_mod_display_name(mod_index); });
}

std::filesystem::path get_mod_file_path(std::size_t mod_index) {
    return with_mod_context([&](ModContext& c) { return c.get_mod_file_path(mod_index); });
}

std::pair<std::string, std::string> get_mod_import_info(std::size_t mod_index, std::size_t import_index) {
    return with_mod_context([&](ModContext& c) { return c.get_mod_import_info(mod_index, import_index); });
}

DependencyStatus is_dependency_met(std::size_t mod_index, const std::string& dependency_id) {
    return with_mod_context([&](ModContext& c) { return c.is_dependency_met(mod_index, dependency_id); });
}

config::ConfigValueVariant get_mod_config_value(std::size_t mod_index, const std::string& option_id) {
    return with_mod_context([&](ModContext& c) { return c.get_mod_config_value(mod_index, option_id); });
}

Version get_mod_version(std::size_t mod_index) {
    return with_mod_context([&](ModContext& c) { return c.get_mod_version(mod_index); });
}

std::string get_mod_id(std::size_t mod_index) {
    return with_mod_context([&](ModContext& c) { return c.get_mod_id(mod_index); });
}

std::optional<ModDetails> get_details_for_mod(const std::string& mod_id) {
    return with_mod_context([&](ModContext& c) { return c.get_details_for_mod(mod_id); });
}

std::vector<ModDetails> get_mod_details(const std::string& mod_game_id) {
    return with_mod_context([&](ModContext& c) { return c.get_mod_details(mod_game_id); });
}

bool is_mod_enabled(const std::string& mod_id) {
    return with_mod_context([&](ModContext& c) { return c.is_mod_enabled(mod_id); });
}

bool is_mod_auto_enabled(const std::string& mod_id) {
    return with_mod_context([&](ModContext& c) { return c.is_mod_auto_enabled(mod_id); });
}

void set_latest_game_mode(const std::string& game_mode_id) {
    with_mod_context([&](ModContext& c) { c.set_latest_game_mode(game_mode_id); });
}

}  // namespace portrt::mods
