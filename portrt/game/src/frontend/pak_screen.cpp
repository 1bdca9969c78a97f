// Screen state 14, the accessory-pak note manager: its set-up, the pulsing
// colours, the sub-state machine, the note scan and list, the pages of
// every sub-state (kept as tables of draw steps) and the way out to the
// start-up check.

#include "game/pak_screen.hpp"

#include <array>
#include <span>

#include "game/boot.hpp"
#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/image_draw.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/pak_note.hpp"
#include "game/rom_archive.hpp"
#include "game/screen_flow.hpp"
#include "game/si_manager.hpp"

namespace game {

namespace {
namespace ps = pak_screen;
namespace pn = pak_notes;
namespace sf = screen_flow;
// This is the address of the display-list write pointer, not its value. The drawers and the
// sprite-mode calls take it in this form, so nothing here has to reload the pointer between two
// draws.
constexpr uint32_t dl_word = frame_state::frame_dl_write_ptr;

// The screen's state lives in guest memory, not in C++ variables, and get and put give a signed
// view of it. The values have to be written back at the same points, because other guest functions
// can read the same globals.
int32_t get(const uint8_t* rdram, uint32_t global) { return read_s32(rdram, global); }
void put(uint8_t* rdram, uint32_t global, int32_t v) { write_u32(rdram, global, static_cast<uint32_t>(v)); }

struct Colour {
    uint8_t r, g, b, a;
};
constexpr Colour yellow{255, 255, 0, 255}, white{255, 255, 255, 255}, red{255, 0, 0, 255}, blue{90, 80, 185, 255},
                 green{112, 195, 116, 255};

// ---- pages as data ----------------------------------------------------------

enum class Step : uint8_t {
    text,      // s at (x, y)
    after,     // s at (x + width of m, y)
    centred,   // s centred by the width of m, at y
    legend,    // segments from x, each moving on by the width of its measure
    channel,   // label s at (x, y); the channel number at (cursor + width of m, y) in format f
    image,     // the page image centred at y
};
struct Segment {
    // s is the text drawn and m a separate text used just for measuring, so the gap after a
    // segment comes from m and not from s. Slots left out of a list are zero, and s = 0 also ends
    // the walk.
    uint32_t s, m;  // m = 0: the last segment
    Colour c;
};
// One record serves the six kinds of step, and each kind reads just the fields it needs; the
// builders below fill the others with zero or white. An image step, for instance, ignores font, x
// and colour.
struct DrawStep {
    Step step;
    uint32_t font;
    int32_t x, y;
    uint32_t s, m, f;
    Colour c;
    int32_t cursor;  // channel lines
    std::array<Segment, 5> seg;
};

constexpr DrawStep text(uint32_t font, int32_t x, int32_t y, uint32_t s, Colour c) {
    return {Step::text, font, x, y, s, 0, 0, c, 0, {}};
}
constexpr DrawStep after(uint32_t font, int32_t x, int32_t y, uint32_t s, uint32_t m, Colour c) {
    return {Step::after, font, x, y, s, m, 0, c, 0, {}};
}
constexpr DrawStep centred(uint32_t m, uint32_t s, int32_t y, Colour c) {
    return {Step::centred, ps::font_text, 0, y, s, m, 0, c, 0, {}};
}
// The step's own colour is a filler here, since each segment carries its own. A list shorter than
// five is padded with zeros, which draw_step takes as the end.
constexpr DrawStep legend(uint32_t font, int32_t x, int32_t y, std::array<Segment, 5> seg) {
    return {Step::legend, font, x, y, 0, 0, 0, white, 0, seg};
}
// The label starts at x, but the number is placed from cursor, and the two may differ. On
// page_init_failed the label starts at 30 and the number at 20 plus the measured width.
constexpr DrawStep channel_line(uint32_t font, int32_t x, int32_t y, uint32_t label, int32_t cursor, uint32_t m,
                                uint32_t format) {
    return {Step::channel, font, x, y, label, m, format, yellow, cursor, {}};
}
constexpr DrawStep picture(int32_t y) { return {Step::image, 0, 0, y, 0, 0, 0, white, 0, {}}; }

constexpr uint32_t ft = ps::font_text, fs = ps::font_small;

// The button legends under the list, at y 268 from x 30.
constexpr DrawStep legend_list = legend(ft, 30, 268,
                                        {{{0x800DC10C, 0x800DC114, yellow},
                                          {0x800DC11C, 0x800DC120, blue},
                                          {0x800DC124, 0x800DC134, yellow},
                                          {0x800DC144, 0x800DC148, green},
                                          {0x800DC14C, 0, yellow}}});
constexpr DrawStep legend_delete = legend(ft, 30, 268,
                                          {{{0x800DC158, 0x800DC160, yellow},
                                            {0x800DC168, 0x800DC16C, blue},
                                            {0x800DC170, 0x800DC180, yellow},
                                            {0x800DC190, 0x800DC194, green},
                                            {0x800DC198, 0, yellow}}});
constexpr DrawStep legend_failed = legend(
    ft, 30, 268, {{{0x800DC214, 0x800DC21C, yellow}, {0x800DC224, 0x800DC228, blue}, {0x800DC22C, 0, yellow}}});
constexpr DrawStep legend_empty = legend(
    ft, 30, 268, {{{0x800DC2D4, 0x800DC2DC, yellow}, {0x800DC2E4, 0x800DC2E8, green}, {0x800DC2EC, 0, yellow}}});

// Steps run in array order and later ones land on top, so the picture at y 70 has to come before
// the centred lines at 80 to 125.
constexpr std::array page_delete_ask{legend_delete,
                                     picture(70),
                                     centred(0x800DC1A4, 0x800DC1AC, 80, red),
                                     centred(0x800DC1B4, 0x800DC1CC, 110, white),
                                     centred(0x800DC1E4, 0x800DC1FC, 125, white)};
constexpr std::array page_delete_failed{legend_failed,
                                        picture(70),
                                        centred(0x800DC24C, 0x800DC254, 80, red),
                                        centred(0x800DC25C, 0x800DC270, 110, white),
                                        centred(0x800DC284, 0x800DC29C, 125, white),
                                        centred(0x800DC2B4, 0x800DC2C4, 140, white)};
constexpr std::array page_init_failed{
    text(ft, 30, 80, 0x800DC2F8, red),
    text(ft, 30, 110, 0x800DC300, white),
    channel_line(ft, 30, 125, 0x800DC31C, 20, 0x800DC32C, 0x800DC340),
    text(ft, 30, 145, 0x800DC344, white),
    text(ft, 30, 160, 0x800DC364, white),
    text(ft, 30, 175, 0x800DC378, white),
    legend(ft, 30, 205, {{{0x800DC390, 0x800DC398, yellow}, {0x800DC3A0, 0x800DC3A4, blue}, {0x800DC3A8, 0, yellow}}}),
    legend(ft, 30, 220, {{{0x800DC3B4, 0x800DC3BC, yellow}, {0x800DC3C4, 0x800DC3C8, green}, {0x800DC3CC, 0, yellow}}}),
    text(ft, 30, 235, 0x800DC3E0, yellow)};
// The last two steps share the line at y 110. The red text starts where the measure text
// 0x800DC428 would end if it were drawn from x 30.
constexpr std::array page_check_passed{text(ft, 30, 80, 0x800DC400, white), text(ft, 30, 110, 0x800DC41C, white),
                                       after(ft, 30, 110, 0x800DC434, 0x800DC428, red)};

// One check-failed page: heading, one or two lines, the channel line, two
// legends and a last line, all from x 25.
struct FailedPage {
    uint32_t heading, line1, line2;  // line2 = 0: none
    int32_t channel_y;
    uint32_t label, measure, format;
    int32_t legend_y;
    std::array<Segment, 5> first, second;
    uint32_t last;
};
// The base has its low twelve bits clear, so the OR works as an addition: lo(0x440) is 0x800DC440.
// An argument above 0xFFF would disturb the base.
constexpr uint32_t lo(uint32_t low12) { return 0x800DC000 | low12; }
// Builds three segments: yellow, the middle one in the given colour, then yellow. The last has no
// measure text, which ends the legend, and the two spare slots stay zero.
constexpr std::array<Segment, 5> nav(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, Colour mid) {
    return {{{lo(a), lo(b), yellow}, {lo(c), lo(d), mid}, {lo(e), 0, yellow}}};
}
// The order is fixed by the sub-state numbers: entry 0 belongs to sub-state 7 and entry 4 to
// sub-state 11, as check_substate returns them. Moving an entry would show the wrong page for an
// error.
constexpr std::array<FailedPage, 5> failed_pages{{
    {lo(0x440), lo(0x448), 0, 115, lo(0x464), lo(0x474), lo(0x484), 140, nav(0x488, 0x490, 0x498, 0x49C, 0x4A0, blue),
     nav(0x4C0, 0x4C8, 0x4D0, 0x4D4, 0x4D8, green), lo(0x4EC)},
    {lo(0x50C), lo(0x514), 0, 120, lo(0x530), lo(0x540), lo(0x550), 145, nav(0x554, 0x55C, 0x564, 0x568, 0x56C, blue),
     nav(0x58C, 0x594, 0x59C, 0x5A0, 0x5A4, green), lo(0x5B8)},
    {lo(0x5D8), lo(0x5E0), lo(0x600), 135, lo(0x620), lo(0x630), lo(0x640), 160,
     nav(0x644, 0x64C, 0x654, 0x658, 0x65C, blue), nav(0x67C, 0x684, 0x68C, 0x690, 0x694, green), lo(0x6A8)},
    {lo(0x6C8), lo(0x6D0), 0, 115, lo(0x6E8), lo(0x6F8), lo(0x708), 140, nav(0x70C, 0x714, 0x71C, 0x720, 0x724, blue),
     nav(0x744, 0x74C, 0x754, 0x758, 0x75C, green), lo(0x770)},
    {lo(0x790), lo(0x798), 0, 115, lo(0x7B8), lo(0x7C8), lo(0x7D8), 140, nav(0x7DC, 0x7E4, 0x7EC, 0x7F0, 0x7F4, blue),
     nav(0x814, 0x81C, 0x824, 0x828, 0x82C, green), lo(0x840)},
}};

constexpr std::array page_no_room{
    text(ft, 30, 80, 0x800DC860, red),
    text(ft, 30, 100, 0x800DC868, white),
    text(ft, 30, 115, 0x800DC888, white),
    text(ft, 30, 130, 0x800DC8A8, white),
    channel_line(ft, 30, 145, 0x800DC8C4, 30, 0x800DC8D4, 0x800DC8E4),
    legend(fs, 30, 165, {{{0x800DC8E8, 0x800DC8F0, yellow}, {0x800DC8F8, 0x800DC8FC, blue}, {0x800DC900, 0, yellow}}}),
    legend(fs, 30, 180, {{{0x800DC91C, 0x800DC924, yellow}, {0x800DC92C, 0x800DC930, green}, {0x800DC934, 0, yellow}}}),
    text(fs, 30, 195, 0x800DC948, yellow),
    text(fs, 30, 210, 0x800DC968, white),
    text(fs, 30, 225, 0x800DC98C, white)};

// Header texts.
namespace header {
constexpr uint32_t title = 0x800DC0A0, free_format = 0x800DC0BC, free_label = 0x800DC0C0,
                   free_measure = 0x800DC0D0, channel_label = 0x800DC0E0, channel_measure = 0x800DC0F0,
                   channel_format = 0x800DC100;
// line_y is the baseline position shared by the free-space figure on the left and the channel
// number on the right. The legends at y 268 sit below it.
constexpr int32_t title_x = 30, title_y = 16, line_y = 254, free_x = 30, channel_x = 200;
}  // namespace header
namespace list {
constexpr uint32_t number_format = 0x800DC104, size_format = 0x800DC108;
// The dx values are added to x, so a line's number goes at 30, or at 35 when selected, the
// extension at 240 and the size at 300. Sixteen lines end at 42 + 15 * 13 = 237, which stays above
// the header's line at 254.
constexpr int32_t x = 60, y = 42, line_step = 13, number_dx = -30, number_dx_selected = -25, size_dx = 240,
                  extension_dx = 180;
}  // namespace list

// ---- drawing ----------------------------------------------------------------

// The call's locals on the guest stack: the texts handed to the drawers.
struct Locals {
    // These are byte offsets into the guest frame, and bytes is its total size. The slots are 16,
    // 16, 32 and 16 bytes long; draw_list fills 21 bytes of name and 6 of extension, so a longer
    // text needs the offsets moved.
    static constexpr uint32_t number = 0x00, size = 0x10, name = 0x20, extension = 0x40, bytes = 0x50;
};

void draw_text(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font, int32_t x, int32_t y, uint32_t s,
               Colour c) {
    call(rdram, ctx, text_draw, dl_word, font, x, y, s, uint32_t{c.r}, uint32_t{c.g}, uint32_t{c.b}, uint32_t{c.a});
}
int32_t width_of(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font, uint32_t s) {
    return static_cast<int32_t>(call(rdram, ctx, text_width, font, s).v0);
}
int32_t half_screen(const uint8_t* rdram) { return read_s32(rdram, screen_width) >> 1; }
// Channels are counted from 0 in the state and from 1 on screen, so channel 0 is shown as 1.
// Requests take the raw value through channel_arg instead.
int32_t channel_number(const uint8_t* rdram) { return get(rdram, ps::channel) + 1; }

// Draws one step. buffer is scratch space in guest memory that only the channel step writes.
// Positions worked out on the way are stored in the guest globals center_x and text_x as well as
// being used here.
void draw_step(uint8_t* rdram, portrt::RegisterContext* ctx, const DrawStep& d, uint32_t buffer) {
    switch (d.step) {
        case Step::text: draw_text(rdram, ctx, d.font, d.x, d.y, d.s, d.c); break;
        case Step::after: draw_text(rdram, ctx, d.font, d.x + width_of(rdram, ctx, d.font, d.m), d.y, d.s, d.c); break;
        case Step::centred: {
            // Half the text's width is taken off the middle of the screen: on a 320 wide screen a
            // width of 100 gives 160 - 50 = 110. The width is that of the measure text m, so s
            // lands in the centre only if m is as wide.
            const int32_t x = half_screen(rdram) - (width_of(rdram, ctx, ps::font_text, d.m) >> 1);
            put(rdram, pn::center_x, x);
            draw_text(rdram, ctx, ps::font_text, x, d.y, d.s, d.c);
            break;
        }
        case Step::legend:
            put(rdram, pn::text_x, d.x);
            // text_x in guest memory is the running cursor. A last segment stops the loop before
            // any measuring, so text_x is left at the start of that segment and not at its end.
            for (const Segment& s : d.seg) {
                if (s.s == 0) break;
                draw_text(rdram, ctx, d.font, get(rdram, pn::text_x), d.y, s.s, s.c);
                if (s.m == 0) break;
                put(rdram, pn::text_x, get(rdram, pn::text_x) + width_of(rdram, ctx, d.font, s.m));
            }
            break;
        case Step::channel: {
            draw_text(rdram, ctx, d.font, d.x, d.y, d.s, d.c);
            // The number's place depends on the measured label and not on the buffer, so it can be
            // worked out before the buffer is filled. The buffer then has to be formatted before
            // the draw that reads it.
            const int32_t x = d.cursor + width_of(rdram, ctx, d.font, d.m);
            call(rdram, ctx, format_to_buffer, buffer, d.f, channel_number(rdram));
            draw_text(rdram, ctx, d.font, x, d.y, buffer, d.c);
            break;
        }
        case Step::image: {
            const uint32_t img = read_u32(rdram, ps::image);
            // The first halfword of the loaded image is taken as its width. The image must
            // therefore be in memory, which set_up sees to before any page is drawn.
            const int32_t x = half_screen(rdram) - (static_cast<int32_t>(read_u16(rdram, img)) >> 1);
            put(rdram, pn::center_x, x);
            call(rdram, ctx, image_draw, dl_word, img, 0u, x, d.y, 255u, 255u, 255u, 255u);
            break;
        }
    }
}

void draw_page(uint8_t* rdram, portrt::RegisterContext* ctx, std::span<const DrawStep> page, uint32_t buffer) {
    for (const DrawStep& d : page) draw_step(rdram, ctx, d, buffer);
}

// Only the heading, text lines, channel line and first legend have given places; the rest follows
// from legend_y. For the first entry the legends fall at 140 and 155 and the last line at 170.
void draw_failed_page(uint8_t* rdram, portrt::RegisterContext* ctx, const FailedPage& p, uint32_t buffer) {
    constexpr int32_t x = 25;
    draw_text(rdram, ctx, ft, x, 80, p.heading, red);
    draw_text(rdram, ctx, ft, x, 100, p.line1, white);
    // Only the third entry has a second line. Its channel line is at 135 rather than 115 or 120 to
    // leave y 120 free.
    if (p.line2 != 0) draw_text(rdram, ctx, ft, x, 120, p.line2, white);
    draw_step(rdram, ctx, channel_line(ft, x, p.channel_y, p.label, x, p.measure, p.format), buffer);
    draw_step(rdram, ctx, legend(ft, x, p.legend_y, p.first), buffer);
    draw_step(rdram, ctx, legend(ft, x, p.legend_y + 15, p.second), buffer);
    draw_text(rdram, ctx, ft, x, p.legend_y + 30, p.last, yellow);
}

// Both figures go through the same buffer, so the free space must be formatted and drawn before
// the channel number overwrites it. font_small is used for measuring as well as drawing, which
// keeps each figure right behind its label.
void draw_header(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t buffer) {
    namespace h = header;
    draw_text(rdram, ctx, ps::font_title, h::title_x, h::title_y, h::title, yellow);
    // The free space is asked for again on each frame that shows the header, so the figure follows
    // a deletion without any stored copy. It is shown in units of 256 bytes: 0x1000 free bytes
    // appear as 16.
    const uint32_t free_bytes = call(rdram, ctx, si_pak_request_type9, si::manager, 0u,
                                     static_cast<uint32_t>(get(rdram, ps::channel)))
                                    .v0;
    call(rdram, ctx, format_to_buffer, buffer, h::free_format, free_bytes >> 8);
    put(rdram, pn::text_x, h::free_x);
    put(rdram, pn::text_y, h::line_y);
    draw_text(rdram, ctx, fs, h::free_x, h::line_y, h::free_label, yellow);
    put(rdram, pn::text_x, get(rdram, pn::text_x) + width_of(rdram, ctx, fs, h::free_measure));
    draw_text(rdram, ctx, fs, get(rdram, pn::text_x), h::line_y, buffer, yellow);
    put(rdram, pn::text_x, h::channel_x);
    draw_text(rdram, ctx, fs, h::channel_x, h::line_y, h::channel_label, yellow);
    put(rdram, pn::text_x, get(rdram, pn::text_x) + width_of(rdram, ctx, fs, h::channel_measure));
    call(rdram, ctx, format_to_buffer, buffer, h::channel_format, channel_number(rdram));
    draw_text(rdram, ctx, fs, get(rdram, pn::text_x), h::line_y, buffer, yellow);
}

// Turns a note's character code into a text byte. Codes below the table give a space and codes
// past it an asterisk, so the table is read only for codes in its range. The index is the code
// itself, not its distance from charset_first.
uint8_t note_char(const uint8_t* rdram, uint8_t code) {
    if (code < pn::charset_first) return 0x20;
    if (code >= pn::charset_end) return 0x2A;
    return read_u8(rdram, pn::charset + code);
}

uint32_t pulse_level(const uint8_t* rdram, uint32_t pulse) {
    const float v = read_f32(rdram, ps::pulses + ps::pulse_size * pulse) * 255.0f;
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

// Lists the notes from the records and results that scan_notes left in guest memory; no pak
// request is made here. The cursor, line number and loop counters are kept in globals, as in the
// other drawing code.
void draw_list(uint8_t* rdram, portrt::RegisterContext* ctx, const portrt::GuestFrame& locals) {
    put(rdram, pn::loop_index, 0);
    put(rdram, pn::text_x, list::x);
    put(rdram, pn::text_y, list::y);
    put(rdram, pn::line_number, 1);
    const uint32_t name = locals.addr(Locals::name), ext = locals.addr(Locals::extension);
    const uint32_t number = locals.addr(Locals::number), size = locals.addr(Locals::size);
    for (uint32_t i = 0; i < pn::count; ++i) {
        put(rdram, pn::loop_index, static_cast<int32_t>(i));
        if (read_s32(rdram, pn::results + 4 * i) >= pn::present_below) continue;
        const uint32_t note = pn::states + PakNoteState::record_size * i;
        // The whole slot is cleared for each note, so nothing of a longer text stays behind and
        // the zero bytes after the characters end the string.
        for (uint32_t j = 0; j < 21; ++j) write_u8(rdram, name + j, 0);
        for (uint32_t j = 0; j < PakNoteState::name_bytes; ++j) {
            put(rdram, pn::loop_count, static_cast<int32_t>(j));
            write_u8(rdram, name + j, note_char(rdram, read_u8(rdram, note + PakNoteState::name_offset + j)));
        }
        for (uint32_t j = 0; j < 6; ++j) write_u8(rdram, ext + j, 0);
        // A dot goes in front of the four extension characters. They fill bytes 0 to 4 together,
        // and byte 5 stays zero as the end.
        write_u8(rdram, ext, 0x2E);
        for (uint32_t j = 0; j < 4; ++j) {
            write_u8(rdram, ext + 1 + j, note_char(rdram, read_u8(rdram, note + PakNoteState::extension_offset + j)));
        }
        call(rdram, ctx, format_to_buffer, number, list::number_format, get(rdram, pn::line_number));
        put(rdram, pn::line_number, get(rdram, pn::line_number) + 1);
        // The size is shown in the same units of 256 bytes as the free space in the header, so the
        // two can be compared directly.
        call(rdram, ctx, format_to_buffer, size, list::size_format, PakNoteState(rdram, note).size() >> 8);

        const bool selected = get(rdram, pn::note_selected) == static_cast<int32_t>(i);
        // The selected line takes red from pulse 1, green from pulse 2, and both blue and alpha
        // from pulse 0, so it fades as well as changing colour. The pulses do not move during the
        // drawing, so the repeated calls agree within a frame.
        auto colour = [&]() -> Colour {
            if (!selected) return white;
            const auto a = static_cast<uint8_t>(pulse_level(rdram, 0));
            return {static_cast<uint8_t>(pulse_level(rdram, 1)), static_cast<uint8_t>(pulse_level(rdram, 2)), a, a};
        };
        const int32_t x = get(rdram, pn::text_x), y = get(rdram, pn::text_y);
        draw_text(rdram, ctx, fs, x + (selected ? list::number_dx_selected : list::number_dx), y, number, colour());
        draw_text(rdram, ctx, fs, x + list::size_dx, y, size, colour());
        // The name and the extension are drawn by another drawer with font_note, while the number
        // and size use font_small. Both texts share the line's y.
        for (const auto& [font_x, text] : {std::pair{x, name}, std::pair{x + list::extension_dx, ext}}) {
            const Colour c = colour();
            call(rdram, ctx, text_draw_alt_map, dl_word, ps::font_note, font_x, y, text, uint32_t{c.r}, uint32_t{c.g},
                 uint32_t{c.b}, uint32_t{c.a});
        }
        put(rdram, pn::text_y, get(rdram, pn::text_y) + list::line_step);
    }
}

// ---- set-up, steps and leaving ----------------------------------------------

void step_pulses(uint8_t* rdram) {
    // Each pulse is a value followed four bytes later by its step. The value climbs to 1.0 and
    // falls to its lower bound, and the step changes sign at both ends: 0.75 with a step of 0.5
    // becomes 1.0 with a step of -0.5, and then 0.5 if the bound is lower.
    for (uint32_t p = 0; p < 3; ++p) {
        const uint32_t at = ps::pulses + ps::pulse_size * p;
        float value = read_f32(rdram, at) + read_f32(rdram, at + 4);
        float step = read_f32(rdram, at + 4);
        if (static_cast<double>(value) >= 1.0) {
            value = 1.0f;
            step = -step;
        }
        // The bound is a double and the value put back is a separate float, so the two tables must
        // be kept in line with each other. This test sees the value after the cap above.
        if (static_cast<double>(value) <= read_f64(rdram, ps::pulse_lower[p])) {
            value = read_f32(rdram, ps::pulse_reset[p]);
            step = -step;
        }
        write_f32(rdram, at, value);
        write_f32(rdram, at + 4, step);
    }
}

uint32_t channel_arg(const uint8_t* rdram) { return static_cast<uint32_t>(get(rdram, ps::channel)); }

// Only the low byte of the answer is the count, so the rest must be masked off before it is
// compared with max_notes.
uint32_t note_count(uint8_t* rdram, portrt::RegisterContext* ctx) {
    return call(rdram, ctx, si_pak_request_type6, si::manager, channel_arg(rdram)).v0 & 0xFF;
}
// The comparison is signed, so an answer with its top bit set counts as too little space and not
// as a huge amount.
bool enough_free(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const auto free_bytes =
        static_cast<int32_t>(call(rdram, ctx, si_pak_request_type9, si::manager, 0u, channel_arg(rdram)).v0);
    return free_bytes >= ps::min_free_bytes;
}

// Asks for the state of each note on the current channel and records the outcome three times over:
// the record itself, the raw result for draw_list and the map entry for the selection walks.
// Entries for missing notes are none in the map.
void scan_notes(uint8_t* rdram, portrt::RegisterContext* ctx) {
    put(rdram, pn::loop_index, 0);
    put(rdram, pn::loop_count, 0);
    for (uint32_t i = 0; i < pn::count; ++i) {
        put(rdram, pn::loop_index, static_cast<int32_t>(i));
        const uint32_t r = call(rdram, ctx, si_pak_request_type7, si::manager,
                                pn::states + PakNoteState::record_size * i, i, channel_arg(rdram))
                               .v0;
        write_u32(rdram, pn::results + 4 * i, r);
        // The fill position moves on with every note, so entry i is note i.
        if (static_cast<int32_t>(r) < pn::present_below) {
            // The first present note becomes the selection, but only if nothing is selected yet.
            // Callers that want a fresh choice must set note_selected to none before the scan, as
            // set_up and rescan do.
            if (get(rdram, pn::note_selected) == pn::none) put(rdram, pn::note_selected, static_cast<int32_t>(i));
            write_u8(rdram, pn::map + i, static_cast<uint8_t>(i));
        } else {
            write_u8(rdram, pn::map + i, pn::none);
        }
        put(rdram, pn::loop_count, static_cast<int32_t>(i + 1));
    }
}

// The selection walks: each entry is tried twice before the walk gives up.
template <int Direction>
void select_step(uint8_t* rdram) {
    auto next = [](int32_t s) -> int32_t {
        s += Direction;
        // Going through unsigned catches both ends in one test. A step forward from none, which is
        // 255, gives 256 and so starts at note 0.
        if (Direction > 0) return static_cast<uint32_t>(s) > 15 ? 0 : s;
        // Mended: a step back from no selection (255) would read past the
        // 16-entry map; it starts from the last note instead.
        return s < 0 || s > 15 ? 15 : s;
    };
    int32_t sel = next(get(rdram, pn::note_selected));
    int32_t tries = 0;
    while (read_u8(rdram, pn::map + static_cast<uint32_t>(sel)) == pn::none) {
        // The counter is tested before it goes up, so the walk gives up at the 32nd empty look,
        // two rounds of the 16 entries. The selection is then none and the sub-state becomes
        // empty.
        if (tries++ > 30) {
            sel = pn::none;
            put(rdram, ps::substate, ps::sub::empty);
            break;
        }
        sel = next(sel);
    }
    put(rdram, pn::note_selected, sel);
}

// The start of the first pulse is a constant; the five floats after it, the remaining steps and
// values of the three pairs, are copied from a table. This runs after step_pulses on a set-up
// frame and so replaces what that wrote.
void set_up_pulses(uint8_t* rdram) {
    write_f32(rdram, ps::pulses, ps::pulse_a_start);
    for (uint32_t w = 0; w < 5; ++w) {
        write_f32(rdram, ps::pulses + 4 + 4 * w, read_f32(rdram, ps::pulse_a_step_start + 4 * w));
    }
}

// True when the frame goes on to the drawing.
bool set_up(uint8_t* rdram, portrt::RegisterContext* ctx) {
    put(rdram, pn::note_selected, pn::none);
    put(rdram, ps::setup_flag, 0);
    call(rdram, ctx, si_controllers_query, si::manager);
    set_up_pulses(rdram);
    put(rdram, ps::status,
        static_cast<int32_t>(call(rdram, ctx, si_controller_status, si::manager, channel_arg(rdram)).v0));
    // This way out comes before the first load, so there is nothing to free and leave is not
    // called.
    if ((get(rdram, ps::status) & 1) == 0) {
        write_u8(rdram, sf::screen_state, sf::state::boot_screen);
        // Mended: left at 0, the next visit would skip the set-up and draw
        // with fonts that were never loaded; re-armed, it sets up afresh.
        put(rdram, ps::setup_flag, 1);
        return false;
    }
    const uint8_t init_result = read_u8(rdram, ps::init_result);
    call(rdram, ctx, font_load, ps::font_small, ps::entry_small);
    call(rdram, ctx, font_load, ps::font_title, ps::entry_title);
    call(rdram, ctx, font_load, ps::font_text, ps::entry_text);
    call(rdram, ctx, font_load_51, ps::font_note, ps::entry_note);
    const uint32_t size = call(rdram, ctx, archive_entry_size, rom_archive::images, ps::entry_image).v0;
    // The image global owns this block until leave hands it to heap_free. The size must be asked
    // for first, since the block has to hold the entry loaded into it.
    write_u32(rdram, ps::image, call(rdram, ctx, heap_alloc, size).v0);
    call(rdram, ctx, archive_load_entry, rom_archive::images, read_u32(rdram, ps::image), ps::entry_image);

    // The stored result is acted on only after the loads, because the init_failed page draws with
    // font_text and leave frees the fonts and the image whichever page was shown.
    if (init_result != 0) {
        put(rdram, ps::substate, ps::sub::init_failed);
        return true;
    }
    put(rdram, ps::notes_used, static_cast<int32_t>(note_count(rdram, ctx)));
    const uint32_t n = note_count(rdram, ctx);
    // A free note slot and enough free bytes are both needed, since a new save takes one of each
    // kind.
    if (n < ps::max_notes && enough_free(rdram, ctx)) {
        put(rdram, ps::substate, ps::sub::list);
        scan_notes(rdram, ctx);
        // The selection was set to none above, so if it is still none the scan found no note to
        // list.
        if (get(rdram, pn::note_selected) == pn::none) put(rdram, ps::substate, ps::sub::empty);
        return true;
    }
    if (get(rdram, ps::notes_used) != static_cast<int32_t>(ps::max_notes) && enough_free(rdram, ctx)) {
        put(rdram, ps::substate, ps::sub::no_room);
        return false;
    }
    // full_flag makes B on the no_room page leave by the no_room route. With start_flag set the
    // list opens straight away so that notes can be deleted; the flag is cleared afterwards and so
    // counts for one set-up.
    write_u8(rdram, ps::full_flag, 1);
    if (read_u8(rdram, ps::start_flag) != 0) {
        scan_notes(rdram, ctx);
        put(rdram, ps::substate, ps::sub::list);
    } else {
        put(rdram, ps::substate, ps::sub::no_room);
    }
    write_u8(rdram, ps::start_flag, 0);
    return false;
}

// The three ways out free the same things and differ in the state they leave for the start-up
// check: no_room also clears full_flag, and check_passed ends with its own check_phase.
enum class Leave { plain, check_passed, no_room };

// Sets the next screen and check phase, then frees everything set_up loaded. With channels still
// to check it goes to screen state 15 with phase 1; with none left the phase is 5. It ends sprite
// mode itself, so callers must return false to keep the frame from ending it twice.
void leave(uint8_t* rdram, portrt::RegisterContext* ctx, Leave how) {
    const bool last = read_u8(rdram, ps::check_mask) == 0;
    if (how == Leave::no_room) {
        // With no channel left the start-up check itself moves on to state 2
        // before the dispatcher runs again.
        if (last) {
            put(rdram, ps::check_phase, 5);
        } else {
            write_u8(rdram, sf::screen_state, 15);
            put(rdram, ps::check_phase, 1);
        }
    } else if (last) {
        write_u16(rdram, ps::pad_poll_count, 1);
        write_u8(rdram, sf::screen_state, sf::state::boot_screen);
        put(rdram, ps::check_phase, 5);
    } else {
        put(rdram, ps::check_phase, 1);
        write_u8(rdram, sf::screen_state, 15);
    }
    call(rdram, ctx, sprite_mode_end, dl_word);
    // The display list that uses the fonts and the image must be done first.
    call(rdram, ctx, wait_frame);
    // The fonts go back through image_free, but the image was taken with heap_alloc and goes back
    // through heap_free.
    call(rdram, ctx, image_free, ps::font_note);
    call(rdram, ctx, image_free, ps::font_text);
    call(rdram, ctx, image_free, ps::font_title);
    call(rdram, ctx, image_free, ps::font_small);
    call(rdram, ctx, heap_free, read_u32(rdram, ps::image));
    write_u8(rdram, ps::init_result, 0);
    // Everything loaded is gone by now, so the next visit must run set_up again before it draws.
    put(rdram, ps::setup_flag, 1);
    if (how == Leave::no_room) write_u8(rdram, ps::full_flag, 0);
    // This has to stay last, because it replaces the phase 5 or 1 chosen at the top.
    if (how == Leave::check_passed) put(rdram, ps::check_phase, 4);
}

// A failure carries an error number above the 0xF marker; 0x0F is a
// successful answer that happens to end in 0xF.
bool request_failed(uint32_t r) { return pak_note::failed(r) && pak_note::error_of(r) != 0; }

// Goes from the selection through the map to the note's record and asks for that note to be
// deleted. On failure the list data stays as it was and the failure page is shown; on success the
// note is struck out in memory without a new scan.
void delete_selected(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const int32_t sel = get(rdram, pn::note_selected);
    // Mended: without a selection there is nothing to delete (the map has 16 entries).
    if (sel < 0 || sel > 15) return;
    const uint8_t k = read_u8(rdram, pn::map + static_cast<uint32_t>(sel));
    // A map entry of none is 255 and is turned away here, before it could be used as a record
    // index.
    if (k >= pn::count) return;
    const uint32_t r =
        call(rdram, ctx, si_pak_request_type5, si::manager, pn::states + PakNoteState::record_size * k, channel_arg(rdram))
            .v0;
    put(rdram, ps::status, static_cast<int32_t>(r));
    if (request_failed(r)) {
        // The failure page goes back to whatever sub-state is stored here when A is pressed.
        put(rdram, ps::return_substate, ps::sub::list);
        put(rdram, ps::substate, ps::sub::delete_failed);
        return;
    }
    put(rdram, ps::notes_used, get(rdram, ps::notes_used) - 1);
    // draw_list goes by the results and the selection walks go by the map, so both must drop the
    // note. Changing one alone would leave a line that cannot be selected, or a selection without
    // a line.
    write_u32(rdram, pn::results + 4u * k, pn::deleted_result);
    write_u8(rdram, pn::map + static_cast<uint32_t>(sel), pn::none);
    // This must come before the selection moves on: when the last note is gone, the walk sets the
    // sub-state to empty, and writing list afterwards would undo that.
    put(rdram, ps::substate, ps::sub::list);
    call(rdram, ctx, pak_note_select_next);
}

// Picks the page for the answer of a file system check. A low digit of 0 means passed; otherwise
// the next four bits choose, so 0x2F gives 8 and 0xAF gives 10. 0x0F carries number 0 and falls to
// the default, in line with request_failed.
int32_t check_substate(uint32_t result) {
    if ((result & 0xF) == 0) return ps::sub::check_passed;
    switch ((static_cast<int32_t>(result) >> 4) & 0xF) {
        case 1: return 7;
        case 2: return 8;
        case 4: return 9;
        case 10: return 10;
        case 11: return 11;
        default: return ps::sub::check_passed;
    }
}

void file_system_check(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t r = call(rdram, ctx, si_pak_request_type8, si::manager, 0u, channel_arg(rdram)).v0;
    put(rdram, ps::status, static_cast<int32_t>(r));
    if ((r & 0xF) != 0) put(rdram, ps::return_substate, ps::sub::init_failed);
    put(rdram, ps::substate, check_substate(r));
}

void rescan(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // scan_notes keeps an existing selection, so it has to be cleared first for the first present
    // note to be chosen.
    put(rdram, pn::note_selected, pn::none);
    scan_notes(rdram, ctx);
    put(rdram, ps::substate, ps::sub::list);
    // With the flag cleared, B on the list goes through the leave sub-state, which measures the
    // room again and sets the flag anew if it is still short.
    write_u8(rdram, ps::full_flag, 0);
}

// Runs one sub-state's page and inputs; false when the frame has ended.
bool run_substate(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t s, uint32_t buffer) {
    const uint32_t pressed = read_u32(rdram, pad_record::of(channel_arg(rdram)) + pad_record::new_buttons);
    // Start pressed in the same frame cancels A and B on the pages that use these two flags.
    const bool a_alone = (pressed & button::a) != 0 && (pressed & button::start) == 0;
    const bool b_alone = (pressed & button::b) != 0 && (pressed & button::start) == 0;
    auto to = [&](int32_t next) { put(rdram, ps::substate, next); };
    switch (s) {
        case ps::sub::list:
            draw_step(rdram, ctx, legend_list, buffer);
            if (pressed & button::down) call(rdram, ctx, pak_note_select_next);
            if (pressed & button::up) call(rdram, ctx, pak_note_select_prev);
            // Mended: with no note selected there is nothing to ask about.
            if (a_alone && get(rdram, pn::note_selected) != pn::none) to(ps::sub::delete_ask);
            // This comes after the A test, so B wins when both are pressed in one frame.
            if (b_alone) to(ps::sub::leave);
            return true;
        case ps::sub::delete_ask:
            draw_page(rdram, ctx, page_delete_ask, buffer);
            if (b_alone) to(ps::sub::list);
            if (a_alone) delete_selected(rdram, ctx);
            return true;
        case ps::sub::delete_failed:
            draw_page(rdram, ctx, page_delete_failed, buffer);
            if (a_alone) to(get(rdram, ps::return_substate));
            return true;
        case ps::sub::leave:
            // No page is drawn here. The pak is asked again, since notes may have been deleted on
            // the list, and the screen is left only if a save would now fit.
            if (note_count(rdram, ctx) < ps::max_notes && enough_free(rdram, ctx)) {
                leave(rdram, ctx, Leave::plain);
                return false;
            }
            write_u8(rdram, ps::full_flag, 1);
            to(ps::sub::no_room);
            // This path does not go through leave but still returns false, so it has to end sprite
            // mode itself.
            call(rdram, ctx, sprite_mode_end, dl_word);
            return false;
        case ps::sub::empty:
            call(rdram, ctx, sprite_mode_begin, dl_word);
            draw_step(rdram, ctx, legend_empty, buffer);
            if (pressed & button::b) to(ps::sub::leave);
            call(rdram, ctx, sprite_mode_end, dl_word);
            return true;
        case ps::sub::init_failed:
            put(rdram, pn::text_x, 20);
            put(rdram, pn::text_y, 80);
            draw_page(rdram, ctx, page_init_failed, buffer);
            // The check writes the next sub-state itself: the passed page or one of the five
            // failure pages.
            if (a_alone) file_system_check(rdram, ctx);
            if (b_alone) {
                to(ps::sub::leave);
                // Calling leave directly passes by the room test of the leave sub-state, so this
                // way out works even when the pak cannot be read.
                leave(rdram, ctx, Leave::plain);
                return false;
            }
            return true;
        case ps::sub::check_passed:
            put(rdram, pn::text_x, 30);
            draw_page(rdram, ctx, page_check_passed, buffer);
            if (pressed & button::start) {
                leave(rdram, ctx, Leave::check_passed);
                return false;
            }
            return true;
        case ps::sub::no_room:
            put(rdram, pn::text_x, 30);
            put(rdram, pn::text_y, 80);
            draw_page(rdram, ctx, page_no_room, buffer);
            if (a_alone) rescan(rdram, ctx);
            if (b_alone) {
                // If the pak was found full, the screen is left without asking again. Otherwise
                // the leave sub-state tests the room on the next frame and may come back here with
                // the flag set.
                if (read_u8(rdram, ps::full_flag) != 0) {
                    leave(rdram, ctx, Leave::no_room);
                    return false;
                }
                to(ps::sub::leave);
            }
            return true;
        default:  // 7 to 11
            draw_failed_page(rdram, ctx, failed_pages[static_cast<uint32_t>(s - ps::sub::check_failed_first)], buffer);
            if (b_alone) {
                to(ps::sub::leave);
                leave(rdram, ctx, Leave::plain);
                return false;
            }
            // From a failure page A goes back to the init_failed page, where another A runs the
            // check again.
            if (a_alone) to(ps::sub::init_failed);
            return true;
    }
}
}  // namespace

SKF_GAME_FUNCTION(pak_note_select_prev, 0x8004ABE8, 0xC8) { select_step<-1>(rdram); }

SKF_GAME_FUNCTION(pak_note_select_next, 0x8004ACB0, 0xCC) { select_step<+1>(rdram); }

// Runs one frame of the screen: pulses, set-up when armed, header and list, then the page and its
// buttons. If set_up returns false the frame ends before sprite mode is begun, so there is nothing
// to close.
SKF_GAME_FUNCTION(func_8004AD7C, 0x8004AD7C, 0x57A4) {
    step_pulses(rdram);
    if (get(rdram, ps::setup_flag) != 0 && !set_up(rdram, ctx)) return;
    const portrt::GuestFrame locals(ctx, Locals::bytes);
    // The header, the list numbers and the channel lines share this slot. That works because each
    // text is drawn before the next one is formatted, an order that must be kept.
    const uint32_t buffer = locals.addr(Locals::number);
    call(rdram, ctx, sprite_mode_begin, dl_word);
    // Read after the set-up, which may just have chosen the sub-state, and kept for the whole
    // frame.
    const int32_t s = get(rdram, ps::substate);
    if (s <= ps::sub::empty && s != ps::sub::leave) {
        draw_header(rdram, ctx, buffer);
        draw_list(rdram, ctx, locals);
    }
    // The unsigned comparison also catches negative values, since -1 becomes 0xFFFFFFFF. An
    // unknown sub-state draws no page and goes to leave on the next frame.
    if (static_cast<uint32_t>(s) >= static_cast<uint32_t>(ps::sub::count)) {
        put(rdram, ps::substate, ps::sub::leave);
        write_u8(rdram, ps::init_result, 0);
        call(rdram, ctx, sprite_mode_end, dl_word);
        return;
    }
    if (run_substate(rdram, ctx, s, buffer)) call(rdram, ctx, sprite_mode_end, dl_word);
}

}  // namespace game
