// The game's audio start-up, the switching of sound-effect sets and the
// loading of songs into a music player.

#include "effects_internal.hpp"
#include "game/error_report.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/rom_archive.hpp"
#include "player_common.hpp"

namespace game {

namespace ga = game_audio;

namespace {

// Bytes kept free per bank at the front of a set's block, ahead of the first parsed bank: three
// banks put it 72 bytes in.
constexpr uint32_t bank_record_room = 24;

// The reset ends by starting the player again, so the stop has to follow it for the player to stay
// silent while its samples are freed or replaced.
void stop_effects(uint8_t* rdram, portrt::RegisterContext* ctx) {
    call(rdram, ctx, sfx_player_reset, ga::effect_player);
    call(rdram, ctx, sfx_player_stop_all, ga::effect_player);
}

// Steps the sample loading on the calling thread. The caller has to clear the ready mark first, or
// the loop ends without loading anything.
void load_until_ready(uint8_t* rdram, portrt::RegisterContext* ctx, const MusicPlayer& p) {
    while (p.ready() == 0) call(rdram, ctx, music_player_step, p.addr());
}

}  // namespace

// Builds the sound system from the bottom up: arena, synthesizer and audio thread, the two music
// players, then the effect player. The effect player takes its driver from the opened library, so
// it can't be set up before audio_manager_create has run.
SKF_GAME_FUNCTION(audio_init, 0x80084700, 0x3B0) {
    write_u16(rdram, ga::start_volume, 0x4000);
    call(rdram, ctx, alArenaInit, audio_data::game_arena, audio_data::game_arena_memory,
         audio_data::game_arena_bytes);
    GuestFrame frame(ctx, SynthSetup::record_size + MixerSetup::record_size + 4);
    const SynthSetup setup{rdram, frame.addr(0)};
    // The mixer record sits 40 bytes into the shared frame, so the setup record before it must not
    // grow past that.
    const MixerSetup mixer{rdram, frame.addr(40)};
    for (uint32_t k = 0; k < SynthSetup::record_size; k += 4) write_u32(rdram, setup.addr() + k, 0);
    setup.set_hard_voices(48);
    setup.set_events(96);
    // This and the output rate stay zero here because audio_manager_create fills them in.
    setup.set_fetch_setup(0);
    setup.set_arena(audio_data::game_arena);
    setup.set_output_rate(0);
    setup.set_effect_kind(1);
    mixer.set_rate(36000);
    mixer.set_fields(1);
    // Counted in entries of 8 bytes, so each of the two lists takes 40960 bytes of the arena.
    mixer.set_capacity(5120);
    call(rdram, ctx, audio_manager_create, setup.addr(), 12u, mixer.addr());
    call(rdram, ctx, music_player_init, ga::music_player, ga::music_samples, ga::music_voices, 16u,
         static_cast<uint32_t>(read_u16(rdram, ga::start_volume)), 1u);
    call(rdram, ctx, music_player_init, ga::second_player, ga::second_samples, ga::second_voices, 16u, 0x7FFFu, 0u);
    const uint32_t area = call(rdram, ctx, heap_alloc, MusicPlayer::song_area_bytes).v0;
    write_u32(rdram, ga::song_buffer, area);
    const uint32_t size = call(rdram, ctx, archive_entry_size, rom_archive::sound_banks, 0u).v0;
    const uint32_t block = call(rdram, ctx, heap_alloc, size).v0;
    write_u32(rdram, ga::entry0_block, block);
    call(rdram, ctx, archive_load_entry, rom_archive::sound_banks, block, 0u);
    call(rdram, ctx, music_song_parse, ga::music_player, block, read_u32(rdram, ga::parse_word), 1u);
    const MusicPlayer p{rdram, ga::music_player};
    p.set_song(0);
    p.set_song_copy(0);
    // Cleared after the parse so that the loading loop below runs.
    p.set_ready(0);
    call(rdram, ctx, wait_frame);
    load_until_ready(rdram, ctx, p);
    // The entry stays allocated until loading has finished, and is released only then.
    call(rdram, ctx, heap_free, read_u32(rdram, ga::entry0_block));
    // Mode 0 does the full set-up with driver, client and voices; the set loading below uses mode
    // 1, which just clears state.
    call(rdram, ctx, sfx_player_init, ga::effect_player, 0u, 16u);
    write_u32(rdram, ga::loaded_set, 0);
    call(rdram, ctx, sfx_set_load, ga::sfx_set_intro);
}

// Swaps the loaded effect set for another. The old set is silenced and freed before the new block
// is allocated, so the two never need heap space together. Asking for the set already loaded
// returns at once and leaves its effects playing.
SKF_GAME_FUNCTION(sfx_set_load, 0x80085030, 0x3D8) {
    const SfxSetDesc set{rdram, arg_u32(ctx, 0)};
    if (set.addr() == read_u32(rdram, ga::loaded_set)) return;
    stop_effects(rdram, ctx);
    if (const uint32_t loaded = read_u32(rdram, ga::loaded_set); loaded != 0) {
        const SfxSetDesc old{rdram, loaded};
        if (old.block() != 0) {
            call(rdram, ctx, heap_free, old.block());
            old.set_block(0);
        }
        // With no set named here, play requests are dropped until the new set is complete, and
        // also after the early return below.
        write_u32(rdram, ga::loaded_set, 0);
    }
    // Has to be in place before the banks are parsed, since sfx_bank_parse subtracts it from the
    // sample numbers.
    write_u16(rdram, ga::base_id, set.base_id());
    uint32_t entry = set.first_entry();
    // Forgets the old set's sample slots and bank count, so that parsing starts again from slot 0
    // and bank 0.
    call(rdram, ctx, sfx_player_init, ga::effect_player, 1u, 16u);
    if (call(rdram, ctx, heap_largest_free).v0 < set.reserve()) {
        call(rdram, ctx, fatal_error_report, ga::heap_short_message, ga::heap_short_detail);
        return;
    }
    set.set_block(call(rdram, ctx, heap_alloc, set.reserve()).v0);
    write_u32(rdram, ga::set_cursor, set.block());
    write_u32(rdram, ga::bank_table, set.block());
    write_u32(rdram, ga::set_cursor, set.block() + bank_record_room * set.bank_count());
    // Turns on the bounds checks in sfx_bank_parse for the loop below; zero turns them off again
    // afterwards.
    game_audio_detail::g_bank_block_end = set.block() + set.reserve();
    // A set's banks are consecutive archive entries. Each file is loaded into a temporary block,
    // its contents are copied to the cursor, and the returned cursor is where the next bank goes.
    for (uint32_t k = 0; k < set.bank_count(); ++k) {
        const uint32_t size = call(rdram, ctx, archive_entry_size, rom_archive::sound_banks, entry).v0;
        const uint32_t temp = call(rdram, ctx, heap_alloc, size).v0;
        call(rdram, ctx, archive_load_entry, rom_archive::sound_banks, temp, entry);
        entry = (entry + 1) & 0xFFFF;
        write_u32(rdram, ga::set_cursor,
                  call(rdram, ctx, sfx_bank_parse, ga::effect_player, temp, read_u32(rdram, ga::set_cursor), 3u).v0);
        call(rdram, ctx, heap_free, temp);
    }
    game_audio_detail::g_bank_block_end = 0;
    if (read_u32(rdram, ga::set_cursor) > ga::set_cursor_limit) {
        call(rdram, ctx, fatal_error_report, ga::overrun_message, ga::overrun_detail);
    }
    // Written after the banks are parsed, because from here on sfx_play accepts requests for the
    // set.
    write_u32(rdram, ga::loaded_set, set.addr());
    call(rdram, ctx, sfx_player_start, ga::effect_player);
}

// The effects are stopped before the block goes, since their voices play samples stored in it.
SKF_GAME_FUNCTION(sfx_set_unload, 0x80084F80, 0xB0) {
    if (const uint32_t loaded = read_u32(rdram, ga::loaded_set); loaded != 0) {
        const SfxSetDesc set{rdram, loaded};
        if (set.block() != 0) {
            stop_effects(rdram, ctx);
            call(rdram, ctx, heap_free, set.block());
            set.set_block(0);
        }
    }
    write_u32(rdram, ga::loaded_set, 0);
}

// Loads a song in place of the player's current one and returns when its samples are ready. It
// does not start playback, and it does nothing on the demo screen.
SKF_GAME_FUNCTION(music_load_song, 0x80084E20, 0x160) {
    const uint32_t song = arg_u32(ctx, 0) & 0xFFFF;
    const MusicPlayer p{rdram, arg_u32(ctx, 1)};
    const uint32_t mode = arg_u32(ctx, 2) & 0xFF;
    if (read_u8(rdram, ga::screen_state) == ga::screen_demo) return;
    call(rdram, ctx, music_stop, p.addr());
    // Without a save block there is nowhere to record the song.
    if (const uint32_t save = read_u32(rdram, ga::save_block_pointer); mode != 2 && save != 0) {
        // Mode 2 plays a song without recording it in the save block.
        write_u32(rdram, save + ga::save_song_offset, song);
    }
    p.set_song(static_cast<uint16_t>(song));
    p.set_song_copy(static_cast<uint16_t>(song));
    call(rdram, ctx, wait_frame);
    p.set_first_event(0);
    call(rdram, ctx, wait_frame);
    // The framebuffer being built is free while the song is parsed.
    const uint32_t scratch = ga::framebuffers + read_u16(rdram, frame_state::frame_index) * ga::framebuffer_bytes;
    call(rdram, ctx, archive_load_entry, rom_archive::sound_banks, scratch, song);
    write_u32(rdram, ga::set_cursor, call(rdram, ctx, music_song_parse, p.addr(), scratch, 0u, 2u).v0);
    p.set_half_157e(0);
    p.set_ready(0);
    load_until_ready(rdram, ctx, p);
    call(rdram, ctx, music_busy_clear, p.addr());
}

SKF_GAME_FUNCTION(music_player_step, 0x80085408, 0x28) {
    call(rdram, ctx, music_sample_load_step, arg_u32(ctx, 0));
}

// Changes the copy of the song number alone; the player's main number and its data stay as they
// are.
SKF_GAME_FUNCTION(music_set_song_number, 0x80084C90, 0x8) {
    MusicPlayer{rdram, arg_u32(ctx, 1)}.set_song_copy(static_cast<uint16_t>(arg_u32(ctx, 0)));
}

SKF_GAME_FUNCTION(music_unload, 0x80084C98, 0x188) {
    const MusicPlayer p{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, music_stop, p.addr());
    // Lets a frame pass between the stop and the freeing of the stream.
    call(rdram, ctx, wait_frame);
    if (p.stream() != 0) {
        call(rdram, ctx, heap_free, p.stream());
        p.set_stream(0);
    }
    for (uint32_t k = 0; k < p.instrument_count(); ++k) {
        // Records are 20 bytes long and begin with the address of a heap block. Zeroing the
        // address after the free lets a second unload skip it.
        const uint32_t record = p.sample_table() + 20 * k;
        if (read_u32(rdram, record) == 0) continue;
        call(rdram, ctx, heap_free, read_u32(rdram, record));
        write_u32(rdram, record, 0);
    }
}

// Loads and starts a song in one go, without the stepwise sample loading. The song is parsed from
// a temporary heap block into a stream of its own, and the previous stream is freed before the new
// one takes its place.
SKF_GAME_FUNCTION(music_load_song_direct, 0x80084AB0, 0x1E0) {
    const uint32_t entry = arg_u32(ctx, 0);
    const MusicPlayer p{rdram, arg_u32(ctx, 1)};
    write_u16(rdram, ga::music_command, 0);
    const uint32_t size = call(rdram, ctx, archive_entry_size, rom_archive::sound_banks, entry).v0;
    const uint32_t temp = call(rdram, ctx, heap_alloc, size).v0;
    call(rdram, ctx, archive_load_entry, rom_archive::sound_banks, temp, entry);
    call(rdram, ctx, music_song_parse_heap, ga::music_player, temp);
    call(rdram, ctx, heap_free, temp);
    if (p.stream() != 0) call(rdram, ctx, heap_free, p.stream());
    p.set_stream(p.heap_stream());
    p.set_song(static_cast<uint16_t>(entry));
    p.set_song_copy(static_cast<uint16_t>(entry));
    p.set_ready(1);
    call(rdram, ctx, music_busy_clear, p.addr());
    call(rdram, ctx, music_play, p.addr());
}

}  // namespace game
