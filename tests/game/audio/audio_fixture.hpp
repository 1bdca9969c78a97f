#pragma once
// A booted guest for the audio library: synthetic game data (gain table, ramp
// constants, time divisors, pitch clamp, reverb tables) planted through the ROM
// fixture, doubles for the fetch set-up callback, the fetch routine, client
// handlers and chain nodes, and readers for the command words a list holds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "game/audio_lib.hpp"
#include "game/float_convert.hpp"
#include "game/kit.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"

namespace audio_test {

using Words = std::vector<std::pair<uint32_t, uint32_t>>;

namespace data {
inline constexpr int32_t output_rate = 32000;
inline constexpr double time_per_second = 1000000.0;  // client times in microseconds
inline constexpr double samples_time = 1000000.0;
inline constexpr double clamp_limit = 1.99996;
inline constexpr float clamp_value = 1.9999f;
inline constexpr double ramp_scale = 0.6931471805599453;  // ln 2: T holds log2 of the mantissa
inline constexpr double ramp_fraction = 65536.0;
inline constexpr double depth_scale = 100.0;
inline constexpr double depth_scale_run = 250.0;
// A pan law with a distinct value per entry.
inline int16_t gain(int32_t i) { return static_cast<int16_t>(std::lround(32767.0 * std::sqrt((127.0 - i) / 127.0))); }
inline double log_entry(uint32_t k) { return std::log2((8.0 + k) / 16.0); }
}  // namespace data

// Guest addresses of the doubles and of the test's own records.
namespace doubles {
inline constexpr uint32_t fetch_setup = 0x80085CF4;  // the game's set-up callback address
inline constexpr uint32_t fetch_routine = 0x80001000;
inline constexpr uint32_t client_handler = 0x80001010;
inline constexpr uint32_t source_pull = 0x80001020;
inline constexpr uint32_t source_param = 0x80001030;
}  // namespace doubles

// What the doubles saw, and what they answer.
struct Recorder {
    struct FetchCall {
        uint32_t address, length, state;
    };
    std::vector<FetchCall> fetches;
    uint32_t fetch_answer_bias = 0;  // the routine answers (address & 0x1FFFFFFF) + bias
    std::vector<uint32_t> clients;    // client records, in call order
    std::vector<int32_t> client_times;  // client handler results, consumed in order (then the last repeats)
    struct PullCall {
        uint32_t node, outp;
        int32_t n, offset;
    };
    std::vector<PullCall> pulls;
    int32_t pull_move = 0;  // bytes the source double moves the output word by
    struct ParamCall {
        uint32_t node, command, value;
    };
    std::vector<ParamCall> params;
};
inline Recorder& recorder() {
    static Recorder r;
    return r;
}

inline void fetch_setup_double(uint8_t*, portrt::RegisterContext* ctx) {
    portrt::set_result(ctx, doubles::fetch_routine);
}
inline void fetch_routine_double(uint8_t*, portrt::RegisterContext* ctx) {
    const uint32_t a = portrt::arg_u32(ctx, 0);
    recorder().fetches.push_back({a, portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2)});
    portrt::set_result(ctx, (a & 0x1FFFFFFF) + recorder().fetch_answer_bias);
}
inline void client_double(uint8_t*, portrt::RegisterContext* ctx) {
    Recorder& r = recorder();
    r.clients.push_back(portrt::arg_u32(ctx, 0));
    int32_t t = 0;
    if (!r.client_times.empty()) {
        t = r.client_times.front();
        if (r.client_times.size() > 1) r.client_times.erase(r.client_times.begin());
    }
    portrt::set_result(ctx, static_cast<uint32_t>(t));
}
// A source node that emits nothing, moves the output word and returns the list pointer.
inline void source_pull_double(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t outp = portrt::arg_u32(ctx, 1);
    recorder().pulls.push_back({portrt::arg_u32(ctx, 0), outp, portrt::arg_s32(ctx, 2), portrt::arg_s32(ctx, 3)});
    if (recorder().pull_move != 0) {
        portrt::write_u16(rdram, outp, static_cast<uint16_t>(portrt::read_s16(rdram, outp) + recorder().pull_move));
    }
    portrt::set_result(ctx, portrt::stack_arg_u32(rdram, ctx, 4));
}
inline void source_param_double(uint8_t*, portrt::RegisterContext* ctx) {
    recorder().params.push_back({portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2)});
    portrt::set_result(ctx, 0);
}

// A section of a reverb parameter table.
struct SectionWords {
    uint32_t in_tap, out_tap, feedback, feed_forward, output_gain, chorus_rate, chorus_depth, cutoff;
};

class AudioLib : public ::testing::Test {
protected:
    static constexpr uint32_t arena = game::audio_data::game_arena;
    static constexpr uint32_t arena_memory = game::audio_data::game_arena_memory;
    static constexpr uint32_t driver = game::audio_data::game_driver;
    static constexpr uint32_t setup = test_support::GuestHarness::scratch;           // SynthSetup
    static constexpr uint32_t records = test_support::GuestHarness::scratch + 0x100;  // free for records
    static constexpr uint32_t list = test_support::GuestHarness::scratch + 0x10000;  // command lists
    static constexpr uint32_t output = 0x80400000;
    static constexpr uint32_t stack_top = 0x80340000;
    static constexpr uint32_t low_records = 0x80300000;  // records a pull's output word may live in

    AudioLib() {
        test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
        recorder() = Recorder{};
        // The envelope mixer only renders for output words in the console's
        // 4 MiB of RDRAM, and the frame driver's word lives on the stack.
        h.ctx()->gpr[portrt::reg::sp] = portrt::sign_extend32(stack_top);
        portrt::set_function_at_vram(doubles::fetch_setup, fetch_setup_double);
        portrt::set_function_at_vram(doubles::fetch_routine, fetch_routine_double);
        portrt::set_function_at_vram(doubles::client_handler, client_double);
        portrt::set_function_at_vram(doubles::source_pull, source_pull_double);
        portrt::set_function_at_vram(doubles::source_param, source_param_double);
        namespace ad = game::audio_data;
        for (int32_t i = 0; i < 128; ++i) rom.u16(ad::gain_table + 2 * i, static_cast<uint16_t>(data::gain(i)));
        for (uint32_t k = 0; k < 8; ++k) rom.f64(ad::log_table + 8 * k, data::log_entry(k));
        rom.f64(ad::ramp_scale, data::ramp_scale);
        rom.f64(ad::ramp_fraction, data::ramp_fraction);
        rom.f64(ad::time_per_second, data::time_per_second);
        rom.f64(ad::samples_time, data::samples_time);
        rom.f64(ad::pitch_clamp_limit, data::clamp_limit);
        rom.f32(ad::pitch_clamp_value, data::clamp_value);
        rom.f64(ad::chorus_depth_scale, data::depth_scale);
        rom.f64(ad::chorus_depth_scale_run, data::depth_scale_run);
        // Kind 1: two sections, the second reading the first's output tap,
        // one with chorus and low-pass.
        reverb_table(game::reverb_tables::kind1, 1000,
                     {{0, 400, 0x1000, 0x2000, 0x3000, 0, 0, 0}, {400, 800, 0x0800, 0, 0x4000, 500, 20, 0x2000}});
        reverb_table(game::reverb_tables::other, 64, {{0, 32, 0x1000, 0x1000, 0x1000, 0, 0, 0}});
        load();
    }

    void load() { rom.load_boot_copy(h.rdram()); }

    void reverb_table(uint32_t at, uint32_t length, const std::vector<SectionWords>& sections) {
        rom.u32(at, static_cast<uint32_t>(sections.size()));
        rom.u32(at + 4, length);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const SectionWords& s = sections[i];
            const uint32_t w[8] = {s.in_tap,      s.out_tap,     s.feedback,     s.feed_forward,
                                   s.output_gain, s.chorus_rate, s.chorus_depth, s.cutoff};
            for (uint32_t k = 0; k < 8; ++k) rom.u32(at + 8 + 32 * static_cast<uint32_t>(i) + 4 * k, w[k]);
        }
    }

    uint8_t* rdram() { return h.rdram(); }
    uint32_t u32(uint32_t a) { return portrt::read_u32(h.rdram(), a); }
    int32_t s32(uint32_t a) { return portrt::read_s32(h.rdram(), a); }
    int16_t s16(uint32_t a) { return portrt::read_s16(h.rdram(), a); }
    void put(uint32_t a, uint32_t v) { portrt::write_u32(h.rdram(), a, v); }
    void put16(uint32_t a, uint16_t v) { portrt::write_u16(h.rdram(), a, v); }

    // The game's set-up: 48 hard voices, 96 events, the given effect kind.
    void write_setup(uint8_t kind, int32_t voices = 48, int32_t events = 96) {
        for (uint32_t k = 0; k < 36; k += 4) put(setup + k, 0);
        put(setup + 0x04, static_cast<uint32_t>(voices));
        put(setup + 0x08, static_cast<uint32_t>(events));
        put(setup + 0x10, doubles::fetch_setup);
        put(setup + 0x14, arena);
        put(setup + 0x18, static_cast<uint32_t>(data::output_rate));
        portrt::write_u8(h.rdram(), setup + 0x1C, kind);
    }
    void open_library(uint8_t kind, int32_t voices = 48, int32_t events = 96) {
        h.call(game::alArenaInit, arena, arena_memory, game::audio_data::game_arena_bytes);
        write_setup(kind, voices, events);
        h.call(game::alLibOpen, driver, setup);
    }

    // The words between two list pointers.
    Words words(uint32_t from, uint32_t to) {
        Words w;
        for (uint32_t a = from; a < to; a += 8) w.emplace_back(u32(a), u32(a + 4));
        return w;
    }

    // Calls a pull through the lookup with the list at `list`; returns the words it wrote.
    Words pull(uint32_t node, uint32_t outp, int32_t n, int32_t offset = 0) {
        const uint32_t end = h.call_at(u32(node + 4), node, outp, n, offset, list).v0;
        return words(list, end);
    }

    test_support::GuestHarness h;
    test_support::RomFixture rom;
};

inline uint32_t bits(float f) { return game::float_bits(f); }

}  // namespace audio_test
