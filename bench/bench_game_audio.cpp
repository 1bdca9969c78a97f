// Host time of one audio frame of the game's synthesizer: 608 samples (four
// passes) with all 48 hard voices sounding looped 16-bit waves at varied
// pitches, through the reverb of effect kind 1, as alSynthRenderFrame builds
// the frame's command list.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "game/audio_lib.hpp"
#include "game/float_convert.hpp"
#include "game/kit.hpp"
#include "portrt/functions.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"

namespace {

using namespace game;

constexpr uint32_t fetch_setup = 0x80085CF4, fetch_routine = 0x80001000, client_handler = 0x80001010;
constexpr uint32_t setup = 0x80500000, voices = 0x80500100, wave = 0x80502000, wave_loop = 0x80502040;
constexpr uint32_t client = 0x80502080, count_word = 0x80502100, list = 0x80510000, output = 0x80400000;
constexpr uint32_t samples = 0x80200000;
constexpr int32_t frame_samples = 608;

// The setup call answers with the guest address of the fetch routine, which is why that address
// needs its own registered function.
void fetch_setup_stub(uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result(ctx, fetch_routine); }
void fetch_routine_stub(uint8_t*, portrt::RegisterContext* ctx) {
    // The samples already lie in guest memory, so a fetch needs no cartridge transfer: it only
    // strips the segment bits, turning 0x80200000 into the physical address 0x00200000.
    portrt::set_result(ctx, portrt::arg_u32(ctx, 0) & 0x1FFFFFFF);
}
// The players' ticks are not part of this measure: the client asks to be
// called again in a second.
void idle_client(uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result(ctx, 1000000); }

// Brings the synthesizer up once, outside the timed loop. The order matters: functions and tables
// first, then the arena, the driver that is given that arena, the wave, the client and at last the
// voices, which need both the driver and the wave.
struct Synthesizer {
    test_support::GuestHarness h;

    Synthesizer() {
        test_support::GuestHarness::boot_sections(translated_sections().desc, translated_sections().extra);
        portrt::set_function_at_vram(fetch_setup, fetch_setup_stub);
        portrt::set_function_at_vram(fetch_routine, fetch_routine_stub);
        portrt::set_function_at_vram(client_handler, idle_client);
        // Guest registers are 64 bits wide and hold 32-bit addresses sign-extended, so the stack
        // pointer becomes 0xFFFFFFFF80340000.
        h.ctx()->gpr[portrt::reg::sp] = portrt::sign_extend32(0x80340000);

        test_support::RomFixture rom;
        // A square-root curve falling from 32767 at entry 0 to 0 at entry 127, with 23078 at entry
        // 64. The squares of entries i and 127 - i add up to full scale, which keeps a panned
        // voice's power constant.
        for (int32_t i = 0; i < 128; ++i) {
            rom.u16(audio_data::gain_table + 2 * i,
                    static_cast<uint16_t>(std::lround(32767.0 * std::sqrt((127.0 - i) / 127.0))));
        }
        // Base-2 logarithms of 8/16 to 15/16, from -1 up to about -0.093.
        for (uint32_t k = 0; k < 8; ++k) rom.f64(audio_data::log_table + 8 * k, std::log2((8.0 + k) / 16.0));
        rom.f64(audio_data::ramp_scale, 0.6931471805599453);
        rom.f64(audio_data::ramp_fraction, 65536.0);
        rom.f64(audio_data::time_per_second, 1000000.0);
        rom.f64(audio_data::samples_time, 1000000.0);
        rom.f64(audio_data::pitch_clamp_limit, 1.99996);
        rom.f32(audio_data::pitch_clamp_value, 1.9999f);
        rom.f64(audio_data::chorus_depth_scale, 100.0);
        // Kind 1: three sections, one with chorus and one with a low-pass.
        const uint32_t table[] = {3,    6000, 0,   960, 0x1000, 0x2000, 0x1800, 0,   0,  0,
                                  960,  2400, 0x800, 0, 0x2000, 600,    30,     0,
                                  2400, 4000, 0x600, 0x1000, 0x2000, 0, 0, 0x3000};
        // The table is two leading words and eight words per section, 2 + 3 * 8 = 26 in all. The
        // sections start at 0, 960 and 2400 and end at 960, 2400 and 4000, inside the 6000 of the
        // second word.
        for (uint32_t k = 0; k < std::size(table); ++k) rom.u32(reverb_tables::kind1 + 4 * k, table[k]);
        // Puts the planted tables into guest memory, so everything the synthesizer reads from them
        // has to be written to the fixture above this call.
        rom.load_boot_copy(h.rdram());

        h.call(alArenaInit, audio_data::game_arena, audio_data::game_arena_memory, audio_data::game_arena_bytes);
        // The 48 must cover the voices claimed below. The effect kind is a single byte at the
        // start of its word, so on the big-endian guest 0x01000000 means kind 1.
        const uint32_t words[] = {0, 48, 96, 0, fetch_setup, audio_data::game_arena, 32000, 0x01000000, 0};
        for (uint32_t k = 0; k < std::size(words); ++k) portrt::write_u32(h.rdram(), setup + 4 * k, words[k]);
        h.call(alLibOpen, audio_data::game_driver, setup);

        for (uint32_t k = 0; k < 4000; ++k) {
            // The cast keeps the two's complement bits of negative samples: -8000 is stored as
            // 0xE0C0.
            const auto sample = static_cast<uint16_t>(std::lround(8000.0 * std::sin(k * 0.05)));
            portrt::write_u16(h.rdram(), samples + 2 * k, sample);
        }
        // The length is in bytes: 4000 samples of two bytes make 8000.
        const uint32_t wave_words[] = {samples, 8000, 0x01FF0000, wave_loop, 0};
        for (uint32_t k = 0; k < 5; ++k) portrt::write_u32(h.rdram(), wave + 4 * k, wave_words[k]);
        portrt::write_u32(h.rdram(), wave_loop, 100);
        portrt::write_u32(h.rdram(), wave_loop + 4, 3900);
        // A count of -1 loops without end. Otherwise the fastest voice, at ratio 1.91, would use
        // up 4000 samples after about 2094 output samples, less than four frames, and later frames
        // would measure fewer voices.
        portrt::write_u32(h.rdram(), wave_loop + 8, 0xFFFFFFFF);

        // The handler has to be in the client record before the driver is given it, as the driver
        // calls the client through this word.
        portrt::write_u32(h.rdram(), client + 8, client_handler);
        h.call(alSynthAttachClient, audio_data::game_driver, client);
        // The shared setup record follows the 48 voice records: 0x80500100 + 48 * 0x40 =
        // 0x80500D00, still below the wave at 0x80502000.
        const uint32_t voice_setup = voices + 48 * 0x40;
        portrt::write_u16(h.rdram(), voice_setup, 10);
        for (uint32_t i = 0; i < 48; ++i) {
            const uint32_t v = voices + 0x40 * i;
            h.call(alSynthClaimVoice, audio_data::game_driver, v, voice_setup);
            // Ratios run from 0.5 to 1.91, so each voice resamples at its own pitch and all stay
            // under the clamp near 2.
            const float ratio = 0.5f + 0.03f * static_cast<float>(i);
            // Guest calls take the ratio as its raw float bits. The pan argument, i * 2, spreads
            // the voices from 0 to 94.
            h.call(alSynthStartVoiceFull, audio_data::game_driver, v, wave, float_bits(ratio), 20000,
                   static_cast<int32_t>(i * 2), 40, 0);
        }
        frame();  // starts the voices
    }
    // Each call reuses the same list, count word and output buffer, so a frame's results must be
    // read before the next one is built.
    uint32_t frame() {
        return h.call(alSynthRenderFrame, list, count_word, output, frame_samples).v0;
    }
};

void BM_AudioFrame48VoicesReverb(benchmark::State& state) {
    Synthesizer synth;
    uint32_t commands = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(synth.frame());
        // Overwritten on each pass, so the counter reports the length of the last frame's command
        // list.
        commands = portrt::read_u32(synth.h.rdram(), count_word);
    }
    state.counters["commands"] = commands;
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AudioFrame48VoicesReverb)->Unit(benchmark::kMicrosecond);

}  // namespace
