#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/game_audio.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/si_manager.hpp"
#include "game_threads.hpp"
#include "portrt/entry_hooks.hpp"
#include "game/video.hpp"
#include "support/function_patch.hpp"
#include "support/guest_harness.hpp"

using namespace game;
using game_test::FakePads;
using portrt::read_s16;
using portrt::read_u32;
using portrt::read_u8;

namespace {

constexpr uint32_t m = si::manager;
constexpr uint32_t tv_type = 0x80000300;
constexpr uint32_t watch_state = 0x800CFE54, to_inspect = 0x800CFE5C, start_flag = 0x800CFE58;
constexpr uint32_t screen_state = 0x800CFEE8, pads_in_use = 0x800CFED4;

std::vector<std::string> g_calls;

void log_call(const char* name, portrt::RegisterContext* ctx, int args) {
    std::string s = name;
    char word[16];
    for (int i = 0; i < args; ++i) {
        std::snprintf(word, sizeof word, " 0x%X", portrt::arg_u32(ctx, i));
        s += word;
    }
    g_calls.push_back(s);
}
void blank_double(uint8_t*, portrt::RegisterContext* ctx) { log_call("blank", ctx, 1); }
void stop_double(uint8_t*, portrt::RegisterContext* ctx) { log_call("func_80061124", ctx, 0); }
void song_double(uint8_t*, portrt::RegisterContext* ctx) { log_call("load_song", ctx, 3); }
void play_double(uint8_t*, portrt::RegisterContext* ctx) { log_call("play", ctx, 1); }
void clear_double(uint8_t*, portrt::RegisterContext* ctx) { log_call("clear", ctx, 2); }
void serial_hook(uint8_t*, portrt::RegisterContext*) { g_calls.push_back("serial request"); }

// The video and music functions are called directly: patched as a mod would patch them.
void install_neighbours() {
    test_support::patch_for_process(game::func_80061124, stop_double);
    test_support::patch_for_process(game::video_set_blank, blank_double);
    test_support::patch_for_process(game::framebuffers_clear, clear_double);
    test_support::patch_for_process(game::music_load_song, song_double);
    test_support::patch_for_process(game::music_play, play_double);
    for (uint32_t vram : {0x8003B654u, 0x8003B5D0u, 0x8003B684u, 0x8003BA0Cu, 0x8003BBB0u, 0x8003BC3Cu}) {
        portrt::register_entry_hook(vram, serial_hook);
    }
}

class PadPolling : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::GuestHarness::boot_sections(translated_sections().desc, translated_sections().extra);
        portrt::write_u32(h.rdram(), tv_type, 1);
        g_calls.clear();
    }
    test_support::GuestHarness h;
};

uint32_t poll(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t channel) {
    portrt::write_u32(rdram, pad_record::current, pad_record::of(channel));
    portrt::call(rdram, ctx, pad_poll_frame);
    return read_u32(rdram, pad_record::of(channel) + pad_record::new_buttons);
}

uint32_t held(const uint8_t* rdram, uint32_t channel) {
    return read_u32(rdram, pad_record::of(channel) + pad_record::last_buttons);
}

// A key goes down on the host between two frames: the retrace after it
// samples it, and the next frame's poll hands it to the game.
TEST_F(PadPolling, APressReachesThePadStateOnTheNextFrame) {
    FakePads& p = game_test::install_fake_pads();
    p.ports[0] = {1, 0, true, 0, 0, 0};
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        install_neighbours();
        game_test::start_serial_manager(rdram, ctx);
        game_test::retrace(rdram);
        EXPECT_EQ(poll(rdram, ctx, 0), 0u);
        const PadState state{rdram, read_u32(rdram, pad_record::of(0) + pad_record::pad_state)};
        EXPECT_EQ(state.addr(), read_u32(rdram, pad_record::of(0) + pad_record::ring + InputRing::pad_state_offset));

        p.ports[0].buttons = button::a;  // the key goes down
        game_test::retrace(rdram);
        EXPECT_EQ(poll(rdram, ctx, 0), button::a);
        EXPECT_EQ(state.buttons(), button::a);
        EXPECT_EQ(state.pressed(), button::a);
        EXPECT_EQ(state.hold(13), 1u);

        // Held over two retraces of one frame: both samples count, no new press.
        game_test::retrace(rdram);
        game_test::retrace(rdram);
        EXPECT_EQ(poll(rdram, ctx, 0), 0u);
        EXPECT_EQ(state.hold(13), 3u);
        // A frame without a retrace: nothing to drain, nothing new.
        EXPECT_EQ(poll(rdram, ctx, 0), 0u);
        EXPECT_EQ(held(rdram, 0), button::a);

        // B pressed and A released inside one frame: the edge compares the
        // last sample with the previous poll's buttons.
        p.ports[0].buttons = button::a | button::b;
        game_test::retrace(rdram);
        p.ports[0].buttons = button::b;
        game_test::retrace(rdram);
        EXPECT_EQ(poll(rdram, ctx, 0), button::b);
        EXPECT_EQ(held(rdram, 0), button::b);
        EXPECT_EQ(g_calls, std::vector<std::string>{});  // no watch: no serial request
    });
}

TEST_F(PadPolling, NoTvStopsEverything) {
    portrt::write_u32(h.rdram(), tv_type, 0);
    portrt::write_u32(h.rdram(), watch_state, 3);
    portrt::write_u16(h.rdram(), pads_in_use, 2);
    portrt::write_u32(h.rdram(), pad_record::current, pad_record::of(0));
    portrt::write_u32(h.rdram(), pad_record::of(0) + pad_record::new_buttons, 0x77);
    h.call(pad_poll_frame);
    EXPECT_EQ(read_u8(h.rdram(), screen_state), 15u);
    EXPECT_EQ(read_s16(h.rdram(), pads_in_use), 0);
    EXPECT_EQ(read_u32(h.rdram(), watch_state), 0u);
    EXPECT_EQ(read_u32(h.rdram(), pad_record::of(0) + pad_record::new_buttons), 0x77u);  // nothing polled
}

// Watch cases that need no serial request.
TEST_F(PadPolling, WatchWithoutController1OrWithNothingToInspect) {
    game_test::install_fake_pads();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        install_neighbours();
        game_test::start_serial_manager(rdram, ctx);  // no controllers: presence 0
        portrt::write_u32(rdram, watch_state, 2);
        portrt::write_u8(rdram, screen_state, 14);
        poll(rdram, ctx, 0);
        EXPECT_EQ(g_calls, (std::vector<std::string>{"func_80061124", "blank 0x1", "load_song 0x8 0x80120A70 0x1",
                                                     "play 0x80120A70", "clear 0x190 0x12C", "blank 0x0"}));
        EXPECT_EQ(read_u8(rdram, screen_state), 0u);
        EXPECT_EQ(read_u32(rdram, watch_state), 0u);

        g_calls.clear();
        portrt::write_u8(rdram, m + si::presence, 1);
        portrt::write_u8(rdram, to_inspect, 0x02);  // channel 1 still to inspect, not channel 0
        portrt::write_u8(rdram, start_flag, 1);
        portrt::write_u8(rdram, screen_state, 14);
        for (const uint32_t watch : {3u, 5u}) {
            portrt::write_u32(rdram, watch_state, watch);
            poll(rdram, ctx, 0);
            EXPECT_EQ(read_u8(rdram, start_flag), 0u);
            EXPECT_EQ(read_u8(rdram, screen_state), watch == 5 ? 2u : 14u);
            EXPECT_EQ(read_u32(rdram, watch_state), watch == 5 ? 0u : watch);
        }
        EXPECT_EQ(g_calls, std::vector<std::string>{});
    });
}

// The lost-controller path calls the game audio, which is not translated yet:
// its stand-ins take the calls and the game goes on.
TEST_F(PadPolling, LostControllerLoadsItsSongAndGoesOn) {
    game_test::install_fake_pads();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        install_neighbours();  // no audio thread answers the music player here
        game_test::start_serial_manager(rdram, ctx);  // no controllers: presence 0
        portrt::write_u32(rdram, watch_state, 2);
        portrt::write_u8(rdram, screen_state, 14);
        poll(rdram, ctx, 0);
        EXPECT_EQ(read_u8(rdram, screen_state), 0u);
        EXPECT_EQ(read_u32(rdram, watch_state), 0u);
    });
}

// A watched channel: its status decides. With the runtime's failing pak
// calls, an accessory ends on the accessory screen; none ends the watch
// once every channel is inspected, unless START asks for the screen.
TEST_F(PadPolling, WatchedChannelGoesByItsAccessory) {
    struct Case {
        const char* what;
        uint32_t pak;
        uint16_t buttons;
        uint8_t screen;
        uint32_t watch;
        uint8_t start;
        int16_t pads;
    };
    const Case cases[] = {
        {"accessory", 2, 0, 14, 0, 0, 4},
        {"accessory, START pressed", 2, button::start, 14, 0, 1, 4},
        {"none", 0, 0, 2, 0, 0, 1},
        {"none, START pressed", 0, button::start, 9, 5, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePads& p = game_test::install_fake_pads();
        p.ports[0] = {1, c.pak, true, c.buttons, 0, 0};
        game_test::run_game_thread(
            h.rdram(),
            [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
                install_neighbours();
                game_test::start_serial_manager(rdram, ctx);
                game_test::retrace(rdram);
                portrt::write_u32(rdram, watch_state, 1);
                portrt::write_u8(rdram, to_inspect, 0x01);
                portrt::write_u8(rdram, screen_state, 9);
                portrt::write_u16(rdram, pads_in_use, 1);
                poll(rdram, ctx, 0);
                EXPECT_EQ(read_u8(rdram, to_inspect), 0u);
                EXPECT_EQ(read_u32(rdram, 0x80110584), 0u);  // the channel under check
                EXPECT_EQ(read_u8(rdram, screen_state), c.screen);
                EXPECT_EQ(read_u32(rdram, watch_state), c.watch);
                EXPECT_EQ(read_u8(rdram, start_flag), c.start);
                EXPECT_EQ(read_s16(rdram, pads_in_use), c.pads);
                if (c.pak != 0) {
                    EXPECT_EQ(read_u8(rdram, 0x800CFE50), 0x1Fu);  // the identification
                }
            },
            std::chrono::seconds(20), true);
    }
}

}  // namespace
