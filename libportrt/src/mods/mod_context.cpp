// The mod context's tables of content types, containers, games and opened
// mods, and the read accessors the runtime and the mod API use.

#include "portrt/mods/mod_context.hpp"

#include <pthread.h>

#include "portrt/game.hpp"

namespace portrt::mods {

// Keeps the tables of what can be opened as a mod and which mods are open, and answers questions
// about them. Content types, containers and games are registered first, because opening a mod
// turns their names into table indices. add_opened_mod then gives the mod the next index in
// opened_mods_, and the id and filename maps lead to that index. Accessors reach a mod by index or
// by id, and the free functions at the end pass the same questions through with_mod_context. Mods
// that are loaded or enabled are tracked in separate tables from those that are merely open.
std::string version_to_string(const Version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch) +
           version.label;
}

// Takes over the manifest, configuration and thumbnail of a mod that has passed the checks in
// open_mod. The content type table is only read here, so the toggle flag reflects the types as
// registered at this moment.
ModHandle::ModHandle(ModManifest&& manifest_in, config::Config&& config_in, std::vector<std::size_t>&& game_indices_in,
                     std::vector<std::size_t>&& content_type_indices_in, std::vector<char>&& thumbnail_in,
                     const std::vector<ModContentType>& content_types)
    : manifest(std::move(manifest_in)),
      config(std::move(config_in)),
      recompiler_context(std::make_unique<MipsLift::Context>()),
      content_type_indices(std::move(content_type_indices_in)),
      thumbnail(std::move(thumbnail_in)),
      game_indices(std::move(game_indices_in)) {
    // One content type that forbids runtime toggling is enough to clear the flag for the whole
    // mod, and no later type sets it again. An index past the table is skipped.
    for (std::size_t index : content_type_indices) {
        if (index < content_types.size() && !content_types[index].allow_runtime_toggle) runtime_toggleable = false;
    }
}

// Gathers the manifest's descriptive fields. runtime_toggleable is the exception: it comes from
// the mod's content types, not from its manifest.
ModDetails ModHandle::details() const {
    ModDetails d;
    d.id = manifest.id;
    d.display_name = manifest.display_name;
    d.description = manifest.description;
    d.short_description = manifest.short_description;
    d.version = manifest.version;
    d.authors = manifest.authors;
    d.dependencies = manifest.dependencies;
    d.runtime_toggleable = runtime_toggleable;
    d.enabled_by_default = manifest.enabled_by_default;
    d.custom_gamemode = manifest.custom_gamemode;
    return d;
}

// Compares with the numbers game_index hands out, not with game id strings. A mod that lists no
// games answers false here for every index.
bool ModHandle::is_for_game(std::size_t game_index) const {
    for (std::size_t g : game_indices) {
        if (g == game_index) return true;
    }
    return false;
}

// Hook for the code content type. It records the mod's index only if its id is in
// loaded_mods_by_id_; otherwise it does nothing.
void add_code_mod_on_enabled(ModContext& context, ModHandle& mod) {
    auto it = context.loaded_mods_by_id_.find(mod.manifest.id);
    if (it != context.loaded_mods_by_id_.end()) context.loaded_code_mods_.push_back(it->second);
}

// The built-in content types go in before the container type, since register_container_type
// refuses indices that are not in the table yet. The configuration thread starts last, once these
// tables are filled.
ModContext::ModContext() {
    code_content_type_ = register_content_type({"mod_syms.bin", false, add_code_mod_on_enabled, {}});
    rom_patch_content_type_ = register_content_type({"patch.bps", false, {}, {}});
    register_container_type("zqm", {}, true);
    start_config_thread();
}

// The end marker must be posted before the join: the thread is waited for here, and the marker is
// what tells it to finish.
ModContext::~ModContext() {
    post_config_action(ModConfigQueueEnd{});
    if (config_thread_.joinable()) config_thread_.join();
}

// The returned index is the type's position in the table. Mod handles and container types store
// that number, so entries may be appended but not removed or reordered.
std::size_t ModContext::register_content_type(const ModContentType& type) {
    content_types_.push_back(type);
    return content_types_.size() - 1;
}

// Returns false and changes nothing if a content type index is unknown, if the extension contains
// a dot, or if the extension is already registered. The key gets its dot here: "zqm" is stored as
// ".zqm", so callers pass the bare extension.
bool ModContext::register_container_type(const std::string& extension, const std::vector<std::size_t>& content_types,
                                         bool requires_manifest) {
    for (std::size_t index : content_types) {
        if (index >= content_types_.size()) return false;
    }
    if (extension.find('.') != std::string::npos) return false;
    return container_types_.try_emplace("." + extension, ModContainerType{content_types, requires_manifest}).second;
}

// Games are numbered in order of registration: the first id gets 0, the second 1. Registering an
// id again keeps its old number, so indices already stored in mod handles stay right.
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

void ModContext::add_opened_mod(ModManifest&& manifest, config::Config&& config, std::vector<std::size_t>&& game_indices,
                                std::vector<std::size_t>&& content_type_indices, std::vector<char>&& thumbnail) {
    // Held for the whole insertion, so that the maps, the handle table and the order list agree on
    // the new index when the lock is released.
    std::lock_guard lock(opened_mods_mutex_);
    const std::size_t index = opened_mods_.size();
    // The id and path are read here because the manifest is moved away two statements later. A
    // repeated id would point to the newer mod, while a repeated filename keeps pointing to the
    // first.
    opened_mods_by_id_[manifest.id] = index;
    opened_mods_by_filename_.try_emplace(manifest.path.filename().native(), index);
    opened_mods_.emplace_back(std::move(manifest), std::move(config), std::move(game_indices),
                              std::move(content_type_indices), std::move(thumbnail), content_types_);
    opened_mods_order_.push_back(index);
}

void ModContext::close_mods() {
    std::lock_guard lock(opened_mods_mutex_);
    // The maps and order lists hold indices into opened_mods_, so they are emptied together with
    // it under one lock.
    opened_mods_by_id_.clear();
    opened_mods_by_filename_.clear();
    // Handles go in index order: each may hold files and libraries open.
    for (ModHandle& mod : opened_mods_) {
        // Moving the handle into a local destroys its contents at the end of each pass. Clearing
        // the vector alone would not promise any order of destruction.
        ModHandle gone(std::move(mod));
    }
    opened_mods_.clear();
    opened_mods_order_.clear();
    mod_order_positions_.clear();
    opened_mod_ids_.clear();
    enabled_mods_.clear();
    auto_enabled_mods_.clear();
}

std::optional<ModDetails> ModContext::get_details_for_mod(const std::string& mod_id) const {
    auto it = opened_mods_by_id_.find(mod_id);
    if (it == opened_mods_by_id_.end()) return std::nullopt;
    return opened_mods_[it->second].details();
}

// An empty game id asks for all opened mods, while an id that was never registered gives an empty
// list. Results follow opened_mods_order_, not the index order of the table.
std::vector<ModDetails> ModContext::get_mod_details(const std::string& mod_game_id) const {
    std::vector<ModDetails> result;
    const std::optional<std::size_t> game = game_index(mod_game_id);
    if (!mod_game_id.empty() && !game) return result;
    for (std::size_t index : opened_mods_order_) {
        const ModHandle& mod = opened_mods_[index];
        // The empty test must come first: for an empty id the game may hold no value, and
        // dereferencing it would be undefined.
        if (mod_game_id.empty() || mod.is_for_game(*game)) result.push_back(mod.details());
    }
    return result;
}

bool ModContext::is_mod_enabled(const std::string& mod_id) const { return enabled_mods_.contains(mod_id); }

bool ModContext::is_mod_auto_enabled(const std::string& mod_id) const { return auto_enabled_mods_.contains(mod_id); }

// The inner block releases the mutex before the action is posted. The action carries no mode, so
// the new value must be stored before it is queued.
void ModContext::set_latest_game_mode(const std::string& game_mode_id) {
    {
        std::lock_guard lock(opened_mods_mutex_);
        latest_game_mode_ = game_mode_id;
    }
    post_config_action(ModConfigSetLatestGamemode{});
}

std::string ModContext::latest_game_mode() const {
    std::lock_guard lock(opened_mods_mutex_);
    return latest_game_mode_;
}

// The index accessors answer an index past the opened mods with an empty
// value instead of reading outside the table.
std::string ModContext::get_mod_display_name(std::size_t mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].manifest.display_name : std::string();
}

std::filesystem::path ModContext::get_mod_file_path(std::size_t mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].manifest.path : std::filesystem::path();
}

// Returns the id of the mod an import comes from and the import's name. An unknown mod or import
// gives two empty strings; a dependency index outside the list empties only the first and keeps
// the name.
std::pair<std::string, std::string> ModContext::get_mod_import_info(std::size_t mod_index,
                                                                    std::size_t import_index) const {
    if (mod_index >= opened_mods_.size()) return {};
    const MipsLift::Context& context = *opened_mods_[mod_index].recompiler_context;
    if (import_index >= context.imports.size()) return {};
    const MipsLift::ImportSymbol& import = context.imports[import_index];
    std::string dependency;
    if (import.dependency_index < context.dependency_ids.size()) {
        dependency = context.dependency_ids[static_cast<std::size_t>(import.dependency_index)];
    }
    return {dependency, import.name};
}

// The checks run from declaration to loading to version, so a loaded mod that was not declared as
// a dependency still answers NotDeclared.
DependencyStatus ModContext::is_dependency_met(std::size_t mod_index, const std::string& dependency_id) const {
    if (mod_index >= opened_mods_.size()) return DependencyStatus::NotDeclared;
    const ModManifest& manifest = opened_mods_[mod_index].manifest;
    auto declared = manifest.dependencies_by_id.find(dependency_id);
    if (declared == manifest.dependencies_by_id.end()) return DependencyStatus::NotDeclared;
    auto loaded = loaded_mods_by_id_.find(dependency_id);
    if (loaded == loaded_mods_by_id_.end()) return DependencyStatus::NotLoaded;
    const Version& have = opened_mods_[loaded->second].manifest.version;
    const Version& need = manifest.dependencies[declared->second].version;
    const std::array<uint32_t, 3> h{have.major, have.minor, have.patch};
    const std::array<uint32_t, 3> n{need.major, need.minor, need.patch};
    // Arrays compare from the left, number by number. Having 1.10.0 when 1.9.5 is needed is Met,
    // since 10 is above 9, while 1.9.4 is WrongVersion. The label plays no part.
    return h < n ? DependencyStatus::WrongVersion : DependencyStatus::Met;
}

// Reads under config_mutex_, unlike the manifest accessors around it. An unknown mod gives a
// default-constructed value.
config::ConfigValueVariant ModContext::get_mod_config_value(std::size_t mod_index, const std::string& option_id) const {
    std::lock_guard lock(config_mutex_);
    if (mod_index >= opened_mods_.size()) return {};
    return opened_mods_[mod_index].config.get_option_value(option_id);
}

Version ModContext::get_mod_version(std::size_t mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].manifest.version : Version{};
}

std::string ModContext::get_mod_id(std::size_t mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].manifest.id : std::string();
}

// Gives a mod's place in the order, which sort_event_callbacks sorts by. An index without a
// position, as after close_mods has emptied the table, answers no_loaded_game.
std::size_t ModContext::get_mod_order_index(std::size_t mod_index) const {
    return mod_index < mod_order_positions_.size() ? mod_order_positions_[mod_index] : no_loaded_game;
}

// Returns a reference, so the empty answer is a static that outlives the call. A reference to a
// mod's own bytes must not be kept after close_mods.
const std::vector<char>& ModContext::get_mod_thumbnail(std::size_t mod_index) const {
    static const std::vector<char> none;
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].thumbnail : none;
}

std::mutex& mod_mutex() {
    static std::mutex m;
    return m;
}

// Both statics are initialised once, on the first call. The fork handler is registered for the
// child only, because fork carries over just the calling thread and the child is left without the
// configuration thread.
ModContext& mod_context() {
    static ModContext context;
    // A child of fork() (a crash reporter, an isolated test) would otherwise
    // queue changes that no thread ever writes.
    static const bool restart_registered =
        pthread_atfork(nullptr, nullptr, [] { mod_context().restart_config_thread_in_child(); }) == 0;
    (void)restart_registered;
    return context;
}

// This and the functions below forward to the member of the same name, so callers need no
// reference to the context.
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
