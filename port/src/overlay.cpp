// The overlay display list: colour-image walk of the game list, frame-rate and
// timer boxes in seven-segment digits, and the after-game panel in a 5x7 font.

#include "skf/overlay.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "portrt/memory.hpp"
#include "skf/frontend.hpp"
#include "skf/leaderboard.hpp"

namespace skf {

// Builds a small display list that draws boxes, digits and text over the frame the game has just
// described. overlay_build() collects what there is to show, walks the game's list to learn which
// colour image it draws into, and aims its own fill rectangles at that same image. Everything
// visible goes through OverlayList, which writes commands into guest memory and remembers when
// they no longer fit. The two switches are atomics set by overlay_configure(), while the timer's
// history is plain data without a lock.
std::atomic<bool> overlay_fps_enabled{true};
std::atomic<bool> overlay_timer_enabled{true};

namespace {

// A list that branches back to itself would never end, so the walk gives up after this many
// commands.
constexpr uint32_t max_walk_commands = 500000;
constexpr int max_call_depth = 18;
// Each command is read as 8 bytes, so 0x7FFFF8 is the last address whose command still ends inside
// the 8 MB range.
constexpr uint32_t walk_end = 0x7FFFF9;         // no command is read at or above this address
constexpr uint32_t timer_max_frames = 5184000;  // 24 hours
constexpr uint64_t timer_stale_lists = 300;     // the timer hides when the word stays put longer

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb box_colour{0, 0, 0};
constexpr Rgb fps_colour{255, 214, 0};
constexpr Rgb dl_colour{255, 255, 255};
constexpr Rgb timer_colour{120, 220, 255};
constexpr Rgb border_colour{222, 170, 60};
constexpr Rgb background_colour{14, 16, 36};
// Indexed by LineKind, so the order here and the enum values must change together.
constexpr Rgb line_colours[4] = {{236, 236, 244}, {255, 200, 70}, {140, 144, 180}, {90, 230, 120}};

enum LineKind { kind_plain = 0, kind_title = 1, kind_header = 2, kind_result = 3 };

// Bit 0 is the first rectangle in segment_rects. The digit 1 is 0x06, bits 1 and 2, which are the
// two right-hand strokes.
constexpr uint8_t segment_codes[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
// Segment rectangles relative to the digit's corner, in bit order.
constexpr int8_t segment_rects[7][4] = {
    {0, 0, 4, 0}, {4, 0, 4, 4}, {4, 4, 4, 8}, {0, 8, 4, 8}, {0, 4, 0, 8}, {0, 0, 0, 4}, {0, 4, 4, 4},
};

// The second row of '1' is 0x0C, binary 01100, which lights the second and third columns from the
// left.
struct Glyph {
    char c;
    uint8_t rows[7];  // top to bottom, bit 4 the leftmost column
};
constexpr Glyph font[] = {
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
    {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}}, {'\'', {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}}, {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'*', {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}}, {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}}, {'>', {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}}, {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}}, {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}}, {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}}, {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
};
static_assert(std::size(font) == 53);

// Glyph index by character; -1 where there is none.
constexpr std::array<int8_t, 128> glyph_index = [] {
    // The array starts as zeros, and zero is a valid index (the '!' glyph), so each entry must be
    // set to -1 before the font is entered.
    std::array<int8_t, 128> idx{};
    for (auto& v : idx) v = -1;
    for (std::size_t i = 0; i < std::size(font); ++i) {
        idx[static_cast<unsigned char>(font[i].c)] = static_cast<int8_t>(i);
    }
    return idx;
}();

// Lower case is drawn with the capital glyphs, and a character without a glyph, including bytes
// from 128 up, becomes '?'. The reference points into the constant font table and never dangles.
const Glyph& glyph_for(char ch) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    int i = c < 128 ? glyph_index[c] : -1;
    return font[i >= 0 ? i : glyph_index['?']];
}

// A point in 10.2 fixed point, each coordinate kept to its 12 bits.
constexpr uint32_t point_q(int32_t x4, int32_t y4) {
    return (static_cast<uint32_t>(x4) & 0xFFF) << 12 | (static_cast<uint32_t>(y4) & 0xFFF);
}

// Holds the last play-timer word seen and the number of the display list in which it changed,
// which lets overlay_build() tell a running timer from a stopped one.
struct TimerState {
    uint32_t last_value = 0;
    uint64_t changed_at = 0;
};
TimerState timer_state;  // the Gfx Thread's alone

struct ColourImage {
    uint32_t w0 = 0, w1 = 0;
};

// Walks the game list as the RSP would and returns the last set-colour-image
// command it executes. Bounded in commands, nesting and address.
bool find_colour_image(const uint8_t* rdram, uint32_t game_list, ColourImage& out) {
    uint32_t segments[16] = {};
    uint32_t stack[max_call_depth];
    int depth = 0;
    bool found = false;
    // Turns a segmented address into a physical one. With segment 6 set to 0x200000, 0x06001000
    // becomes 0x201000. Segment 0 adds no base, so ordinary KSEG0 addresses pass through and only
    // lose their high bits.
    auto resolve = [&](uint32_t a) {
        uint32_t seg = (a >> 24) & 0xF;
        if (seg != 0) a = (a & 0xFFFFFF) + segments[seg];
        return a & 0x7FFFFF;
    };
    uint32_t addr = game_list & 0x7FFFFF;
    for (uint32_t n = 0; n < max_walk_commands && addr < walk_end; ++n) {
        uint32_t w0 = portrt::read_u32(rdram, guest::kseg0_base | addr);
        uint32_t w1 = portrt::read_u32(rdram, guest::kseg0_base | (addr + 4));
        switch (w0 >> 24) {
        case 0xDB:  // move word
            // Index 6 selects the segment table, and the low bits hold a byte offset into it: 0x18
            // divided by 4 is segment 6. Without tracking these writes, later calls through a
            // segment would lead to the wrong address.
            if (((w0 >> 16) & 0xFF) == 6) segments[(w0 & 0x3C) / 4] = w1 & 0x7FFFFF;
            addr += 8;
            break;
        case 0xDE:  // call or branch
            // Zero in this field means a call, which saves the address of the next command. Any
            // other value is a branch that never comes back, so nothing is pushed.
            if ((w0 & 0xFF0000) == 0) {
                // With the stack full the walk stops and reports the image found so far, if there
                // was one.
                if (depth == max_call_depth) return found;
                stack[depth++] = addr + 8;
            }
            addr = resolve(w1);
            break;
        case 0xDF:  // end of list
            if (depth == 0) return found;
            addr = stack[--depth];
            break;
        case 0xE4:
        case 0xE5:  // texture rectangles carry a second command pair
            addr += 16;
            break;
        case 0xFF:  // set colour image
            // A later command overwrites an earlier one, because a game may draw into other images
            // before it reaches the one it finishes with.
            out = ColourImage{w0, w1};
            found = true;
            addr += 8;
            break;
        default:
            addr += 8;
            break;
        }
    }
    return found;
}

// Draws 5x7 glyphs on a 6-pixel pitch, with s doubling the size once per step. Colour is left to
// the caller, and a space only moves the position on.
void draw_text(OverlayList& list, int32_t x, int32_t y, std::string_view text, int s) {
    int32_t advance = 6 << s;
    for (char c : text) {
        if (c != ' ') {
            const Glyph& g = glyph_for(c);
            for (int r = 0; r < 7; ++r) {
                uint8_t bits = g.rows[r];
                for (int l = 0; l < 5;) {
                    if ((bits & (0x10 >> l)) == 0) {
                        ++l;
                        continue;
                    }
                    // Joins neighbouring lit pixels into one rectangle to save commands. The row
                    // 0x1B, binary 11011, needs two rectangles instead of four. The right and
                    // bottom edges are inclusive in fill mode, hence the -1.
                    int m = l;
                    while (m < 5 && (bits & (0x10 >> m)) != 0) ++m;
                    list.rect(x + (l << s), y + (r << s), x + (m << s) - 1, y + ((r + 1) << s) - 1);
                    l = m;
                }
            }
        }
        x += advance;
    }
}

struct PanelLine {
    std::string text;
    int kind;
};

// Lays the text out first, because the box height depends on the number of lines, and then draws
// border, background and text in that order so that each covers the one before. The panel is left
// out when it does not fit the image.
void draw_panel(OverlayList& list, const PanelSnapshot& snap, int32_t W, int32_t H, bool hires) {
    const int s = hires ? 1 : 0;
    const int32_t advance = 6 << s, line_height = 10 << s, b = s + 1;

    std::vector<PanelLine> lines;
    std::string title = std::string(leaderboard_mode_name(static_cast<int32_t>(snap.mode))) + " HIGH SCORES";
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Centres the title in the 24-character row width. A title of 20 characters gets 2 leading
    // spaces, and one of 24 or more gets none.
    int pad = (24 - static_cast<int>(title.size())) / 2;
    lines.push_back({std::string(pad > 0 ? pad : 0, ' ') + title, kind_title});
    lines.push_back({"", kind_plain});
    lines.push_back({"#  NAME     LINES   TIME", kind_header});
    std::vector<bool> matched(snap.rows.size(), false);
    if (snap.table_valid) {
        for (int k = 0; k < 5; ++k) {
            const PanelTableRow& e = snap.table_rows[k];
            int kind = kind_plain;
            for (std::size_t i = 0; i < snap.rows.size(); ++i) {
                const PanelRow& r = snap.rows[i];
                // Each result may claim one table row only. Two players with the same name, score
                // and time therefore light up two rows instead of the same one twice.
                if (!matched[i] && r.name == e.name && r.score == e.score && r.seconds == e.seconds) {
                    matched[i] = true;
                    kind = kind_result;
                    break;
                }
            }
            lines.push_back({overlay_panel_row(std::to_string(k + 1), e.name, e.score, e.seconds), kind});
        }
    }
    bool any_unmatched = false;
    for (bool m : matched) any_unmatched = any_unmatched || !m;
    // Results that did not reach the table, or all of them when the table is not valid, are listed
    // below it with a dash for the rank.
    if (any_unmatched) {
        lines.push_back({"", kind_plain});
        for (std::size_t i = 0; i < snap.rows.size(); ++i) {
            if (matched[i]) continue;
            const PanelRow& r = snap.rows[i];
            lines.push_back({overlay_panel_row("-", r.name, r.score, r.seconds), kind_result});
        }
    }

    // The width holds 24 characters plus a margin of 8 border widths on each side: 160 pixels at
    // low resolution and 320 at high.
    const int32_t BW = 24 * advance + 16 * b;
    const int32_t BH = (14 << s) + line_height * static_cast<int32_t>(lines.size());
    if (W - BW < -1 || H - BH < -1) return;
    const int32_t left = (W - BW) / 2;
    const int32_t dy = H - BH;
    const int32_t top = dy >= 0 ? dy / 2 : -((-dy + 1) / 2);

    list.set_colour(border_colour.r, border_colour.g, border_colour.b);
    list.rect_q(left * 4, dy * 2, (left + BW - 1) * 4, (top + BH - 1) * 4);
    list.set_colour(background_colour.r, background_colour.g, background_colour.b);
    list.rect(left + b, top + b, left + BW - 1 - b, top + BH - 1 - b);

    const int32_t x0 = left + 8 * b, y0 = top + 8 * b;
    int previous_kind = -1;
    for (std::size_t j = 0; j < lines.size(); ++j) {
        const PanelLine& line = lines[j];
        // A blank line draws nothing but still counts in j, so the gap stays.
        if (line.text.empty()) continue;
        if (line.kind != previous_kind) {
            const Rgb& c = line_colours[line.kind];
            list.set_colour(c.r, c.g, c.b);
            previous_kind = line.kind;
        }
        draw_text(list, x0, y0 + line_height * static_cast<int32_t>(j), line.text, s);
    }
}

// Takes 60 frames to the second, so 3600 is a minute and 216000 an hour. 5400 gives 1:30, and
// 219660 gives 1:01:01.
std::string timer_text(uint32_t v) {
    char text[32];
    if (v < 216000) {
        std::snprintf(text, sizeof text, "%u:%02u", v / 3600, (v / 60) % 60);
    } else {
        std::snprintf(text, sizeof text, "%u:%02u:%02u", v / 216000, (v / 3600) % 60, (v / 60) % 60);
    }
    return text;
}

}  // namespace

void overlay_configure(const OverlaySettings& settings) {
    overlay_fps_enabled.store(settings.show_fps);
    overlay_timer_enabled.store(settings.show_timer);
    // The environment variable overrides the frame-rate setting and leaves the timer alone. A
    // value starting with '0' turns the display off and any other turns it on.
    if (const char* env = std::getenv("SKF_OVERLAY"); env != nullptr) overlay_fps_enabled.store(env[0] != '0');
}

OverlayList::OverlayList(uint8_t* rdram, bool colour32, uint32_t start, uint32_t end)
    : rdram_(rdram), colour32_(colour32), start_(start), end_(end), pos_(start) {}

bool OverlayList::push(uint32_t w0, uint32_t w1) {
    // Overflow is sticky: once one command is refused, so are all later ones, even if they would
    // fit. The pos_ > end_ test is needed because the unsigned difference would otherwise wrap to
    // a large number.
    if (overflowed_ || end_ - pos_ < 8 || pos_ > end_) {
        overflowed_ = true;
        return false;
    }
    portrt::write_u32(rdram_, guest::kseg0_base | pos_, w0);
    portrt::write_u32(rdram_, guest::kseg0_base | (pos_ + 4), w1);
    pos_ += 8;
    return true;
}

void OverlayList::pipe_sync() { push(overlay_cmd::pipe_sync, 0); }

void OverlayList::set_colour(uint8_t r, uint8_t g, uint8_t b) {
    // The RDP may still be filling with the old colour, so it has to finish before the colour
    // register changes.
    pipe_sync();
    push(overlay_cmd::fill_colour, overlay_fill_colour(r, g, b, colour32_));
}

void OverlayList::rect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    rect_q(ulx * 4, uly * 4, lrx * 4, lry * 4);
}

void OverlayList::rect_q(int32_t ulx4, int32_t uly4, int32_t lrx4, int32_t lry4) {
    // The command word carries the lower right corner and the second word the upper left.
    push(overlay_cmd::fill_rect | point_q(lrx4, lry4), point_q(ulx4, uly4));
}

uint32_t overlay_fill_colour(uint8_t r, uint8_t g, uint8_t b, bool colour32) {
    const uint32_t R = r, G = g, B = b;
    if (colour32) return R << 24 | G << 16 | B << 8 | 0xFF;
    // A 16-bit pixel has 5 bits per colour and one alpha bit, and the fill register covers two
    // pixels, so the value is doubled. The colour 255, 214, 0 becomes 0xFE81FE81.
    const uint32_t c = (R >> 3) << 11 | (G >> 3) << 6 | (B >> 3) << 1 | 1;
    return c << 16 | c;
}

// Digits are 5 pixels wide and 9 high on a 7-pixel pitch. Colon and point take 3 pixels, and any
// other character leaves a 4-pixel gap. Code that sizes a box around the text relies on these
// widths.
void overlay_draw_segments(OverlayList& list, int32_t x, int32_t y, std::string_view text) {
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            uint8_t code = segment_codes[c - '0'];
            for (int bit = 0; bit < 7; ++bit) {
                if ((code & (1 << bit)) == 0) continue;
                const int8_t* r = segment_rects[bit];
                list.rect(x + r[0], y + r[1], x + r[2], y + r[3]);
            }
            x += 7;
        } else if (c == ':') {
            list.rect(x, y + 2, x, y + 2);
            list.rect(x, y + 6, x, y + 6);
            x += 3;
        } else if (c == '.') {
            list.rect(x, y + 8, x, y + 8);
            x += 3;
        } else {
            x += 4;
        }
    }
}

std::string overlay_panel_row(std::string_view rank, std::string_view name, uint32_t value, uint32_t seconds) {
    // The views need not end in a null character, which the %s format requires, so they are copied
    // into strings.
    std::string r(rank), n(name);
    char time[32];
    std::snprintf(time, sizeof time, "%u:%02u", seconds / 60, seconds % 60);
    char text[96];
    // The fields add up to 24 characters, the width the panel is sized for, as long as the value
    // has at most five digits and the time at most six characters. Names are padded or cut to 8.
    std::snprintf(text, sizeof text, "%-2s %-8.8s %5u %6s", r.c_str(), n.c_str(), value, time);
    return text;
}

bool overlay_build(uint8_t* rdram, uint32_t game_list, uint64_t dl_number) {
    if (rdram == nullptr) return false;
    PanelSnapshot panel;
    const bool panel_up = leaderboard_panel_get(panel);

    std::string timer;
    if (overlay_timer_enabled.load(std::memory_order_relaxed)) {
        uint32_t v = portrt::read_u32(rdram, guest::play_timer_addr);
        if (v != timer_state.last_value) {
            timer_state.last_value = v;
            timer_state.changed_at = dl_number;
        }
        // The timer shows only while it runs. Once the word has stayed the same for more than 300
        // lists it disappears, and it returns with the next change.
        if (v >= 1 && v <= timer_max_frames && dl_number - timer_state.changed_at <= timer_stale_lists) {
            timer = timer_text(v);
        }
    }
    const bool fps = overlay_fps_enabled.load(std::memory_order_relaxed);
    // Leaves before the walk through the game list, which is the costly part, when there is
    // nothing to draw.
    if (timer.empty() && !panel_up && !fps) return false;

    ColourImage ci;
    if (!find_colour_image(rdram, game_list, ci)) return false;
    // The low 12 bits hold the image width minus one, so 319 means 320 pixels.
    const uint32_t t = ci.w0 & 0xFFF;
    const int32_t W = static_cast<int32_t>(t) + 1;
    const bool hires = t >= 639;
    const int32_t H = hires ? 480 : 240;
    const bool colour32 = ((ci.w0 >> 19) & 3) == 3;

    OverlayList list(rdram, colour32);
    list.pipe_sync();
    list.push(ci.w0, ci.w1);
    list.push(overlay_cmd::othermode_h, overlay_cmd::othermode_h_fill);
    list.push(overlay_cmd::othermode_l, 0);
    list.push(overlay_cmd::scissor, point_q(W * 4, H * 4));

    if (fps) {
        char a[32], b[32];
        const float rate = renderer_counters().display_list_rate.load(std::memory_order_relaxed);
        std::snprintf(a, sizeof a, "%.1f", static_cast<double>(rate));
        std::snprintf(b, sizeof b, "%llu", static_cast<unsigned long long>(dl_number));
        const int32_t n = static_cast<int32_t>(std::max(std::string_view(a).size(), std::string_view(b).size()));
        // The box ends at 10 + 7n, so this keeps it inside the image. Counting the decimal point
        // as a full digit makes it slightly wider than needed.
        if (7 * n + 12 <= static_cast<int32_t>(t)) {
            list.set_colour(box_colour.r, box_colour.g, box_colour.b);
            list.rect(5, 5, 10 + 7 * n, 31);
            list.set_colour(fps_colour.r, fps_colour.g, fps_colour.b);
            overlay_draw_segments(list, 8, 8, a);
            list.set_colour(dl_colour.r, dl_colour.g, dl_colour.b);
            overlay_draw_segments(list, 8, 20, b);
        }
    }
    if (!timer.empty()) {
        int32_t tw = 0;
        for (char c : timer) tw += c == ':' ? 3 : 7;
        list.set_colour(box_colour.r, box_colour.g, box_colour.b);
        // The box leaves 3 pixels around the digits. For "1:30" in a 320-pixel image, tw is 24,
        // the box runs from 285 to 312 and the text starts at 288.
        list.rect(W - tw - 11, 5, W - 8, 19);
        list.set_colour(timer_colour.r, timer_colour.g, timer_colour.b);
        overlay_draw_segments(list, W - tw - 8, 8, timer);
    }
    if (panel_up) draw_panel(list, panel, W, H, hires);

    list.push(overlay_cmd::full_sync, 0);
    list.push(overlay_cmd::end_list, 0);
    // After an overflow the end command is missing from memory, so the caller gets false and must
    // not run the list.
    return !list.overflowed();
}

// Starting over matters if list numbers begin again from a lower value: the unsigned age in
// overlay_build() would wrap to a huge number and hide the timer until its word changed.
void overlay_reset() { timer_state = TimerState{}; }

}  // namespace skf
