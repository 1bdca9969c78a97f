// Sound files, archives and audio game data for tests.

#include "support/sound_files.hpp"

#include <cmath>
#include <stdexcept>

#include "game/audio_lib.hpp"
#include "game/game_audio.hpp"

namespace test_support {

namespace {

// Builds the bytes of songs, effect banks and samples, and plants them in a test ROM with the
// tables the audio code reads. Entry specs become fixed-size records behind a common header.
// EventWriter produces event bytes, which go into a bank as they are, or through LzStream into a
// song. place_sound_archives then puts the finished files into two archives, and the plant
// functions write descriptors and constants at their own addresses. plant_boot_sound runs the
// whole path with one small song and one effect.
void le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 3; k >= 0; --k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void le16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Fourteen bytes come before the entries: a big-endian tag, two single bytes, then the length and
// a zero word, both little-endian. The entry count is cut to one byte, so 256 entries would be
// written as 0.
std::vector<uint8_t> header(uint8_t kind, std::size_t entries, uint32_t length) {
    std::vector<uint8_t> out;
    be32(out, 0x534E4430);
    out.push_back(kind);
    out.push_back(static_cast<uint8_t>(entries));
    le32(out, length);
    le32(out, 0);
    return out;
}

}  // namespace

// Each record is 16 bytes, three words and two halfwords, all little-endian.
std::vector<uint8_t> sound_entry_bytes(const SoundEntrySpec& e) {
    std::vector<uint8_t> out;
    le32(out, e.samples);
    le32(out, e.loop_start);
    le32(out, e.loop_end);
    le16(out, e.flags);
    le16(out, e.source);
    return out;
}

std::vector<uint8_t> song_file(uint8_t voices, const std::vector<SoundEntrySpec>& instruments, uint32_t song_length,
                               std::span<const uint8_t> packed_stream) {
    // The length covers the song-length word as well as the packed stream, hence the extra 4.
    std::vector<uint8_t> out = header(voices, instruments.size(), static_cast<uint32_t>(packed_stream.size() + 4));
    for (const SoundEntrySpec& e : instruments) {
        const std::vector<uint8_t> b = sound_entry_bytes(e);
        out.insert(out.end(), b.begin(), b.end());
    }
    // This word is big-endian, unlike the lengths in the header.
    be32(out, song_length);
    out.insert(out.end(), packed_stream.begin(), packed_stream.end());
    return out;
}

std::vector<uint8_t> bank_file(uint8_t kind, const std::vector<SoundEntrySpec>& entries,
                               std::span<const uint8_t> script) {
    // The script is stored unpacked with no length word before it, so its own size is the header's
    // length.
    std::vector<uint8_t> out = header(kind, entries.size(), static_cast<uint32_t>(script.size()));
    for (const SoundEntrySpec& e : entries) {
        const std::vector<uint8_t> b = sound_entry_bytes(e);
        out.insert(out.end(), b.begin(), b.end());
    }
    out.insert(out.end(), script.begin(), script.end());
    return out;
}

LzStream& LzStream::literals(std::span<const uint8_t> bytes) {
    // Each run holds at most 16 bytes behind a control byte of n - 1, so the control's high nibble
    // stays 0. Twenty bytes become 0x0F with 16 bytes, then 0x03 with 4. An empty span adds
    // nothing.
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        const std::size_t n = std::min<std::size_t>(16, bytes.size() - at);
        bytes_.push_back(static_cast<uint8_t>(n - 1));
        bytes_.insert(bytes_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    return *this;
}

LzStream& LzStream::copy(uint32_t window_index, uint32_t count) {
    // With count at least 3, the high nibble is 1 to 15 and can't be mistaken for a literal run.
    // copy(0x123, 5) gives 0x31 0x23: 5 - 2 = 3, then the 12-bit index.
    if (count < 3 || count > 17 || window_index > 0xFFF) throw std::invalid_argument("LzStream::copy");
    bytes_.push_back(static_cast<uint8_t>(((count - 2) << 4) | (window_index >> 8)));
    bytes_.push_back(static_cast<uint8_t>(window_index));
    return *this;
}

EventWriter& EventWriter::skip(uint8_t slots) { return raw(static_cast<uint8_t>(0x80 | slots)); }

EventWriter& EventWriter::raw(uint8_t b) {
    bytes_.push_back(b);
    return *this;
}

EventWriter& EventWriter::event(const SoundEvent& ev) {
    bytes_.push_back(ev.e);
    // With the top bit set the byte stands alone, the form skip() writes, so no fields may follow.
    if (ev.e & 0x80) return *this;
    // Each flag bit announces one field, and the fields must follow in this order. For 0x2A, bits
    // 0x20 and 0x08 add velocity and instrument, giving three bytes; bit 0x02 adds none.
    if (ev.e & 0x40) le16(bytes_, ev.note);
    if (ev.e & 0x20) bytes_.push_back(ev.velocity);
    if (ev.e & 0x10) bytes_.push_back(ev.pan);
    if (ev.e & 0x08) bytes_.push_back(ev.instrument);
    if (ev.e & 0x04) bytes_.push_back(ev.offset);
    if (ev.e & 0x01) {
        bytes_.push_back(ev.extension);
        // Tempo and mark depend on bits of the extension byte, so they can appear only when bit
        // 0x01 of the event is set.
        if (ev.extension & 0x40) bytes_.push_back(ev.tempo);
        if (ev.extension & 0x20) bytes_.push_back(ev.mark);
    }
    return *this;
}

std::vector<uint8_t> samples8(std::span<const int8_t> s) {
    std::vector<uint8_t> out;
    for (int8_t v : s) out.push_back(static_cast<uint8_t>(v));
    return out;
}

std::vector<uint8_t> samples16(std::span<const int16_t> s) {
    std::vector<uint8_t> out;
    // Little-endian two's complement: -2 becomes FE FF.
    for (int16_t v : s) le16(out, static_cast<uint16_t>(v));
    return out;
}

void place_sound_archives(RomFixture& rom, const std::vector<std::vector<uint8_t>>& sound_entries,
                          const std::vector<std::vector<uint8_t>>& audio_entries) {
    std::vector<RomFixture::ArchiveEntry> sound, audio;
    for (const auto& d : sound_entries) sound.push_back({d, false, 0});
    for (const auto& d : audio_entries) audio.push_back({d, false, 0});
    // The sound archive may end exactly where the audio data begins, but not beyond. It is already
    // written when this throws.
    if (rom.archive(sound_archive_rom, sound) > audio_data_archive_rom) {
        throw std::length_error("sound archive runs into the audio-data archive");
    }
    rom.archive(audio_data_archive_rom, audio);
}

void plant_sfx_set(RomFixture& rom, uint32_t desc, const SfxSetSpec& set) {
    rom.u32(desc + game::SfxSetDesc::effects_offset, set.effects);
    rom.u16(desc + game::SfxSetDesc::bank_count_offset, set.banks);
    rom.u16(desc + game::SfxSetDesc::first_entry_offset, set.first_entry);
    rom.u32(desc + game::SfxSetDesc::block_offset, 0);
    rom.u16(desc + game::SfxSetDesc::base_id_offset, set.base_id);
    rom.u32(desc + game::SfxSetDesc::reserve_offset, set.reserve);
}

void plant_effect(RomFixture& rom, uint32_t table, uint8_t effect, uint8_t priority, std::vector<uint8_t> part_banks) {
    // Records are 11 bytes apart: three leading bytes and eight bank slots. Effect 2 starts at
    // table + 22, with its banks from table + 25.
    const uint32_t at = table + 11u * effect;
    rom.u8(at, 0);
    rom.u8(at + 1, static_cast<uint8_t>(part_banks.size()));
    rom.u8(at + 2, priority);
    // Stopping at eight keeps the banks out of the next effect's record. Slots without a bank are
    // not written.
    for (std::size_t j = 0; j < part_banks.size() && j < 8; ++j) rom.u8(at + 3 + static_cast<uint32_t>(j), part_banks[j]);
}

void plant_audio_game_data(RomFixture& rom) {
    namespace ad = game::audio_data;
    for (int32_t i = 0; i < 128; ++i) {
        // The square root makes the squared gain fall linearly, from 32767 at i = 0 to 0 at i =
        // 127.
        rom.u16(ad::gain_table + 2 * static_cast<uint32_t>(i),
                static_cast<uint16_t>(std::lround(32767.0 * std::sqrt((127.0 - i) / 127.0))));
    }
    // Base-2 logarithms of 8/16 to 15/16: entry 0 is -1 and entry 4 is about -0.415.
    for (uint32_t k = 0; k < 8; ++k) rom.f64(ad::log_table + 8 * k, std::log2((8.0 + k) / 16.0));
    // The natural logarithm of 2.
    rom.f64(ad::ramp_scale, 0.6931471805599453);
    rom.f64(ad::ramp_fraction, 65536.0);
    rom.f64(ad::time_per_second, audio_game_data::time_per_second);
    rom.f64(ad::samples_time, audio_game_data::time_per_second);
    rom.f64(ad::pitch_clamp_limit, 1.99996);
    rom.f32(ad::pitch_clamp_value, 1.9999f);
    rom.f64(ad::chorus_depth_scale, 100.0);
    rom.f64(ad::chorus_depth_scale_run, 250.0);
    // Kind 1: one plain section.
    const uint32_t kind1[] = {1, 1000, 0, 400, 0x1000, 0x2000, 0x3000, 0, 0, 0};
    for (uint32_t k = 0; k < std::size(kind1); ++k) rom.u32(game::reverb_tables::kind1 + 4 * k, kind1[k]);
    namespace ga = game::game_audio;
    for (uint32_t o = 0; o < 4; ++o) rom.u32(ga::octave_table + 4 * o, audio_game_data::octave[o]);
    // Music and effects read separate copies of the constants, planted here with equal values.
    for (uint32_t base : {ga::music_pitch_constants, ga::sfx_pitch_constants}) {
        rom.f64(base, audio_game_data::k1);
        rom.f64(base + 8, audio_game_data::k2);
        rom.f64(base + 16, audio_game_data::k3);
    }
    rom.u32(ga::sfx_period, audio_game_data::sfx_period);
}

void plant_boot_sound(RomFixture& rom) {
    plant_audio_game_data(rom);
    LzStream stream;
    // Four bytes: 2A 64 00 for the event, then 80 for the skip.
    const std::vector<uint8_t> events = EventWriter{}.event({.e = 0x2A, .velocity = 100, .instrument = 0}).skip(0).bytes();
    stream.literals(events);
    const std::vector<int8_t> wave = {0, 40, 80, 40, 0, -40, -80, -40};
    // The song length is the unpacked 4 bytes, while the packed stream is 5 because of its control
    // byte, so the header's length is 9.
    const std::vector<uint8_t> song = song_file(1, {{8, 0, 0, 0, 0}}, static_cast<uint32_t>(events.size()), stream.bytes());
    const std::vector<uint8_t> script = EventWriter{}.event({.e = 0x2A, .velocity = 200, .instrument = 0}).bytes();
    const std::vector<uint8_t> bank = bank_file(0, {{8, 0, 0, 0, 1}}, script);
    // The order fixes the indices: the song is sound entry 0 and the bank entry 1, which the
    // effect set below names as its first entry.
    place_sound_archives(rom, {song, bank}, {samples8(wave), samples8(wave)});
    constexpr uint32_t effects = 0x800D3B60;  // a table inside the game's data, where the test wants it
    plant_sfx_set(rom, game::game_audio::sfx_set_intro, {effects, 1, 1, 0, 0x200});
    plant_effect(rom, effects, 0, 50, {0});
}

}  // namespace test_support
