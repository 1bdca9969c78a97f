// Screen fades: the rectangle's eight commands word for word, the level runs
// of the four fades from their globals, and the level sequence against the
// same arithmetic compiled for the console's CPU and run under qemu.

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/fade.hpp"
#include "game/float_convert.hpp"
#include "game/play_clock.hpp"
#include "image_draw_fixture.hpp"

namespace {

using namespace draw_test;
using test_support::same_display_list;

// One row per fade lets a single test body run over the whole table. The colour fills the upper
// three bytes of the primitive word and leaves the low byte 0, so an alpha can be OR-ed in.
struct FadeRoutines {
    const char* name;
    portrt::GuestFunction* start;
    portrt::GuestFunction* draw;
    uint32_t step, level;  // guest addresses of the f32 globals
    bool up;               // the level runs from 0.0 to 1.0
    uint32_t colour;
};
// Row order matters: the tests below use rows 0 and 1 as the black up/down pair and rows 2 and 3
// as the white pair.
const FadeRoutines fades[] = {
    {"to black", game::fade_to_black_start, game::fade_to_black_draw, 0x801201E0, 0x801201E4, true, 0x00000000},
    {"from black", game::fade_from_black_start, game::fade_from_black_draw, 0x801201E8, 0x801201EC, false, 0x00000000},
    {"to white", game::fade_to_white_start, game::fade_to_white_draw, 0x801201F0, 0x801201F4, true, 0xFFFFFF00},
    {"from white", game::fade_from_white_start, game::fade_from_white_draw, 0x801201F8, 0x801201FC, false,
     0xFFFFFF00},
};

// Just the sixth command depends on the fade: its second word is colour plus alpha, for example
// 0xFFFFFF7F for white at half level. drawn_alpha reads that word back as d[5].w1, so the position
// must stay the same in both.
DlCommands rectangle(uint32_t primitive) {
    return {{0xE7000000, 0x00000000}, {0xE3000A01, 0x00000000}, {0xD9C0F9FA, 0x00000000},
            {0xE200001C, 0x00504240}, {0xFCFFFFFF, 0xFFFDF6FB}, {0xFA000000, primitive},
            {0xF66404B0, 0x00000000}, {0xE7000000, 0x00000000}};
}

// Comparing bit patterns catches a difference of one unit in the last place, which EXPECT_FLOAT_EQ
// would accept.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

class Fades : public Drawing {
protected:
    void frame_step(int32_t n) { portrt::write_u32(h.rdram(), game::PlayClock::address + 4, static_cast<uint32_t>(n)); }
    float level(const FadeRoutines& f) const { return portrt::read_f32(h.rdram(), f.level); }
    // Plants step and level directly, without the start routine, so a case can begin in mid-fade
    // or already past the end.
    void set(const FadeRoutines& f, float step, float lvl) {
        portrt::write_f32(h.rdram(), f.step, step);
        portrt::write_f32(h.rdram(), f.level, lvl);
    }
    // The result is 1 once the level, after this draw's advance, is at or past its end value, and
    // 0 before that.
    uint32_t draw_fade(const FadeRoutines& f) { return h.call(f.draw).v0; }
    // The alpha byte drawn, or -1 for nothing drawn; fails on any other list.
    int32_t drawn_alpha(const FadeRoutines& f) {
        const DlCommands d = take();
        if (d.empty()) return -1;
        EXPECT_EQ(d.size(), 8u);
        // EXPECT_EQ does not stop the function, so this return keeps d[5] from being read in a
        // shorter list. -2 matches no expected alpha, not even the -1 for nothing drawn.
        if (d.size() != 8) return -2;
        const int32_t alpha = static_cast<int32_t>(d[5].w1 & 0xFF);
        // The alpha just read is put back into the expected list, so this checks all the other
        // bits and leaves the alpha's value to the caller.
        EXPECT_TRUE(same_display_list(rectangle(f.colour | static_cast<uint32_t>(alpha)), d));
        return alpha;
    }
};

TEST_F(Fades, StartSetsStepAndLevelForEachFade) {
    for (const FadeRoutines& f : fades) {
        SCOPED_TRACE(f.name);
        h.call(f.start, 45.0f);
        // The expected step is divided in double precision and then rounded once to single.
        EXPECT_EQ(bits(portrt::read_f32(h.rdram(), f.step)), bits(static_cast<float>(1.0 / 45.0)));
        EXPECT_EQ(level(f), f.up ? 0.0f : 1.0f);
    }
    // The four do not share globals: restarting one leaves the others.
    h.call(fades[0].start, 10.0f);
    // Row 2 must still hold the 1/45 from the loop, although row 0 has just been given 1/10.
    EXPECT_EQ(bits(portrt::read_f32(h.rdram(), fades[2].step)), bits(static_cast<float>(1.0 / 45.0)));
}

// A draw shows the level as it stood before the step is added: the first shows 0 and leaves 0.1.
// The tenth therefore shows the ninth sum and returns 1, and this fade ends at alpha 229 without
// ever drawing 255.
TEST_F(Fades, TenFrameFadeToBlack) {
    const FadeRoutines& f = fades[0];
    frame_step(1);
    h.call(f.start, 10.0f);
    EXPECT_EQ(draw_fade(f), 0u);
    EXPECT_EQ(drawn_alpha(f), 0);
    EXPECT_EQ(bits(level(f)), bits(0.1f));
    for (int k = 2; k <= 9; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(draw_fade(f), 0u);
        EXPECT_GE(drawn_alpha(f), 0);
    }
    EXPECT_EQ(draw_fade(f), 1u);  // the tenth
    EXPECT_GT(level(f), 1.0f);    // 1.0000001 in single precision
    // Ten single-precision additions of 0.1 land one representable value above 1.0. A level
    // computed afresh as 10 * 0.1 would not show this, so the exact bits pin down the running sum.
    EXPECT_EQ(bits(level(f)), bits(std::nextafter(1.0f, 2.0f)));
    EXPECT_EQ(drawn_alpha(f), 229);  // the ninth level, 0.9000001, times 255
    EXPECT_EQ(draw_fade(f), 1u);     // the eleventh draws nothing
    EXPECT_EQ(drawn_alpha(f), -1);
}

TEST_F(Fades, LevelsBecomeAlphasBothWays) {
    struct Case {
        const char* what;
        float step, level;
        int32_t frames;
        bool up;
        int32_t alpha;  // -1: nothing drawn
        uint32_t result;
        float after;
    };
    // Alphas are level times 255 with the fraction cut off: 0.95 gives 242.25, so 0xF2, and 0.3
    // gives 76.5, so 76. A level exactly at its end value is still drawn; one beyond it draws
    // nothing and stays as it is.
    const Case cases[] = {
        {"half way up, two frames", 0.25f, 0.5f, 2, true, 0x7F, 1, 1.0f},
        {"half way down, two frames", 0.25f, 0.5f, 2, false, 0x7F, 1, 0.0f},
        {"0.95 truncates", 0.01f, 0.95f, 1, true, 0xF2, 0, 0.96f},
        {"exactly 1.0 up draws opaque", 0.1f, 1.0f, 1, true, 0xFF, 1, 1.1f},
        {"past 1.0 up draws nothing", 0.1f, 1.01f, 1, true, -1, 1, 1.01f},
        {"exactly 0.0 down draws alpha 0", 0.1f, 0.0f, 1, false, 0, 1, -0.1f},
        {"below 0.0 down draws nothing", 0.1f, -0.01f, 1, false, -1, 1, -0.01f},
        {"frame step 0 holds the level", 0.1f, 0.3f, 0, true, 76, 0, 0.3f},
        {"frame step 0 down", 0.1f, 0.3f, 0, false, 76, 0, 0.3f},
        {"frame step 0 at the end value", 0.1f, 1.0f, 0, true, 0xFF, 1, 1.0f},
    };
    for (const Case& c : cases) {
        for (const FadeRoutines& f : fades) {
            // A case fits one direction, so it runs on two of the four fades, one black and one
            // white.
            if (f.up != c.up) continue;
            SCOPED_TRACE(std::string(c.what) + ", " + f.name);
            set(f, c.step, c.level);
            frame_step(c.frames);
            EXPECT_EQ(draw_fade(f), c.result);
            EXPECT_EQ(drawn_alpha(f), c.alpha);
            // The product is rounded to single precision before it is added, in the same order as
            // the level's own update, so the result can be compared bit for bit. The decimal in
            // c.after may be a rounding away and gets the tolerant comparison.
            const float change = c.step * static_cast<float>(c.frames);
            const float after = c.alpha < 0 ? c.level : (c.up ? c.level + change : c.level - change);
            EXPECT_EQ(bits(level(f)), bits(after));
            EXPECT_FLOAT_EQ(level(f), c.after);
        }
    }
}

// A zero duration: an infinite step; with a frame step of 0 the level is no
// number, and the alpha stays a defined byte.
TEST_F(Fades, ZeroDurationIsDefined) {
    for (const FadeRoutines& f : fades) {
        SCOPED_TRACE(f.name);
        h.call(f.start, 0.0f);
        EXPECT_TRUE(std::isinf(portrt::read_f32(h.rdram(), f.step)));
        // Infinity times 0 is not a number. The first draw still shows the start level, 0 or 255,
        // and only then stores the NaN.
        frame_step(0);
        EXPECT_EQ(draw_fade(f), 0u);
        EXPECT_EQ(drawn_alpha(f), f.up ? 0 : 255);
        EXPECT_TRUE(std::isnan(level(f)));
        // A NaN compares false with either end value, so the fade neither skips the draw nor
        // reports that it is over.
        EXPECT_EQ(draw_fade(f), 0u);
        EXPECT_EQ(drawn_alpha(f), static_cast<int32_t>(game::trunc_to_word(std::numeric_limits<float>::quiet_NaN()) & 0xFF));
        // The NaN would survive further additions, so the level has to be started again. One frame
        // of the infinite step then carries it past the end at once.
        h.call(f.start, 0.0f);
        frame_step(1);
        EXPECT_EQ(draw_fade(f), 1u);
        take();
    }
}

// Scenarios of the reference program tests/game/mips/fade_levels.c: duration,
// frame step, direction and draws; it prints, per scenario, the step's bits
// and then per draw the alpha (or -1), the result and the level's bits.
struct Scenario {
    float duration;
    int32_t frames;
    bool up;
    int draws;
};
// The order and values must agree with the reference program, because the two outputs are compared
// as one string. The draws run past the end of the fade: 20 frames at 3 per draw finish on the
// seventh draw, and the eighth prints -1.
const Scenario scenarios[] = {
    {10.0f, 1, true, 12},  {10.0f, 1, false, 12}, {45.0f, 1, true, 47},  {90.0f, 2, false, 47},
    {20.0f, 3, true, 8},   {100.0f, 1, false, 102}, {7.0f, 1, true, 9},  {3.0f, 4, false, 3},
};

// Builds the text in the reference's format, taking the up and down fades as arguments so that
// black and white can both be run through the same scenarios.
std::string host_levels(Fades& t, const FadeRoutines& up, const FadeRoutines& down) {
    std::string out;
    char line[64];
    for (const Scenario& s : scenarios) {
        const FadeRoutines& f = s.up ? up : down;
        t.h.call(f.start, s.duration);
        portrt::write_u32(t.h.rdram(), game::PlayClock::address + 4, static_cast<uint32_t>(s.frames));
        std::snprintf(line, sizeof line, "step %08X\n", bits(portrt::read_f32(t.h.rdram(), f.step)));
        out += line;
        for (int k = 0; k < s.draws; ++k) {
            const uint32_t result = t.h.call(f.draw).v0;
            const DlCommands d = t.capture.take();
            const int alpha = d.size() == 8 ? static_cast<int>(d[5].w1 & 0xFF) : -1;
            std::snprintf(line, sizeof line, "%d %u %08X\n", alpha, result,
                          bits(portrt::read_f32(t.h.rdram(), f.level)));
            out += line;
        }
    }
    return out;
}

TEST_F(Fades, LevelSequenceMatchesTheConsoleCpu) {
#if defined(SKF_FADE_LEVELS_MIPS) && defined(SKF_QEMU_MIPS)
    const std::string command = std::string(SKF_QEMU_MIPS) + " " + SKF_FADE_LEVELS_MIPS;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string reference;
    char buffer[4096];
    // Reads to the end of the output before pclose, so the child is not cut off while it is still
    // writing.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) reference.append(buffer, n);
    ASSERT_EQ(pclose(p), 0) << command;
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(host_levels(*this, fades[0], fades[1]), reference);
    // The colour does not appear in the printed lines, so one reference serves both pairs.
    EXPECT_EQ(host_levels(*this, fades[2], fades[3]), reference);
#else
    GTEST_SKIP() << "mips-linux-gnu-gcc or qemu-mips not found at configure time";
#endif
}

}  // namespace
