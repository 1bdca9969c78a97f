// Host time of one audio frame of the game with its players attached: a song
// sounding on 16 music voices (a note on every voice every tick) and an effect
// retriggered every frame on the effect player, through the synthesizer with
// the reverb of effect kind 1, as the audio thread has each frame built.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "game/audio_lib.hpp"
#include "game/float_convert.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "portrt/functions.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"
#include "support/sound_files.hpp"

namespace {

using namespace game;
namespace ga = game::game_audio;

// All of these are guest addresses picked by hand; a buffer that grows must not run into its
// neighbour, such as the script that follows the bank record.
constexpr uint32_t setup = 0x80500000, list = 0x80510000, count_word = 0x80500100, output = 0x80300000;
constexpr uint32_t song_file = 0x80600000, samples = 0x80200000, set_desc = 0x80500200, effects = 0x80500240;
constexpr uint32_t bank_table = 0x80500280, bank_record = 0x805002C0, script = 0x80500300;
constexpr int32_t frame_samples = 608;

// Sets up the driver, then the music player and its song, then the effect player and its one
// effect. Both players' states are written directly once their data is in place, and a first frame
// runs before any timing starts.
struct Players {
    test_support::GuestHarness h;

    Players() {
        test_support::GuestHarness::boot_sections(translated_sections().desc, translated_sections().extra);
        h.ctx()->gpr[portrt::reg::sp] = portrt::sign_extend32(0x80340000);
        test_support::RomFixture rom;
        test_support::plant_audio_game_data(rom);
        rom.load_boot_copy(h.rdram());
        uint8_t* rdram = h.rdram();
        // The heap has to exist before heap_alloc provides the song area further down.
        h.call(heap_init, game_heap_start, game_heap_size);
        h.call(alArenaInit, audio_data::game_arena, audio_data::game_arena_memory, audio_data::game_arena_bytes);
        // The same layout as any synthesizer configuration here: 48 voices, the game's own fetch
        // routine, the arena initialised just above, and effect kind 1 in the first byte of
        // 0x01000000.
        const uint32_t words[] = {0, 48, 96, 0, ga::fetch_setup_vram, audio_data::game_arena, 36000, 0x01000000, 0};
        for (uint32_t k = 0; k < std::size(words); ++k) portrt::write_u32(rdram, setup + 4 * k, words[k]);
        h.call(alLibOpen, audio_data::game_driver, setup);

        // The 16 voices match the 16 tracks given to song_file and the 16 notes in each tick of
        // the song.
        h.call(music_player_init, ga::music_player, ga::music_samples, ga::music_voices, 16u, 0x7FFFu, 1u);
        // A looped 16-bit wave in slot 0 of both sample tables.
        for (uint32_t k = 0; k < 4000; ++k) {
            // The cast keeps the two's complement bits of the negative half of the sine.
            portrt::write_u16(rdram, samples + 2 * k, static_cast<uint16_t>(std::lround(8000.0 * std::sin(k * 0.05))));
        }
        // Song and effect each look up samples in their own table, so the wave is described twice
        // while both descriptions share the one copy of the data.
        for (uint32_t table : {ga::music_samples, ga::effect_samples}) {
            const SampleTable t{rdram, table};
            const WaveTable w{rdram, t.wave(0)};
            w.set_data(samples);
            // Bytes, not samples: 4000 samples of two bytes each. The loop points below count
            // samples instead, so 3900 lies inside the wave.
            w.set_length(8000);
            w.set_kind(wave_kind::ram16);
            w.set_builder(255);
            const WaveLoop loop{rdram, t.loop(0)};
            loop.set_start(100);
            loop.set_end(3900);
            // Loops for ever, so a note never falls silent by running out of data.
            loop.set_count(-1);
            w.set_loop(loop.addr());
            t.set_base(0, samples);
            t.set_length(0, 8000);
        }

        // The song: eight ticks in which each of the 16 voices starts a note.
        test_support::EventWriter ev;
        // Event v goes with voice v % 16, so the pattern repeats every 16 events. Voice 0 plays
        // note 3000 at velocity 100, voice 15 plays 3000 + 97 * 15 = 4455 at 115; distinct pitches
        // keep the voices' work from being identical.
        for (uint32_t v = 0; v < 16 * 8; ++v) {
            ev.event({.e = 0x62, .note = static_cast<uint16_t>(3000 + 97 * (v % 16)), .velocity = static_cast<uint8_t>(100 + v % 16)});
        }
        // The events are stored as literals, without back references, but still in the stream
        // format the song loader unpacks.
        const std::vector<uint8_t> stream = test_support::LzStream{}.literals(ev.bytes()).bytes();
        // The file records the unpacked event size as well as the packed stream, and the two
        // differ because the stream carries its own control bytes.
        const std::vector<uint8_t> file = test_support::song_file(16, {}, static_cast<uint32_t>(ev.bytes().size()), stream);
        for (std::size_t k = 0; k < file.size(); ++k) portrt::write_u8(rdram, song_file + static_cast<uint32_t>(k), file[k]);
        // The player needs this area before the song is parsed, as music_song_parse is given only
        // the player and the file.
        MusicPlayer{rdram, ga::music_player}.set_song_area(h.call(heap_alloc, MusicPlayer::song_area_bytes).v0);
        h.call(music_song_parse, ga::music_player, song_file, 0u, 1u);
        h.call(music_sample_load_step, ga::music_player);
        // The state changes last, when the song and its samples are loaded, so no frame can tick a
        // half-prepared song.
        MusicPlayer{rdram, ga::music_player}.set_state(ga::state_playing);

        // One effect of two parts whose script starts a note on both voices.
        h.call(sfx_player_init, ga::effect_player, 0u, 16u);
        h.call(sfx_set_volume, 0x7000u);
        // The two notes differ in pitch and velocity, one for each part of the effect.
        const std::vector<uint8_t> s = test_support::EventWriter{}
                                           .event({.e = 0x62, .note = 4096, .velocity = 200})
                                           .event({.e = 0x62, .note = 5000, .velocity = 180})
                                           .skip(0x7F)
                                           .bytes();
        for (std::size_t k = 0; k < s.size(); ++k) portrt::write_u8(rdram, script + static_cast<uint32_t>(k), s[k]);
        const SfxBankRecord r{rdram, bank_record};
        r.set_script(script);
        r.set_length(static_cast<uint32_t>(s.size()));
        // Every slot points to sample 0, the only wave planted in the effect table.
        for (uint32_t k = 0; k < 8; ++k) r.set_slot(k, 0);
        // The bank is reached through pointers: the player holds the bank table, whose first word
        // leads to the record, which leads to the script.
        portrt::write_u32(rdram, bank_table, bank_record);
        EffectPlayer{rdram, ga::effect_player}.set_bank_table(bank_table);
        portrt::write_u32(rdram, set_desc, effects);
        const uint8_t effect[] = {0, 2, 60, 0, 0};
        for (uint32_t k = 0; k < 5; ++k) portrt::write_u8(rdram, effects + k, effect[k]);
        // The loaded set and the set passed to sfx_play are the same descriptor, whose first word
        // points to the effect bytes.
        portrt::write_u32(rdram, ga::loaded_set, set_desc);
        // No channel plays an effect yet (the set load's reset leaves 255).
        for (uint32_t c = 0; c < 8; ++c) portrt::write_u8(rdram, ga::channel_effect + c, 255);
        EffectPlayer{rdram, ga::effect_player}.set_state(ga::state_playing);
        // Starts the voices before the timer runs, so the timed frames begin with the song and the
        // effect already under way.
        frame();
    }
    // The effect is requested before the render, so the same frame's synthesis already has the new
    // request to deal with. The returned v0 is passed on for the benchmark to consume.
    uint32_t frame() {
        h.call(sfx_play, ga::effect_player, set_desc, 0u);
        return h.call(alSynthRenderFrame, list, count_word, output, frame_samples).v0;
    }
};

void BM_AudioFrameSongAndEffects(benchmark::State& state) {
    // Built again for each run of the benchmark function, so a run never inherits the song
    // position of an earlier one.
    Players players;
    uint32_t commands = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(players.frame());
        commands = portrt::read_u32(players.h.rdram(), count_word);
    }
    state.counters["commands"] = commands;
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AudioFrameSongAndEffects)->Unit(benchmark::kMicrosecond);

}  // namespace
