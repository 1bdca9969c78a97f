// The background theme's frame: each theme's layers for one player in the
// game's order, the names and figures for one to four players, the near-top
// countdown, the demonstration caption, the pulse and the number cursor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "game/anim_set.hpp"
#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/image_draw.hpp"
#include "game/math_fixed.hpp"
#include "game/particles.hpp"
#include "game/pause_menu.hpp"
#include "game/play_clock.hpp"
#include "game/session.hpp"
#include "game/theme.hpp"
#include "support/display_list.hpp"
#include "support/function_patch.hpp"

using namespace game;
using portrt::read_f32;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using Log = std::vector<std::string>;

namespace {

// dl_word is the guest word that holds the display list's write position; the list itself is built
// from dl_buffer on.
constexpr uint32_t dl_word = 0x800E20C0, dl_buffer = 0x80540000;
constexpr uint32_t session_address = 0x80110A00;
// Made-up image values. SetUp stores them in the image slots and image_double turns them back into
// the letters A, B and C.
constexpr uint32_t images[3] = {0xA000A0, 0xB000B0, 0xC000C0};

// The doubles are plain functions without an object to hold state, so their log, their canned
// answers and the guest memory pointer live here. SetUp resets the log, the answers and the call
// count for each test.
Log events;
uint32_t dl_seen = dl_buffer;
uint32_t near_top_answer = 0, clock_frames = 1;
int near_top_calls = 0;
uint8_t* memory = nullptr;

std::string str(uint32_t v) { return std::to_string(v); }
std::string sstr(uint32_t v) { return std::to_string(static_cast<int32_t>(v)); }
// Pipe syncs appended since the last event come first.
void note(const std::string& e) {
    // Walks the 8-byte commands written since the last event and moves dl_seen along, so each is
    // logged once and before the event that follows it. A command other than a pipe sync becomes
    // "?", which no expected log contains, so it fails the comparison.
    const uint32_t now = read_u32(memory, dl_word);
    for (; dl_seen < now; dl_seen += 8)
        events.push_back(read_u32(memory, dl_seen) == 0xE7000000 && read_u32(memory, dl_seen + 4) == 0 ? "sync" : "?");
    events.push_back(e);
}
// The first four arguments of a guest call travel in registers and the later ones on the stack, so
// a() serves numbers 0 to 3 and s() those from 4 on.
uint32_t a(portrt::RegisterContext* c, int n) { return portrt::arg_u32(c, n); }
uint32_t s(portrt::RegisterContext* c, int n) { return portrt::stack_arg_u32(memory, c, n); }
std::string colour(portrt::RegisterContext* c, int first) {
    return " " + str(s(c, first)) + "," + str(s(c, first + 1)) + "," + str(s(c, first + 2)) + "," +
           str(s(c, first + 3));
}
// A wrong argument is not asserted here but marked with a question mark in the event, so the
// comparison of logs fails and shows where in the frame it happened. The other drawing doubles do
// the same.
void begin_double(uint8_t*, portrt::RegisterContext* c) { note(a(c, 0) == dl_word ? "begin" : "begin?"); }
void end_double(uint8_t*, portrt::RegisterContext* c) { note(a(c, 0) == dl_word ? "end" : "end?"); }
void image_double(uint8_t*, portrt::RegisterContext* c) {
    std::string which = "?";
    // The letter comes from the slot's first word, so an image drawn from the wrong slot shows up
    // by name, and an unknown value as "?".
    for (uint32_t k = 0; k < 3; ++k)
        if (a(c, 1) == images[k]) which = std::string(1, char('A' + k));
    note("image " + which + " " + str(a(c, 2)) + " " + sstr(a(c, 3)) + "," + sstr(s(c, 4)) + colour(c, 5));
}
void text_double(uint8_t* m, portrt::RegisterContext* c) {
    std::string text;
    // The string's address is the fifth argument, hence on the stack; the text is read from guest
    // memory up to its terminating zero.
    for (uint32_t p = s(c, 4); read_u8(m, p) != 0; ++p) text += char(read_u8(m, p));
    note("text " + sstr(a(c, 2)) + "," + sstr(a(c, 3)) + " " + text + colour(c, 5) +
         (a(c, 0) == dl_word && a(c, 1) == session_address + 8 ? "" : " ?"));
}
void time_double(uint8_t*, portrt::RegisterContext* c) {
    note("time " + sstr(a(c, 0)) + " " + sstr(a(c, 2)) + "," + sstr(a(c, 3)) + colour(c, 4) +
         (a(c, 1) == session_address + 8 ? "" : " ?"));
}
// Sets are 156 bytes apart and models 48, so the distance from the start of the array gives the
// index: an address 312 bytes into anim_sets logs as "set 2".
void set_double(uint8_t*, portrt::RegisterContext* c) { note("set " + str((a(c, 0) - theme::anim_sets) / 156)); }
void model_double(uint8_t*, portrt::RegisterContext* c) { note("model " + str((a(c, 0) - theme::models) / 48)); }
void p_update(uint8_t*, portrt::RegisterContext* c) { note(a(c, 0) == 0x8011FB40 ? "particles update" : "?"); }
void p_begin(uint8_t*, portrt::RegisterContext*) { note("particles begin"); }
void p_end(uint8_t*, portrt::RegisterContext*) { note("particles end"); }
void p_origin(uint8_t*, portrt::RegisterContext* c) {
    note("origin " + str(a(c, 1)) + "," + str(a(c, 2)) + (a(c, 0) == 0x8011FB40 ? "" : " ?"));
}
void p_draw(uint8_t*, portrt::RegisterContext* c) { note(a(c, 0) == 0x8011FB40 ? "particles draw" : "?"); }
void near_top_double(uint8_t*, portrt::RegisterContext* c) {
    // The count lets a test tell a frame that ran the check from one that only kept the last
    // answer.
    ++near_top_calls;
    EXPECT_EQ(a(c, 0), session_address);
    portrt::set_result(c, near_top_answer);
}
// The line figure's text names the format it was made with and the value.
void format_double(uint8_t* m, portrt::RegisterContext* c) {
    // A format at 0x800DD304 with the value 150 becomes "fmt4=150", so the log shows which format
    // was picked without depending on its wording.
    const std::string text = "fmt" + std::to_string(a(c, 1) - 0x800DD300) + "=" + std::to_string(a(c, 2));
    // Runs one step past the text so that the terminating zero is written too; text_double reads
    // up to it.
    for (uint32_t k = 0; k <= text.size(); ++k) portrt::write_u8(m, a(c, 0) + k, k < text.size() ? text[k] : 0);
}
void clock_double(uint8_t*, portrt::RegisterContext* c) { portrt::set_result(c, clock_frames); }

class ThemeDraw : public engine_test::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        events.clear();
        near_top_answer = 0;
        clock_frames = 1;
        near_top_calls = 0;
        // The frame function itself runs for real; what it calls to draw, tell the time or check
        // the boards is replaced, so the log is the order of its calls.
        patches.add(game::sprite_mode_begin, begin_double);
        patches.add(game::sprite_mode_end, end_double);
        patches.add(game::image_draw, image_double);
        patches.add(game::text_draw, text_double);
        patches.add(game::anim_set_draw, set_double);
        patches.add(game::model_draw, model_double);
        patches.add(game::particle_system_update, p_update);
        patches.add(game::particle_mode_begin, p_begin);
        patches.add(game::particle_mode_end, p_end);
        patches.add(game::particle_system_set_origin, p_origin);
        patches.add(game::particle_system_draw, p_draw);
        patches.add(game::session_any_board_near_top, near_top_double);
        patches.add(game::play_clock_frames, clock_double);
        patches.add(game::format_to_buffer, format_double);
        patches.add(game::time_draw_right, time_double);
        // ROM data has to be in place before boot() for the booted guest memory to hold it.
        rom.string(0x800DD310, "DEMO");
        // The model angles in the layer test move by this step. 0.5 is exact in binary, so they
        // can be compared for equality.
        rom.f32(0x800D04B4, 0.5f);
        boot();
        memory = h.rdram();
        uint8_t* m = h.rdram();
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t slot = 0x8011FAE0 + 32 * k;
            // One slot is eight words: image, x, y, four colour parts and a last word that is
            // passed on as the image's third argument. Slot 1 therefore logs as "image B 225 11,12
            // 11,12,13,14", 225 being 0xE0 + 1.
            const uint32_t words[8] = {images[k], 10 * k + 1, 10 * k + 2, 11, 12, 13, 14, 0xE0 + k};
            for (uint32_t w = 0; w < 8; ++w) write_u32(m, slot + 4 * w, words[w]);
        }
        // Player records are 216 bytes apart, and each name starts its record's string at this
        // offset.
        for (uint32_t n = 0; n < 4; ++n) h.write_string(session_address + 0xE13C + 216 * n, "P" + str(n + 1));
        portrt::write_u8(m, 0x800CFEE8, 4);
        capture.restart();
        dl_seen = dl_buffer;
    }
    // Sets the player count, mode and theme, then draws one frame. The default theme 0xFF matches
    // none of the eight, so the log holds only names, figures and captions, without layers.
    void frame(int16_t players, uint8_t mode, uint8_t theme_number = 0xFF) {
        uint8_t* m = h.rdram();
        portrt::write_u16(m, 0x800CFED4, static_cast<uint16_t>(players));
        portrt::write_u8(m, session_address + 0xE4EC, mode);
        portrt::write_u8(m, session_address + 0xE4F8, theme_number);
        events.clear();
        capture.restart();
        // Has to go back together with the capture: a position left over from the last frame would
        // lie past the new commands, and note() would skip them.
        dl_seen = dl_buffer;
        h.call(func_800636C0);
        // Syncs are logged only when an event follows them. This extra event flushes those written
        // after the last double ran, and is then removed again.
        note("done");
        events.pop_back();
    }
    void timer(uint32_t played, uint32_t limit, uint32_t lines) {
        write_u32(h.rdram(), session_address + 0xE4E8, played);
        write_u32(h.rdram(), session_address + 0xE4F0, limit);
        write_u32(h.rdram(), session_address + 0xE4F4, lines);
    }

    test_support::FunctionPatches patches;
    test_support::DisplayListCapture capture{h.rdram(), dl_word, dl_buffer};
};

// Both ends are included: sets(8, 12) stands for five sets.
Log sets(uint32_t first, uint32_t last) {
    Log out;
    for (uint32_t k = first; k <= last; ++k) out.push_back("set " + str(k));
    return out;
}
Log join(std::initializer_list<Log> parts) {
    Log out;
    for (const Log& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What image_double logs for the three slots as SetUp fills them; a change to the slot words there
// has to be made here too.
const std::string image_a = "image A 224 1,2 11,12,13,14", image_b = "image B 225 11,12 11,12,13,14",
                  image_c = "image C 226 21,22 11,12,13,14";
std::string name(int n, int x, int y, const char* c = "255,255,255,255") {
    return "text " + std::to_string(x) + "," + std::to_string(y) + " P" + std::to_string(n) + " " + c;
}

TEST_F(ThemeDraw, EachThemeDrawsItsLayersForOnePlayerInTheGamesOrder) {
    // The row number is the theme number. Theme 0 updates its particle system once and draws it
    // twice, at two origins. Player names differ in place too: x is 290 in theme 0 and 293 in the
    // others.
    const Log layers[8] = {
        join({{"begin", image_a, "end", "model 0", "begin", image_b, image_c, "sync", name(1, 290, 202)},
              sets(0, 7),
              {"end", "particles update", "particles begin", "origin 74,208", "particles draw", "origin 205,208",
               "particles draw", "particles end"}}),
        {"model 5", "begin", image_c, name(1, 293, 201), "set 40", "end", "model 9"},
        join({{"begin", image_c, name(1, 293, 202)}, sets(41, 43), {"end"}}),
        {"model 2", "begin", image_c, name(1, 293, 202), "set 26", "end", "model 7"},
        {"model 4", "begin", image_c, name(1, 293, 202), "set 46", "end"},
        join({{"model 1", "begin", image_c, name(1, 293, 202), "set 13"}, sets(8, 12), {"end", "model 6"}}),
        join({{"model 3", "begin", image_c, name(1, 293, 202)}, sets(27, 39), {"end", "model 8"}}),
        join({{"begin", image_c, name(1, 293, 202)}, sets(14, 25), {"end"}}),
    };
    for (uint8_t t = 0; t < 8; ++t) {
        // One player in mode 0 has no time or line figure, so the log holds nothing but the
        // layers.
        frame(1, 0, t);
        EXPECT_EQ(events, layers[t]) << "theme " << int(t);
    }
    // Spun models keep their angle: #0 and #5 turn on, #1 turns back.
    EXPECT_EQ(read_f32(h.rdram(), theme::model(0) + 0x14), 0.5f);
    // Each theme was drawn for a single frame, so each angle is exactly one step away from 0.
    EXPECT_EQ(read_f32(h.rdram(), theme::model(5) + 0x14), 0.5f);
    EXPECT_EQ(read_f32(h.rdram(), theme::model(1) + 0x14), -0.5f);
    frame(1, 0, 8);  // no such theme: no layers, figures still
    EXPECT_TRUE(events.empty());
}

TEST_F(ThemeDraw, FiguresForOneToFourPlayers) {
    const char* red = "255,0,0,255";
    const char* green = "0,255,0,255";
    const char* blue = "0,0,255,255";
    const char* yellow = "255,255,0,255";
    struct Case {
        const char* name;
        int16_t players;
        uint8_t mode;
        // Mode 1 shows limit - played, mode 2 shows played along with the line figure, and mode 0
        // shows neither. For one player the remaining time stops at 0; for more it runs on below,
        // as in 100 - 140 = -40. The line format moves on 4 bytes per player: fmt0 for one, fmt12
        // for four. Counts outside one to four draw nothing.
        uint32_t played, limit;
        Log want;
    };
    const Case cases[] = {
        {"1 timed", 1, 1, 40, 100, {"begin", "time 60 343,230 255,255,255,255", "end"}},
        {"1 timed, at the limit", 1, 1, 100, 100, {"begin", "time 0 343,230 255,255,255,255", "end"}},
        {"1 timed, past it", 1, 1, 140, 100, {"begin", "time 0 343,230 255,255,255,255", "end"}},
        {"1 lines",
         1,
         2,
         40,
         100,
         {"begin", "time 40 343,230 255,255,255,255", "text 280,260 fmt0=150 255,255,255,255", "end"}},
        {"1 no limit", 1, 0, 40, 100, {}},
        {"2 timed",
         2,
         1,
         140,
         100,
         {"begin", image_a, name(1, 169, 200, red), name(2, 169, 231, green), image_b, "time -40 61,27 255,255,255,255",
          "end", "sync"}},
        {"2 lines",
         2,
         2,
         40,
         100,
         {"begin", image_a, name(1, 169, 200, red), name(2, 169, 231, green), "text 190,279 fmt4=150 255,255,255,255",
          image_b, "time 40 61,27 255,255,255,255", "end", "sync"}},
        {"2 no limit",
         2,
         0,
         40,
         100,
         {"begin", image_a, name(1, 169, 200, red), name(2, 169, 231, green), "end", "sync"}},
        {"3 timed",
         3,
         1,
         140,
         100,
         {"begin", image_a, name(1, 39, 234, red), name(2, 123, 234, green), name(3, 207, 234, blue),
          "time -40 216,266 255,255,255,255", "end", "sync"}},
        {"3 lines",
         3,
         2,
         40,
         100,
         {"begin", image_a, name(1, 39, 234, red), name(2, 123, 234, green), name(3, 207, 234, blue),
          "text 188,265 fmt8=150 255,255,255,255", "time 40 217,278 255,255,255,255", "end", "sync"}},
        {"4 timed",
         4,
         1,
         40,
         100,
         {"begin", image_a, name(1, 39, 234, red), name(2, 123, 234, green), name(3, 207, 234, blue),
          name(4, 292, 234, yellow), "time 60 216,266 255,255,255,255", "end", "sync"}},
        {"4 lines",
         4,
         2,
         40,
         100,
         {"begin", image_a, name(1, 39, 234, red), name(2, 123, 234, green), name(3, 207, 234, blue),
          name(4, 292, 234, yellow), "text 188,265 fmt12=150 255,255,255,255", "time 40 217,278 255,255,255,255", "end",
          "sync"}},
        {"0 players", 0, 1, 40, 100, {}},
        {"5 players", 5, 2, 40, 100, {}},
    };
    for (const Case& c : cases) {
        // The line count is 150 in every case, so the line figures differ only by their format and
        // place.
        timer(c.played, c.limit, 150);
        frame(c.players, c.mode);
        EXPECT_EQ(events, c.want) << c.name;
    }
}

TEST_F(ThemeDraw, NearTopTestRunsEveryTenFramesInPlayOnly) {
    uint8_t* m = h.rdram();
    portrt::write_u8(m, 0x800D02B0, 0);
    frame(0, 0);
    EXPECT_EQ(read_u8(m, 0x800D02B0), 0u);  // screen 4: untouched
    // On this screen the countdown runs. It is lowered first and tested for 0 afterwards, so
    // starting from 0 it wraps to 255 instead of running the check at once.
    portrt::write_u8(m, 0x800CFEE8, 9);
    frame(0, 0);
    EXPECT_EQ(read_u8(m, 0x800D02B0), 255u);  // wraps: the first test comes 255 frames later
    // From 2 the first frame leaves 1 and makes no call; the second reaches 0, runs the check,
    // stores its answer and sets the countdown to 10.
    portrt::write_u8(m, 0x800D02B0, 2);
    near_top_answer = 1;
    frame(0, 0);
    EXPECT_EQ(near_top_calls, 0);
    frame(0, 0);
    EXPECT_EQ(near_top_calls, 1);
    EXPECT_EQ(read_u8(m, 0x800D02B4), 1u);
    EXPECT_EQ(read_u8(m, 0x800D02B0), 10u);
    // Nine frames bring 10 down to 1 without a check. The tenth runs it, and only then does the
    // changed answer reach the stored byte.
    for (int i = 0; i < 9; ++i) frame(0, 0);
    EXPECT_EQ(near_top_calls, 1);
    near_top_answer = 0;
    frame(0, 0);
    EXPECT_EQ(near_top_calls, 2);
    EXPECT_EQ(read_u8(m, 0x800D02B4), 0u);
}

TEST_F(ThemeDraw, DemonstrationCaptionShowsInTwentyOfThirtyCounts) {
    uint8_t* m = h.rdram();
    portrt::write_u8(m, 0x800CFEE8, 12);
    const Log caption = {"begin", "text 265,110 DEMO 255,255,255,255", "end"};
    for (uint32_t step : {1u, 2u}) {
        clock_frames = step;
        write_u32(m, 0x800D04B8, 0);
        int shown = 0;
        // 30 / step frames make one full round, so the count ends at 0 again. Step 2 visits 0, 2,
        // ... 28 and shows the caption for the ten counts from 0 to 18.
        for (uint32_t k = 0; k < 30 / step; ++k) {
            const int32_t before = static_cast<int32_t>(read_u32(m, 0x800D04B8));
            frame(0, 0);
            const bool visible = !events.empty();
            // The count from before the frame decides; the step is added after that, so count 19
            // still shows the caption.
            EXPECT_EQ(visible, before < 20) << before;
            if (visible) {
                EXPECT_EQ(events, caption);
            }
            shown += visible;
            EXPECT_EQ(read_u32(m, 0x800D04B8), (uint32_t(before) + step) % 30);
        }
        EXPECT_EQ(shown, int(20 / step)) << step;
    }
}

TEST_F(ThemeDraw, PulseResetStartAndUpdate) {
    uint8_t* m = h.rdram();
    h.call(theme_pulse_reset);
    for (uint32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(read_u16(m, 0x800D0498 + 2 * k), 1024u);
        EXPECT_EQ(read_u16(m, 0x800D049C + 2 * k), 1024u);
        EXPECT_EQ(read_u16(m, 0x800D04A0 + 2 * k), 0u);
        EXPECT_EQ(read_u16(m, 0x800D04A4 + 2 * k), 0u);
    }
    // Starting one entry sets both of its strengths to 100 and leaves the other entry alone, which
    // the 0 at 0x800D04A0 confirms.
    h.call(theme_pulse_start, 1u);
    EXPECT_EQ(read_u16(m, 0x800D04A2), 100u);
    EXPECT_EQ(read_u16(m, 0x800D04A6), 100u);
    EXPECT_EQ(read_u16(m, 0x800D04A0), 0u);
    h.call(theme_pulse_start, 0u);
    clock_frames = 2;
    write_u32(m, 0x800CFED8, 3);
    h.call(theme_pulse_update);
    // The strength falls by one for each clock frame: 100 - 2 = 98. The target below is worked out
    // with this lowered value, not with 100.
    EXPECT_EQ(read_u16(m, 0x800D04A0), 98u);
    EXPECT_EQ(read_u16(m, 0x800D04A4), 98u);
    EXPECT_EQ(read_u16(m, 0x800D04A2), 100u);  // entry 1 never moves
    // The cast keeps the low 16 bits as a signed number, so a negative sine moves the target below
    // 1024.
    const int32_t sine = int16_t(h.call(sin_fixed, 3u << 11).v0), cosine = int16_t(h.call(cos_fixed, 3u << 11).v0);
    const int32_t tx = 1024 + ((sine * 98) >> 13), ty = 1024 + ((cosine * 98) >> 13);
    EXPECT_EQ(int16_t(read_u16(m, 0x8011FB60)), tx);
    EXPECT_EQ(int16_t(read_u16(m, 0x8011FB64)), ty);
    // Two passes of at most 64 towards each target, never past it.
    const auto approach = [](int32_t v, int32_t t) {
        for (int i = 0; i < 2; ++i) v = v > t ? std::max(v - 64, t) : std::min(v + 64, t);
        return v;
    };
    EXPECT_EQ(int16_t(read_u16(m, 0x800D0498)), approach(1024, tx));
    EXPECT_EQ(int16_t(read_u16(m, 0x800D049C)), approach(1024, ty));
    // Guards the test itself: with a target of 1024 the checks above would pass even if the value
    // never moved.
    EXPECT_NE(tx, 1024);
    // Starts far enough away for both passes to take the full 64. With a strength of 98 or less, a
    // 16-bit sine can lift the target to 1415 at most, and 2000 - 128 = 1872 is still above that.
    portrt::write_u16(m, 0x800D0498, 2000);
    h.call(theme_pulse_update);
    EXPECT_EQ(int16_t(read_u16(m, 0x800D0498)), 2000 - 128);
}

TEST_F(ThemeDraw, NumberCursorEndsTheDigitsAt270) {
    // Each digit takes 8 units, so x is 270 - 8 * digits: 262 for one digit, 246 for three. Zero
    // counts as one digit, and five digits is the widest step, so larger numbers stay at 230.
    // 0xFFFFFFFF landing there also shows that the number is taken as unsigned; as -1 it would be
    // below 10.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 262},     {9, 262},         {10, 254},   {99, 254},
                                                   {100, 246},   {999, 246},       {1000, 238}, {9999, 238},
                                                   {10000, 230}, {0xFFFFFFFF, 230}};
    for (const auto& [n, x] : cases) {
        // The left margin receives the same x as the cursor, while y is passed through unchanged.
        h.call(number_cursor_set, n, 77u);
        EXPECT_EQ(read_u32(h.rdram(), mono_text::cursor_x), x) << n;
        EXPECT_EQ(read_u32(h.rdram(), mono_text::margin), x) << n;
        EXPECT_EQ(read_u32(h.rdram(), mono_text::cursor_y), 77u) << n;
    }
}

}  // namespace
