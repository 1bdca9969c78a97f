#pragma once
// The game's own audio code around the library: sound-data readers and the
// song unpacker, the music and effect players with their command queues, the
// audio manager thread and the game's audio set-up.

#include <cstdint>

#include "game/kit.hpp"

namespace game {

// ---------------------------------------------------------------------------
// Records.

struct UnpackState : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x1010;
    static constexpr uint32_t window_offset = 0x0004;
    static constexpr uint32_t window_bytes = 4096;
    GUEST_FIELD(uint32_t, source, 0x0000)
    GUEST_FIELD(uint32_t, read_offset, 0x1004)
    GUEST_FIELD(uint32_t, write_position, 0x1008)
    GUEST_FIELD(uint8_t, mode, 0x100C)
    GUEST_FIELD(uint8_t, run_left, 0x100D)
    GUEST_FIELD(uint16_t, copy_position, 0x100E)
    uint32_t window(uint32_t i) const { return at(window_offset + i); }
};

// The parsed 16-byte forms of a sound file's header and entries.
struct SoundFileHeader : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 16;
    static constexpr uint32_t file_bytes = 14;
    GUEST_FIELD(uint32_t, word_0, 0x0)
    GUEST_FIELD(uint8_t, kind, 0x4)          // songs: voice count
    GUEST_FIELD(uint8_t, entry_count, 0x5)
    GUEST_FIELD(uint32_t, data_length, 0x8)
    GUEST_FIELD(uint32_t, word_c, 0xC)
};

struct SoundFileEntry : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 16;
    static constexpr uint16_t flag_16bit = 0x1, flag_looped = 0x4, flag_mirrored = 0x8;
    GUEST_FIELD(uint32_t, sample_count, 0x0)
    GUEST_FIELD(uint32_t, loop_start, 0x4)
    GUEST_FIELD(uint32_t, loop_end, 0x8)
    GUEST_FIELD(uint16_t, flags, 0xC)
    GUEST_FIELD(uint16_t, source, 0xE)
};

// 66 WaveTables with the slots' full samples and loops beside them.
struct SampleTable : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0xC60;
    static constexpr uint32_t slots = 66;
    GUEST_ARRAY(uint32_t, base, 0x528, 66)
    GUEST_ARRAY(uint32_t, length, 0x630, 66)
    GUEST_ARRAY(uint32_t, loop_start_copy, 0x738, 66)
    GUEST_ARRAY(uint32_t, loop_end_copy, 0x840, 66)
    static constexpr uint32_t loops_offset = 0x948;
    uint32_t wave(uint32_t i) const { return at(20 * i); }
    uint32_t loop(uint32_t i) const { return at(loops_offset + 12 * i); }
};

struct PlayerVoice : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 44;
    GUEST_FIELD(uint32_t, hard_voice, 0x08)
    GUEST_FIELD(int16_t, half_14, 0x14)
    GUEST_FIELD(uint32_t, wave, 0x1C)
    GUEST_FIELD(float, pitch, 0x20)
    GUEST_FIELD(int16_t, volume, 0x24)
    GUEST_FIELD(uint8_t, pan, 0x26)
    GUEST_FIELD(uint8_t, active, 0x27)
    GUEST_FIELD(int16_t, velocity, 0x28)
};

struct MusicPlayer : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x15A0;
    static constexpr uint32_t voices_max = 16;
    static constexpr uint32_t instruments_max = 64;
    static constexpr uint32_t song_area_bytes = 773920;
    static constexpr uint32_t entries_offset = 0x018;
    static constexpr uint32_t header_offset = 0x418;
    static constexpr uint32_t unpack_offset = 0x458;
    GUEST_FIELD(uint32_t, client_data, 0x004)
    GUEST_FIELD(uint32_t, client_handler, 0x008)
    GUEST_FIELD(uint32_t, driver, 0x014)
    GUEST_FIELD(uint8_t, voice_count_byte, 0x41C)
    GUEST_FIELD(uint8_t, instrument_count, 0x41D)
    GUEST_FIELD(uint32_t, stream_length, 0x420)
    GUEST_ARRAY(uint8_t, voice_instrument, 0x428, 16)
    GUEST_FIELD(uint32_t, sample_table, 0x438)
    GUEST_FIELD(uint32_t, voices, 0x43C)
    GUEST_FIELD(int32_t, voice_count, 0x440)
    GUEST_FIELD(uint32_t, stream, 0x444)
    GUEST_FIELD(uint32_t, restart, 0x448)
    GUEST_FIELD(uint32_t, heap_stream, 0x44C)
    GUEST_FIELD(uint32_t, song_length, 0x450)
    GUEST_FIELD(uint8_t, state, 0x454)
    GUEST_ARRAY(uint8_t, ring, 0x1468, 256)
    GUEST_FIELD(uint16_t, ring_read, 0x1568)
    GUEST_FIELD(uint16_t, ring_write, 0x156A)
    GUEST_FIELD(uint32_t, position, 0x156C)
    GUEST_FIELD(uint8_t, loading, 0x1570)
    GUEST_FIELD(uint8_t, load_pacing, 0x1571)
    GUEST_FIELD(uint8_t, next_instrument, 0x1572)
    GUEST_FIELD(uint32_t, area_cursor, 0x1574)
    GUEST_FIELD(int32_t, period, 0x1578)
    GUEST_FIELD(int16_t, volume, 0x157C)
    GUEST_FIELD(uint16_t, half_157e, 0x157E)
    GUEST_FIELD(uint16_t, song, 0x1580)
    GUEST_FIELD(uint16_t, song_copy, 0x1582)
    GUEST_FIELD(uint8_t, ready, 0x1584)
    GUEST_FIELD(uint8_t, byte_1585, 0x1585)
    GUEST_FIELD(uint8_t, skip, 0x1586)
    GUEST_FIELD(uint8_t, volume_changed, 0x1587)
    GUEST_FIELD(uint16_t, half_1588, 0x1588)
    GUEST_FIELD(uint16_t, half_158a, 0x158A)
    GUEST_FIELD(uint8_t, pan_changed, 0x158C)
    GUEST_FIELD(uint8_t, pan, 0x158D)
    GUEST_FIELD(uint8_t, loop, 0x158E)
    GUEST_FIELD(uint32_t, song_area, 0x1590)
    GUEST_FIELD(uint8_t, first_event, 0x1598)
    GUEST_FIELD(uint8_t, busy, 0x1599)
    uint32_t entry(uint32_t j) const { return at(entries_offset + 16 * j); }
    uint32_t voice(uint32_t v) const { return voices() + PlayerVoice::record_size * v; }
};

struct SfxChannel : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 36;
    static constexpr uint32_t own_flags_offset = 0x04;
    GUEST_FIELD(uint32_t, flags_link, 0x00)
    GUEST_FIELD(uint32_t, cursor, 0x08)
    GUEST_FIELD(uint32_t, end, 0x0C)
    GUEST_FIELD(uint32_t, loop_mark, 0x10)
    GUEST_FIELD(uint8_t, retrigger, 0x14)
    GUEST_FIELD(uint32_t, length, 0x18)
    GUEST_ARRAY(uint8_t, slot, 0x1C, 8)
};

struct SfxBankRecord : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 24;
    GUEST_FIELD(uint32_t, script, 0x00)
    GUEST_FIELD(uint32_t, length, 0x04)
    GUEST_FIELD(uint32_t, kind, 0x0C)
    GUEST_ARRAY(uint8_t, slot, 0x10, 8)
};

struct EffectPlayer : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x468;
    static constexpr uint32_t address = 0x801235B0;
    static constexpr uint32_t channels_offset = 0x110;
    static constexpr uint32_t slot_map_bytes = 255;
    GUEST_FIELD(uint32_t, client_data, 0x004)
    GUEST_FIELD(uint32_t, client_handler, 0x008)
    GUEST_FIELD(uint32_t, driver, 0x014)
    GUEST_FIELD(uint32_t, sample_table, 0x018)
    GUEST_FIELD(uint32_t, voices, 0x01C)
    GUEST_ARRAY(uint32_t, priority, 0x020, 16)
    GUEST_ARRAY(uint32_t, start_stamp, 0x060, 8)
    GUEST_FIELD(uint32_t, slots_used, 0x080)
    GUEST_FIELD(uint32_t, banks_parsed, 0x084)
    GUEST_FIELD(uint32_t, state, 0x088)
    GUEST_FIELD(uint32_t, voice_count, 0x08C)
    GUEST_ARRAY(uint32_t, unused_90, 0x090, 16)
    GUEST_ARRAY(uint32_t, entry_number, 0x0D0, 16)
    GUEST_FIELD(uint32_t, bank_table, 0x350)
    GUEST_ARRAY(uint8_t, request, 0x354, 16)
    GUEST_ARRAY(uint8_t, slot_map, 0x364, 255)
    uint32_t channel(uint32_t c) const { return at(channels_offset + SfxChannel::record_size * c); }
    uint32_t voice(uint32_t v) const { return voices() + PlayerVoice::record_size * v; }
};

struct SfxSetDesc : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x14;
    GUEST_FIELD(uint32_t, effects, 0x00)
    GUEST_FIELD(uint16_t, bank_count, 0x04)
    GUEST_FIELD(uint16_t, first_entry, 0x06)
    GUEST_FIELD(uint32_t, block, 0x08)
    GUEST_FIELD(uint16_t, base_id, 0x0C)
    GUEST_FIELD(uint32_t, reserve, 0x10)
};

struct SfxDelayedPlay : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 12;
    static constexpr int16_t free_mark = 32000;
    GUEST_FIELD(uint32_t, player, 0x00)
    GUEST_FIELD(uint32_t, effect_set, 0x04)
    GUEST_FIELD(uint8_t, effect, 0x08)
    GUEST_FIELD(int16_t, countdown, 0x0A)
};

struct AudioCommand : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 8;
    GUEST_FIELD(uint16_t, code, 0x0)
    GUEST_FIELD(uint32_t, player, 0x4)
};

struct MixerSetup : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 12;
    GUEST_FIELD(int32_t, rate, 0x0)
    GUEST_FIELD(uint32_t, fields, 0x4)
    GUEST_FIELD(int32_t, capacity, 0x8)
};

struct AudioFrameSlot : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 144;
    static constexpr uint32_t task_offset = 0x08;
    static constexpr uint32_t message_offset = 0x70;
    GUEST_FIELD(uint32_t, buffer, 0x00)
    GUEST_FIELD(int16_t, samples, 0x04)
    GUEST_FIELD(int16_t, message_kind, 0x70)
    GUEST_FIELD(uint32_t, message_slot, 0x74)
};

namespace audio_manager {
inline constexpr uint32_t record = 0x801267A8;
inline constexpr uint32_t lists = record + 0x000;   // u32[2]
inline constexpr uint32_t slots = record + 0x008;   // u32[3]
inline constexpr uint32_t thread = 0x801267C0;
inline constexpr uint32_t client_queue = 0x80126970;
inline constexpr uint32_t client_messages = record + 0x1E0;
inline constexpr uint32_t done_queue = 0x801269A8;
inline constexpr uint32_t done_messages = record + 0x218;
inline constexpr uint32_t queue_capacity = 8;
inline constexpr uint32_t stack_top = 0x80128A30;
inline constexpr int32_t thread_id = 3;
inline constexpr uint32_t task_queue = 0x801267A0;
inline constexpr uint32_t smallest_frame = 0x80128A54;
inline constexpr uint32_t nominal_frame = 0x80128A58;
inline constexpr uint32_t largest_frame = 0x80128A5C;
inline constexpr uint32_t capacity = 0x80128A60;
inline constexpr uint32_t expansion_cursor = 0x80128A9C;
inline constexpr uint32_t expansion_base = 0x80128AA0;
inline constexpr uint32_t expansion_start = 0x80128AA4;
inline constexpr uint32_t expansion_bytes = 65535;
inline constexpr uint32_t frame_counter = 0x800D3910;
inline constexpr uint32_t list_index = 0x800D3918;
inline constexpr uint32_t last_slot = 0x800D391C;
// The audio task's microcode.
inline constexpr uint32_t boot_microcode = 0x800C3310, boot_microcode_size = 0xD0;
inline constexpr uint32_t microcode = 0x800C4770;
inline constexpr uint32_t microcode_data = 0x800E1C50, microcode_data_size = 2048;
inline constexpr uint32_t task_kind_audio = 2;
inline constexpr int16_t message_task_done = 2;
inline constexpr int16_t message_stop = 10;
}  // namespace audio_manager

namespace game_audio {
inline constexpr uint32_t music_player = 0x80120A70;
inline constexpr uint32_t second_player = 0x80122010;
inline constexpr uint32_t effect_player = EffectPlayer::address;
inline constexpr uint32_t music_samples = 0x80123A18, second_samples = 0x80125858, effect_samples = 0x80124938;
inline constexpr uint32_t music_voices = 0x80124678, second_voices = 0x801264B8, effect_voices = 0x80125598;
inline constexpr uint32_t music_tick_vram = 0x800878F0;
inline constexpr uint32_t sfx_tick_vram = 0x8008A80C;
inline constexpr uint32_t sample_fetch_vram = 0x80085BEC;
inline constexpr uint32_t fetch_setup_vram = 0x80085CF4;
inline constexpr uint32_t manager_thread_vram = 0x800857B8;
// Queues and command records of the players.
inline constexpr uint32_t music_commands = 0x80128CE0, music_command_messages = 0x80128CF8;
inline constexpr uint32_t replies = 0x80128D18, reply_messages = 0x80128D30;
inline constexpr uint32_t effect_commands = 0x80128D50;
inline constexpr uint32_t unused_queue = 0x80128D88;
inline constexpr uint32_t queue_capacity = 8;
inline constexpr uint32_t music_command = 0x80128DC0, effect_command = 0x80128DC8;
inline constexpr uint16_t command_stop = 0, command_start = 1, command_rewind = 4;
// Player states.
inline constexpr uint8_t state_ended = 0, state_playing = 1, state_stopped = 3;
// Game data and globals.
inline constexpr uint32_t octave_table = 0x800D3B40;  // u32[4]
inline constexpr uint32_t music_pitch_constants = 0x800DFB10;  // three doubles
inline constexpr uint32_t sfx_pitch_constants = 0x800DFAF8;    // three doubles
inline constexpr uint32_t song_area_used = 0x800D3B3C;
inline constexpr uint32_t base_id = 0x800D3B50;  // u16
inline constexpr uint32_t sfx_period = 0x800D3940;
inline constexpr uint32_t sfx_skip = 0x800D3B98;          // u8[8]
inline constexpr uint32_t sfx_channel_index = 0x800D3BA0;  // u8
inline constexpr uint32_t channel_effect = 0x80128DE0;     // u8[8]
inline constexpr uint32_t delayed_queue = 0x80128DE8;      // 16 SfxDelayedPlay
inline constexpr uint32_t delayed_entries = 16;
inline constexpr uint32_t volume_curve = 0x80128AD8;  // u16[256]
inline constexpr uint32_t effect_volume = 0x80128CD8;
inline constexpr uint32_t loaded_set = 0x80128AD4;
inline constexpr uint32_t set_cursor = 0x80126788;
inline constexpr uint32_t entry0_block = 0x80126790;
inline constexpr uint32_t parse_word = 0x80126794;
inline constexpr uint32_t song_buffer = 0x80122000;
inline constexpr uint32_t bank_table = 0x80123900;
inline constexpr uint32_t start_volume = 0x80128DD8;  // u16
inline constexpr uint32_t sfx_set_menu = 0x800D3988, sfx_set_play = 0x800D3A90, sfx_set_intro = 0x800D3B28;
inline constexpr uint32_t screen_state = 0x800CFEE8;  // u8
inline constexpr uint8_t screen_demo = 12;
inline constexpr uint32_t save_block_pointer = 0x8011FCF0;
inline constexpr uint32_t save_song_offset = 0x18EC;
inline constexpr uint32_t framebuffers = 0x8038AD00, framebuffer_bytes = 240000;
inline constexpr uint32_t heap_short_message = 0x800DF470, heap_short_detail = 0x800DF488;
inline constexpr uint32_t overrun_message = 0x800DF59C, overrun_detail = 0x800DF5B4;
inline constexpr uint32_t set_cursor_limit = 0x8038AD00;
// Release lengths of a note cut short, in samples.
inline constexpr int32_t music_release = 320, sfx_release = 576;
}  // namespace game_audio

// ---------------------------------------------------------------------------
// Functions.

// Sound-data readers and the unpacker.
portrt::GuestFunction snd_read_le16, snd_read_le32, snd_read_be32;  // a0 address -> v0
portrt::GuestFunction snd_dump_entry;    // a0 parsed entry
portrt::GuestFunction snd_unpack_open;   // a0 packed data, a1 UnpackState
portrt::GuestFunction snd_unpack_byte;   // a0 UnpackState -> v0 byte
portrt::GuestFunction sound_header_parse, sound_entry_parse;  // a0 file bytes, a1 parsed form

// Music player.
portrt::GuestFunction music_player_init;  // a0 player, a1 SampleTable, a2 voices, a3 count, sp+0x10 volume, +0x14 loop
portrt::GuestFunction music_play, music_stop, music_restart, music_busy_set, music_busy_clear;  // a0 player
portrt::GuestFunction music_set_volume;   // a0 volume, a1 player
portrt::GuestFunction music_set_pan;      // a0 pan, a1 player
portrt::GuestFunction sfx_player_stop_all, sfx_player_start;  // a0 EffectPlayer
portrt::GuestFunction music_song_parse;       // a0 player, a1 file, a2 word, a3 mode -> v0 a2
portrt::GuestFunction music_song_parse_heap;  // a0 player, a1 file
portrt::GuestFunction music_ring_fill, music_ring_topup, music_sample_load_step;  // a0 player
portrt::GuestFunction audio_data_load;    // a0 destination, a1 entry
portrt::GuestFunction music_tick;         // a0 player -> v0 time units
portrt::GuestFunction music_note_pitch;   // a0 note value -> f0

// Effect player.
portrt::GuestFunction sfx_player_init;    // a0 EffectPlayer, a1 mode, a2 count
portrt::GuestFunction sfx_player_reset;   // a0 EffectPlayer
portrt::GuestFunction sfx_bank_parse;     // a0 EffectPlayer, a1 file, a2 cursor -> v0 cursor
portrt::GuestFunction sfx_play;           // a0 EffectPlayer, a1 set, a2 effect
portrt::GuestFunction sfx_play_effect;    // a0 EffectPlayer, a1 set, a2 effect, a3 override -> v0 SfxChannel
portrt::GuestFunction sfx_pick_channel;   // a0 EffectPlayer, a1 priority -> v0 channel or 255
portrt::GuestFunction sfx_queue_tick, sfx_queue_clear;
portrt::GuestFunction sfx_play_delayed;   // a0 EffectPlayer, a1 set, a2 effect, a3 countdown
portrt::GuestFunction sfx_set_volume;     // a0 volume
portrt::GuestFunction sfx_tick;           // a0 EffectPlayer -> v0 time units
portrt::GuestFunction sfx_note_pitch;     // a0 note value -> f0

// Audio manager.
portrt::GuestFunction audio_manager_create;  // a0 SynthSetup, a1 priority, a2 MixerSetup
portrt::GuestFunction audio_manager_thread;
portrt::GuestFunction audio_frame_submit;    // a0 slot, a1 previous slot -> v0 1 when sent
portrt::GuestFunction audio_done_check;      // a0 slot
portrt::GuestFunction audio_frame_begin;
portrt::GuestFunction audio_sample_fetch;    // a0 address, a1 bytes, a2 state -> v0 address for the RSP
portrt::GuestFunction audio_fetch_setup;     // a0 state word -> v0 the fetch routine

// Set-up, effect sets and songs.
portrt::GuestFunction audio_init;
portrt::GuestFunction sfx_set_load;          // a0 SfxSetDesc
portrt::GuestFunction sfx_set_unload;
portrt::GuestFunction music_load_song;       // a0 song, a1 player, a2 mode
portrt::GuestFunction music_player_step;     // a0 player
portrt::GuestFunction music_set_song_number; // a0 song, a1 player
portrt::GuestFunction music_unload;          // a0 player
portrt::GuestFunction music_load_song_direct;  // a0 entry, a1 player

}  // namespace game
