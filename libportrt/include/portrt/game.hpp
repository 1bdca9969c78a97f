#pragma once
// The game registry, the configuration folder, ROM intake and the stored ROM,
// the game list, the "--game" / "--game-mode" arguments and the current game.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "portrt/context.hpp"
#include "portrt/version.hpp"

namespace portrt {

enum class SaveType : uint32_t {
    None = 0,
    Eeprom4k = 1,   // 512 bytes
    Eeprom16k = 2,  // 2 KiB
    Sram = 3,       // 32 KiB
    Flash = 4,      // 128 KiB
    All = 5,        // every kind, 128 KiB
};

// Gives the mod loader a decompressed image of a ROM whose code is packed.
using RomDecompressor = void (*)(std::vector<uint8_t>& out, std::span<const uint8_t> rom);

// A registered game.
struct GameEntry {
    uint64_t rom_hash = 0;           // XXH3-64 (seed 0) of the big-endian image
    std::string internal_name;       // header name at ROM offset 0x20, compared over its own length
    std::string display_name;        // required; shown in the game list
    std::string game_id;             // UTF-8 registry key; names the stored ROM and the save file
    std::string mod_game_id;         // id used by "--game" and by mods; empty: the game takes no mods
    SaveType save_type = SaveType::None;
    uint64_t unused_words[2] = {0, 0};
    uint8_t rom_name_flag = 0;
    // With no digest to compare against, an image is known by its header
    // alone: the internal name, the region byte at 0x3E and the revision byte
    // at 0x3F. rom_hash is then not consulted.
    bool identify_by_header = false;
    uint8_t header_region = 0;
    uint8_t header_revision = 0;
    RomDecompressor decompression_callback = nullptr;
    uint8_t has_compressed_code = 0;  // mods work on the decompressed image
    int64_t entry_address = 0;        // guest address of the entry function, sign-extended
    GuestFunction* entry_func = nullptr;
    GuestFunction* thread_init_callback = nullptr;  // run at the start of every game thread
    GuestFunction* on_init_callback = nullptr;      // run once during boot
    // When set, the mod loader recompiles hooked functions from the image the
    // callback makes of the ROM rather than from the ROM itself.
    bool use_code_image_callback = false;
    std::function<std::vector<uint8_t>(std::span<const uint8_t>)> code_image_callback;
};

// Result of select_rom.
// The largest cartridge: no ROM image, stored or patched, is larger.
inline constexpr uint64_t largest_rom_size = 64u << 20;

enum class RomCheckResult : int32_t {
    Accepted = 0,           // accepted and stored
    FileUnreadable = 1,     // missing or unreadable
    NotAnN64Rom = 2,
    WrongGame = 3,          // digest (or header identity) and header name differ
    UnsupportedRom = 4,
    WrongRevision = 5,      // header name matches, digest (or region or revision) differs
    GameNotRegistered = 6,
    StoreFailed = 7,        // right image, but the stored copy could not be written
    EmptyFile = 8,
    NotAFile = 9,           // a folder
    NotARegularFile = 10,   // a pipe, a socket or a device
    TooLarge = 11,          // larger than the largest cartridge (64 MiB)
};

// The folder all runtime files live under: stored ROMs, "saves", "mods",
// "mod_config" and "mods.json". Set once before registration.
void set_config_folder(std::filesystem::path folder);
std::filesystem::path get_config_folder();

// Registers a game. An empty display name is fatal. A second entry under the
// same game id is dropped. Always returns true.
bool register_game(const GameEntry& entry);

// The registered entry of a game id, or null. Entries are never removed, so
// the pointer stays valid for the whole run.
const GameEntry* find_game(const std::string& game_id);

// Where a game's stored ROM lives: "<game id>.z64" in the configuration folder.
std::filesystem::path stored_rom_path(const std::string& game_id);

// Checks a ROM image file for a registered game, normalises it to big-endian
// byte order and stores it as the game's stored ROM.
// Only regular files are read, and the first word is checked before the rest
// is; no outside file can block intake or exhaust memory.
RomCheckResult select_rom(const std::filesystem::path& rom_file, const std::string& game_id);
// The same; on StoreFailed `store_error` holds the host's reason.
RomCheckResult select_rom(const std::filesystem::path& rom_file, const std::string& game_id,
                          std::error_code& store_error);

// Checks the stored ROM of a game against its digest (or its header identity);
// a copy that fails (or is missing) is removed.
bool check_stored_rom(const GameEntry& entry);

// Checks the stored ROM of a registered game and makes it the ROM image.
bool load_stored_rom(const std::string& game_id);

// Whole-file helpers. read_file returns an empty vector when the file cannot
// be read. write_file creates or truncates and reports whether every byte
// reached the file.
std::vector<uint8_t> read_file(const std::filesystem::path& path);
bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// The project version, stored at start-up.
void set_project_version(const Version& version);
const Version& get_project_version();

// Recomputes the valid-ROM set: the registered games whose stored ROM passes
// its check. Start-up runs it once.
void compute_valid_roms();
bool has_valid_rom(const std::string& game_id);

// Prints every registered game to stderr.
void print_game_list();

// Handles "--game" <mod game id> and "--game-mode" <mode id>; starts the game
// when both resolve.
void parse_game_arguments(int argc, char** argv);

// Makes a game current and wakes everything waiting for a game to start.
void start_game(const std::string& game_id, const std::string& game_mode_id);

// The current game id. Only asked after a game was started; empty before.
std::string get_current_game_id();

// Forgets the current game id (when the runtime stops).
void clear_current_game_id();

// The game mode id given to start_game (empty when none was asked for).
std::string get_current_game_mode_id();

}  // namespace portrt
