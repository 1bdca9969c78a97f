#pragma once
// Sound files for tests: songs (header, little-endian entries, big-endian
// song length, an LZ stream of literals and copies), effect banks, the event
// bytes of song ticks and effect scripts, 8- and 16-bit samples, the sound and
// audio-data archives they live in, the effect-set descriptors and the game
// data the audio code reads.

#include <cstdint>
#include <span>
#include <vector>

#include "support/rom_fixture.hpp"

namespace test_support {

// The archives' ROM offsets.
inline constexpr uint32_t sound_archive_rom = 0x5B9AB0;
inline constexpr uint32_t audio_data_archive_rom = 0x7C1960;

struct SoundEntrySpec {
    uint32_t samples = 0;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    uint16_t flags = 0;   // 1 16-bit source, 4 looped, 8 mirrored guard
    uint16_t source = 0;  // audio-data archive entry (for effects also the sample id)
};

// Little-endian entry bytes (16 each), as both kinds of file hold them.
std::vector<uint8_t> sound_entry_bytes(const SoundEntrySpec& e);

// A song file: header {BE word 0, voices, N, LE length L, LE word}, the N
// entries, then L bytes: the BE song length and the packed stream.
std::vector<uint8_t> song_file(uint8_t voices, const std::vector<SoundEntrySpec>& instruments, uint32_t song_length,
                               std::span<const uint8_t> packed_stream);

// An effect bank: header with its kind, N entries, then the script.
std::vector<uint8_t> bank_file(uint8_t kind, const std::vector<SoundEntrySpec>& entries,
                               std::span<const uint8_t> script);

// The unpacker's stream: literal runs of up to 16 bytes, and copies of 3 to
// 17 bytes from an absolute window index.
class LzStream {
public:
    LzStream& literals(std::span<const uint8_t> bytes);
    LzStream& copy(uint32_t window_index, uint32_t count);
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// One event of the song and script language; operands are written in the
// order the event byte's bits ask for them.
struct SoundEvent {
    uint8_t e = 0;
    uint16_t note = 0;       // bit 6
    uint8_t velocity = 0;    // bit 5
    uint8_t pan = 0;         // bit 4
    uint8_t instrument = 0;  // bit 3
    uint8_t offset = 0;      // bit 2
    uint8_t extension = 0;   // bit 0
    uint8_t tempo = 0;       // extension bit 6
    uint8_t mark = 0;        // extension bit 5
};
class EventWriter {
public:
    EventWriter& skip(uint8_t slots);  // 0x80 | slots
    EventWriter& event(const SoundEvent& ev);
    EventWriter& raw(uint8_t b);
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Samples as the audio-data archive holds them.
std::vector<uint8_t> samples8(std::span<const int8_t> s);
std::vector<uint8_t> samples16(std::span<const int16_t> s);  // little-endian

// Writes the sound archive (entry i = sound_entries[i]) and the audio-data
// archive, both unpacked.
void place_sound_archives(RomFixture& rom, const std::vector<std::vector<uint8_t>>& sound_entries,
                          const std::vector<std::vector<uint8_t>>& audio_entries);

// An SfxSetDesc at its guest address, and one SfxEffectDesc of its table.
struct SfxSetSpec {
    uint32_t effects = 0;
    uint16_t banks = 0;
    uint16_t first_entry = 0;
    uint16_t base_id = 0;
    uint32_t reserve = 0;
};
void plant_sfx_set(RomFixture& rom, uint32_t desc, const SfxSetSpec& set);
void plant_effect(RomFixture& rom, uint32_t table, uint8_t effect, uint8_t priority, std::vector<uint8_t> part_banks);

// The game data the audio library and the players read: the library's time
// and ramp constants, gain and log tables and reverb tables, the octave table,
// the two sets of pitch constants and the effect tick period. Values are
// synthetic but well formed (client times in microseconds).
namespace audio_game_data {
inline constexpr double time_per_second = 1000000.0;
inline constexpr uint32_t octave[4] = {0, 0, 0, 0};
// Pitch constants: r = (K1 / g) × K2 / K3; with these the ratio is 1.0 at g = 14318184 / 4096.
inline constexpr double k1 = 3495.65, k2 = 1.0, k3 = 1.0;
inline constexpr uint32_t sfx_period = 16667;
}  // namespace audio_game_data
void plant_audio_game_data(RomFixture& rom);

// A minimal but complete sound set-up for a boot: sound entry 0 a song of one
// instrument (audio-data entry 0) and the start-up effect set with one bank
// (sound entry 1).
void plant_boot_sound(RomFixture& rom);

}  // namespace test_support
