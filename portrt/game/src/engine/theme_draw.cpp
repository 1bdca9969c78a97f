// The loaded background theme drawn behind the boards each frame: its
// layers for one player, the names and the time and line figures for one to
// four, the near-top flag and the demonstration caption; also the theme
// pulse and the number cursor.

#include <algorithm>
#include <utility>

#include "game/anim_set.hpp"
#include "game/display_list.hpp"
#include "game/engine.hpp"
#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/image_draw.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"
#include "game/particles.hpp"
#include "game/pause_menu.hpp"
#include "game/play_clock.hpp"
#include "game/session.hpp"
#include "game/theme.hpp"

namespace game {
namespace {

namespace th = theme;
namespace td = theme_draw;
namespace ts = theme_state;
// Builds the background part of the frame's display list, and also animates a small scale pulse
// and places a number cursor. func_800636C0 picks the layout from the player count and game mode
// and draws through a Painter, whose image and text calls are handed the address of the display
// list's write pointer. The pulse keeps its state in game memory: theme_pulse_reset puts it at
// rest, theme_pulse_start sets the amplitudes, and theme_pulse_update fades them and moves the
// scales.
constexpr uint32_t dl_word = frame_state::frame_dl_write_ptr;
constexpr uint32_t font = session::address + session::font;

struct Colour {
    uint32_t red, green, blue, alpha;
};
constexpr Colour white{255, 255, 255, 255};
constexpr Colour player_colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};

// The drawing steps of one frame, each one call of the game's.
struct Painter {
    uint8_t* rdram;
    portrt::RegisterContext* ctx;

    void begin() const { call(rdram, ctx, sprite_mode_begin, dl_word); }
    void end() const { call(rdram, ctx, sprite_mode_end, dl_word); }
    // Appends the RDP pipe sync command, which makes the hardware finish earlier primitives before
    // its settings change.
    void pipe_sync() const { DisplayListWriter{rdram, dl_word}.append(0xE7000000, 0); }
    void image(uint32_t slot_address) const {
        const ThemeImageSlot slot{rdram, slot_address};
        call(rdram, ctx, image_draw, dl_word, slot.image(), slot.palette(), slot.x(), slot.y(), slot.red(),
             slot.green(), slot.blue(), slot.alpha());
    }
    void text(int32_t x, int32_t y, uint32_t string, const Colour& c) const {
        call(rdram, ctx, text_draw, dl_word, font, x, y, string, c.red, c.green, c.blue, c.alpha);
    }
    void name(uint32_t n, int32_t x, int32_t y, bool one_player) const {
        // Players are numbered from 1, so player 1 reads the first profile and, with more than one
        // player, player_colours[0]; n must lie between 1 and 4.
        const uint32_t name = session::address + session::profiles + session::profile_size * (n - 1);
        text(x, y, name, one_player ? white : player_colours[n - 1]);
    }
    void time(uint32_t frames, int32_t x, int32_t y) const {
        call(rdram, ctx, time_draw_right, frames, font, x, y, white.red, white.green, white.blue, white.alpha);
    }
    void line_figure(uint32_t format, int32_t x, int32_t y) const {
        // The formatted text lives in this 64-byte frame, so it must fit there with its terminator
        // and be drawn before the method returns.
        GuestFrame frame(ctx, 0x40);
        const uint32_t buffer = frame.addr(0);
        call(rdram, ctx, format_to_buffer, buffer, format, read_u32(rdram, session::address + session::line_goal));
        text(x, y, buffer, white);
    }
    void sets(uint32_t first, uint32_t last) const {
        for (uint32_t k = first; k <= last; ++k) call(rdram, ctx, anim_set_draw, th::anim_set(k));
    }
    void model(uint32_t k) const { call(rdram, ctx, model_draw, th::model(k)); }
    // The angle stays in the descriptor from frame to frame and game to game.
    void spin(uint32_t k) const {
        const Model m{rdram, th::model(k)};
        m.set_rotation(0, m.rotation(0) + read_f32(rdram, td::spin_step));
    }
    void spin_back(uint32_t k) const {
        const Model m{rdram, th::model(k)};
        m.set_rotation(0, m.rotation(0) - read_f32(rdram, td::spin_step));
    }
};

// The order of calls sets what is drawn behind and in front, such as model 2 before and model 7
// after the sprites of theme 3. Images, names and animation sets go between begin and end, models
// outside that pair.
void one_player_layers(const Painter& p, uint32_t t) {
    switch (t) {
        case 0:
            p.spin(0);
            p.begin();
            p.image(ts::slot_a);
            // Sprite mode is closed around model 0 and opened again, which puts the model between
            // slot_a and the other two images.
            p.end();
            p.model(0);
            p.begin();
            p.image(ts::slot_b);
            p.image(ts::slot_c);
            p.pipe_sync();
            p.name(1, 290, 202, true);
            p.sets(0, 7);
            p.end();
            // The system is updated once but drawn twice, at x 74 and x 205, so both places show
            // the same particles. A second update would advance them twice per frame.
            call(p.rdram, p.ctx, particle_system_update, ts::particles);
            call(p.rdram, p.ctx, particle_mode_begin, dl_word);
            call(p.rdram, p.ctx, particle_system_set_origin, ts::particles, 74u, 208u);
            call(p.rdram, p.ctx, particle_system_draw, ts::particles);
            call(p.rdram, p.ctx, particle_system_set_origin, ts::particles, 205u, 208u);
            call(p.rdram, p.ctx, particle_system_draw, ts::particles);
            call(p.rdram, p.ctx, particle_mode_end, dl_word);
            break;
        case 1:
            p.spin(5);
            p.model(5);
            p.begin();
            p.image(ts::slot_c);
            p.name(1, 293, 201, true);
            p.sets(40, 40);
            p.end();
            p.model(9);
            break;
        case 2:
            p.begin();
            p.image(ts::slot_c);
            p.name(1, 293, 202, true);
            p.sets(41, 43);
            p.end();
            break;
        case 3:
            p.model(2);
            p.begin();
            p.image(ts::slot_c);
            p.name(1, 293, 202, true);
            p.sets(26, 26);
            p.end();
            p.model(7);
            break;
        case 4:
            p.model(4);
            p.begin();
            p.image(ts::slot_c);
            p.name(1, 293, 202, true);
            p.sets(46, 46);
            p.end();
            break;
        case 5:
            p.spin_back(1);
            p.model(1);
            p.begin();
            p.image(ts::slot_c);
            p.name(1, 293, 202, true);
            p.sets(13, 13);
            p.sets(8, 12);
            p.end();
            p.model(6);
            break;
        case 6:
            p.model(3);
            p.begin();
            p.image(ts::slot_c);
            p.name(1, 293, 202, true);
            p.sets(27, 39);
            p.end();
            p.model(8);
            break;
        case 7:
            p.begin();
            p.image(ts::slot_c);
            p.name(1, 293, 202, true);
            p.sets(14, 25);
            p.end();
            break;
        default: break;
    }
}

// Spreads the board test over time: it runs when the countdown reads 1, so a period of 10 would
// mean one test in ten calls. A countdown of 0 wraps to 255 in the byte and puts the test off by
// 255 calls.
void near_top_test(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint8_t countdown = read_u8(rdram, td::near_top_countdown);
    if (countdown != 1) {
        write_u8(rdram, td::near_top_countdown, static_cast<uint8_t>(countdown - 1));
        return;
    }
    write_u8(rdram, td::near_top_countdown, 0);
    const uint8_t near = static_cast<uint8_t>(call(rdram, ctx, session_any_board_near_top, session::address).v0);
    if (read_u8(rdram, td::near_top_flag) != near) write_u8(rdram, td::near_top_flag, near);
    write_u8(rdram, td::near_top_countdown, td::near_top_period);
}

}  // namespace

SKF_GAME_FUNCTION(func_800636C0, 0x800636C0, 0x1620) {
    const Painter p{rdram, ctx};
    if (read_u8(rdram, th::screen_state) == th::screen_play) near_top_test(rdram, ctx);
    const int16_t players = static_cast<int16_t>(read_u16(rdram, th::player_count));
    const uint8_t mode = read_u8(rdram, session::address + session::game_mode);
    const uint32_t played = read_u32(rdram, session::address + session::play_timer);
    const uint32_t limit = read_u32(rdram, session::address + session::frame_limit);
    if (players == 1) {
        // The drawn theme comes from the session, while the images and sets come from the load, so
        // both must name the same theme.
        const uint8_t t = read_u8(rdram, session::address + session::theme);
        if (t < th::count) one_player_layers(p, t);
        if (mode == 1) {
            p.begin();
            // The difference is unsigned, so past the limit it would wrap to a huge time; here it
            // stops at 0. A limit of 7200 with 7000 played shows 200 frames.
            p.time(limit > played ? limit - played : 0, 343, 230);
            p.end();
        } else if (mode == 2) {
            p.begin();
            p.time(played, 343, 230);
            p.line_figure(td::line_formats[0], 280, 260);
            p.end();
        }
    } else if (players == 2) {
        // Without the one-player floor: a count past the limit shows as the game showed it.
        const ThemeImageSlot b{rdram, ts::slot_b};
        p.begin();
        p.image(ts::slot_a);
        p.name(1, 169, 200, false);
        p.name(2, 169, 231, false);
        if (mode == 1) {
            p.image(ts::slot_b);
            // The time is placed relative to slot_b, so it follows that image wherever the theme's
            // descriptor puts it.
            p.time(limit - played, b.x() + 50, b.y() + 15);
        } else if (mode == 2) {
            p.line_figure(td::line_formats[1], 190, 279);
            p.image(ts::slot_b);
            p.time(played, b.x() + 50, b.y() + 15);
        }
        p.end();
        p.pipe_sync();
    } else if (players == 3 || players == 4) {
        p.begin();
        p.image(ts::slot_a);
        p.name(1, 39, 234, false);
        p.name(2, 123, 234, false);
        p.name(3, 207, 234, false);
        if (players == 4) p.name(4, 292, 234, false);
        if (mode == 1) {
            p.time(limit - played, 216, 266);
        } else if (mode == 2) {
            // The formats are indexed by player count less one: three players take entry 2, four
            // take entry 3.
            p.line_figure(td::line_formats[players - 1], 188, 265);
            p.time(played, 217, 278);
        }
        p.end();
        p.pipe_sync();
    }
    if (read_u8(rdram, th::screen_state) == th::screen_demo) {
        const int32_t counter = static_cast<int32_t>(read_u32(rdram, td::caption_counter));
        // The counter stays below caption_period, and the caption shows while it is below
        // caption_shown. With a period of 60 and a shown span of 40, it would show for 40 frames
        // and stay hidden for 20.
        if (counter < td::caption_shown) {
            p.begin();
            p.text(265, 110, td::caption, white);
            p.end();
        }
        const int32_t frames = static_cast<int32_t>(call(rdram, ctx, play_clock_frames).v0);
        // Adds the play clock's frame count rather than 1 per draw, so the blinking keeps its pace
        // when a draw covers several frames.
        write_u32(rdram, td::caption_counter, static_cast<uint32_t>((counter + frames) % td::caption_period));
    }
}

// With both amplitudes at 0 the targets equal pulse_unit, and the scales start there, so an update
// after this moves nothing.
SKF_GAME_FUNCTION(theme_pulse_reset, 0x8006364C, 0x74) {
    for (uint32_t i = 0; i < 2; ++i) {
        write_u16(rdram, td::pulse_amplitude_x + 2 * i, 0);
        write_u16(rdram, td::pulse_amplitude_y + 2 * i, 0);
        write_u16(rdram, td::pulse_scale_x + 2 * i, static_cast<uint16_t>(td::pulse_unit));
        write_u16(rdram, td::pulse_scale_y + 2 * i, static_cast<uint16_t>(td::pulse_unit));
    }
}

SKF_GAME_FUNCTION(theme_pulse_start, 0x80063618, 0x34) {
    const int16_t i = static_cast<int16_t>(arg_u32(ctx, 0));
    // Two entries only: any other index would write past them.
    if (i != 0 && i != 1) return;
    // The scales are left alone here; theme_pulse_update moves them towards the new targets in
    // small steps.
    write_u16(rdram, td::pulse_amplitude_x + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(td::pulse_start));
    write_u16(rdram, td::pulse_amplitude_y + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(td::pulse_start));
}

SKF_GAME_FUNCTION(theme_pulse_update, 0x8006332C, 0x2EC) {
    const auto s16_at = [&](uint32_t a) { return static_cast<int16_t>(read_u16(rdram, a)); };
    const auto frames = [&] { return call(rdram, ctx, play_clock_frames).v0; };
    // Each frame takes 1 off an amplitude until it reaches 0, so a pulse started at 20 dies out
    // after 20 frames.
    for (uint32_t n = 0; n < frames(); ++n) {
        for (uint32_t amplitude : {td::pulse_amplitude_x, td::pulse_amplitude_y})
            if (s16_at(amplitude) != 0) write_u16(rdram, amplitude, static_cast<uint16_t>(s16_at(amplitude) - 1));
    }
    const uint32_t phase = read_u32(rdram, td::built_frames) << 11;
    const int32_t sine = static_cast<int16_t>(call(rdram, ctx, sin_fixed, phase).v0);
    const int32_t cosine = static_cast<int16_t>(call(rdram, ctx, cos_fixed, phase).v0);
    // The product is shifted down by 13 bits: a sine of 32767 and an amplitude of 8 give 262136 >>
    // 13 = 31 above pulse_unit, and a sine of -32767 gives -32, as the shift rounds down.
    const int32_t target_x = td::pulse_unit + ((sine * s16_at(td::pulse_amplitude_x)) >> 13);
    const int32_t target_y = td::pulse_unit + ((cosine * s16_at(td::pulse_amplitude_y)) >> 13);
    write_u16(rdram, ts::pulse_target_x, static_cast<uint16_t>(target_x));
    write_u16(rdram, ts::pulse_target_y, static_cast<uint16_t>(target_y));
    const int16_t tx = s16_at(ts::pulse_target_x), ty = s16_at(ts::pulse_target_y);
    for (uint32_t n = 0; n < frames(); ++n) {
        for (const auto& [scale, target] : {std::pair{td::pulse_scale_x, tx}, std::pair{td::pulse_scale_y, ty}}) {
            int32_t v = s16_at(scale);
            // Moves by at most pulse_step and clamps at the target, so it cannot swing past: a gap
            // of 5 with a step of 2 closes as 2, 2, 1.
            if (v > target) v = std::max<int32_t>(v - td::pulse_step, target);
            if (v < target) v = std::min<int32_t>(v + td::pulse_step, target);
            write_u16(rdram, scale, static_cast<uint16_t>(v));
        }
    }
}

SKF_GAME_FUNCTION(number_cursor_set, 0x80061970, 0xCC) {
    const uint32_t n = arg_u32(ctx, 0);
    // Each further digit starts 8 further left, 7 at 262 and 42 at 254, which keeps the last digit
    // in place for characters 8 wide. From 10000 on the position stays 230.
    const uint32_t x = n < 10 ? 262 : n < 100 ? 254 : n < 1000 ? 246 : n < 10000 ? 238 : 230;
    call(rdram, ctx, mono_text_set_position, x, arg_u32(ctx, 1));
}

}  // namespace game
