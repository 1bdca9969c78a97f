#pragma once
// What the port tells the runtime about this game, and the pieces of start-up
// that main() is made of.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "portrt/context.hpp"
#include "portrt/game.hpp"
#include "portrt/version.hpp"
#include "skf/data_folder.hpp"

namespace skf {

inline constexpr const char* game_id = "skf.n64.us.1.0";
inline constexpr const char* mod_game_id = "skf";
inline constexpr uint32_t entry_vram = 0x8003AD80;
inline constexpr uint32_t initial_vi_mode_vram = 0x800DA6F0;
// The header bytes that name the required image's region and revision, for a
// build without its digest.
inline constexpr uint8_t header_region_usa = 'E';
inline constexpr uint8_t header_revision_1_0 = 0;

// 0.1.0-dev.
extern const portrt::Version project_version;

// Registers the game's translated-function section table with the runtime.
void register_translated_sections();

// The game's registry entry.
portrt::GameEntry game_entry();

// The game's on-init callback: sets the initial video mode before the entry
// function runs.
void on_game_init(uint8_t* rdram, portrt::RegisterContext* ctx);

// Name of the host thread of a game thread (host pointer to its record).
std::string game_thread_name(const void* thread_record);

// Index of the ROM argument in argv[1..argc-1]: the last one ending in .z64,
// .n64 or .v64 (lower or upper case).
std::optional<int> find_rom_argument(int argc, char** argv);

// Appends "--game" "skf" unless one of args[1..] already is "--game".
void add_default_game_argument(std::vector<std::string>& args);

// The reason printed for a rejected ROM.
std::string rom_rejection_reason(portrt::RomCheckResult result);

// Printed once, when a build without the image's digest accepts an image by
// its header: what was and was not checked, and how to configure the digest.
std::string rom_identified_by_header_notice();

}  // namespace skf
