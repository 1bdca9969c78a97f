// The sequence players: set-up, the commands the game thread sends them, song
// parsing into the song area with its instrument samples, and the tick that
// plays a song's event stream.

#include <algorithm>

#include "game/copy_fill.hpp"
#include "game/heap.hpp"
#include "game/rom_archive.hpp"
#include "player_common.hpp"
#include "portrt/replacements.hpp"

namespace game {

using namespace game_audio_detail;
namespace ga = game_audio;

namespace {

// Ends each sounding slot at once, with no fade as in release_if_sounding. Slots whose active mark
// is 0 are passed over, so calling it again does nothing. The stop command, a looping song and a
// mode 2 song parse rely on it.
void end_active_voices(uint8_t* rdram, portrt::RegisterContext* ctx, const MusicPlayer& p) {
    for (uint32_t v = 0; v < MusicPlayer::voices_max; ++v) {
        const PlayerVoice voice{rdram, p.voice(v)};
        if (voice.active() == 0) continue;
        voice.set_active(0);
        call(rdram, ctx, alSynthEndVoice, p.driver(), voice.addr());
    }
}

// The end of the song area, 0 when the player has none.
uint32_t song_area_end(const MusicPlayer& p) {
    return p.song_area() == 0 ? 0 : p.song_area() + MusicPlayer::song_area_bytes;
}

// Takes the next unpacked byte. ring_read runs on past 255 and is masked only for the index;
// music_ring_topup brings it back into range. position counts the bytes taken since
// music_ring_fill, and music_tick compares it with the song length, so event bytes must be read
// through here.
uint8_t ring_byte(const MusicPlayer& p) {
    const uint8_t b = p.ring(p.ring_read() & 0xFF);
    p.set_ring_read(static_cast<uint16_t>(p.ring_read() + 1));
    p.set_position(p.position() + 1);
    return b;
}

// Needs both an active slot and a hard voice, since quick_release works on the hard voice's own
// record. The active mark stays as it is: the slot still counts as sounding afterwards.
void release_if_sounding(uint8_t* rdram, portrt::RegisterContext* ctx, const MusicPlayer& p, const PlayerVoice& v) {
    if (v.active() == 1 && v.hard_voice() != 0) quick_release(rdram, ctx, p.driver(), v.hard_voice(), ga::music_release);
}

// One event of voice slot v (the skip counter is already served).
void voice_event(uint8_t* rdram, portrt::RegisterContext* ctx, const MusicPlayer& p, uint32_t v) {
    // The first byte is a set of flags, and the operands follow in the order of the tests below,
    // from 0x40 down to 0x01. Reordering the tests would read the wrong bytes and put the rest of
    // the stream out of step.
    const PlayerVoice voice{rdram, p.voice(v)};
    const SampleTable table{rdram, p.sample_table()};
    const uint8_t e = ring_byte(p);
    if (p.first_event() == 0) {
        p.set_first_event(1);
        call(rdram, ctx, portrt::shared_empty_function);
    }
    // With the top bit set the other seven are a count of slot turns to pass over, not of ticks.
    // In a song of 4 voices, 0x85 read by slot 0 skips slots 1, 2 and 3, then 0 and 1 of the next
    // tick; slot 2 reads the next event.
    if (e & 0x80) {
        p.set_skip(e & 0x7F);
        return;
    }
    if (e & 0x40) {
        const uint32_t lo = ring_byte(p), hi = ring_byte(p);
        // The top two bits choose an octave shift and a table word, the low 14 are the value.
        // Bytes 0x34, 0x52 give n = 0x5234 and o = 1, so value is (0x1234 << 1) = 0x2468 plus the
        // table's second word.
        const uint32_t n = lo | (hi << 8), o = n >> 14;
        const uint32_t value = ((n & 0x3FFF) << o) + read_u32(rdram, ga::octave_table + 4 * o);
        voice.set_pitch(call(rdram, ctx, music_note_pitch, value).f0);
    }
    if (e & 0x20) {
        uint8_t velocity = ring_byte(p);
        // The volume law takes the square root of the velocity, so 0 would silence the note
        // whatever the player's volume. With volume 32000, a velocity of 64 gives 32000 × 8 / 16 =
        // 16000.
        if (velocity == 0) velocity = 1;
        voice.set_velocity(velocity);
        voice.set_volume(scaled_volume(p.volume(), velocity));
    }
    // Halving brings the byte into 0 to 127, so the signed 8-bit cast made when the pan is sent
    // cannot turn it negative.
    if (e & 0x10) voice.set_pan(static_cast<uint8_t>(ring_byte(p) >> 1));
    if (e & 0x08) {
        uint8_t k = ring_byte(p);
        // An instrument past the table's 66 slots plays slot 0.
        if (k >= SampleTable::slots) k = 0;
        voice.set_wave(table.wave(k));
        p.set_voice_instrument(v, k);
        // The old note is faded because its slot now points at another wave. The new wave is heard
        // only once an event with 0x02 starts the voice.
        release_if_sounding(rdram, ctx, p, voice);
    }
    if (e & 0x04) {
        const uint32_t offset = ring_byte(p);
        uint32_t k = p.voice_instrument(v);
        if (k >= SampleTable::slots) k = 0;
        const WaveTable w{rdram, voice.wave()};
        // Moves the sample's start in steps of 256 bytes and shortens the length to match: length
        // 0x1000 with offset 3 gives base + 0x300 and 0xD00. Both are worked out from the table's
        // base and length, not the wave's current ones, so repeated offsets do not add up. The
        // change stays in the wave record for later notes that use it.
        w.set_data(table.base(k) + offset * 256);
        w.set_length(static_cast<int32_t>(table.length(k) + table.base(k) - w.data()));
        release_if_sounding(rdram, ctx, p, voice);
    }
    // The time argument of the start and volume calls: 100 when this event moved the sample's
    // start, otherwise 1.
    const uint32_t start_time = (e & 0x04) ? 100 : 1;
    // A start carries pitch, volume and pan together, so the single updates below are needed only
    // without one. On an inactive slot those changes are just stored, and go out with its next
    // start.
    if (e & 0x02) {
        release_if_sounding(rdram, ctx, p, voice);
        if (!(e & 0x04) || (p.driver() != 0 && voice.wave() != 0)) {
            call(rdram, ctx, alSynthStartVoiceFull, p.driver(), voice.addr(), voice.wave(), float_bits(voice.pitch()),
                 static_cast<int32_t>(voice.volume()), static_cast<int32_t>(static_cast<int8_t>(voice.pan())), 0u,
                 start_time);
        }
        voice.set_active(1);
    } else if (voice.active() != 0) {
        if (e & 0x40) call(rdram, ctx, alSynthSetVoicePitch, p.driver(), voice.addr(), float_bits(voice.pitch()));
        if (e & 0x20) {
            voice.set_volume(scaled_volume(p.volume(), static_cast<uint32_t>(voice.velocity())));
            call(rdram, ctx, alSynthSetVoiceVolume, p.driver(), voice.addr(), static_cast<int32_t>(voice.volume()),
                 start_time);
        }
        if (e & 0x10) {
            call(rdram, ctx, alSynthSetVoicePan, p.driver(), voice.addr(),
                 static_cast<int32_t>(static_cast<int8_t>(voice.pan())));
        }
    }
    if (e & 0x01) {
        // A second set of flags, with operands of its own. The tempo byte sets the tick period:
        // 125 gives 125,000,000 / 6,250 = 20,000, the same as the value from music_player_init,
        // and 0 leaves the period alone.
        const uint8_t x = ring_byte(p);
        if (x & 0x40) {
            uint32_t period;
            if (tempo_period(ring_byte(p), period)) p.set_period(static_cast<int32_t>(period));
        }
        // The operand has no effect here but must still be taken, or the next slot would read it
        // as its event byte.
        if (x & 0x20) ring_byte(p);
    }
}

void play_tick(uint8_t* rdram, portrt::RegisterContext* ctx, const MusicPlayer& p) {
    // The ring must be full before the slots read from it. One event takes at most 10 bytes, with
    // every flag and operand present.
    call(rdram, ctx, music_ring_topup, p.addr());
    // A new player volume is rescaled by each active slot's own velocity, so the balance between
    // notes is kept. Inactive slots need nothing: their next velocity event reads the player's
    // volume itself.
    if (p.volume_changed()) {
        for (uint32_t v = 0; v < MusicPlayer::voices_max; ++v) {
            const PlayerVoice voice{rdram, p.voice(v)};
            if (voice.active() == 0) continue;
            if (voice.velocity() == 0) voice.set_velocity(1);
            voice.set_volume(scaled_volume(p.volume(), static_cast<uint32_t>(voice.velocity())));
            call(rdram, ctx, alSynthSetVoiceVolume, p.driver(), voice.addr(), static_cast<int32_t>(voice.volume()), 1u);
        }
        p.set_volume_changed(0);
    }
    if (p.pan_changed()) {
        for (uint32_t v = 0; v < MusicPlayer::voices_max; ++v) {
            const PlayerVoice voice{rdram, p.voice(v)};
            if (voice.active() == 0) continue;
            // The player's pan replaces the one the stream gave the slot, until a later event with
            // 0x10 sets it again.
            voice.set_pan(p.pan());
            call(rdram, ctx, alSynthSetVoicePan, p.driver(), voice.addr(),
                 static_cast<int32_t>(static_cast<int8_t>(voice.pan())));
        }
        p.set_pan_changed(0);
    }
    // The count comes from the sound file, so it is held within the slots the player has; a
    // negative count plays none.
    const uint32_t count = static_cast<uint32_t>(std::clamp<int32_t>(p.voice_count(), 0, MusicPlayer::voices_max));
    for (uint32_t v = 0; v < count; ++v) {
        // One counter serves all slots, and each passed slot uses up one. What is left at the end
        // of the loop carries over into the next tick.
        if (p.skip() > 0) {
            p.set_skip(static_cast<uint8_t>(p.skip() - 1));
            continue;
        }
        voice_event(rdram, ctx, p, v);
    }
}

// Without looping only the state changes, and the slots are left as they are. With looping the
// stream is reopened at restart and music_ring_fill sets position back to 0, so the next tick
// plays from the beginning; no event is played in this one.
void song_end(uint8_t* rdram, portrt::RegisterContext* ctx, const MusicPlayer& p) {
    if (p.loop() == 0) {
        p.set_state(ga::state_ended);
        return;
    }
    end_active_voices(rdram, ctx, p);
    for (uint32_t v = 0; v < MusicPlayer::voices_max; ++v) PlayerVoice{rdram, p.voice(v)}.set_half_14(0);
    p.set_stream(p.restart());
    call(rdram, ctx, snd_unpack_open, p.stream(), p.at(MusicPlayer::unpack_offset));
    call(rdram, ctx, music_ring_fill, p.addr());
}

void copy_bytes(uint8_t* rdram, uint32_t from, uint32_t to, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) write_u8(rdram, to + k, read_u8(rdram, from + k));
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up and commands.

SKF_GAME_FUNCTION(music_player_init, 0x80085D50, 0x23C) {
    const MusicPlayer p{rdram, arg_u32(ctx, 0)};
    const uint32_t table = arg_u32(ctx, 1), voices = arg_u32(ctx, 2);
    const uint32_t count = arg_u32(ctx, 3) & 0xFF;
    const auto volume = static_cast<int16_t>(stack_arg_u32(rdram, ctx, 4));
    const auto loop = static_cast<uint8_t>(stack_arg_u32(rdram, ctx, 5));
    p.set_state(0);
    p.set_driver(read_u32(rdram, audio_data::library_pointer));
    // The starting period, kept until the stream sends a tempo. music_tick returns it to the
    // synthesizer as the time to its next call, in microseconds: 20,000 makes 50 ticks a second.
    p.set_period(20000);
    p.set_loading(0);
    p.set_load_pacing(1);
    p.set_volume_changed(0);
    p.set_pan_changed(0);
    p.set_ready(0);
    p.set_next_instrument(0);
    p.set_half_157e(0);
    p.set_song(0);
    p.set_byte_1585(0);
    p.set_song_copy(0);
    p.set_skip(0);
    p.set_volume(volume);
    p.set_half_158a(0x7FFF);
    p.set_half_1588(0);
    p.set_first_event(0);
    p.set_busy(0);
    p.set_sample_table(table);
    p.set_voices(voices);
    p.set_loop(loop);
    // The player's record begins with its synthesizer client record, so one address serves as
    // both. Handler and data are filled in before the attach, because the synthesizer may call the
    // tick from then on; data is what gives music_tick its player.
    const SynthClient head{rdram, p.addr()};
    head.set_next(0);
    head.set_handler(ga::music_tick_vram);
    head.set_data(p.addr());
    write_u32(rdram, p.addr() + 0xC, 0);
    call(rdram, ctx, alSynthAttachClient, p.driver(), p.addr());
    for (uint32_t i = 0; i < SampleTable::slots; ++i) write_u32(rdram, SampleTable{rdram, table}.wave(i), 0);
    // The setup record is built on the guest stack because the claim call takes a guest address.
    // One record serves all the claims.
    GuestFrame frame(ctx, 8);
    const VoiceSetup setup{rdram, frame.addr(0)};
    setup.set_priority(10);
    setup.set_second_word(0);
    setup.set_unity_pitch(0);
    for (uint32_t v = 0; v < count; ++v) call(rdram, ctx, alSynthClaimVoice, p.driver(), p.voice(v), setup.addr());
}

SKF_GAME_FUNCTION(music_busy_set, 0x80087770, 0xC) { MusicPlayer{rdram, arg_u32(ctx, 0)}.set_busy(1); }

SKF_GAME_FUNCTION(music_busy_clear, 0x8008777C, 0x8) { MusicPlayer{rdram, arg_u32(ctx, 0)}.set_busy(0); }

// A request made while the player is busy or already playing is dropped, not queued. Otherwise the
// call blocks until a tick has taken the command and replied.
SKF_GAME_FUNCTION(music_play, 0x80087784, 0x88) {
    const MusicPlayer p{rdram, arg_u32(ctx, 0)};
    if (p.busy() != 0 || p.state() == ga::state_playing) return;
    send_command(rdram, ctx, ga::music_command, ga::music_commands, ga::command_start, p.addr());
}

SKF_GAME_FUNCTION(music_stop, 0x8008780C, 0x70) {
    const MusicPlayer p{rdram, arg_u32(ctx, 0)};
    // busy holds off music_play while the stop is on its way, so a start cannot slip in behind it.
    // It ends at 0 even if music_busy_set had raised it before the call.
    p.set_busy(1);
    send_command(rdram, ctx, ga::music_command, ga::music_commands, ga::command_stop, p.addr());
    p.set_busy(0);
}

// Stops the song and rewinds it, but does not start it: the rewind command leaves the state alone,
// so music_play has to follow.
SKF_GAME_FUNCTION(music_restart, 0x8008787C, 0x74) {
    const MusicPlayer p{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, music_stop, p.addr());
    p.set_busy(0);
    send_command(rdram, ctx, ga::music_command, ga::music_commands, ga::command_rewind, p.addr());
}

SKF_GAME_FUNCTION(music_set_volume, 0x800875EC, 0x14) {
    const MusicPlayer p{rdram, arg_u32(ctx, 1)};
    // Value first, flag second: play_tick acts on the flag and then reads the value. No command is
    // sent, so the caller does not wait.
    p.set_volume(static_cast<int16_t>(arg_u32(ctx, 0)));
    p.set_volume_changed(1);
}

SKF_GAME_FUNCTION(music_set_pan, 0x80087600, 0x18) {
    const MusicPlayer p{rdram, arg_u32(ctx, 1)};
    p.set_pan(static_cast<uint8_t>(arg_u32(ctx, 0)));
    p.set_pan_changed(1);
}

// Goes to the effect queue, but the answer comes through the same reply queue as for music
// commands, and the caller blocks until it is there.
SKF_GAME_FUNCTION(sfx_player_stop_all, 0x80088C14, 0x70) {
    send_command(rdram, ctx, ga::effect_command, ga::effect_commands, ga::command_stop, arg_u32(ctx, 0));
}

SKF_GAME_FUNCTION(sfx_player_start, 0x80088BA4, 0x70) {
    const EffectPlayer e{rdram, arg_u32(ctx, 0)};
    if (e.state() == ga::state_playing) return;
    send_command(rdram, ctx, ga::effect_command, ga::effect_commands, ga::command_start, e.addr());
}

// ---------------------------------------------------------------------------
// Songs.

SKF_GAME_FUNCTION(music_song_parse, 0x80086138, 0x37C) {
    const MusicPlayer p{rdram, arg_u32(ctx, 0)};
    uint32_t f = arg_u32(ctx, 1);
    const uint32_t word = arg_u32(ctx, 2), mode = arg_u32(ctx, 3) & 0xFF;
    write_u32(rdram, ga::song_area_used, 0);
    // The song area is about to be overwritten, so notes still playing samples from it have to end
    // first.
    if (mode == 2) end_active_voices(rdram, ctx, p);
    // Mode 1 builds the queues that send_command and poll_command work on, so a parse in this mode
    // has to come before the first command.
    if (mode == 1) {
        call(rdram, ctx, hostos::create_message_queue_portrt, ga::music_commands, ga::music_command_messages,
             ga::queue_capacity);
        call(rdram, ctx, hostos::create_message_queue_portrt, ga::replies, ga::reply_messages, ga::queue_capacity);
        call(rdram, ctx, hostos::create_message_queue_portrt, ga::effect_commands, ga::music_command_messages,
             ga::queue_capacity);
        call(rdram, ctx, hostos::create_message_queue_portrt, ga::unused_queue, ga::reply_messages,
             ga::queue_capacity);
    }
    const uint32_t file = f;
    call(rdram, ctx, sound_header_parse, f, p.at(MusicPlayer::header_offset));
    f += SoundFileHeader::file_bytes;
    p.set_voice_count(p.voice_count_byte());
    const SoundFileHeader h{rdram, p.at(MusicPlayer::header_offset)};
    const uint32_t n = h.entry_count(), length = h.data_length();
    // Rounded up to 16 bytes so that the samples placed behind the stream start aligned with the
    // area: a length of 1001 reserves 1008.
    const uint32_t reserve = (length + 15) & ~15u;
    p.set_area_cursor(p.song_area());
    p.set_stream(p.area_cursor());
    p.set_restart(p.area_cursor());
    p.set_area_cursor(p.area_cursor() + reserve);
    write_u32(rdram, ga::song_area_used, reserve);
    // A data section shorter than its length word is an empty stream; a
    // stream longer than the song area keeps what fits.
    const uint32_t stream_bytes = length < 4 ? 0 : length - 4;
    p.set_stream_length(stream_bytes);
    // The data section lies behind the 16-byte instrument entries. Its first four bytes are the
    // song length, counted in unpacked bytes as position is; the packed stream follows.
    const uint32_t data = f + 16 * n;
    p.set_song_length(length < 4 ? 0 : call(rdram, ctx, snd_read_be32, data).v0);
    // Comes to 0 when the player has no song area, and then nothing is copied.
    const uint32_t room = song_area_end(p) > p.stream() ? song_area_end(p) - p.stream() : 0;
    copy_bytes(rdram, data + 4, p.stream(), std::min(stream_bytes, room));
    call(rdram, ctx, snd_unpack_open, p.stream(), p.at(MusicPlayer::unpack_offset));
    call(rdram, ctx, music_ring_fill, p.addr());
    const uint32_t parsed = std::min<uint32_t>(n, MusicPlayer::instruments_max);
    for (uint32_t j = 0; j < parsed; ++j) call(rdram, ctx, sound_entry_parse, file + 14 + 16 * j, p.entry(j));
    p.set_next_instrument(0);
    // Hands over to music_sample_load_step, which loads the samples one instrument per call. The
    // cursor now stands behind the stream, where the first sample goes.
    p.set_loading(1);
    p.set_load_pacing(1);
    set_result(ctx, word);
}

// Puts the stream in a heap block instead of the song area. The header is parsed into a stack
// record, and no instrument entries are parsed or samples queued for loading. The player keeps the
// block's address, and restart points at it for looping.
SKF_GAME_FUNCTION(music_song_parse_heap, 0x80085F8C, 0x1AC) {
    const MusicPlayer p{rdram, arg_u32(ctx, 0)};
    const uint32_t f = arg_u32(ctx, 1);
    GuestFrame frame(ctx, SoundFileHeader::record_size);
    const SoundFileHeader h{rdram, frame.addr(0)};
    call(rdram, ctx, sound_header_parse, f, h.addr());
    p.set_voice_count(h.kind());
    const uint32_t n = h.entry_count(), length = h.data_length();
    const uint32_t block = call(rdram, ctx, heap_alloc, length).v0;
    p.set_heap_stream(block);
    p.set_restart(block);
    const uint32_t data = f + SoundFileHeader::file_bytes + 16 * n;
    p.set_song_length(length < 4 ? 0 : call(rdram, ctx, snd_read_be32, data).v0);
    copy_bytes(rdram, data + 4, block, length < 4 ? 0 : length - 4);
    call(rdram, ctx, snd_unpack_open, block, p.at(MusicPlayer::unpack_offset));
    call(rdram, ctx, music_ring_fill, p.addr());
}

// Expects an unpacker just opened on the stream. It writes all 256 slots and leaves both cursors
// at 0, which music_ring_topup takes as a full ring.
SKF_GAME_FUNCTION(music_ring_fill, 0x8008756C, 0x78) {
    const MusicPlayer p{rdram, arg_u32(ctx, 0)};
    p.set_ring_read(0);
    p.set_ring_write(0);
    p.set_position(0);
    for (uint32_t k = 0; k < 256; ++k) {
        p.set_ring(k, static_cast<uint8_t>(call(rdram, ctx, snd_unpack_byte, p.at(MusicPlayer::unpack_offset)).v0));
    }
}

SKF_GAME_FUNCTION(music_ring_topup, 0x800874AC, 0xC0) {
    const MusicPlayer p{rdram, arg_u32(ctx, 0)};
    p.set_ring_read(p.ring_read() & 0xFF);
    // Equal cursors mean a full ring, so fewer than 256 bytes may be read between two calls. With
    // write at 0 and read at 10, slots 0 to 9 are refilled and write stops at 10.
    while ((p.ring_write() & 0xFF) != (p.ring_read() & 0xFF)) {
        p.set_ring(p.ring_write() & 0xFF,
                   static_cast<uint8_t>(call(rdram, ctx, snd_unpack_byte, p.at(MusicPlayer::unpack_offset)).v0));
        p.set_ring_write(static_cast<uint16_t>((p.ring_write() + 1) & 0xFF));
    }
}

SKF_GAME_FUNCTION(audio_data_load, 0x80087478, 0x34) {
    call(rdram, ctx, archive_load_entry, rom_archive::audio_data, arg_u32(ctx, 0), arg_u32(ctx, 1) & 0xFFFF);
}

SKF_GAME_FUNCTION(music_sample_load_step, 0x800864B4, 0xFC4) {
    const MusicPlayer p{rdram, arg_u32(ctx, 0)};
    if (p.loading() == 0) return;
    // Counts down to 1 and then stays there: a pacing of 3 makes two calls return early, and the
    // third loads an instrument.
    if (p.load_pacing() != 1) {
        p.set_load_pacing(static_cast<uint8_t>(p.load_pacing() - 1));
        return;
    }
    const uint32_t i = p.next_instrument();
    const SampleTable table{rdram, p.sample_table()};
    // The entry table holds 64 instruments: a song naming more (or none) ends
    // its loading at the table's end, so its loaders never wait for ever.
    const uint32_t count = std::min<uint32_t>(p.instrument_count(), MusicPlayer::instruments_max);
    if (i < count) {
        const SoundFileEntry e{rdram, p.entry(i)};
        const WaveTable w{rdram, table.wave(i)};
        const uint32_t a = e.sample_count(), b = e.loop_start(), c = e.loop_end();
        const bool wide = e.flags() & SoundFileEntry::flag_16bit, looped = e.flags() & SoundFileEntry::flag_looped;
        // Room for the stored samples and 32 bytes behind them, rounded up to 16. Looped samples
        // are stored as 16-bit and the others as 8-bit: for 100 samples that is 232 rounded to
        // 240, or 132 rounded to 144.
        const uint32_t reserve = looped ? (2 * a + 47) & ~15u : (a + 47) & ~15u;
        const uint32_t cursor = p.area_cursor();
        // A sample that would pass the song area's end is not loaded.
        if (p.song_area() != 0 && cursor >= p.song_area() && reserve <= song_area_end(p) - cursor) {
            // Holds the raw source only during this call; it is freed once the samples are
            // converted into the song area.
            const uint32_t staging = call(rdram, ctx, heap_alloc, wide ? 2 * a + 32 : a + 32).v0;
            call(rdram, ctx, audio_data_load, staging, static_cast<uint32_t>(e.source()));
            w.set_data(cursor);
            // Keeps the true start of the sample, since events with 0x04 move the wave's own data
            // pointer.
            table.set_base(i, cursor);
            p.set_area_cursor(cursor + reserve);
            write_u32(rdram, ga::song_area_used, read_u32(rdram, ga::song_area_used) + reserve);
            if (looped) {
                if (wide) {
                    widen_le16(rdram, staging, cursor, a);
                } else {
                    for (uint32_t k = 0; k < a; ++k) {
                        write_u16(rdram, cursor + 2 * k,
                                  static_cast<uint16_t>(static_cast<int32_t>(read_s8(rdram, staging + k)) * 256));
                    }
                }
                // Has to follow the conversion, because it copies stored halfwords. They land in
                // the 32 bytes reserved behind the samples.
                loop_guard16(rdram, cursor, a, b, c, e.flags() & SoundFileEntry::flag_mirrored);
                w.set_length(static_cast<int32_t>(2 * a));
                w.set_kind(wave_kind::ram16);
            } else {
                if (wide) {
                    narrow_le16(rdram, staging, cursor, a);
                } else {
                    copy_bytes(rdram, staging, cursor, a);
                }
                const int8_t x = read_s8(rdram, cursor + a - 1);
                const auto d = static_cast<int8_t>(x >> 4);
                // Runs the last sample down towards zero in 16 steps, so the sound does not break
                // off hard: 80 gives 80, 75, 70 and so on to 5. The length set below leaves this
                // tail out.
                for (uint32_t k = 0; k < 16; ++k) {
                    write_u8(rdram, cursor + a + k, static_cast<uint8_t>(x - static_cast<int32_t>(k) * d));
                }
                w.set_length(static_cast<int32_t>(a));
                w.set_kind(wave_kind::bytes8);
            }
            table.set_length(i, static_cast<uint32_t>(w.length()));
            w.set_builder(255);
            call(rdram, ctx, heap_free, staging);
        } else {
            // The instrument keeps its slot with an empty wave, so the numbering of the others
            // holds. The cursor has not moved, and a smaller sample after this one may still fit.
            w.set_data(0);
            w.set_length(0);
            table.set_base(i, 0);
            table.set_length(i, 0);
        }
        const WaveLoop loop{rdram, table.loop(i)};
        if (looped) {
            w.set_loop(loop.addr());
            loop.set_start(b);
            loop.set_end(c);
            // A count of -1 repeats the loop without end in the audio library.
            loop.set_count(-1);
            table.set_loop_start_copy(i, b);
            table.set_loop_end_copy(i, c);
        } else {
            w.set_loop(0);
            loop.set_count(0);
        }
        p.set_next_instrument(static_cast<uint8_t>(i + 1));
    }
    // Tested after the load, so the call that loads the last instrument also finishes the song,
    // and a song without instruments is finished on its first unpaced call. Every slot then starts
    // silent and centred on instrument 0, and ready is set last, when all of that is in place.
    if (p.next_instrument() >= count) {
        p.set_loading(0);
        for (uint32_t v = 0; v < MusicPlayer::voices_max; ++v) {
            const PlayerVoice voice{rdram, p.voice(v)};
            voice.set_wave(table.wave(0));
            voice.set_pitch(1.0f);
            voice.set_volume(0);
            voice.set_pan(64);
            voice.set_active(0);
        }
        p.set_ready(1);
    }
}

// ---------------------------------------------------------------------------
// The tick.

SKF_GAME_FUNCTION(music_tick, 0x800878F0, 0x12B4) {
    const MusicPlayer p{rdram, arg_u32(ctx, 0)};
    // At most one command is taken per tick. The queue serves all music players, so the command's
    // target may be another player than the one this tick belongs to.
    if (const uint32_t record = poll_command(rdram, ctx, ga::music_commands); record != 0) {
        const AudioCommand cmd{rdram, record};
        const MusicPlayer target{rdram, cmd.player()};
        switch (cmd.code()) {
        case ga::command_stop:
            // The voices are ended before the reply, so they are already silenced for the
            // synthesizer when the sender wakes from send_command.
            end_active_voices(rdram, ctx, target);
            target.set_state(ga::state_stopped);
            reply(rdram, ctx);
            cmd.set_code(0);
            set_result(ctx, static_cast<uint32_t>(target.period()));
            return;
        case ga::command_start:
            target.set_state(ga::state_playing);
            reply(rdram, ctx);
            // A start goes on to the playing code below, so if the target is this tick's own
            // player its first events play at once. Stop and rewind return early instead.
            break;
        case ga::command_rewind:
            target.set_skip(0);
            call(rdram, ctx, snd_unpack_open, target.stream(), target.at(MusicPlayer::unpack_offset));
            call(rdram, ctx, music_ring_fill, target.addr());
            reply(rdram, ctx);
            cmd.set_code(0);
            set_result(ctx, static_cast<uint32_t>(target.period()));
            return;
        default:
            break;
        }
        cmd.set_code(0);
    }
    if (p.state() == ga::state_playing) {
        if (p.position() < p.song_length()) {
            play_tick(rdram, ctx, p);
        } else {
            song_end(rdram, ctx, p);
        }
    }
    set_result(ctx, static_cast<uint32_t>(p.period()));
}

SKF_GAME_FUNCTION(music_note_pitch, 0x8008BE18, 0x140) {
    const uint32_t u = arg_u32(ctx, 0) & 0xFFFF;
    // Zero is answered here because it would otherwise be the divisor below. For other values the
    // division drops the fraction: 1712 gives 8363, which note_pitch turns into a ratio.
    if (u == 0) {
        set_result_float(ctx, 0.0f);
        return;
    }
    set_result_float(ctx, note_pitch(rdram, 14318184u / u, ga::music_pitch_constants));
}

}  // namespace game
