// The mod list file "mods.json" (enabled mods, mod order, latest game mode)
// and the enabling of mods with the dependencies they pull in.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include "portrt/mods/mod_context.hpp"
#include "portrt/saving.hpp"

namespace portrt::mods {

namespace {

// A list of every mod id a person could install is a few kilobytes; a
// larger file is no list and is not read.
constexpr std::streamoff mods_config_limit = 16 * 1024 * 1024;

// Yields a discarded JSON value for every failure: a stream that is not open, a size that cannot
// be told, a file over the limit, or text that does not parse. Callers therefore test
// is_discarded() alone and need no exception handling.
nlohmann::json read_document(std::ifstream& in) {
    const nlohmann::json unreadable(nlohmann::json::value_t::discarded);
    if (!in.is_open()) return unreadable;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg() gives -1 when the seek failed, so the negative test catches streams that cannot be
    // measured. A file of exactly 16 MiB is still accepted.
    if (size < 0 || size > mods_config_limit) return unreadable;
    in.seekg(0, std::ios::beg);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With exceptions off, a syntax error or an empty file comes back as a discarded value.
    // Comments in the JSON count as errors.
    return nlohmann::json::parse(text, nullptr, false, false);
}

}  // namespace

// Returns false only when neither the file nor its backup holds valid JSON. Each key is then
// judged by itself, so one malformed entry does not spoil the others, and a key that is absent
// leaves the caller's value as it was.
bool parse_mods_config(const std::filesystem::path& path, std::string& latest_game_mode,
                       std::set<std::string>& enabled_mods, std::vector<std::string>& mod_order) {
    std::ifstream in(path, std::ios::binary);
    nlohmann::json document = read_document(in);
    if (document.is_discarded()) {
        std::ifstream backup = open_backup_input_file(path, std::ios::binary);
        document = read_document(backup);
        if (document.is_discarded()) return false;
    }
    // Valid JSON of another kind, such as a bare array, counts as read: the outputs stay untouched
    // and the backup is not consulted.
    if (!document.is_object()) return true;

    if (auto it = document.find("enabled_mods"); it != document.end() && it->is_array()) {
        // The whole array is checked before the first insert, so a list with one non-string
        // element adds nothing instead of half its ids.
        bool all_strings = true;
        for (const auto& e : *it) all_strings = all_strings && e.is_string();
        if (all_strings) {
            for (const auto& e : *it) enabled_mods.insert(e.get<std::string>());
        }
    }
    if (auto it = document.find("mod_order"); it != document.end() && it->is_array()) {
        mod_order.clear();
        for (const auto& e : *it) {
            if (!e.is_string()) {
                // A non-string element voids the whole order, including the ids already copied.
                mod_order.clear();
                break;
            }
            mod_order.push_back(e.get<std::string>());
        }
    }
    if (auto it = document.find("latest_game_mode"); it != document.end()) {
        latest_game_mode = it->is_string() ? it->get<std::string>() : std::string();
    }
    return true;
}

bool save_mods_config(const std::filesystem::path& path, const std::string& latest_game_mode,
                      const std::set<std::string>& enabled_mods, const std::vector<std::string>& mod_order) {
    nlohmann::json document = nlohmann::json::object();
    // Created up front so that the key holds an empty array when no mod is enabled.
    document["enabled_mods"] = nlohmann::json::array();
    for (const std::string& id : enabled_mods) document["enabled_mods"].push_back(id);
    document["mod_order"] = mod_order;
    document["latest_game_mode"] = latest_game_mode;

    std::ofstream out = open_temp_output_file(path, std::ios::binary);
    if (!out.is_open()) return false;
    // The replace handler substitutes invalid UTF-8 in an id; the default handler would throw out
    // of the save.
    out << document.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    // Closing flushes the buffer, so a full disk shows up in the fail() test that follows. Testing
    // before the close could miss it.
    out.close();
    // A temporary file that was not written whole never replaces the list.
    if (out.fail()) return false;
    return finalize_temp_output_file(path);
}

// Expects the mods to be opened already, since the order and the enabled set are matched against
// them by id.
void ModContext::load_mods_config() {
    std::set<std::string> enabled;
    std::vector<std::string> order;
    std::string latest = latest_game_mode();
    if (!parse_mods_config(mods_config_path_, latest, enabled, order)) {
        // The list is there but neither it nor its backup can be read: the
        // choices fall back to the defaults, and the file is kept aside so
        // the next save neither overwrites it nor makes it the backup.
        std::error_code ec;
        // A list that does not exist also fails to parse, but it is no regular file, so the
        // defaults apply without a message.
        if (std::filesystem::is_regular_file(mods_config_path_, ec)) {
            std::filesystem::path kept = mods_config_path_;
            kept += ".bad";
            std::filesystem::rename(mods_config_path_, kept, ec);
            if (ec) {
                std::fprintf(stderr, "The mod list %s cannot be read; every mod is enabled or disabled by default (%s).\n",
                             mods_config_path_.c_str(), ec.message().c_str());
            } else {
                std::fprintf(stderr,
                             "The mod list %s cannot be read; every mod is enabled or disabled by default. The "
                             "unreadable file is kept as %s.\n",
                             mods_config_path_.c_str(), kept.c_str());
            }
        }
    }
    {
        // The block ends the lock here because enable_mod, called further down, takes the same
        // mutex.
        std::lock_guard lock(opened_mods_mutex_);
        latest_game_mode_ = latest;
    }

    // Unlisted mods keep their index as key, and listed ones get count plus their position, so
    // unlisted mods come first. With A, B, C opened and the order C, A, the keys are A 4, B 1, C
    // 3, which gives B, C, A. An id listed twice takes its last position.
    const std::size_t count = opened_mods_.size();
    std::vector<std::size_t> keys(count);
    std::vector<bool> listed(count, false);
    for (std::size_t i = 0; i < count; ++i) keys[i] = i;
    for (std::size_t position = 0; position < order.size(); ++position) {
        auto it = opened_mods_by_id_.find(order[position]);
        if (it == opened_mods_by_id_.end()) continue;
        keys[it->second] = count + position;
        listed[it->second] = true;
    }
    opened_mods_order_.resize(count);
    for (std::size_t i = 0; i < count; ++i) opened_mods_order_[i] = i;
    std::stable_sort(opened_mods_order_.begin(), opened_mods_order_.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    rebuild_mod_order_positions();

    for (std::size_t i = 0; i < count; ++i) {
        const ModManifest& manifest = opened_mods_[i].manifest;
        // A mod named in mod_order but not in enabled_mods was turned off and stays off. The
        // default counts only for mods the order does not name, such as newly added ones. The
        // final false keeps loading from queueing a save.
        if (enabled.contains(manifest.id) || (!listed[i] && manifest.enabled_by_default)) {
            enable_mod(manifest.id, true, false);
        }
    }
}

// Builds the inverse of opened_mods_order_, from mod index to position: the order 1, 2, 0 gives
// the positions 2, 0, 1. It has to run again after each change to the order. An index the order
// does not contain keeps the value no_loaded_game.
void ModContext::rebuild_mod_order_positions() {
    mod_order_positions_.assign(opened_mods_.size(), no_loaded_game);
    for (std::size_t position = 0; position < opened_mods_order_.size(); ++position) {
        const std::size_t index = opened_mods_order_[position];
        if (index < mod_order_positions_.size()) mod_order_positions_[index] = position;
    }
}

void ModContext::run_content_callbacks(ModHandle& mod, bool enabled) {
    for (std::size_t index : mod.content_type_indices) {
        if (index >= content_types_.size()) continue;
        const ModContentCallback& callback = enabled ? content_types_[index].on_enabled : content_types_[index].on_disabled;
        if (callback) callback(*this, mod);
    }
}

// Walks the required dependencies from `mod_id` down, adding every id it
// meets to `into`; ids of mods that are not opened are kept but not followed.
void ModContext::add_dependencies_of(const std::string& mod_id, std::set<std::string>& into, bool run_callbacks) {
    std::vector<std::string> stack{mod_id};
    while (!stack.empty()) {
        const std::string id = std::move(stack.back());
        stack.pop_back();
        auto mod = opened_mods_by_id_.find(id);
        if (mod == opened_mods_by_id_.end()) continue;
        for (const Dependency& dependency : opened_mods_[mod->second].manifest.dependencies) {
            // Skipping ids already in the set also ends the walk when dependencies form a cycle.
            if (dependency.optional || into.contains(dependency.mod_id)) continue;
            into.insert(dependency.mod_id);
            stack.push_back(dependency.mod_id);
            if (run_callbacks) {
                if (auto found = opened_mods_by_id_.find(dependency.mod_id); found != opened_mods_by_id_.end()) {
                    run_content_callbacks(opened_mods_[found->second], true);
                }
            }
        }
    }
}

// An unknown id is ignored. Once mods are loaded, a mod can change state only if it is runtime
// toggleable and meant for the loaded game; a refused request queues no save either.
void ModContext::enable_mod(const std::string& mod_id, bool enabled, bool trigger_save) {
    std::lock_guard lock(opened_mods_mutex_);
    auto it = opened_mods_by_id_.find(mod_id);
    if (it == opened_mods_by_id_.end()) return;
    ModHandle& mod = opened_mods_[it->second];
    const bool loaded = mods_loaded();
    if (loaded && !(mod.runtime_toggleable && mod.is_for_game(loaded_game_index_))) return;

    if (enabled) {
        // insert() reports whether the id is new, so enabling a mod twice does not run its
        // callbacks again.
        if (enabled_mods_.insert(mod_id).second) {
            if (loaded) run_content_callbacks(mod, true);
            add_dependencies_of(mod_id, auto_enabled_mods_, loaded);
        }
    } else if (enabled_mods_.erase(mod_id) != 0) {
        if (loaded) run_content_callbacks(mod, false);
        // The needed set is rebuilt from the mods that remain enabled, because dependencies can be
        // shared. If A and B both require L, disabling A keeps L, and disabling B as well drops
        // it.
        std::set<std::string> still_needed;
        for (const std::string& id : enabled_mods_) add_dependencies_of(id, still_needed, false);
        if (loaded) {
            for (const std::string& id : auto_enabled_mods_) {
                if (still_needed.contains(id)) continue;
                if (auto found = opened_mods_by_id_.find(id); found != opened_mods_by_id_.end()) {
                    run_content_callbacks(opened_mods_[found->second], false);
                }
            }
        }
        // Replaced only after the loop above has compared the old set with the new one.
        auto_enabled_mods_ = std::move(still_needed);
    }
    if (trigger_save) post_config_action(ModConfigQueueSave{});
}

}  // namespace portrt::mods
