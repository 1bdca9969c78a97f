#pragma once
// The cartridge's music and effects: a song for every number the game asks
// its music player for, and the three effect sets with their banks.

#include <cstdint>

#include "cartridge/cartridge.hpp"

namespace cartridge {

// Sound-archive entries 0 to 15 are songs: 0 is the start-up song that the
// audio set-up parses and the intro starts, 8 the song that goes with the
// title, 1 to 15 the in-game picks (9 to 15 the theme songs). The effect
// banks follow, so no song number can land on a bank.
inline constexpr uint32_t song_count = 16;
inline constexpr uint32_t title_song = 8;
inline constexpr uint32_t banks_per_set = 2;
inline constexpr uint32_t first_bank_entry = song_count;

// Effect sets in the order their banks follow the songs, and the tables
// of their effects, in data that no Part gives another use.
inline constexpr uint32_t effects_per_set = 64;
inline constexpr uint32_t effect_table_area = 0x800CD000;
inline constexpr uint32_t effect_table_stride = 0x400;

// The audio-data archive: the two instrument cycles and the effects' tone.
inline constexpr uint32_t effect_tone_entry = 2;
inline constexpr uint32_t effect_tone_samples = 9000;

// The cartridge carries no audio microcode: the game's own comes only from
// a player's image. Runs of the cartridge therefore choose the high-level
// audio path (audio_microcode = hle); on the recompiled path the first audio
// task fails and the program ends with the runner's message.
void plant_sound_data(Cartridge& c);

}  // namespace cartridge
