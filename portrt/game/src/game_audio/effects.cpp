// The effect player: set-up and reset, effect banks and their samples, play
// requests with the channel choice, the delayed-play queue, the volume curve
// and the tick that runs the effect scripts.

#include <algorithm>

#include "effects_internal.hpp"
#include "game/error_report.hpp"
#include "game/rom_archive.hpp"
#include "player_common.hpp"

namespace game {

using namespace game_audio_detail;
namespace ga = game_audio;

namespace game_audio_detail {
// End address of the block that banks are being parsed into, one past its last byte. Zero means no
// limit and is the value outside sfx_set_load's bank loop.
uint32_t g_bank_block_end = 0;
}

namespace {

// 255 lies outside the channel numbers 0 to 7 and the sample slots 0 to 65, so it can mark an
// empty value for both.
constexpr uint8_t no_effect = 255, free_slot = 255, no_channel = 255;
// Requests are kept per voice and consumed by the tick, with 0 for none. A start leaves the
// channel's effect number alone, while a stop clears it.
constexpr uint8_t request_stop = 1, request_start = 2;

uint8_t effect_of(const uint8_t* rdram, uint32_t c) { return read_u8(rdram, ga::channel_effect + c); }
void set_effect_of(uint8_t* rdram, uint32_t c, uint8_t e) { write_u8(rdram, ga::channel_effect + c, e); }
// Script calls still to be passed over on a channel. Its two voices each use one up, so the count
// falls by two in a tick.
uint8_t skip_of(const uint8_t* rdram, uint32_t c) { return read_u8(rdram, ga::sfx_skip + c); }
void set_skip_of(uint8_t* rdram, uint32_t c, uint8_t s) { write_u8(rdram, ga::sfx_skip + c, s); }
// Looks up the table that sfx_set_volume rebuilds, so a new master volume reaches an effect with
// its next volume event.
uint16_t curve(const uint8_t* rdram, uint32_t i) { return read_u16(rdram, ga::volume_curve + 2 * (i & 0xFF)); }

// The slot a bank entry's byte names; slots past the table's 66 play slot 0.
uint32_t table_slot(uint8_t s) { return s < SampleTable::slots ? s : 0; }

void fatal_overrun(uint8_t* rdram, portrt::RegisterContext* ctx) {
    call(rdram, ctx, fatal_error_report, ga::overrun_message, ga::overrun_detail);
}

// The effect of `bytes` more at the cursor stays inside the set's block.
bool fits(uint32_t cursor, uint32_t bytes) {
    // The cursor is compared first so that the subtraction can't wrap. With 16 bytes left before
    // the end, a request for 16 fits and one for 17 does not.
    return game_audio_detail::g_bank_block_end == 0 ||
           (cursor <= game_audio_detail::g_bank_block_end && bytes <= game_audio_detail::g_bank_block_end - cursor);
}

// The voice must hold a hard voice; callers check this first.
void sfx_release(uint8_t* rdram, portrt::RegisterContext* ctx, const EffectPlayer& e, const PlayerVoice& v) {
    quick_release(rdram, ctx, e.driver(), v.hard_voice(), ga::sfx_release);
}

// Priority 0 offers the channel to sfx_pick_channel again, and the stop requests make the next
// tick silence both voices. When the first voice ends the script, the second finds the cursor at
// the end in the same tick and repeats these writes harmlessly.
void end_script(uint8_t* rdram, const EffectPlayer& e, uint32_t c, const PlayerVoice& voice) {
    set_effect_of(rdram, c, no_effect);
    voice.set_active(0);
    set_skip_of(rdram, c, 0);
    e.set_priority(c, 0);
    e.set_request(2 * c, request_stop);
    e.set_request(2 * c + 1, request_stop);
}

// One script event of voice 2c + v.
void script_event(uint8_t* rdram, portrt::RegisterContext* ctx, const EffectPlayer& e, uint32_t c, uint32_t idx) {
    // A channel has a single script, and its two voices take events from it in turn: one call
    // handles one event for the voice idx, or uses up one skip.
    const SfxChannel ch{rdram, e.channel(c)};
    const PlayerVoice voice{rdram, e.voice(idx)};
    const SampleTable table{rdram, e.sample_table()};
    const uint32_t flags = ch.flags_link();
    if (skip_of(rdram, c) > 0) {
        set_skip_of(rdram, c, static_cast<uint8_t>(skip_of(rdram, c) - 1));
        return;
    }
    if (ch.cursor() >= ch.end()) {
        end_script(rdram, e, c, voice);
        return;
    }
    // Each operand moves the shared cursor, so the flag bits below must be handled in this order
    // and operands read even when their value is not used.
    auto next = [&] {
        const uint8_t b = read_u8(rdram, ch.cursor());
        ch.set_cursor(ch.cursor() + 1);
        return b;
    };
    // The bits tell which operands follow. For example, 0x72 is followed by two pitch bytes, a
    // volume and a pan, and starts the voice: five bytes in all.
    const uint8_t ev = next();
    if (ev & 0x80) {
        // The low seven bits count calls to pass over: after 0x85 the next five calls do nothing.
        set_skip_of(rdram, c, ev & 0x7F);
        return;
    }
    const bool override_on = read_u8(rdram, flags + 2) != 0;
    const uint8_t override_index = read_u8(rdram, flags + 1);
    if (ev & 0x40) {
        const uint32_t n = static_cast<uint16_t>(call(rdram, ctx, snd_read_le16, ch.cursor()).v0);
        ch.set_cursor(ch.cursor() + 2);
        // The top two bits choose the octave, which gives both the shift and the base added to the
        // other 14 bits. For 0x8010 the octave is 2 and the value is 64 plus the third table
        // entry.
        const uint32_t o = n >> 14;
        const uint32_t value = ((n & 0x3FFF) << o) + read_u32(rdram, ga::octave_table + 4 * o);
        voice.set_pitch(call(rdram, ctx, sfx_note_pitch, value).f0);
    }
    if (ev & 0x20) {
        // Read even under an override, since the script would otherwise fall out of step.
        const uint8_t i = next();
        voice.set_volume(static_cast<int16_t>(curve(rdram, override_on ? override_index : i)));
    }
    // Halves the byte, so 0 to 255 becomes 0 to 127.
    if (ev & 0x10) voice.set_pan(static_cast<uint8_t>(next() >> 1));
    if (ev & 0x08) {
        const uint8_t k = next();
        voice.set_wave(table.wave(table_slot(ch.slot(k))));
        // Remembered because later events without this bit still need to find the voice's sample
        // slot.
        e.set_entry_number(idx, k);
        if (voice.active() == 1 && voice.hard_voice() != 0) sfx_release(rdram, ctx, e, voice);
    }
    const uint32_t slot = table_slot(ch.slot(e.entry_number(idx)));
    const WaveTable w{rdram, voice.wave()};
    if (ev & 0x04) {
        const uint32_t offset = next();
        // Starts the sample part-way in, in steps of 256 bytes. An operand of 3 skips 768 bytes,
        // and the length below shrinks by the same amount.
        w.set_data(table.base(slot) + offset * 256);
        w.set_length(static_cast<int32_t>(table.length(slot) + table.base(slot) - w.data()));
    } else if (ev & 0x02) {
        // The wave record is shared by whoever plays the slot, so a plain start has to undo an
        // offset left by an earlier event.
        w.set_data(table.base(slot));
        w.set_length(static_cast<int32_t>(table.length(slot)));
    }
    if (ev & 0x02) {
        if (voice.active() == 1 && voice.hard_voice() != 0) sfx_release(rdram, ctx, e, voice);
        if (e.driver() != 0 && voice.wave() != 0) {
            call(rdram, ctx, alSynthStartVoiceFull, e.driver(), voice.addr(), voice.wave(), float_bits(voice.pitch()),
                 static_cast<int32_t>(voice.volume()), static_cast<uint32_t>(voice.pan()), 0u, 500u);
        }
        voice.set_active(1);
    } else if (voice.active() != 0) {
        // For a voice already playing, just the values this event changed are sent on.
        if (ev & 0x40) call(rdram, ctx, alSynthSetVoicePitch, e.driver(), voice.addr(), float_bits(voice.pitch()));
        if (ev & 0x20) {
            call(rdram, ctx, alSynthSetVoiceVolume, e.driver(), voice.addr(), static_cast<int32_t>(voice.volume()),
                 500u);
        }
        if (ev & 0x10) call(rdram, ctx, alSynthSetVoicePan, e.driver(), voice.addr(), static_cast<uint32_t>(voice.pan()));
    }
    if (voice.active() != 0 && override_on) {
        // Applied after the event's own changes, so the override has the last word on the volume.
        voice.set_volume(static_cast<int16_t>(curve(rdram, override_index)));
        call(rdram, ctx, alSynthSetVoiceVolume, e.driver(), voice.addr(), static_cast<int32_t>(voice.volume()), 500u);
    }
    if (ev & 0x01) {
        const uint8_t x = next();
        if (x & 0x40) {
            uint32_t period;
            // The period belongs to the player's tick, so a tempo change affects the other running
            // effects too. A tempo that tempo_period refuses leaves it unchanged.
            if (tempo_period(next(), period)) write_u32(rdram, ga::sfx_period, period);
        }
        if (x & 0x20) {
            const uint8_t g = next();
            if (read_u8(rdram, flags) == 1) {
                // The mark lies after this operand, so jumping back does not set it again. Once
                // the flag byte is no longer 1, the jump is ignored and the script runs on to its
                // end.
                if (g == 1) ch.set_loop_mark(ch.cursor());
                if (g == 2) ch.set_cursor(ch.loop_mark());
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up, reset and banks.

SKF_GAME_FUNCTION(sfx_player_init, 0x80088C84, 0x3AC) {
    // Mode 0 attaches the player to the synthesizer and claims its voices, which belongs to
    // start-up. The clearing in the second half runs in both modes and prepares the player for a
    // new set of banks.
    const EffectPlayer e{rdram, arg_u32(ctx, 0)};
    const uint32_t mode = arg_u32(ctx, 1), count = arg_u32(ctx, 2) & 0xFF;
    const uint32_t voices = std::min<uint32_t>(count, 16);
    if (mode == 0) {
        e.set_sample_table(ga::effect_samples);
        e.set_voices(ga::effect_voices);
        e.set_driver(read_u32(rdram, audio_data::library_pointer));
        e.set_voice_count(count);
        // The player record begins with the client header, so its own address is both what gets
        // attached and what sfx_tick receives as its argument.
        const SynthClient head{rdram, e.addr()};
        head.set_next(0);
        head.set_handler(ga::sfx_tick_vram);
        head.set_data(e.addr());
        write_u32(rdram, e.addr() + 0xC, 0);
        call(rdram, ctx, alSynthAttachClient, e.driver(), e.addr());
        GuestFrame frame(ctx, 8);
        const VoiceSetup setup{rdram, frame.addr(0)};
        setup.set_priority(5);
        setup.set_second_word(0);
        setup.set_unity_pitch(0);
        for (uint32_t v = 0; v < count; ++v) call(rdram, ctx, alSynthClaimVoice, e.driver(), e.voice(v), setup.addr());
        for (uint32_t v = 0; v < count; ++v) {
            const PlayerVoice voice{rdram, e.voice(v)};
            // Gives the voice a wave before any script has chosen one.
            voice.set_wave(SampleTable{rdram, e.sample_table()}.wave(0));
            voice.set_pitch(1.0f);
            voice.set_volume(0);
            voice.set_pan(64);
            voice.set_active(0);
        }
    }
    for (uint32_t i = 0; i < voices; ++i) {
        e.set_priority(i, 0);
        const SfxChannel ch{rdram, e.channel(i)};
        // Points a channel at its own flag bytes; sfx_play_effect redirects this when several
        // channels play one effect.
        ch.set_flags_link(ch.at(SfxChannel::own_flags_offset));
        write_u8(rdram, ch.flags_link(), 0);
        const PlayerVoice voice{rdram, e.voice(i)};
        if (voice.active() == 1) {
            voice.set_active(0);
            call(rdram, ctx, alSynthEndVoice, e.driver(), voice.addr());
        }
        e.set_unused_90(i, 0);
        e.set_entry_number(i, 0);
    }
    for (uint32_t s = 0; s < EffectPlayer::slot_map_bytes; ++s) e.set_slot_map(s, free_slot);
    // Two voices make a channel, so 16 voices give 8 of them.
    for (uint32_t c = 0; c < std::min<uint32_t>(voices / 2, 8); ++c) e.set_start_stamp(c, 0);
    // Parsing fills sample slots and bank numbers from these counts, so zeroing both makes the
    // next bank number 0.
    e.set_slots_used(0);
    e.set_banks_parsed(0);
}

// Silences the voices and returns the channels to idle but keeps the parsed banks, so the same set
// can play on. Delayed plays are dropped as well.
SKF_GAME_FUNCTION(sfx_player_reset, 0x80089D5C, 0x180) {
    const EffectPlayer e{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, sfx_player_stop_all, e.addr());
    call(rdram, ctx, sfx_queue_clear);
    const uint32_t count = std::min<uint32_t>(e.voice_count(), 16);
    for (uint32_t i = 0; i < count; ++i) {
        const PlayerVoice voice{rdram, e.voice(i)};
        if (voice.active() == 1) {
            call(rdram, ctx, alSynthEndVoice, e.driver(), voice.addr());
            voice.set_active(0);
        }
        e.set_priority(i, 0);
        write_u8(rdram, SfxChannel{rdram, e.channel(i)}.flags_link(), 0);
        // The tick turns this into a release and a cleared effect number once the player runs
        // again.
        e.set_request(i, request_stop);
    }
    for (uint32_t c = 0; c < std::min<uint32_t>(count / 2, 8); ++c) {
        e.set_start_stamp(c, 0);
        set_effect_of(rdram, c, no_effect);
    }
    call(rdram, ctx, sfx_player_start, e.addr());
}

// Unpacks one bank file at the cursor: a bank record, a copy of the script, then the samples that
// no earlier bank of the set has loaded. The result is the advanced cursor. The caller can free
// the file afterwards, because what is needed later has been copied out.
SKF_GAME_FUNCTION(sfx_bank_parse, 0x80089030, 0xD2C) {
    const EffectPlayer e{rdram, arg_u32(ctx, 0)};
    uint32_t f = arg_u32(ctx, 1), cursor = arg_u32(ctx, 2);
    const uint32_t file = f;
    GuestFrame frame(ctx, SoundFileHeader::record_size + SoundFileEntry::record_size);
    const SoundFileHeader h{rdram, frame.addr(0)};
    const SoundFileEntry entry{rdram, frame.addr(SoundFileHeader::record_size)};
    call(rdram, ctx, sound_header_parse, f, h.addr());
    f += SoundFileHeader::file_bytes;
    // A bank record names at most 8 samples. The script's position below still uses the full entry
    // count, as the file holds that many entries.
    const uint32_t n = std::min<uint32_t>(h.entry_count(), 8), length = h.data_length();
    const uint32_t k = e.banks_parsed();
    // A bank that would pass the set's block stops the parse with the set's
    // overrun report instead of writing past it.
    if (!fits(cursor, SfxBankRecord::record_size + 15)) {
        fatal_overrun(rdram, ctx);
        set_result(ctx, cursor);
        return;
    }
    // The script tables of the effects name banks by this number, in the order they were parsed.
    write_u32(rdram, e.bank_table() + 4 * k, cursor);
    const SfxBankRecord r{rdram, cursor};
    cursor = (cursor + SfxBankRecord::record_size + 15) & ~15u;
    r.set_kind(h.kind());
    r.set_script(cursor);
    r.set_length(length);
    if (!fits(cursor, length + 15)) {
        fatal_overrun(rdram, ctx);
        set_result(ctx, cursor);
        return;
    }
    const uint32_t script = f + 16 * h.entry_count();
    for (uint32_t b = 0; b < length; ++b) write_u8(rdram, cursor + b, read_u8(rdram, script + b));
    cursor = (cursor + length + 15) & ~15u;
    const SampleTable table{rdram, e.sample_table()};
    const auto base_id = read_u16(rdram, ga::base_id);
    for (uint32_t j = 0; j < n; ++j) {
        // Entries are 16 bytes long and start 14 bytes into the file, so entry 2 is at offset 46.
        call(rdram, ctx, sound_entry_parse, file + 14 + 16 * j, entry.addr());
        // The sample number relative to the set's base, cut to a byte: 305 with a base of 300
        // gives 5. Samples of a set must lie less than 255 above the base, or keys would repeat or
        // equal the free mark.
        const auto key = static_cast<uint8_t>(entry.source() - base_id);
        bool found = false;
        // A sample already loaded for the set is shared, so it takes up room in the block once.
        for (uint32_t s = 0; s < EffectPlayer::slot_map_bytes; ++s) {
            if (e.slot_map(s) == key) {
                r.set_slot(j, static_cast<uint8_t>(s));
                found = true;
                break;
            }
        }
        if (found) continue;
        const uint32_t slot = e.slots_used();
        // The table has 66 slots: further samples of a set play slot 0.
        if (slot >= SampleTable::slots) {
            r.set_slot(j, 0);
            continue;
        }
        const uint32_t a = entry.sample_count(), b = entry.loop_start(), c = entry.loop_end();
        const bool wide = entry.flags() & SoundFileEntry::flag_16bit;
        const bool looped = entry.flags() & SoundFileEntry::flag_looped;
        const bool mirrored = entry.flags() & SoundFileEntry::flag_mirrored;
        // Leaves at least 16 bytes behind the sample and keeps the cursor aligned. For 100 samples
        // the step is 224 bytes when wide and 128 when not.
        const uint32_t advance = wide ? (2 * a + 31) & ~15u : (a + 31) & ~15u;
        const uint32_t stored = call(rdram, ctx, archive_entry_size, rom_archive::audio_data,
                                     static_cast<uint32_t>(entry.source())).v0;
        // The archive entry may be longer than the step, and the load writes it whole, so the
        // larger size is checked. This comes before the slot is claimed, so an overrun leaves no
        // key for a sample that was not loaded.
        if (!fits(cursor, std::max(advance, stored))) {
            fatal_overrun(rdram, ctx);
            set_result(ctx, cursor);
            return;
        }
        e.set_slot_map(slot, key);
        r.set_slot(j, static_cast<uint8_t>(slot));
        const WaveTable w{rdram, table.wave(slot)};
        call(rdram, ctx, audio_data_load, cursor, static_cast<uint32_t>(entry.source()));
        w.set_data(cursor);
        table.set_base(slot, cursor);
        // Wide samples stay 16-bit only when they loop; the others are narrowed in place to bytes.
        // The conversions have to run before the length and kind are set for what they leave
        // behind.
        if (wide && looped) {
            widen_le16(rdram, cursor, cursor, a);
            loop_guard16(rdram, cursor, a, b, c, mirrored);
            w.set_length(static_cast<int32_t>(2 * a));
            w.set_kind(wave_kind::ram16);
        } else {
            if (wide) {
                narrow_le16(rdram, cursor, cursor, a);
            } else if (looped) {
                loop_guard8(rdram, cursor, a, b, c, mirrored);
            } else {
                // Fetches are rounded up to 16 bytes, so the end of the sample is followed by
                // silence instead of leftover data.
                for (uint32_t z = 0; z < 16; ++z) write_u8(rdram, cursor + a + z, 0);
            }
            w.set_length(static_cast<int32_t>(a));
            w.set_kind(wave_kind::bytes8);
        }
        // The slot keeps its own base and length because script events change those in the wave
        // record.
        table.set_length(slot, static_cast<uint32_t>(w.length()));
        w.set_builder(1);
        if (looped) {
            const WaveLoop loop{rdram, table.loop(slot)};
            w.set_loop(loop.addr());
            loop.set_start(b);
            loop.set_end(c);
            // A count of -1 repeats the loop without end; the voice has to be stopped from
            // outside.
            loop.set_count(-1);
        } else {
            w.set_loop(0);
        }
        cursor += advance;
        e.set_slots_used(slot + 1);
    }
    e.set_banks_parsed(k + 1);
    set_result(ctx, cursor);
}

// ---------------------------------------------------------------------------
// Play requests.

SKF_GAME_FUNCTION(sfx_pick_channel, 0x80089EDC, 0x1AC) {
    // An idle channel is taken at once. Otherwise the oldest start among channels with a priority
    // of p or less wins: for p = 5, priorities 3, 9 and 5 with stamps 40, 10 and 30 give channel
    // 2, as the second is too important to replace.
    const EffectPlayer e{rdram, arg_u32(ctx, 0)};
    const uint32_t p = arg_u32(ctx, 1) & 0xFF;
    const uint32_t channels = std::min<uint32_t>(e.voice_count() / 2, 8);
    uint32_t value[8] = {};
    bool candidate = false;
    for (uint32_t c = 0; c < channels; ++c) {
        if (e.priority(c) == 0) {
            set_result(ctx, c);
            return;
        }
        if (p >= e.priority(c)) {
            value[c] = e.start_stamp(c);
            candidate = true;
        }
    }
    if (!candidate) {
        set_result(ctx, no_channel);
        return;
    }
    uint32_t best = 0, best_value = 0;
    for (uint32_t c = 0; c < channels; ++c) {
        if (value[c] != 0 && (best_value == 0 || value[c] < best_value)) {
            best = c;
            best_value = value[c];
        }
    }
    set_result(ctx, best);
}

// Starts an effect as up to 8 parts, each on a channel with its own script, and returns the
// address of the first channel. The channels are only prepared here; sfx_tick silences their old
// voices and runs the scripts.
SKF_GAME_FUNCTION(sfx_play_effect, 0x8008A088, 0x540) {
    const EffectPlayer e{rdram, arg_u32(ctx, 0)};
    const uint32_t set = arg_u32(ctx, 1);
    const auto effect = static_cast<uint8_t>(arg_u32(ctx, 2));
    const auto override_index = static_cast<uint8_t>(arg_u32(ctx, 3));
    if (set != read_u32(rdram, ga::loaded_set)) return;
    uint32_t playing = no_channel;
    for (uint32_t c = 0; c < 8; ++c) {
        if (effect_of(rdram, c) != effect) continue;
        // An effect that is already playing restarts on its channels instead of taking further
        // ones.
        SfxChannel{rdram, e.channel(c)}.set_retrigger(1);
        if (playing == no_channel) playing = c;
    }
    if (playing != no_channel) {
        set_result(ctx, e.channel(playing));
        return;
    }
    // Descriptions are 11 bytes: part count at byte 1, priority at byte 2 and up to 8 bank numbers
    // from byte 3. Effect 4 starts at offset 44.
    const uint32_t desc = SfxSetDesc{rdram, set}.effects() + 11 * effect;
    const uint32_t parts = std::min<uint32_t>(read_u8(rdram, desc + 1), 8);
    const uint32_t priority = read_u8(rdram, desc + 2);
    uint32_t first = no_channel;
    for (uint32_t j = 0; j < parts; ++j) {
        // Later parts ask with a lower priority, so the first is the most likely to find a
        // channel. A refused part tries again with 240 before the rest are dropped.
        uint32_t c = call(rdram, ctx, sfx_pick_channel, e.addr(), (priority - j) & 0xFF).v0;
        if (c == no_channel) c = call(rdram, ctx, sfx_pick_channel, e.addr(), 240u).v0;
        if (c == no_channel) break;
        if (first == no_channel) first = c;
        const SfxChannel ch{rdram, e.channel(c)};
        // The parts share the first channel's flag bytes, so one write changes looping or volume
        // for the whole effect.
        ch.set_flags_link(SfxChannel{rdram, e.channel(first)}.at(SfxChannel::own_flags_offset));
        e.set_request(2 * c, request_start);
        e.set_request(2 * c + 1, request_start);
        write_u8(rdram, ch.flags_link() + 1, override_index);
        // Index 0 stands for no override, which is what sfx_play passes.
        write_u8(rdram, ch.flags_link() + 2, override_index != 0 ? 1 : 0);
        set_effect_of(rdram, c, effect);
        ch.set_retrigger(0);
        const uint32_t bank = read_u8(rdram, desc + 3 + j);
        const SfxBankRecord r{rdram, read_u32(rdram, e.bank_table() + 4 * bank)};
        ch.set_cursor(r.script());
        ch.set_end(r.script() + r.length());
        // A retrigger finds the script's start by subtracting this from the end.
        ch.set_length(r.length());
        for (uint32_t s = 0; s < 8; ++s) ch.set_slot(s, r.slot(s));
        e.set_priority(c, priority - j);
        // Later parts count as slightly older and are replaced first: at frame 100 three parts are
        // stamped 100, 99 and 98.
        e.set_start_stamp(c, read_u32(rdram, audio_manager::frame_counter) - j);
    }
    set_result(ctx, e.channel(first));
}

SKF_GAME_FUNCTION(sfx_play, 0x8008A5C8, 0x54) {
    if (read_u32(rdram, ga::loaded_set) == 0) return;
    const CallResult r =
        call(rdram, ctx, sfx_play_effect, arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2) & 0xFF, 0u);
    set_result(ctx, r.v0);
}

SKF_GAME_FUNCTION(sfx_queue_tick, 0x8008A61C, 0xD0) {
    for (uint32_t i = 0; i < ga::delayed_entries; ++i) {
        const SfxDelayedPlay q{rdram, ga::delayed_queue + SfxDelayedPlay::record_size * i};
        if (q.countdown() == SfxDelayedPlay::free_mark) continue;
        // A delay of 3 plays on the third tick, and a delay of 0 on the next one.
        q.set_countdown(static_cast<int16_t>(q.countdown() - 1));
        if (q.countdown() > 0) continue;
        call(rdram, ctx, sfx_play, q.player(), q.effect_set(), static_cast<uint32_t>(q.effect()));
        q.set_countdown(SfxDelayedPlay::free_mark);
    }
}

SKF_GAME_FUNCTION(sfx_play_delayed, 0x8008A6EC, 0xD4) {
    for (uint32_t i = 0; i < ga::delayed_entries; ++i) {
        const SfxDelayedPlay q{rdram, ga::delayed_queue + SfxDelayedPlay::record_size * i};
        if (q.countdown() != SfxDelayedPlay::free_mark) continue;
        q.set_player(arg_u32(ctx, 0));
        q.set_effect_set(arg_u32(ctx, 1));
        q.set_effect(static_cast<uint8_t>(arg_u32(ctx, 2)));
        // Written last, because the countdown is what marks the entry as taken; the tick would
        // otherwise see one that is half filled.
        q.set_countdown(static_cast<int16_t>(arg_u32(ctx, 3)));
        return;
    }
    // A full queue drops the request.
}

SKF_GAME_FUNCTION(sfx_queue_clear, 0x8008A7C0, 0x4C) {
    for (uint32_t i = 0; i < ga::delayed_entries; ++i) {
        SfxDelayedPlay{rdram, ga::delayed_queue + SfxDelayedPlay::record_size * i}.set_countdown(
            SfxDelayedPlay::free_mark);
    }
}

// Limits the volume to 0x7FFF and works out the level for each of the 256 script volumes in
// advance, so script events need just a lookup.
SKF_GAME_FUNCTION(sfx_set_volume, 0x80087618, 0x158) {
    uint32_t v = arg_u32(ctx, 0) & 0xFFFF;
    if (v >= 0x8000) v = 0x7FFF;
    write_u16(rdram, ga::effect_volume, static_cast<uint16_t>(v));
    for (uint32_t i = 0; i < 256; ++i) {
        write_u16(rdram, ga::volume_curve + 2 * i, static_cast<uint16_t>(scaled_volume(static_cast<int32_t>(v), i)));
    }
}

// ---------------------------------------------------------------------------
// The tick.

SKF_GAME_FUNCTION(sfx_tick, 0x8008A80C, 0x14CC) {
    // Runs as the player's synthesizer callback. It takes at most one command, then restarts or
    // silences voices as requested, and then steps the scripts. Each way out returns the current
    // period.
    const EffectPlayer e{rdram, arg_u32(ctx, 0)};
    if (const uint32_t record = poll_command(rdram, ctx, ga::effect_commands); record != 0) {
        const AudioCommand cmd{rdram, record};
        // The command names the player it is meant for, which need not be the one being ticked.
        const EffectPlayer target{rdram, cmd.player()};
        if (cmd.code() == ga::command_stop) {
            for (uint32_t v = 0; v < std::min<uint32_t>(target.voice_count(), 16); ++v) {
                const PlayerVoice voice{rdram, target.voice(v)};
                if (voice.active() == 0) continue;
                voice.set_active(0);
                call(rdram, ctx, alSynthEndVoice, target.driver(), voice.addr());
            }
            target.set_state(ga::state_stopped);
            reply(rdram, ctx);
            cmd.set_code(0);
            set_result(ctx, read_u32(rdram, ga::sfx_period));
            return;
        }
        if (cmd.code() == ga::command_start) {
            // A start does not return, so a player that was started for itself runs its scripts in
            // this same tick.
            target.set_state(ga::state_playing);
            reply(rdram, ctx);
        }
        cmd.set_code(0);
    }
    // While the player is stopped, delayed plays do not count down either.
    if (e.state() != ga::state_playing) {
        set_result(ctx, read_u32(rdram, ga::sfx_period));
        return;
    }
    // Comes before the voice loop, so an effect that falls due has its start requests handled in
    // this tick.
    call(rdram, ctx, sfx_queue_tick);
    const uint32_t count = std::min<uint32_t>(e.voice_count(), 16);
    for (uint32_t v = 0; v < count; ++v) {
        const uint32_t c = v >> 1;
        const SfxChannel ch{rdram, e.channel(c)};
        const PlayerVoice voice{rdram, e.voice(v)};
        if (ch.retrigger() != 0) {
            set_skip_of(rdram, c, 0);
            ch.set_retrigger(0);
            // The end stays fixed while a script runs, so going back by the length gives its
            // start.
            ch.set_cursor(ch.end() - ch.length());
            if (voice.active() != 0) {
                if (voice.hard_voice() != 0) sfx_release(rdram, ctx, e, voice);
                call(rdram, ctx, alSynthEndVoice, e.driver(), voice.addr());
                voice.set_active(0);
            }
        }
        // Requests are handled before the scripts run, so a voice taken over from another effect
        // is silent before its first new event.
        const uint8_t request = e.request(v);
        if (request != 0) {
            set_skip_of(rdram, c, 0);
            if (request != request_start) set_effect_of(rdram, c, no_effect);
            e.set_request(v, 0);
            if (voice.active() == 1 && voice.hard_voice() != 0) {
                sfx_release(rdram, ctx, e, voice);
            } else if (voice.active() == 0 && e.driver() != 0 && voice.wave() != 0) {
                call(rdram, ctx, alSynthStartVoiceFull, e.driver(), voice.addr(), voice.wave(), float_bits(0.0f), 0u,
                     0u, 0u, 100u);
                if (voice.hard_voice() != 0) sfx_release(rdram, ctx, e, voice);
            }
            call(rdram, ctx, alSynthEndVoice, e.driver(), voice.addr());
            voice.set_active(0);
        }
    }
    for (uint32_t c = 0; c < count / 2; ++c) {
        write_u8(rdram, ga::sfx_channel_index, static_cast<uint8_t>(c));
        const SfxChannel ch{rdram, e.channel(c)};
        // Skips idle channels and those that have not been given a script.
        if (e.priority(c) == 0 || ch.cursor() == 0) continue;
        // Taking 3 back to 0 lets a looping script leave its loop, since the jump back needs a 1.
        if (read_u8(rdram, ch.flags_link()) == 3) write_u8(rdram, ch.flags_link(), 0);
        for (uint32_t v = 0; v < 2; ++v) script_event(rdram, ctx, e, c, 2 * c + v);
    }
    set_result(ctx, read_u32(rdram, ga::sfx_period));
}

SKF_GAME_FUNCTION(sfx_note_pitch, 0x8008BCD8, 0x140) {
    // Taken as a signed 16-bit value. Zero and negative values give a pitch of 0, which also keeps
    // the division below from dividing by zero.
    const auto s = static_cast<int16_t>(arg_u32(ctx, 0));
    if (s <= 0) {
        set_result_float(ctx, 0.0f);
        return;
    }
    // The value is a period, so a larger one gives a lower pitch: 428 gives 33453 after the
    // division drops the fraction.
    set_result_float(ctx, note_pitch(rdram, static_cast<uint32_t>(14318184 / static_cast<int32_t>(s)),
                                     ga::sfx_pitch_constants));
}

}  // namespace game
