// The game registry, the configuration folder, the project version, the
// valid-ROM set, the current game and the game arguments.

#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "hostos/errors.hpp"
#include "portrt/execution.hpp"
#include "portrt/game.hpp"
#include "portrt/game_status.hpp"
#include "portrt/mods/mod_context.hpp"

namespace portrt {

namespace {

// Where the missing-display-name check reports itself.
constexpr const char* register_game_source_file = "libportrt/src/portrt";
constexpr int register_game_source_line = 78;

// 64-bit FNV-1a over the bytes of an id.
struct Fnv1a {
    std::size_t operator()(std::string_view s) const {
        uint64_t h = 0xCBF29CE484222325ULL;
        // Bytes are taken as unsigned because a plain char above 0x7F could be sign-extended and
        // flip the upper bits of h in the XOR.
        for (unsigned char c : s) {
            h ^= c;
            h *= 0x100000001B3ULL;
        }
        return static_cast<std::size_t>(h);
    }
};

struct Registry {
    std::mutex mutex;
    std::deque<GameEntry> entries;  // registration order; never shrinks, so addresses stay valid
    // Points into entries. Adding to the end of a deque keeps references to its elements valid, so
    // the pointers handed out by find_game survive later registrations.
    std::unordered_map<std::string, const GameEntry*, Fnv1a> by_id;
};

struct CurrentGame {
    std::mutex mutex;
    // Without a value while no game is chosen. start_game sets it and clear_current_game_id resets
    // it.
    std::optional<std::string> game_id;
    std::string game_mode_id;
};

// Like the other accessors here, holds its object as a function-local static, built on first use,
// so a caller running during static initialization still finds it constructed.
Registry& registry() {
    static Registry r;
    return r;
}

CurrentGame& current_game() {
    static CurrentGame c;
    return c;
}

std::filesystem::path& config_folder() {
    static std::filesystem::path folder;
    return folder;
}

Version& project_version() {
    static Version v;
    return v;
}

std::unordered_set<std::string, Fnv1a>& valid_roms() {
    static std::unordered_set<std::string, Fnv1a> set;
    return set;
}

// A copy of every registered entry, in registration order.
std::vector<GameEntry> registered_games() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // The copy is made under the lock and used after it, so callers can check ROM files or print
    // without holding up other registry users.
    return {r.entries.begin(), r.entries.end()};
}

void print_mode_list(const std::vector<mods::ModDetails>& modes) {
    for (const auto& mode : modes) {
        // Either flag makes a mode selectable; parse_game_arguments applies the same test before
        // it accepts one.
        bool enabled = mods::is_mod_enabled(mode.id) || mods::is_mod_auto_enabled(mode.id);
        std::fprintf(stderr, "\"%s\" (%s)%s\n", mode.id.c_str(), mode.display_name.c_str(),
                     enabled ? "" : " (Disabled)");
    }
}

}  // namespace

void set_config_folder(std::filesystem::path folder) { config_folder() = std::move(folder); }

std::filesystem::path get_config_folder() { return config_folder(); }

// A second entry with a known game_id is ignored and the first one stays, but its mod_game_id is
// still passed on and the result is true either way.
bool register_game(const GameEntry& entry) {
    if (entry.display_name.empty()) {
        hostos::fatal_message("Game display name was not set.", register_game_source_file, register_game_source_line,
                              "register_game");
    }
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        if (!r.by_id.contains(entry.game_id)) {
            r.entries.push_back(entry);
            // The pointer must be to the stored copy, not to the caller's entry, which may go away
            // after the call.
            r.by_id.emplace(entry.game_id, &r.entries.back());
        }
    }
    // Runs after the inner block has released the registry lock, so that lock is not held while
    // the mod context is in use.
    if (!entry.mod_game_id.empty()) {
        mods::with_mod_context([&](mods::ModContext& c) { c.register_game_id(entry.mod_game_id); });
    }
    return true;
}

const GameEntry* find_game(const std::string& game_id) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.by_id.find(game_id);
    return it == r.by_id.end() ? nullptr : it->second;
}

std::filesystem::path stored_rom_path(const std::string& game_id) {
    // Going through u8string makes the path read the id's bytes as UTF-8 instead of the host's
    // narrow encoding. An id "abc" gives "abc.z64" in the configuration folder.
    return get_config_folder() / std::filesystem::path(std::u8string(game_id.begin(), game_id.end()) + u8".z64");
}

void set_project_version(const Version& version) { project_version() = version; }

const Version& get_project_version() { return project_version(); }

// Rebuilds the set from nothing, so a game whose stored ROM no longer passes drops out. Games
// registered afterwards count as having no ROM until the next call.
void compute_valid_roms() {
    auto& set = valid_roms();
    set.clear();
    for (const auto& entry : registered_games()) {
        if (check_stored_rom(entry)) set.insert(entry.game_id);
    }
}

// Answers from the last compute_valid_roms and does not look at the disk.
bool has_valid_rom(const std::string& game_id) { return valid_roms().contains(game_id); }

void print_game_list() {
    for (const auto& entry : registered_games()) {
        // Shows mod_game_id rather than game_id because that is the value parse_game_arguments
        // compares with --game.
        std::fprintf(stderr, "\"%s\" (%s)%s\n", entry.mod_game_id.c_str(), entry.display_name.c_str(),
                     has_valid_rom(entry.game_id) ? "" : " (No ROM)");
    }
}

// Collects the options first and judges them afterwards, so --game and --game-mode may come in
// either order. Unknown arguments are skipped and a repeated option with a value replaces the
// earlier one. The game starts only if the game and any requested mode pass their checks;
// otherwise the choices go to stderr.
void parse_game_arguments(int argc, char** argv) {
    enum class ModeRequest { None, WithoutValue, WithValue };
    std::optional<std::string> game_arg;
    ModeRequest mode_request = ModeRequest::None;
    std::string mode_arg;

    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--game") {
            if (i + 1 < argc) {
                // The following argument is consumed whatever it looks like: in "--game
                // --game-mode x" the game is named "--game-mode" and x is skipped.
                game_arg = argv[++i];
            } else {
                std::fprintf(stderr, "No argument was specified for the game. Possible options are:\n");
                print_game_list();
            }
        } else if (arg == "--game-mode") {
            if (i + 1 < argc) {
                mode_request = ModeRequest::WithValue;
                mode_arg = argv[++i];
            } else {
                mode_request = ModeRequest::WithoutValue;
                mode_arg.clear();
            }
        }
    }

    if (!game_arg) {
        if (mode_request == ModeRequest::WithoutValue) {
            std::fprintf(stderr,
                         "No argument was specified for the game mode. The game must be specified first to show the "
                         "options.\n");
        }
        return;
    }

    std::optional<std::string> chosen_game;
    for (const auto& entry : registered_games()) {
        // The command line names a mod_game_id, while the rest of the start works with game_id.
        // The loop stops at the first match, so among entries sharing a mod_game_id the earliest
        // registered decides, even if it has no ROM.
        if (entry.mod_game_id != *game_arg) continue;
        if (has_valid_rom(entry.game_id)) {
            chosen_game = entry.game_id;
        } else {
            std::fprintf(stderr, "Game \"%s\" does not have a valid ROM. Please select a ROM on the launcher first.\n",
                         game_arg->c_str());
        }
        break;
    }
    if (!chosen_game) {
        std::fprintf(stderr, "Game \"%s\" is not available. Possible options are:\n", game_arg->c_str());
        print_game_list();
        return;
    }

    // Stays empty when no mode was asked for, and start_game then records an empty mode id.
    std::string chosen_mode;
    if (mode_request != ModeRequest::None) {
        std::vector<mods::ModDetails> modes;
        for (auto& details : mods::get_mod_details(*game_arg)) {
            // Only mods marked as custom game modes are candidates, so naming an ordinary mod ends
            // in the "not available" message.
            if (details.custom_gamemode) modes.push_back(std::move(details));
        }
        if (mode_request == ModeRequest::WithoutValue) {
            std::fprintf(stderr, "No argument was specified for the game mode. Possible options are:\n");
            print_mode_list(modes);
            return;
        }
        bool found = false;
        for (const auto& mode : modes) {
            if (mode.id != mode_arg) continue;
            if (mods::is_mod_enabled(mode.id) || mods::is_mod_auto_enabled(mode.id)) {
                found = true;
            } else {
                std::fprintf(stderr, "Game mode \"%s\" is disabled. Please enable it on the mods menu first.\n",
                             mode_arg.c_str());
            }
            // A disabled mode leaves found false, so its own message is followed by the general
            // one with the list.
            break;
        }
        if (!found) {
            std::fprintf(stderr, "Game mode \"%s\" is not available. Possible options are:\n", mode_arg.c_str());
            print_mode_list(modes);
            return;
        }
        chosen_mode = mode_arg;
    }

    start_game(*chosen_game, chosen_mode);
}

void start_game(const std::string& game_id, const std::string& game_mode_id) {
    // Looked up before the current-game lock is taken, so the registry lock and this one are not
    // held together. An unknown id gives null here and a null thread init callback below.
    const GameEntry* game = find_game(game_id);
    auto& c = current_game();
    std::lock_guard lock(c.mutex);
    c.game_mode_id = game_mode_id;
    c.game_id = game_id;
    set_thread_init_callback(game != nullptr ? game->thread_init_callback : nullptr);
    // Comes after the ids and the callback are stored, so a thread that reacts to the Running
    // status finds them in place.
    set_game_status(GameStatus::Running);
    mods::set_latest_game_mode(game_mode_id);
}

std::string get_current_game_id() {
    auto& c = current_game();
    std::lock_guard lock(c.mutex);
    return c.game_id.value_or(std::string());
}

// Forgets the id and the callback only. The mode id stays readable through
// get_current_game_mode_id until the next start_game, and the game status is not touched.
void clear_current_game_id() {
    auto& c = current_game();
    std::lock_guard lock(c.mutex);
    c.game_id.reset();
    set_thread_init_callback(nullptr);
}

std::string get_current_game_mode_id() {
    auto& c = current_game();
    std::lock_guard lock(c.mutex);
    return c.game_mode_id;
}

}  // namespace portrt
