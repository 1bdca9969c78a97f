// The menu page engine, one frame of it per call: pulse and reveal, the idle
// count and controller check, the page's elements and player slots drawn in
// 2D, and the first controller's input on the page.

#include <bit>

#include "game/error_report.hpp"
#include "game/fade.hpp"
#include "game/fe_scene.hpp"
#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/image_draw.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/boot.hpp"
#include "game/menu_page.hpp"
#include "game/menu_screen.hpp"
#include "game/menu_widget.hpp"
#include "game/play_clock.hpp"
#include "game/profiles.hpp"
#include "game/screen_flow.hpp"
#include "game/si_manager.hpp"

namespace game {

namespace {
namespace mp = menu_page;
namespace me = menu_element;
namespace mc = menu_choice_set;
namespace ms = menu_slider;
namespace mg = menu_globals;
namespace sf = screen_flow;

// The draw calls get this word's address, not its content, so they share one write pointer and
// what is drawn later in the frame lies on top.
constexpr uint32_t dl_word = frame_state::frame_dl_write_ptr;
constexpr uint32_t pad0 = pad_record::base;
constexpr uint32_t fired_mask = pad_record::repeat_set + 0x84;  // the ButtonRepeatSet's fired mask, PadRecord +0xAC
// The same masks test both button words: the fresh presses, and the repeat-fired ones that sliders
// and up/down moves read.
constexpr uint32_t btn_a = 0x8000, btn_b = 0x4000, btn_start = 0x1000, btn_up = 0x0800, btn_down = 0x0400,
                   btn_left = 0x0200, btn_right = 0x0100;
// A page without its end marker would be walked for ever; no real page comes near this.
constexpr uint32_t max_elements = 256;

// One cursor word per controller, side by side. Index 0 is the first controller's, which drives
// the page as a whole; the others matter only on player slots.
uint32_t cursor(uint8_t* rdram, uint32_t i) { return read_u32(rdram, mg::cursor + 4 * i); }
uint32_t cursor_prev(uint8_t* rdram, uint32_t i) { return read_u32(rdram, mg::cursor_prev_index + 4 * i); }
// Truncates towards zero. The step through int64_t gives a negative float a defined result, its
// low 32 bits, where a direct cast to unsigned would be undefined.
uint32_t to_u32(float v) { return static_cast<uint32_t>(static_cast<int64_t>(v)); }
// Scales a value, mostly an alpha, by the page's reveal: at a reveal of 0.5, 255 becomes 127.
uint32_t faded(uint8_t* rdram, uint32_t value) {
    return to_u32(read_f32(rdram, mp::reveal) * static_cast<float>(value));
}
uint32_t pulse_255(uint8_t* rdram) { return to_u32(read_f32(rdram, mp::pulse) * 255.0f); }
// The element holds only a small font index; the font's address comes from a table of words.
uint32_t font_of(uint8_t* rdram, const MenuElement& e) {
    return read_u32(rdram, mp::font_table + 4 * read_u8(rdram, e.at(me::font)));
}
// An error number of 0 counts as present. The controllers are queried only in controller_check, so
// this is asked far more often than the query is made.
bool present(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t channel) {
    return call(rdram, ctx, si_controller_errno, si::manager, channel).v0 == 0;
}
void effect(uint8_t* rdram, portrt::RegisterContext* ctx, uint8_t number) {
    call(rdram, ctx, sfx_play, game_audio::effect_player, game_audio::sfx_set_menu, static_cast<uint32_t>(number));
}
// The element is a view onto rdram, so the new look is stored in the page itself and lasts until
// something else writes it.
void rest_look(const MenuElement& e) {
    e.set_alpha(MenuElement::plain_alpha);
    e.set_red(MenuElement::plain_colour);
    e.set_green(MenuElement::plain_colour);
    e.set_blue(MenuElement::plain_colour);
}
void draw_image(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t image, uint32_t palette, int32_t x, int32_t y,
                uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    call(rdram, ctx, image_draw, dl_word, image, palette, x, y, r, g, b, a);
}
void draw_text(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font, int32_t x, int32_t y, uint32_t text,
               uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    call(rdram, ctx, text_draw, dl_word, font, x, y, text, r, g, b, a);
}
// Each half is rounded down by itself: on a screen 320 wide, a width of 101 gives 160 - 50 = 110.
int32_t centred_x(uint8_t* rdram, uint32_t width) {
    return (read_s32(rdram, screen_width) >> 1) - static_cast<int32_t>(width >> 1);
}
// Callers do not count on this ending the program: each has a path that goes on after it.
void fatal(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t message, uint32_t detail) {
    call(rdram, ctx, fatal_error_report, message, detail);
}

// What one frame knows of the page.
struct Page {
    uint32_t scene;
    uint32_t base;
    // Taken from the scene's view state. While false nothing is drawn, live stays all false, and
    // sliders, cyclers, buttons and slots take no input.
    bool shown;
    bool single;  // the one-slot setup page
    bool multi;   // the four-slot setup page
    bool live[4];  // controllers whose focus highlights apply
    MenuElement element(uint8_t* rdram, uint32_t k) const { return MenuElement::of(rdram, base, k); }
    // The y of the first letter row; draw_grid and the grid cursor in slot_highlight both build on
    // it, so letters and cursor stay aligned.
    int32_t grid_base() const { return multi ? mp::multi_grid_base : mp::single_grid_base; }
};

bool is_slot(const MenuElement& e) { return (e.flags() & me::player_slot) != 0; }
bool is_end(const MenuElement& e) { return (e.flags() & me::end) != 0; }

// Steps 1-3; false when the frame ends here (the menus closed for the title).
void pulse_step(uint8_t* rdram) {
    // The step carries its own sign, so the pulse swings between 1 and the floor. With a step of
    // 0.05, 0.98 goes to 1.03, is stored as 1.0, and the next frame gives 0.95.
    float pulse = read_f32(rdram, mp::pulse) + read_f32(rdram, mp::pulse_step);
    write_f32(rdram, mp::pulse, pulse);
    if (1.0f <= pulse) {
        write_f32(rdram, mp::pulse, 1.0f);
        write_f32(rdram, mp::pulse_step, -read_f32(rdram, mp::pulse_step));
    }
    // Read again because the cap above may have changed it. The floor is compared as a double but
    // stored from a separate float word, so the two constants have to agree.
    pulse = read_f32(rdram, mp::pulse);
    if (static_cast<double>(pulse) <= read_f64(rdram, mp::pulse_floor)) {
        write_f32(rdram, mp::pulse, read_f32(rdram, mp::pulse_floor_value));
        write_f32(rdram, mp::pulse_step, -read_f32(rdram, mp::pulse_step));
    }
}

// Counts frames on the main page only; any other page puts the count back to 0, as does an up or
// down move handed to the cursor functions. It runs before controller_check, which relies on the
// on_main_page flag written here.
void idle_count(uint8_t* rdram, uint32_t base) {
    if (base == mp::main_page) {
        write_u8(rdram, mp::on_main_page, 1);
        const int32_t idle = read_s32(rdram, mp::idle_frames) + 1;
        write_u32(rdram, mp::idle_frames, static_cast<uint32_t>(idle));
        // The count restarts together with the request, so a further request needs another full
        // idle_limit of frames.
        if (idle == mp::idle_limit) {
            write_u8(rdram, mg::exit_request, mg::request_idle);
            write_u32(rdram, mp::idle_frames, 0);
        }
        return;
    }
    write_u8(rdram, mp::on_main_page, 0);
    write_u32(rdram, mp::idle_frames, 0);
}

// Returns false only when the first controller is gone and the scene has been closed; the caller
// must then leave the page alone for this frame.
bool controller_check(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const int32_t countdown = read_s32(rdram, mp::pad_check_countdown);
    if (countdown != 0) {
        write_u32(rdram, mp::pad_check_countdown, static_cast<uint32_t>(countdown - 1));
        return true;
    }
    // The reload frame is not counted, so the query comes every pad_check_every + 1 calls: with a
    // value of 3, one check is followed by three calls that only count down.
    write_u32(rdram, mp::pad_check_countdown, mp::pad_check_every);
    call(rdram, ctx, si_controllers_query, si::manager);
    // This happens before the 2D bracket is opened, so the early return has nothing to close.
    if (!present(rdram, ctx, 0)) {
        call(rdram, ctx, wait_frame);
        call(rdram, ctx, fe_scene_close);
        write_u8(rdram, sf::screen_state, sf::state::title);
        write_u8(rdram, sf::frame_clear_flag, 1);
        return false;
    }
    if (read_u8(rdram, mp::on_main_page) != 1) return true;
    // The versus element follows the second controller. Its flags and alpha are written straight
    // into the page's data, so drawing and cursor moves pick the change up with no further test.
    if (present(rdram, ctx, 1)) {
        write_u16(rdram, mp::main_versus_flags, mp::versus_enabled);
        write_u32(rdram, mp::main_versus_alpha, MenuElement::plain_alpha);
        return true;
    }
    write_u16(rdram, mp::main_versus_flags, mp::versus_disabled);
    write_u32(rdram, mp::main_versus_alpha, mp::disabled_alpha);
    // A cursor resting on the element just disabled would be stuck on something that cannot be
    // chosen, so it is moved to the fallback and the old place is kept as the previous index.
    if (cursor(rdram, 0) == mp::versus_element) {
        write_u32(rdram, mg::cursor_prev_index, mp::versus_element);
        write_u32(rdram, mg::cursor, mp::versus_fallback);
    }
    return true;
}

// Reveal or fade out; true when a leave has completed this frame.
bool reveal_step(uint8_t* rdram, portrt::RegisterContext* ctx, const Page& p) {
    // 0 means the page stays, 1 a return to the parent page, 2 a move on to the focused element's
    // target. page_input sets it and this function clears it once the fade is done.
    const int32_t leaving = read_s32(rdram, mp::leaving);
    // The change grows with the frames the play clock reports: with 2 frames it is twice
    // reveal_step. As a lambda, it asks the clock only when the reveal really has to move.
    const auto amount = [&] {
        const uint32_t frames = call(rdram, ctx, play_clock_frames).v0;
        return read_f32(rdram, mp::reveal_step) * static_cast<float>(frames);
    };
    if (leaving == 0) {
        if (read_f32(rdram, mp::reveal) < 1.0f) write_f32(rdram, mp::reveal, read_f32(rdram, mp::reveal) + amount());
        if (read_f32(rdram, mp::reveal) > 1.0f) write_f32(rdram, mp::reveal, 1.0f);
        return false;
    }
    // The clamp stores exactly 0.0, which is what lets the test for the end of the leave below
    // compare with equality.
    if (read_f32(rdram, mp::reveal) > 0.0f) write_f32(rdram, mp::reveal, read_f32(rdram, mp::reveal) - amount());
    if (read_f32(rdram, mp::reveal) < 0.0f) write_f32(rdram, mp::reveal, 0.0f);
    call(rdram, ctx, fade_to_black_draw);
    if (read_f32(rdram, mp::reveal) != 0.0f || (leaving != 1 && leaving != 2)) return false;

    // The highlight has been changing these alphas, so the header and both cursor elements are
    // given fixed ones before the page is left.
    write_u8(rdram, mp::leave_done, 2);
    p.element(rdram, 0).set_alpha(255);
    p.element(rdram, cursor(rdram, 0)).set_alpha(MenuElement::plain_alpha);
    p.element(rdram, cursor_prev(rdram, 0)).set_alpha(MenuElement::plain_alpha);
    if (leaving == 1) {
        // Must run while the scene still names the page being left: it reads the parent from that
        // page's header, and uses the page's address to choose which selectors to reset.
        call(rdram, ctx, menu_page_back, p.scene);
        write_f32(rdram, mp::reveal, 0.0f);
        write_u32(rdram, mp::leaving, 0);
    } else {
        // The request is built from the element under the cursor now, at the end of the fade, not
        // from a copy taken when A was pressed.
        const MenuElement focused = p.element(rdram, cursor(rdram, 0));
        write_f32(rdram, mp::reveal, 0.0f);
        write_u32(rdram, mg::page_request, read_u32(rdram, focused.at(me::target)));
        write_u32(rdram, mg::page_request_list, read_u32(rdram, focused.at(me::data)));
        write_u32(rdram, mp::leaving, 0);
    }
    return true;
}

// The confirm element of a setup page follows whether the page may be confirmed.
void confirm_look(uint8_t* rdram, const Page& p) {
    if (!p.single && !p.multi) return;
    const uint32_t k = p.single ? mp::single_confirm : mp::multi_confirm;
    const MenuElement e = p.element(rdram, k);
    // Clearing the disabled flag lets focus_highlights work on the element again.
    if (read_u8(rdram, mg::start_allowed) == 1) {
        e.set_flags(static_cast<uint16_t>(e.flags() & ~me::disabled));
        if (cursor(rdram, 0) == k) {
            const float pulse = read_f32(rdram, mp::pulse);
            // Red rises with the pulse while green and blue fall: at 1.0 the colour is 150, 0, 0,
            // at 0.5 red is 75 and the others are at half their constants. Alpha is left alone
            // here, since focus_highlights pulses it while the cursor is on the element.
            e.set_red(to_u32(pulse * 150.0f));
            e.set_green(static_cast<uint32_t>(static_cast<int64_t>((1.0 - pulse) * read_f64(rdram, mp::confirm_green))));
            e.set_blue(static_cast<uint32_t>(static_cast<int64_t>((1.0 - pulse) * read_f64(rdram, mp::confirm_blue))));
        } else {
            // Mended: red, green and blue alone left the alpha of 0 that the
            // not-ready look set, so the enabled element stayed invisible
            // until the cursor passed over it. It rests as the cursor leaves
            // an element: white at the plain alpha.
            rest_look(e);
        }
        return;
    }
    // The disabled flag matters as much as the zero alpha: without it focus_highlights would write
    // a pulsing alpha back whenever the cursor was here.
    e.set_red(0);
    e.set_green(0);
    e.set_blue(0);
    e.set_alpha(0);
    e.set_flags(static_cast<uint16_t>(e.flags() | me::disabled));
}

// The element's data word leads to a choice set whose current byte picks one fixed-size record.
// Position and colours come from that record; only the alpha and the font come from the element.
void draw_cycler(uint8_t* rdram, portrt::RegisterContext* ctx, const MenuElement& e) {
    const uint32_t set = read_u32(rdram, e.at(me::data));
    const uint32_t c = read_u8(rdram, set + mc::current);
    // Mended: a choice at or past the count would read past the choice records.
    if (c >= read_u8(rdram, set + mc::count)) return;
    const uint32_t choice = read_u32(rdram, set + mc::choices) + mc::choice_size * c;
    const uint32_t alpha = faded(rdram, e.alpha());
    const int32_t x = read_s32(rdram, choice + mc::x), y = read_s32(rdram, choice + mc::y);
    const uint32_t r = read_u32(rdram, choice + mc::red), g = read_u32(rdram, choice + mc::green),
                   b = read_u32(rdram, choice + mc::blue);
    // is_image points to a list of words parallel to the choices. It decides how the picture field
    // is read: as an image when nonzero, else as the address of a text.
    if (read_u32(rdram, read_u32(rdram, set + mc::is_image) + 4 * c) != 0) {
        draw_image(rdram, ctx, read_u32(rdram, choice + mc::picture), read_u32(rdram, choice + mc::palette), x, y, r, g,
                   b, alpha);
    } else {
        draw_text(rdram, ctx, font_of(rdram, e), x, y, read_u32(rdram, choice + mc::picture), r, g, b, alpha);
    }
}

void draw_slider(uint8_t* rdram, portrt::RegisterContext* ctx, const MenuElement& e) {
    const uint32_t s = read_u32(rdram, e.at(me::data));
    const uint32_t frame = read_u32(rdram, s + ms::frame);
    // The first halfword of an image is its width, which is all that centring needs.
    const int32_t x = (e.flags() & me::centred) != 0 ? centred_x(rdram, read_u16(rdram, frame)) : read_s32(rdram, s + ms::x);
    draw_image(rdram, ctx, frame, read_u32(rdram, s + ms::frame_palette), x, read_s32(rdram, s + ms::y),
               read_u32(rdram, s + ms::red), read_u32(rdram, s + ms::green), read_u32(rdram, s + ms::blue),
               faded(rdram, read_u32(rdram, s + ms::alpha)));
    const uint32_t value = read_u8(rdram, s + ms::value);
    // Mended: segments past the value byte are not records; a count beyond them stops there.
    uint32_t count = read_u8(rdram, s + ms::count);
    if (count > ms::max_segments) count = ms::max_segments;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t seg = s + ms::segments + ms::segment_size * k;
        const uint32_t red = read_u32(rdram, seg + ms::seg_red);
        // Segments up to the value are opaque and those beyond it get alpha 0, with the one at the
        // value pulsing in red. For a value of 3 out of 8, segments 0 to 3 show, 3 pulses and 4 to
        // 7 are invisible. Unlike the frame, they do not follow the reveal.
        draw_image(rdram, ctx, read_u32(rdram, seg + ms::seg_image), read_u32(rdram, seg + ms::seg_palette),
                   read_s32(rdram, seg + ms::seg_x), read_s32(rdram, seg + ms::seg_y),
                   k == value ? to_u32(read_f32(rdram, mp::pulse) * static_cast<float>(red)) : red,
                   read_u32(rdram, seg + ms::seg_green), read_u32(rdram, seg + ms::seg_blue), k <= value ? 255u : 0u);
    }
}

// The colours a controller's own slot takes while it holds the focus there.
void slot_highlight(uint8_t* rdram, portrt::RegisterContext* ctx, const Page& p, const MenuElement& e) {
    const MenuWidget slot{rdram, read_u32(rdram, e.at(me::data))};
    // The colour follows the pad that operates the slot, not the controller whose cursor led here.
    // Pads 0 to 3 pulse in red, green, blue and yellow; any other value gives steady white.
    const uint8_t colour = slot.operator_pad();
    const uint32_t P = pulse_255(rdram);
    uint32_t r = 255, g = 255, b = 255, a = 255;
    switch (colour) {
        case 0: r = P, g = 0, b = 0, a = P; break;
        case 1: r = 0, g = P, b = 0, a = P; break;
        case 2: r = 0, g = 0, b = P, a = P; break;
        case 3: r = P, g = P, b = 0, a = P; break;
        default: break;
    }
    e.set_red(r);
    e.set_green(g);
    e.set_blue(b);
    e.set_alpha(a);
    // input_lock holds one bit per pad, so pad 2 is tested with 0x04. The range test comes first
    // and keeps the shift within those four bits.
    if (colour > 3 || (read_u8(rdram, mg::input_lock) & (1u << colour)) == 0) return;
    // The grid position is the widget's grid index; +0x61 is its confirmed flag.
    const uint32_t cell = slot.grid_index();
    // Cells are 18 wide and 23 high, and the image starts 4 left of and 6 above the cell that
    // draw_grid uses. Column 2 of row 1 gives x = 36 + 59 = 95 and y = grid_base + 17.
    draw_image(rdram, ctx, read_u32(rdram, mp::entry_cursor_image), 0,
               static_cast<int32_t>(cell % mp::grid_columns) * 18 + 59,
               static_cast<int32_t>(cell / mp::grid_columns) * 23 + p.grid_base() - 6, e.red(), e.green(), e.blue(),
               faded(rdram, e.alpha()));
}

void focus_highlights(uint8_t* rdram, portrt::RegisterContext* ctx, const Page& p, uint32_t k, const MenuElement& e) {
    // Runs downwards so that the first controller comes last and its look stands when several
    // cursors share an element.
    for (int32_t i = 3; i >= 0; --i) {
        if (!p.live[i] || cursor(rdram, static_cast<uint32_t>(i)) != k) continue;
        if (is_slot(e)) {
            slot_highlight(rdram, ctx, p, e);
            continue;
        }
        // Outside the slots only the first controller's cursor shows, and a disabled element keeps
        // its look.
        if (i != 0 || (e.flags() & me::disabled) != 0) continue;
        // The previous element is put to rest before the new look is written. When previous and
        // current index are the same, the other order would wipe out the highlight.
        rest_look(p.element(rdram, cursor_prev(rdram, 0)));
        const uint32_t P = pulse_255(rdram);
        e.set_green(P);
        e.set_blue(P);
        e.set_alpha(P);
    }
}

void draw_grid(uint8_t* rdram, portrt::RegisterContext* ctx, const Page& p) {
    for (uint32_t r = 0; r < mp::grid_row_count; ++r) {
        for (uint32_t k = 0; k < mp::grid_columns; ++k) {
            const uint32_t ch = read_u8(rdram, mp::grid_rows + mp::grid_columns * r + k);
            const uint32_t w = call(rdram, ctx, glyph_width, mp::font8, ch).v0;
            // Centres the glyph in its 18-wide cell: column 2 with a glyph 7 wide gives 63 + 36 +
            // 9 - 3 = 105.
            const int32_t x = 63 + 18 * static_cast<int32_t>(k) + 9 - static_cast<int32_t>(w >> 1);
            call(rdram, ctx, char_draw, dl_word, mp::font8, x, p.grid_base() + 23 * static_cast<int32_t>(r), ch, 255u,
                 255u, 255u, 255u);
        }
    }
}

void draw_name(uint8_t* rdram, portrt::RegisterContext* ctx, const MenuWidget& slot, uint32_t r, uint32_t g,
               uint32_t b, uint32_t a) {
    // The node's own address is passed as the text, so the name has to sit at the node's very
    // start. A slot without a node draws nothing.
    const uint32_t node = slot.node();
    if (node == 0) return;
    draw_text(rdram, ctx, mp::font8, slot.x() + 5, slot.y() + 8, node, r, g, b, a);
}

// An unowned slot's name, pulsing in green and blue while the first controller is on it.
void draw_open_name(uint8_t* rdram, portrt::RegisterContext* ctx, const MenuWidget& slot, bool focused,
                    uint32_t alpha) {
    // With red held at 255, the name swings from white at full pulse towards red as the pulse
    // falls.
    const uint32_t gb = focused ? pulse_255(rdram) : 255u;
    draw_name(rdram, ctx, slot, 255, gb, gb, alpha);
}

void draw_owned(uint8_t* rdram, portrt::RegisterContext* ctx, const MenuElement& e, const MenuWidget& slot,
                uint32_t alpha) {
    // The element's red goes into all three channels, so the frame is shaded in grey, while the
    // name below keeps red at 255 and takes the element's green and blue.
    draw_image(rdram, ctx, slot.frame_image(), 0, slot.x(), slot.y(), e.red(), e.red(), e.red(),
               alpha);
    if (slot.sub_state() != 1) draw_name(rdram, ctx, slot, 255, e.green(), e.blue(), alpha);
}

void draw_badge_level(uint8_t* rdram, portrt::RegisterContext* ctx, const MenuWidget& slot, uint32_t alpha) {
    const uint32_t node = slot.node();
    if (node == 0) return;
    // Only the low four bits of the flags byte choose the badge; the upper bits are masked off and
    // may hold anything.
    const bool on_pak = (read_u8(rdram, node + menu_widget::node_flags) & 0x0F) == 12;
    draw_image(rdram, ctx, read_u32(rdram, on_pak ? mp::badge_pak : mp::badge_other), 0, slot.x() + 128, slot.y(), 255,
               255, 255, alpha);
    const uint32_t profile = read_u32(rdram, node + 0x0C);
    // Mended: a node without a profile has no level to show.
    if (profile == 0) return;
    // The level returned is shown one higher, so a returned 0 reads as 1.
    const uint32_t level = call(rdram, ctx, profile_skill_level, profile).v0 + 1;
    // Built from 255 and not from the alpha passed in, so the digits fade with the page but do not
    // pulse with the slot.
    const uint32_t level_alpha = faded(rdram, 255);
    int32_t x = slot.x() + 133;
    const int32_t y = slot.y() + 8;
    if (level >= 10) {
        // char_draw returns the x where the next character goes. Level 12 draws '1' here, and the
        // '2' below lands right after it; a one-digit level stays at the starting x.
        x = static_cast<int32_t>(
            call(rdram, ctx, char_draw, dl_word, mp::font8, x, y, '0' + level / 10, 255u, 255u, 0u, level_alpha).v0);
    }
    call(rdram, ctx, char_draw, dl_word, mp::font8, x, y, '0' + level % 10, 255u, 255u, 0u, level_alpha);
}

void slot_parts(uint8_t* rdram, portrt::RegisterContext* ctx, const Page& p, uint32_t k, const MenuElement& e) {
    // Any lock bit brings the letter grid up. It is drawn after this slot's grid cursor from
    // focus_highlights, so the letters lie over that image.
    if (read_u8(rdram, mg::input_lock) != 0) draw_grid(rdram, ctx, p);
    const MenuWidget slot{rdram, read_u32(rdram, e.at(me::data))};
    // Read after focus_highlights has run, so a highlighted slot's pulse is already part of this
    // alpha.
    const uint32_t alpha = faded(rdram, e.alpha());
    const bool focused = cursor(rdram, 0) == k;
    const bool open = slot.operator_pad() == MenuWidget::nobody;
    if (p.multi) {
        // The four slots stand in controller order, so k - multi_first_slot is the controller: the
        // third slot belongs to controller 2. Its name shows only while that controller is live,
        // but the badge below is drawn either way.
        if (k >= mp::multi_first_slot && k < mp::multi_first_slot + 4) {
            const uint32_t owner = k - mp::multi_first_slot;
            if (p.live[owner]) {
                if (open) {
                    draw_open_name(rdram, ctx, slot, focused, alpha);
                } else {
                    draw_owned(rdram, ctx, e, slot, alpha);
                }
            }
        }
        draw_badge_level(rdram, ctx, slot, alpha);
        return;
    }
    if (open) {
        draw_open_name(rdram, ctx, slot, focused, alpha);
        // Here the frame goes over the name, the reverse of draw_owned, and only for kinds from
        // inert upwards other than per_player.
        if (slot.kind() >= widget_kind::inert && slot.kind() != widget_kind::per_player) {
            draw_image(rdram, ctx, slot.frame_image(), 0, slot.x(), slot.y(), 255, 255, 255, alpha);
        }
        return;
    }
    draw_owned(rdram, ctx, e, slot, alpha);
}

// Element 0 is the page's header: its image, cycler and slider flags are passed over, since its
// fields serve the page. Text is the one part it may still draw.
void draw_element(uint8_t* rdram, portrt::RegisterContext* ctx, const Page& p, uint32_t k) {
    const MenuElement e = p.element(rdram, k);
    const uint16_t flags = e.flags();
    if ((flags & me::image) != 0 && k != 0) {
        const int32_t x = (flags & me::centred) != 0 ? centred_x(rdram, read_u16(rdram, e.image())) : e.x();
        draw_image(rdram, ctx, e.image(), e.palette(), x, e.y(), e.red(), e.green(), e.blue(), faded(rdram, e.alpha()));
    }
    if ((flags & me::cycler) != 0 && k != 0 && (flags & me::disabled) == 0) draw_cycler(rdram, ctx, e);
    if ((flags & me::slider) != 0 && k != 0 && (flags & me::disabled) == 0) draw_slider(rdram, ctx, e);
    // The order shows on screen: the image above used the colours stored so far, while the slot
    // parts and text below already use this frame's highlight. An image therefore shows a new
    // highlight one frame later.
    focus_highlights(rdram, ctx, p, k, e);
    if (is_slot(e)) slot_parts(rdram, ctx, p, k, e);
    if ((e.flags() & me::text) != 0) {
        const uint32_t font = font_of(rdram, e);
        const int32_t x = (e.flags() & me::centred) != 0
                              ? centred_x(rdram, call(rdram, ctx, text_width, mp::font7, e.image()).v0)
                              : e.x();
        draw_text(rdram, ctx, font, x, e.y(), e.image(), e.red(), e.green(), e.blue(), faded(rdram, e.alpha()));
    }
}

// Calls whatever address the element holds, so callers must first rule out 0, as all of them here
// do.
void run_callback(uint8_t* rdram, portrt::RegisterContext* ctx, const MenuElement& e, uint32_t a0, uint32_t a1) {
    call_at(rdram, ctx, read_u32(rdram, e.at(me::callback)), a0, a1);
}
// The reveal's raw float bits, not its value as an integer, for callbacks that take it as a word
// argument.
uint32_t reveal_bits(uint8_t* rdram) { return read_u32(rdram, mp::reveal); }

// Start on a setup page that may be confirmed; true when it ended the frame
// (the 2D bracket is already closed then).
bool confirm_start(uint8_t* rdram, portrt::RegisterContext* ctx, const Page& p, uint32_t pressed) {
    // START works from any element of the page, not just the confirm element, as long as
    // start_allowed is 1.
    if ((pressed & btn_start) == 0 || (!p.single && !p.multi) || read_u8(rdram, mg::start_allowed) != 1) return false;
    rest_look(p.element(rdram, cursor(rdram, 0)));
    const MenuElement confirm = p.element(rdram, p.single ? mp::single_confirm : mp::multi_confirm);
    if (read_u32(rdram, confirm.at(me::callback)) == 0) {
        fatal(rdram, ctx, mp::button_message, mp::button_detail);
    } else {
        run_callback(rdram, ctx, confirm, read_u32(rdram, confirm.at(me::data)), 0);
    }
    effect(rdram, ctx, mp::effect_go);
    // Closes the bracket here, so true must travel up through input as false; otherwise
    // menu_page_frame would close it a second time.
    call(rdram, ctx, sprite_mode_end, dl_word);
    if (p.single) {
        // The confirmed flags are cleared after the callback has run, so it still finds them set
        // as the players left them.
        MenuWidget{rdram, mp::single_slot}.set_confirmed(0);
    } else {
        for (uint32_t i = 0; i < 4; ++i) {
            MenuWidget{rdram, mp::multi_slots + mp::slot_stride * i}.set_confirmed(0);
        }
    }
    return true;
}

// The first claim on a B press: a confirmed slot is released and the page stays. On the four-slot
// page only the first slot is looked at. True means the press is used up.
bool slot_cancel(uint8_t* rdram, const Page& p) {
    uint32_t at = 0;
    if (p.multi && MenuWidget{rdram, mp::multi_slots}.confirmed() != 0) at = mp::multi_slots;
    if (p.single && MenuWidget{rdram, mp::single_slot}.confirmed() != 0) at = mp::single_slot;
    if (at == 0) return false;
    const MenuWidget slot{rdram, at};
    slot.set_confirmed(0);
    slot.set_operator_pad(0);
    slot.set_sub_state(0);
    rest_look(p.element(rdram, cursor(rdram, 0)));
    write_u32(rdram, mg::cursor_prev_index, cursor(rdram, 0));
    write_u32(rdram, mg::cursor, mp::multi_first_slot);
    return true;
}

// The generic input of the first controller; false when it ended the frame.
bool page_input(uint8_t* rdram, portrt::RegisterContext* ctx, const Page& p, const MenuElement& focused,
                uint32_t pressed) {
    // fired includes repeats, so a held direction keeps moving sliders and the cursor; cyclers,
    // buttons and page changes use pressed and need a new press each time.
    const uint32_t fired = read_u32(rdram, pad0 + fired_mask);
    const uint16_t flags = focused.flags();
    const uint32_t data = read_u32(rdram, focused.at(me::data));
    // Taken before any callback runs, so a request made by a callback this frame does not change
    // the tests further down.
    const bool no_request = read_u32(rdram, mg::page_request) == 0;
    if ((flags & me::slider) != 0 && p.shown) {
        const uint32_t value_at = data + ms::value;
        if ((fired & btn_left) != 0) {
            const uint32_t value = read_u8(rdram, value_at);
            if (value == 0) return false;
            // Stored before the callback runs, because the callback gets only the slider's address
            // and reads the new value from there.
            write_u8(rdram, value_at, static_cast<uint8_t>(value - 1));
            if (read_u32(rdram, focused.at(me::callback)) == 0) {
                fatal(rdram, ctx, mp::slider_down_message, mp::slider_down_detail);
                return false;
            }
            run_callback(rdram, ctx, focused, data, 0);
            effect(rdram, ctx, mp::effect_change);
        }
        if ((fired & btn_right) != 0) {
            const int32_t value = read_u8(rdram, value_at);
            // Compared as signed numbers: a count of 8 stops at 7, and a count of 0 gives -1,
            // which refuses the move. Unsigned, that -1 would wrap to a huge limit.
            if (value >= static_cast<int32_t>(read_u8(rdram, data + ms::count)) - 1) return false;
            write_u8(rdram, value_at, static_cast<uint8_t>(value + 1));
            if (read_u32(rdram, focused.at(me::callback)) == 0) {
                fatal(rdram, ctx, mp::slider_up_message, mp::slider_up_detail);
                return false;
            }
            run_callback(rdram, ctx, focused, data, 0);
            effect(rdram, ctx, mp::effect_change);
        }
    }
    if ((flags & me::cycler) != 0 && p.shown && (pressed & (btn_left | btn_right)) != 0) {
        const uint32_t count = read_u8(rdram, data + mc::count);
        uint32_t c = read_u8(rdram, data + mc::current);
        // Wraps at both ends: with 4 choices, left from 0 goes to 3 and right from 3 goes to 0.
        if ((pressed & btn_left) != 0) c = c == 0 ? count - 1 : c - 1;
        if ((pressed & btn_right) != 0) c = c >= count - 1 ? 0 : c + 1;
        write_u8(rdram, data + mc::current, static_cast<uint8_t>(c));
        // For a cycler the callback is optional, since the stored choice is already the result;
        // sliders and buttons without one end in the fatal report.
        if (read_u32(rdram, focused.at(me::callback)) != 0) run_callback(rdram, ctx, focused, data, reveal_bits(rdram));
        effect(rdram, ctx, mp::effect_change);
    }
    if ((flags & me::button) != 0 && p.shown && (pressed & (btn_a | btn_start)) != 0) {
        const bool main = p.base == mp::main_page;
        // On the main page START alone does nothing; A is required.
        if (main && (pressed & btn_a) == 0) return false;
        if (read_u32(rdram, focused.at(me::callback)) == 0) {
            fatal(rdram, ctx, main ? mp::main_button_message : mp::button_message,
                  main ? mp::main_button_detail : mp::button_detail);
            return false;
        }
        run_callback(rdram, ctx, focused, data, 0);
        effect(rdram, ctx, mp::effect_button);
        return false;
    }
    if ((flags & me::go) != 0 && p.shown && (pressed & btn_a) != 0 && no_request) {
        // Only starts the leave. reveal_step fades the page over the next frames and makes the
        // page request at the end; until then input skips page_input, so no second choice can be
        // made.
        write_u32(rdram, mp::leaving, 2);
        call(rdram, ctx, fade_to_black_start, mp::leave_fade_frames);
        effect(rdram, ctx, mp::effect_go);
    }
    // Reached by an A press that no button took and that started no leave, as the line above has
    // just set leaving for a go element. The page is then revealed again from 0.
    if ((pressed & btn_a) != 0 && read_s32(rdram, mp::leaving) == 0) {
        write_f32(rdram, mp::reveal, 0.0f);
        call(rdram, ctx, fe_scene_parts_clear, p.scene);
        write_u32(rdram, mp::parts_word, 0);
        write_u32(rdram, mp::pressed_word, 1);
    }
    // A header without a target is a page with no parent, so B does nothing there.
    if ((pressed & btn_b) != 0 && no_request && read_u32(rdram, p.element(rdram, 0).at(me::target)) != 0) {
        if (slot_cancel(rdram, p)) return false;
        call(rdram, ctx, fade_to_black_start, mp::leave_fade_frames);
        write_u32(rdram, mp::leaving, 1);
        effect(rdram, ctx, mp::effect_back);
        return false;
    }
    // Up wins when both directions fire in the same frame.
    const bool up = (fired & btn_up) != 0;
    const bool down = !up && (fired & btn_down) != 0;
    // True lets slot_input run for the other controllers; a frame that used the input for the page
    // skips it.
    if (!up && !down) return true;
    if (read_u8(rdram, mg::input_lock) != 0) {
        effect(rdram, ctx, mp::effect_refused);
        return false;
    }
    const uint32_t at = cursor(rdram, 0);
    // On the four-slot page these two elements are neighbours for up and down, so the cursor jumps
    // between them instead of stepping through the slots in between. The previous index is not
    // written, so the element being left has to be put to rest by hand.
    if (p.multi && ((down && at == mp::multi_first_slot) || (up && at == mp::multi_lower))) {
        const MenuElement left = p.element(rdram, at);
        left.set_red(255);
        left.set_green(255);
        left.set_blue(255);
        left.set_alpha(MenuElement::plain_alpha);
        write_u32(rdram, mg::cursor, down ? mp::multi_lower : mp::multi_first_slot);
        return false;
    }
    // The cursor functions store the old cursor at the address passed last and return the new one,
    // or the same one when nothing else can be selected, so the result can be written back without
    // a test.
    const uint32_t next = call(rdram, ctx, up ? menu_cursor_prev : menu_cursor_next, p.scene, at, mg::cursor_prev_index).v0;
    write_u32(rdram, mg::cursor, next);
    write_u32(rdram, mp::idle_frames, 0);
    return false;
}

void slot_input(uint8_t* rdram, portrt::RegisterContext* ctx, const Page& p) {
    const uint32_t pulse = read_u32(rdram, mp::pulse);
    for (uint32_t i = 0; i < 4; ++i) {
        // The fourth controller counts only when the third is there too, the same rule that
        // menu_page_frame applies to live[3].
        if (i == 3 && !present(rdram, ctx, 2)) continue;
        const MenuElement e = p.element(rdram, cursor(rdram, i));
        if (!is_slot(e) || !p.shown) continue;
        const uint32_t slot = read_u32(rdram, e.at(me::data));
        // A per_player slot is handled for each controller whose cursor is on it, with that
        // controller's number; any other kind listens to the first controller alone.
        if (MenuWidget{rdram, slot}.kind() == widget_kind::per_player) {
            call(rdram, ctx, func_80091D60, slot, p.scene, i, pulse);
        } else if (i == 0) {
            const uint32_t own = read_u32(rdram, p.element(rdram, cursor(rdram, 0)).at(me::data));
            call(rdram, ctx, func_80091D60, own, p.scene, 0u, pulse);
        }
    }
}

// Step 6; false when the 2D bracket was closed already.
bool input(uint8_t* rdram, portrt::RegisterContext* ctx, const Page& p) {
    // Taken once, before any callback: the rest of the frame's page input works on this element
    // even if a callback moves the cursor.
    const MenuElement focused = p.element(rdram, cursor(rdram, 0));
    // A live element's callback runs every frame it has the focus, with no press needed and even
    // during a leave.
    if ((focused.flags() & me::live) != 0 && read_u32(rdram, focused.at(me::callback)) != 0) {
        run_callback(rdram, ctx, focused, read_u32(rdram, focused.at(me::data)), reveal_bits(rdram));
    }
    const uint32_t pressed = read_u32(rdram, pad0 + pad_record::new_buttons);
    if (confirm_start(rdram, ctx, p, pressed)) return false;
    // On a slot the directions and buttons belong to the slot, so the page's own input is skipped
    // and slot_input gets the frame.
    if (read_s32(rdram, mp::leaving) == 0 && !is_slot(focused)) {
        if (!page_input(rdram, ctx, p, focused, pressed)) return true;
    }
    slot_input(rdram, ctx, p);
    return true;
}

}  // namespace

// One frame in fixed order: pulse, idle count and controller check come first and need no drawing,
// then everything else runs inside one 2D bracket. Each way out after sprite_mode_begin has to
// close that bracket exactly once.
SKF_GAME_FUNCTION(menu_page_frame, 0x80099674, 0x3D8C) {
    Page p{};
    p.scene = arg_u32(ctx, 0);
    p.base = read_u32(rdram, p.scene + mg::scene_page);
    pulse_step(rdram);
    idle_count(rdram, p.base);
    if (!controller_check(rdram, ctx)) return;
    if (p.base == 0) return;
    call(rdram, ctx, sprite_mode_begin, dl_word);
    p.shown = read_u32(rdram, p.scene + mg::scene_view_state) != 0;
    p.single = p.base == mg::single_page;
    p.multi = p.base == mg::multi_page;
    if (p.shown) {
        // The page may be about to change, so the frame ends without drawing elements or taking
        // input.
        if (reveal_step(rdram, ctx, p)) {
            call(rdram, ctx, sprite_mode_end, dl_word);
            return;
        }
        // Filled before the drawing loop, which reads it for highlights and slot names.
        for (uint32_t i = 0; i < 4; ++i) p.live[i] = present(rdram, ctx, i);
        p.live[3] = p.live[3] && p.live[2];
        // Runs before the elements are drawn, so the confirm element's flag and colours are right
        // in this same frame.
        confirm_look(rdram, p);
        for (uint32_t k = 0; k < max_elements && !is_end(p.element(rdram, k)); ++k) draw_element(rdram, ctx, p, k);
    }
    const uint8_t state = read_u8(rdram, sf::screen_state);
    // Only the input is held back in these cases; the page has been drawn above all the same.
    if (read_u8(rdram, mp::skip_input) == 0 && state != 10 && state != 16) {
        if (!input(rdram, ctx, p)) return;
    }
    call(rdram, ctx, sprite_mode_end, dl_word);
}

SKF_GAME_FUNCTION(menu_flags_dump, 0x8009D400, 0x1E4) {
    // Element flags are 16 bits wide, so the upper half of the argument register is dropped.
    const uint32_t flags = arg_u32(ctx, 0) & 0xFFFF;
    for (const mp::FlagName& f : mp::flag_names) {
        if ((flags & f.flag) != 0) call(rdram, ctx, debug_printf, f.text);
    }
    // Printed even when no flag was set, so each dump is closed off.
    call(rdram, ctx, debug_printf, mp::flag_dump_end);
}

}  // namespace game
