// The cartridge's music and effects. Every song number the game plays is a
// song (the start-up song, the title's, the in-game picks), the effect banks
// lie past the songs, and the intro, menu and play effect sets name their
// banks and an effect table each.
#include "cartridge/sound_data.hpp"

#include <cmath>
#include <vector>

#include "game/game_audio.hpp"
#include "support/sound_files.hpp"

namespace cartridge {

namespace {

using test_support::EventWriter;
using test_support::SoundEntrySpec;

// Instruments of the songs: audio-data entry 0 an 8-bit cycle of 64, entry
// 1 a 16-bit cycle of 128, both looped whole.
constexpr SoundEntrySpec cycle8{.samples = 64, .loop_start = 0, .loop_end = 64, .flags = 4, .source = 0};
constexpr SoundEntrySpec cycle16{.samples = 128, .loop_start = 0, .loop_end = 128, .flags = 5, .source = 1};

std::vector<uint8_t> sine8() {
    std::vector<int8_t> s(64);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int8_t>(std::lround(90.0 * std::sin(i * 2 * M_PI / 64)));
    return test_support::samples8(s);
}
std::vector<uint8_t> sine16() {
    std::vector<int16_t> s(128);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(std::lround(20000.0 * std::sin(i * 2 * M_PI / 128)));
    return test_support::samples16(s);
}
// A falling tone that dies away: what every effect plays, at its own pitch.
std::vector<uint8_t> effect_tone() {
    std::vector<int16_t> s(effect_tone_samples);
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(s.size());
        phase += 2 * M_PI * (0.06 - 0.04 * t);
        s[i] = static_cast<int16_t>(std::lround(24000.0 * (1.0 - t) * std::sin(phase)));
    }
    return test_support::samples16(s);
}

// A note's value is the sample step times 4096 in its low 14 bits (octave
// 0): 4096 plays a sample at its own rate. Semitones count from there.
uint16_t note_value(int semitones) { return static_cast<uint16_t>(std::lround(4096.0 * std::exp2(semitones / 12.0))); }

// Sixteen notes of a phrase, each song its own key and instrument; the first
// player loops its song, so the phrase repeats while the song plays.
std::vector<uint8_t> song(uint32_t number) {
    static constexpr int phrase[] = {-12, -8, -5, 0, -5, -8, -10, -7, -3, 2, -3, -7, -12, -5, -8, -12};
    const uint8_t instrument = number % 2 == 0 ? 0 : 1;
    EventWriter events;
    for (const int note : phrase) {
        events.event({.e = 0x6A, .note = note_value(note + static_cast<int>(number % 7)), .velocity = 100, .instrument = instrument});
        events.skip(6);
    }
    test_support::LzStream stream;
    stream.literals(events.bytes());
    return test_support::song_file(1, {cycle8, cycle16}, static_cast<uint32_t>(events.bytes().size()), stream.bytes());
}

// A bank of one sample, the effect tone, and a script that holds its note
// long enough to be heard before the script's end frees the channel.
std::vector<uint8_t> effect_bank(int note) {
    const SoundEntrySpec tone{.samples = effect_tone_samples, .loop_start = 0, .loop_end = 0, .flags = 1,
                              .source = static_cast<uint16_t>(effect_tone_entry)};
    EventWriter script;
    script.event({.e = 0x6A, .note = note_value(note), .velocity = 200, .instrument = 0}).skip(20);
    return test_support::bank_file(0, {tone}, script.bytes());
}

struct EffectSet {
    uint32_t desc;
    int base_note;
};
constexpr EffectSet effect_sets[] = {
    {game::game_audio::sfx_set_intro, -5},
    {game::game_audio::sfx_set_menu, 0},
    {game::game_audio::sfx_set_play, 3},
};

// Room for a set's bank records and scripts and its one sample, which the
// parser advances past at two bytes a sample even where it keeps one.
constexpr uint32_t set_reserve = 0x6000;

}  // namespace

// The sound and audio-data archives, and the start-up effect set the boot
// data names in place of its own.
void plant_sound_data(Cartridge& c) {
    std::vector<std::vector<uint8_t>> sound_bytes, audio_bytes = {sine8(), sine16(), effect_tone()};
    for (uint32_t n = 0; n < song_count; ++n) sound_bytes.push_back(song(n));
    for (uint32_t s = 0; s < std::size(effect_sets); ++s) {
        const EffectSet& set = effect_sets[s];
        const auto first = static_cast<uint16_t>(sound_bytes.size());
        for (uint32_t b = 0; b < banks_per_set; ++b) {
            sound_bytes.push_back(effect_bank(set.base_note + 5 * static_cast<int>(b)));
        }
        const uint32_t table = effect_table_area + effect_table_stride * s;
        test_support::plant_sfx_set(c.rom, set.desc, {table, banks_per_set, first, 0, set_reserve});
        for (uint32_t e = 0; e < effects_per_set; ++e) {
            test_support::plant_effect(c.rom, table, static_cast<uint8_t>(e), 50, {static_cast<uint8_t>(e % banks_per_set)});
        }
    }

    std::map<uint32_t, test_support::PlantedEntry>& sound = c.archives[test_support::sound_archive_rom];
    std::map<uint32_t, test_support::PlantedEntry>& audio = c.archives[test_support::audio_data_archive_rom];
    sound.clear();
    audio.clear();
    for (uint32_t i = 0; i < sound_bytes.size(); ++i) sound[i] = {sound_bytes[i], false};
    for (uint32_t i = 0; i < audio_bytes.size(); ++i) audio[i] = {audio_bytes[i], false};
    test_support::place_sound_archives(c.rom, sound_bytes, audio_bytes);
}

}  // namespace cartridge
