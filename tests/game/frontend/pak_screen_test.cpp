// The accessory-pak screen against a scripted pak: the set-up's paths, the
// sub-state machine with its inputs, the file-system check's pages, the
// three ways out, the note scan and the selection walks, the list lines,
// and every page drawn as the tables of texts it is made of. Globals and
// note records are checked as raw words at their guest addresses.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/image_draw.hpp"
#include "game/pak_screen.hpp"
#include "game/rom_archive.hpp"
#include "game/si_manager.hpp"
#include "../game_threads.hpp"
#include "screen_fixture.hpp"

// Drives the accessory-pak screen one frame at a time, with most of the functions it calls
// replaced by fakes that log their calls and answer from a scripted pak. A test writes the
// screen's globals in guest memory, fills the pak, then runs frames with chosen buttons and
// compares the globals, the logged calls and the drawn texts. The first frame must find the set-up
// word non-zero, since that is what loads the fonts and picks a sub-state; leaving sets it again.
// The pak and the drawn list are shared statics, so they are reset before each test.
SCREEN_FAKE(si_controllers_query)
SCREEN_FAKE(si_controller_status)
SCREEN_FAKE(si_pak_request_type5)
SCREEN_FAKE(si_pak_request_type6)
SCREEN_FAKE(si_pak_request_type7)
SCREEN_FAKE(si_pak_request_type8)
SCREEN_FAKE(si_pak_request_type9)
SCREEN_FAKE(font_load)
SCREEN_FAKE(font_load_51)
SCREEN_FAKE(archive_entry_size)
SCREEN_FAKE(heap_alloc)
SCREEN_FAKE(archive_load_entry)
SCREEN_FAKE(wait_frame)
SCREEN_FAKE(image_free)
SCREEN_FAKE(heap_free)
SCREEN_FAKE(sprite_mode_begin)
SCREEN_FAKE(sprite_mode_end)
SCREEN_FAKE(text_draw)
SCREEN_FAKE(text_draw_alt_map)
SCREEN_FAKE(text_width)
SCREEN_FAKE(image_draw)
SCREEN_FAKE(format_to_buffer)

namespace {

using namespace game;
using namespace screen_test;
using Names = std::vector<std::string>;
using portrt::read_f32;
using portrt::read_s16;
using portrt::read_s32;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_f32;
using portrt::write_f64;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

// The globals at their guest addresses.
constexpr uint32_t state_byte = 0x800CFEE8, init_result = 0x800CFE50, phase = 0x800CFE54, start_flag = 0x800CFE58,
                   mask = 0x800CFE5C, poll_count = 0x800CFED4, selected = 0x800CFEA4, substate = 0x800CFEA8,
                   return_sub = 0x800CFEAC, full = 0x800CFEB0, setup = 0x800CFEB4, pulses = 0x800CFEB8,
                   used = 0x80110580, channel_word = 0x80110584, image_word = 0x801109C0;
constexpr uint32_t f_small = 0x80110590, f_title = 0x80110608, f_text = 0x80110680, f_note = 0x801106F8;
// The note tables lie back to back: 16 records of 32 bytes run from 0x80110770 to 0x80110970, 16
// result words from there to 0x801109B0, then 16 map bytes up to the image word at 0x801109C0. An
// index of 16 in one table therefore lands in the next, which is why slot numbers must stay in 0
// to 15.
constexpr uint32_t states = 0x80110770, results = 0x80110970, map = 0x801109B0, charset = 0x800CFE60;
// The image block is the address the faked heap hands out, so tests can expect it in the image
// load, the draw and the release.
constexpr uint32_t dl = 0x800E20C0, manager = 0x8010DE40, image_block = 0x80400000;
constexpr uint32_t A = 0x8000, B = 0x4000, START = 0x1000, UP = 0x0800, DOWN = 0x0400;

// The components are full words, as they are passed on the guest stack, so a value outside 0 to
// 255 shows up as a mismatch instead of being cut to a byte.
struct Rgba {
    uint32_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
constexpr Rgba yellow{255, 255, 0, 255}, white{255, 255, 255, 255}, red{255, 0, 0, 255}, blue{90, 80, 185, 255},
               green{112, 195, 116, 255};

// One text as drawn.
struct Drawn {
    uint32_t font;
    int32_t x, y;
    std::string text;  // the string's address in hex for data texts, else its bytes
    Rgba c;
    bool operator==(const Drawn&) const = default;
};
// Lets a failed comparison print a readable list. The stream must go back to decimal after the
// font address, or the coordinates and colours would print in hex.
std::ostream& operator<<(std::ostream& o, const Drawn& d) {
    return o << "{" << std::hex << d.font << std::dec << " " << d.x << "," << d.y << " '" << d.text << "' "
             << d.c.r << "," << d.c.g << "," << d.c.b << "," << d.c.a << "}";
}
// Gives eight upper-case digits after the sign, so 0x800DC104 becomes @800DC104. The expected
// texts are built with this same function and must match character for character.
std::string addr(uint32_t a) {
    char b[16];
    std::snprintf(b, sizeof b, "@%08X", a);
    return b;
}
// The widths the fake measure gives: a function of the string's address.
int32_t width(uint32_t s) { return static_cast<int32_t>((s >> 2) & 0x3F); }

// Collects texts in drawing order, and the comparisons depend on that order. The list outlives a
// test, so the fixture and each call of frame clear it.
std::vector<Drawn>& drawn() {
    static std::vector<Drawn> d;
    return d;
}

// What the faked serial requests answer from. An empty optional is a free slot, and check and
// erase are the raw result words handed back for a file-system check and a deletion. Erasing does
// not empty a slot here: a deletion seen by the screen comes from its own tables.
struct Pak {
    std::array<std::optional<std::array<uint8_t, 32>>, 16> notes{};
    uint32_t free_bytes = 1000;
    uint32_t check = 0, erase = 3;
    uint32_t count() const {
        uint32_t n = 0;
        for (const auto& x : notes) n += x.has_value();
        return n;
    }
};
Pak& pak() {
    static Pak p;
    return p;
}
// Builds a raw 32-byte note record. The size goes in high byte first, so that the guest reads it
// as one word at offset 0; the name codes start at 0x0E and the extension at 0x0A. The other bytes
// are zero, which the list shows as blanks.
std::array<uint8_t, 32> note(uint32_t size, uint8_t first_name_code = 0x1A) {
    std::array<uint8_t, 32> n{};
    n[0] = static_cast<uint8_t>(size >> 24);
    n[1] = static_cast<uint8_t>(size >> 16);
    n[2] = static_cast<uint8_t>(size >> 8);
    n[3] = static_cast<uint8_t>(size);
    n[0x0E] = first_name_code;
    return n;
}

class PakScreen : public ScreenTest {
protected:
    // With `real_serial` the serial manager's own requests answer.
    explicit PakScreen(bool real_serial = false) {
        // The serial requests are faked as a group or left real as a group, and the heap goes with
        // them. The remaining fakes are installed either way, so no test loads real fonts or draws
        // real texts.
        if (!real_serial) {
            fake(si_controllers_query, fake_si_controllers_query);
            fake(si_controller_status, fake_si_controller_status);
            fake(si_pak_request_type5, fake_si_pak_request_type5);
            fake(si_pak_request_type6, fake_si_pak_request_type6);
            fake(si_pak_request_type7, fake_si_pak_request_type7);
            fake(si_pak_request_type8, fake_si_pak_request_type8);
            fake(si_pak_request_type9, fake_si_pak_request_type9);
        }
        fake(font_load, fake_font_load);
        fake(font_load_51, fake_font_load_51);
        fake(archive_entry_size, fake_archive_entry_size);
        fake(archive_load_entry, fake_archive_load_entry);
        fake(wait_frame, fake_wait_frame);
        fake(image_free, fake_image_free);
        if (!real_serial) {
            // The serial manager's start-up takes its blocks from the real heap.
            fake(heap_alloc, fake_heap_alloc);
            fake(heap_free, fake_heap_free);
        }
        fake(sprite_mode_begin, fake_sprite_mode_begin);
        fake(sprite_mode_end, fake_sprite_mode_end);
        fake(text_draw, fake_text_draw);
        fake(text_draw_alt_map, fake_text_draw_alt_map);
        fake(text_width, fake_text_width);
        fake(image_draw, fake_image_draw);
        fake(format_to_buffer, fake_format_to_buffer);
        // Both statics keep what the previous test left in them, so they start fresh here. Tests
        // that loop over several cases must reset the pak themselves.
        pak() = Pak{};
        drawn().clear();
        // An accessory is present unless a test replaces this action. Without that answer the
        // screen would leave on its first frame, before loading anything.
        actions()["si_controller_status"] = [](uint8_t*, portrt::RegisterContext*) { return 1u; };
        actions()["si_pak_request_type6"] = [](uint8_t*, portrt::RegisterContext*) { return pak().count(); };
        actions()["si_pak_request_type9"] = [](uint8_t*, portrt::RegisterContext*) { return pak().free_bytes; };
        actions()["si_pak_request_type8"] = [](uint8_t*, portrt::RegisterContext*) { return pak().check; };
        // Answers 0x5F for a free slot and leaves the destination record untouched; for a note it
        // copies the 32 bytes and answers 0. The checked access throws for a slot past 15 instead
        // of reading beyond the array.
        actions()["si_pak_request_type7"] = [](uint8_t* m, portrt::RegisterContext* c) -> uint32_t {
            const uint32_t i = portrt::arg_u32(c, 2);
            if (!pak().notes.at(i)) return 0x5F;
            for (uint32_t k = 0; k < 32; ++k) write_u8(m, portrt::arg_u32(c, 1) + k, (*pak().notes[i])[k]);
            return 0;
        };
        actions()["si_pak_request_type5"] = [](uint8_t*, portrt::RegisterContext*) { return pak().erase; };
        actions()["archive_entry_size"] = [](uint8_t*, portrt::RegisterContext*) { return 0x400u; };
        actions()["heap_alloc"] = [](uint8_t*, portrt::RegisterContext*) { return image_block; };
        actions()["text_width"] = [](uint8_t*, portrt::RegisterContext* c) {
            return static_cast<uint32_t>(width(portrt::arg_u32(c, 1)));
        };
        // Writes the format string's address and the number instead of formatting, for example
        // @800DC104=1, so a test can check both which format was chosen and which value went in.
        // The loop runs one step past the length to store the terminating zero, which the draw
        // fake needs to find the end.
        actions()["format_to_buffer"] = [](uint8_t* m, portrt::RegisterContext* c) {
            const std::string s = addr(portrt::arg_u32(c, 1)) + "=" + std::to_string(portrt::arg_s32(c, 2));
            for (uint32_t k = 0; k <= s.size(); ++k) write_u8(m, portrt::arg_u32(c, 0) + k, k < s.size() ? s[k] : 0);
            return static_cast<uint32_t>(s.size());
        };
        // Serves both text calls: font, x and y come from registers, the string and the four
        // colour parts from the guest stack.
        auto draw = [](uint8_t* m, portrt::RegisterContext* c) {
            const uint32_t s = portrt::stack_arg_u32(m, c, 4);
            std::string t;
            // Strings in the 4 KiB block at 0x800DC000 are the game's own texts and are recorded
            // by address, so no test depends on their wording. Anything else was built at run time
            // and is read byte by byte up to its zero, with 64 bytes as a stop in case there is
            // none.
            if ((s & 0xFFFFF000u) == 0x800DC000u) {
                t = addr(s);
            } else {
                for (uint32_t k = 0; read_u8(m, s + k) != 0 && k < 64; ++k) t += static_cast<char>(read_u8(m, s + k));
            }
            drawn().push_back({portrt::arg_u32(c, 1), portrt::arg_s32(c, 2), portrt::arg_s32(c, 3), t,
                               {portrt::stack_arg_u32(m, c, 5), portrt::stack_arg_u32(m, c, 6),
                                portrt::stack_arg_u32(m, c, 7), portrt::stack_arg_u32(m, c, 8)}});
            return 0u;
        };
        actions()["text_draw"] = draw;
        actions()["text_draw_alt_map"] = draw;
        // The first halfword of the image block is its width. The confirm and failure pages use it
        // to centre the picture, 400 / 2 - 120 / 2 = 140.
        write_u16(rdram(), image_block, 120);
        write_u32(rdram(), 0x800CFD50, 400);  // screen width
        // Gives the 66 codes 0 to 65 distinct printable characters, so code 15 reads as '0' and
        // code 65 as 'b'. A name decoded with the wrong code then gives visibly different text.
        for (uint32_t c = 0; c < 66; ++c) write_u8(rdram(), charset + c, static_cast<uint8_t>('!' + c % 90));
        // Pulse data: bounds, reset values, start values.
        for (uint32_t p = 0; p < 3; ++p) {
            // Three records 16 bytes apart, each with a double for the lower bound and, 8 bytes
            // on, a float for the reset value. The third float sits at 0x800DC9E0, so the five
            // start values from 0x800DC9E4 follow it without overlap.
            write_f64(rdram(), 0x800DC9B8 + 16 * p, 0.25);
            write_f32(rdram(), 0x800DC9C0 + 16 * p, 0.3f);
        }
        const float starts[5] = {0.03125f, 0.75f, -0.0625f, 0.5f, 0.125f};
        for (uint32_t w = 0; w < 5; ++w) write_f32(rdram(), 0x800DC9E4 + 4 * w, starts[w]);
        // The state before a first visit: set-up still due, channel 1 in use, screen state 14
        // current, mask clear. The poll count of 4 is a marker that lets the leave tests tell a
        // write of 1 from no write.
        write_u32(rdram(), setup, 1);
        write_u32(rdram(), channel_word, 1);
        write_u8(rdram(), state_byte, 14);
        write_u8(rdram(), mask, 0);
        write_u16(rdram(), poll_count, 4);
    }
    // Runs the screen once and returns the names of the calls it made. The buttons go into the pad
    // record of the current channel, 184 bytes per channel, so channel 1 reads 0x8011F00C. They
    // are rewritten each time, so a press lasts one frame, and the two logs are cleared first so
    // that counts and texts belong to this frame alone.
    Names frame(uint32_t pressed = 0) {
        write_u32(rdram(), 0x8011EF30 + 184 * read_u32(rdram(), channel_word) + 0x24, pressed);
        calls().clear();
        drawn().clear();
        h.call(func_8004AD7C);
        return names();
    }
    // Adds the notes and runs the set-up frame. Slot i gets a size of 256 * (i + 1), so slot 5
    // holds 1536 and each record can be told apart by its size. Notes already in the pak stay
    // there.
    void open_with(std::initializer_list<uint32_t> present, bool by_start = true) {
        for (uint32_t i : present) pak().notes[i] = note(256 * (i + 1));
        write_u8(rdram(), start_flag, by_start);
        frame();
    }
    int32_t sub() { return read_s32(rdram(), substate); }
    int32_t sel() { return read_s32(rdram(), selected); }
    uint8_t state() { return read_u8(rdram(), state_byte); }
    // First arguments of the named calls in call order, which lets a test check the sequence of
    // loads or releases and not just their number.
    std::vector<uint32_t> a0_of(const std::string& n) {
        std::vector<uint32_t> v;
        for (const Call& c : calls_of(n)) v.push_back(c.a[0]);
        return v;
    }
};

// The set-up's paths, each from one first frame.
TEST_F(PakScreen, SetUpChoosesTheFirstSubState) {
    // The drawn flag says whether the set-up frame goes on to show its page at once. The paths
    // that find no room, or an error count, end that frame without drawing.
    struct Case {
        const char* what;
        uint8_t init;
        uint32_t notes, free_bytes;
        bool by_start;
        int32_t sub, selected;
        uint8_t full;
        bool drawn;
    };
    // Room needs both a free slot and at least 256 free bytes: 16 notes with 4096 bytes free count
    // as full, and so do 3 notes with 255. A full pak goes to page 12 unless START opened the
    // screen, in which case the list is shown. The selection stays 255 on pages 5 and 12, since
    // the notes have not been scanned there.
    const Case cases[] = {
        {"init failed", 0x3F, 3, 1000, false, 5, 255, 0, true},
        {"3 notes, room, by START", 0, 3, 1000, true, 0, 2, 0, true},
        {"no notes, room", 0, 0, 1000, true, 4, 255, 0, true},
        {"16 notes, no START", 0, 16, 4096, false, 12, 255, 1, false},
        {"16 notes, by START", 0, 16, 4096, true, 0, 0, 1, false},
        {"3 notes, 255 bytes free, no START", 0, 3, 255, false, 12, 255, 1, false},
        {"error count, room", 0, 0, 4096, false, 12, 255, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        pak() = Pak{};
        pak().free_bytes = k.free_bytes;
        // Starting at slot 2 proves that the first selection is the lowest used slot and not
        // simply 0. With 16 notes the index wraps, all slots are filled and the selection becomes
        // 0.
        for (uint32_t i = 0; i < k.notes; ++i) pak().notes[(i + 2) % 16] = note(256);
        // Replaces the count with an error word. It leads to page 12 like a full pak, but the full
        // flag must stay 0.
        if (std::string(k.what) == "error count, room") {
            actions()["si_pak_request_type6"] = [](uint8_t*, portrt::RegisterContext*) { return 0x1Fu; };
        }
        write_u32(rdram(), setup, 1);
        write_u8(rdram(), init_result, k.init);
        write_u8(rdram(), start_flag, k.by_start);
        // Resetting the pak object does not touch guest memory, so the flag of an earlier full
        // case has to be cleared by hand.
        write_u8(rdram(), full, 0);
        const Names n = frame();
        EXPECT_EQ(sub(), k.sub);
        EXPECT_EQ(sel(), k.selected);
        EXPECT_EQ(read_u8(rdram(), full), k.full);
        EXPECT_EQ(read_u32(rdram(), setup), 0u);
        EXPECT_EQ(state(), 14);
        EXPECT_EQ(count("sprite_mode_begin") > 0, k.drawn);
        // The frames that stop without drawing also clear the start flag; the others leave it as
        // it was.
        EXPECT_EQ(read_u8(rdram(), start_flag), k.drawn ? k.by_start : 0);
        // Resources, in order, with their entries.
        const Names loads{"si_controllers_query", "si_controller_status", "font_load", "font_load", "font_load",
                          "font_load_51", "archive_entry_size", "heap_alloc", "archive_load_entry"};
        // Compares just the first nine calls, since what follows depends on the path. The order
        // matters: the accessory is asked for before anything is loaded, and the image's size is
        // needed before its block can be allocated and filled.
        EXPECT_EQ(Names(n.begin(), n.begin() + 9), loads);
        EXPECT_EQ(a0_of("font_load"), (std::vector<uint32_t>{f_small, f_title, f_text}));
        EXPECT_EQ(calls_of("font_load")[1].a[1], 7u);
        EXPECT_EQ(calls_of("font_load_51")[0].a[1], 10u);
        EXPECT_EQ(calls_of("archive_load_entry")[0].a[0], rom_archive::images);
        EXPECT_EQ(calls_of("archive_load_entry")[0].a[1], image_block);
        EXPECT_EQ(calls_of("archive_load_entry")[0].a[2], 156u);
        EXPECT_EQ(read_u32(rdram(), image_word), image_block);
        EXPECT_EQ(calls_of("si_controller_status")[0].a[1], 1u);
        // Puts back the normal count, so that a case added after the error one would not inherit
        // its answer.
        actions()["si_pak_request_type6"] = [](uint8_t*, portrt::RegisterContext*) { return pak().count(); };
    }
}

TEST_F(PakScreen, SetUpStartsThePulsesFromTheGameData) {
    frame();
    // The six words are value and step for A, B and C in turn. A's value of 0.5 is the one not
    // taken from the start table; the other five are copied from it unchanged, which also shows
    // that the set-up frame does not step them.
    const float expected[6] = {0.5f, 0.03125f, 0.75f, -0.0625f, 0.5f, 0.125f};
    for (uint32_t w = 0; w < 6; ++w) EXPECT_EQ(read_f32(rdram(), pulses + 4 * w), expected[w]) << w;
    // Each later frame steps them: A climbs, B falls to its bound and is reset.
    write_f32(rdram(), pulses + 0, 0.98f);
    write_f32(rdram(), pulses + 8, 0.3f);
    frame();
    // 0.98 + 0.03125 = 1.01125 passes the upper end, so the value is held at 1 and the step turns
    // negative. C only reaches 0.5 + 0.125 = 0.625 and keeps its step.
    EXPECT_EQ(read_f32(rdram(), pulses + 0), 1.0f);
    EXPECT_EQ(read_f32(rdram(), pulses + 4), -0.03125f);
    EXPECT_EQ(read_f32(rdram(), pulses + 8), 0.3f);  // 0.2375 <= 0.25: reset
    EXPECT_EQ(read_f32(rdram(), pulses + 12), 0.0625f);
    EXPECT_EQ(read_f32(rdram(), pulses + 16), 0.625f);
    EXPECT_EQ(read_f32(rdram(), pulses + 20), 0.125f);
}

// No accessory: back to state 2 at once, nothing loaded; the next visit
// sets up again instead of drawing with fonts never loaded.
TEST_F(PakScreen, NoAccessoryLeavesAtOnceAndTheNextVisitSetsUpAgain) {
    actions()["si_controller_status"] = [](uint8_t*, portrt::RegisterContext*) { return 0u; };
    EXPECT_EQ(frame(), (Names{"si_controllers_query", "si_controller_status"}));
    EXPECT_EQ(state(), 2);
    // The word must stay non-zero because this exit comes before the loads; a cleared word would
    // tell the next visit that the fonts are already there.
    EXPECT_NE(read_u32(rdram(), setup), 0u);
    actions()["si_controller_status"] = [](uint8_t*, portrt::RegisterContext*) { return 1u; };
    write_u8(rdram(), state_byte, 14);
    frame();
    EXPECT_EQ(count("font_load"), 3u);
}

// A pak that would not start: page 5 on the set-up frame; B leaves by the mask.
TEST_F(PakScreen, InitFailureShowsPage5AndBLeavesByTheMask) {
    for (uint8_t m : {uint8_t{0}, uint8_t{0x4}}) {
        SCOPED_TRACE(int{m});
        write_u32(rdram(), setup, 1);
        write_u8(rdram(), init_result, 0x1F);
        write_u8(rdram(), mask, m);
        write_u8(rdram(), state_byte, 14);
        write_u16(rdram(), poll_count, 4);
        frame();
        EXPECT_EQ(sub(), 5);
        EXPECT_FALSE(drawn().empty());
        frame();
        EXPECT_EQ(sub(), 5);
        // START held with B keeps the page: B has to be pressed without it to leave here. The full
        // call list also shows that this page has no header and uses a single sprite pass.
        EXPECT_EQ(frame(B | START), (Names{"sprite_mode_begin", "text_draw", "text_draw", "text_draw", "text_width",
                                           "format_to_buffer", "text_draw", "text_draw", "text_draw", "text_draw",
                                           "text_draw", "text_width", "text_draw", "text_width", "text_draw",
                                           "text_draw", "text_width", "text_draw", "text_width", "text_draw",
                                           "text_draw", "sprite_mode_end"}));
        EXPECT_EQ(state(), 14);
        const Names out = frame(B);
        // Leaving happens after the page has been drawn and its sprite pass closed. One frame is
        // waited for before the release, then the fonts go in the reverse order of their loading
        // and the image block goes last.
        EXPECT_EQ(Names(out.end() - 7, out.end()), (Names{"sprite_mode_end", "wait_frame", "image_free", "image_free",
                                                          "image_free", "image_free", "heap_free"}));
        EXPECT_EQ(a0_of("image_free"), (std::vector<uint32_t>{f_note, f_text, f_title, f_small}));
        EXPECT_EQ(a0_of("heap_free"), (std::vector<uint32_t>{image_block}));
        // The mask decides where the screen goes: with 0 it returns to state 2 and sets the poll
        // count to 1, with a non-zero mask it goes to state 15 and leaves the count at 4.
        EXPECT_EQ(state(), m == 0 ? 2 : 15);
        EXPECT_EQ(read_s32(rdram(), phase), m == 0 ? 5 : 1);
        EXPECT_EQ(read_s16(rdram(), poll_count), m == 0 ? 1 : 4);
        EXPECT_EQ(read_u8(rdram(), init_result), 0);
        EXPECT_EQ(read_u32(rdram(), setup), 1u);
        EXPECT_EQ(sub(), 3);
    }
}

TEST_F(PakScreen, FileSystemCheckResultsChooseThePage) {
    // Results and the page that follows. 0x1F, 0x2F, 0x4F, 0xAF and 0xBF have failure pages of
    // their own, while the other values tried, 0x0F and those with a zero low digit included, end
    // on page 6.
    const std::map<uint32_t, int32_t> table{{0x1F, 7}, {0x2F, 8}, {0x3F, 6}, {0x4F, 9}, {0x5F, 6}, {0x9F, 6},
                                            {0xAF, 10}, {0xBF, 11}, {0xCF, 6}, {0x0F, 6}, {0x10, 6}, {0x00, 6}};
    for (const auto& [result, page] : table) {
        SCOPED_TRACE(result);
        write_u32(rdram(), setup, 1);
        write_u8(rdram(), init_result, 0x1F);
        frame();
        // 99 is a marker. A result with a zero low digit must leave the return word alone, and any
        // other must set it to 5, even 0x0F and 0x3F, which still go to page 6.
        write_u32(rdram(), return_sub, 99);
        pak().check = result;
        frame(A);
        EXPECT_EQ(sub(), page);
        EXPECT_EQ(read_s32(rdram(), return_sub), (result & 0xF) == 0 ? 99 : 5);
        EXPECT_EQ(calls_of("si_pak_request_type8")[0].a[1], 0u);
        EXPECT_EQ(calls_of("si_pak_request_type8")[0].a[2], 1u);
        // Page 6 is left with START and not by A, so there is no way back to page 5 to test. The
        // next round starts over through the set-up word.
        if (page == 6) continue;
        frame(A);  // back to page 5
        EXPECT_EQ(sub(), 5);
    }
}

// Leaving the passed check (START) and the no-room page (B), by the mask.
TEST_F(PakScreen, TheTwoLeaveVariants) {
    struct Case {
        int32_t from;
        uint32_t button;
        uint8_t mask;
        uint8_t state;
        int32_t phase;
        int16_t poll;
    };
    // Page 6 sets phase 4 whatever the mask is, while page 12 sets 5 or 1. With a clear mask page
    // 12 keeps state 14 and the poll count, so there the phase, the set-up word and the single
    // frame wait are what show that the screen was left.
    for (const Case& k : {Case{6, START, 0, 2, 4, 1}, Case{6, START, 1, 15, 4, 4}, Case{12, B, 0, 14, 5, 4},
                          Case{12, B, 2, 15, 1, 4}}) {
        SCOPED_TRACE(testing::Message() << k.from << " mask " << int{k.mask});
        pak() = Pak{};
        for (uint32_t i = 0; i < 16; ++i) pak().notes[i] = note(256);
        write_u32(rdram(), setup, 1);
        write_u8(rdram(), state_byte, 14);
        write_u16(rdram(), poll_count, 4);
        write_u8(rdram(), init_result, k.from == 6 ? 0x1F : 0);
        write_u8(rdram(), start_flag, 0);
        frame();
        // The fixture's check result is 0, so one press of A on page 5 leads to page 6.
        if (k.from == 6) frame(A);
        ASSERT_EQ(sub(), k.from);
        write_u8(rdram(), mask, k.mask);
        frame(k.button);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(read_s32(rdram(), phase), k.phase);
        EXPECT_EQ(read_s16(rdram(), poll_count), k.poll);
        EXPECT_EQ(read_u8(rdram(), full), 0);
        EXPECT_EQ(read_u32(rdram(), setup), 1u);
        EXPECT_EQ(count("wait_frame"), 1u);
    }
}

TEST_F(PakScreen, NoRoomPageRescansOnAAndAskingToLeaveChecksForRoom) {
    for (uint32_t i = 0; i < 16; ++i) pak().notes[i] = note(256);
    write_u8(rdram(), start_flag, 0);
    frame();
    ASSERT_EQ(sub(), 12);
    // A on page 12 reads the 16 slots again and opens the list on the first note, even though the
    // pak is still full. The full flag is cleared, and B in the list is then a request to leave
    // instead of leaving at once.
    frame(A);
    EXPECT_EQ(count("si_pak_request_type7"), 16u);
    EXPECT_EQ(sub(), 0);
    EXPECT_EQ(sel(), 0);
    EXPECT_EQ(read_u8(rdram(), full), 0);
    frame(B);  // still no room: back to the page
    EXPECT_EQ(sub(), 3);
    frame();
    EXPECT_EQ(sub(), 12);
    EXPECT_EQ(read_u8(rdram(), full), 1);
    EXPECT_EQ(count("sprite_mode_end"), 1u);
    EXPECT_TRUE(drawn().empty());
    // A and B together: the rescan clears the flag, so B only asks again.
    frame(A | B);
    EXPECT_EQ(sub(), 3);
    EXPECT_EQ(state(), 14);
    // With room, sub-state 3 leaves.
    pak().notes[4].reset();
    // Freeing one slot brings the count to 15 with 1000 bytes free, which is enough. The mask is
    // clear, so the screen goes to state 2.
    frame();
    EXPECT_EQ(state(), 2);
}

TEST_F(PakScreen, ListInputs) {
    open_with({1, 6});
    ASSERT_EQ(sel(), 1);
    frame(A | B);
    EXPECT_EQ(sub(), 3);  // the later test wins
    write_u32(rdram(), substate, 0);
    // Both presses act in the same frame: the selection moves from 1 to 6 and the confirm page
    // opens. A works together with a direction or B, but not with START.
    frame(DOWN | A);
    EXPECT_EQ(sel(), 6);
    EXPECT_EQ(sub(), 1);
    frame(B);
    EXPECT_EQ(sub(), 0);
    frame(UP);
    EXPECT_EQ(sel(), 1);
    frame(A | START);  // not alone
    EXPECT_EQ(sub(), 0);
}

// Deleting: a failure word shows page 2 until A; 0x0F is a success; the
// last note's deletion finds no selection and shows page 4 that frame.
TEST_F(PakScreen, DeletingNotes) {
    open_with({3, 8});
    // Sets a known count so that the two successful deletions can be seen taking it to 1 and then
    // 0. The failed one before them must not change it.
    write_u32(rdram(), used, 2);
    frame(A);
    ASSERT_EQ(sub(), 1);
    pak().erase = 0x2F;
    frame(A);
    EXPECT_EQ(sub(), 2);
    // The request gets the address of the selected note's record, 32 bytes per slot, and the
    // channel. The return word is 0, so A on the failure page leads back to the list.
    EXPECT_EQ(calls_of("si_pak_request_type5")[0].a[1], states + 32 * 3);
    EXPECT_EQ(calls_of("si_pak_request_type5")[0].a[2], 1u);
    EXPECT_EQ(read_s32(rdram(), return_sub), 0);
    frame(B);
    EXPECT_EQ(sub(), 2);
    frame(A);
    EXPECT_EQ(sub(), 0);
    frame(A);
    pak().erase = 0x0F;
    frame(A);
    EXPECT_EQ(sub(), 0);
    // The fake pak still holds note 3, so a fresh scan would bring it back. These values show that
    // the screen marks the slot free in its own tables, with 0x5F and 255, and then moves the
    // selection on to slot 8.
    EXPECT_EQ(read_u32(rdram(), results + 4 * 3), 0x5Fu);
    EXPECT_EQ(read_u8(rdram(), map + 3), 255);
    EXPECT_EQ(read_s32(rdram(), used), 1);
    EXPECT_EQ(sel(), 8);
    frame(A);
    pak().erase = 1;
    frame(A);
    EXPECT_EQ(sub(), 4);
    EXPECT_EQ(sel(), 255);
    EXPECT_EQ(read_s32(rdram(), used), 0);
    // No selection: A neither asks nor deletes; B leaves the empty page even with START.
    write_u32(rdram(), substate, 0);
    frame(A);
    EXPECT_EQ(sub(), 0);
    write_u32(rdram(), substate, 1);
    frame(A);
    EXPECT_EQ(count("si_pak_request_type5"), 0u);
    write_u32(rdram(), substate, 4);
    // The frame ends with the sprite pass, so nothing is released yet: B only moves to sub-state
    // 3, which checks for room on the next frame. The two passes are one for the header and one
    // for the legend.
    EXPECT_EQ(frame(B | START).back(), "sprite_mode_end");
    EXPECT_EQ(sub(), 3);
    EXPECT_EQ(count("sprite_mode_begin"), 2u);
    EXPECT_EQ(count("sprite_mode_end"), 2u);
}

TEST_F(PakScreen, SubStatesOutsideTheTableBecome3) {
    open_with({0});
    // 13 is the first number past the table's last entry, 12. The marker 9 in the init result has
    // to be cleared on the way.
    for (int32_t bad : {13, 200, -1}) {
        write_u32(rdram(), substate, static_cast<uint32_t>(bad));
        write_u8(rdram(), init_result, 9);
        frame();
        EXPECT_EQ(sub(), 3);
        EXPECT_EQ(read_u8(rdram(), init_result), 0);
        EXPECT_EQ(count("si_pak_request_type9") > 0, bad < 0);  // the header only for the negative one
    }
}

// The selection walks over the raw map.
TEST_F(PakScreen, SelectionWalks) {
    struct Case {
        std::vector<uint32_t> present;
        int32_t from;
        bool forward;
        int32_t to, sub;
    };
    // The walks wrap around: forward from 9 they pass 10 to 15, then 0 and 1, and stop at 2. A
    // lone note finds itself again. From 255, meaning no selection, forward gives the lowest note
    // and backward the highest. With an empty map the selection becomes 255 and the sub-state 4.
    const Case cases[] = {
        {{2, 5, 9}, 9, true, 2, 0},  {{2, 5, 9}, 2, false, 9, 0}, {{2, 5, 9}, 5, true, 9, 0},
        {{7}, 7, true, 7, 0},        {{7}, 7, false, 7, 0},       {{}, 3, true, 255, 4},
        {{}, 3, false, 255, 4},      {{2, 15}, 255, false, 15, 0}, {{2, 15}, 255, true, 2, 0},
        {{0, 14}, 255, false, 14, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.from << (k.forward ? " next" : " prev"));
        // The map is written directly, without a set-up frame, because the walks look at nothing
        // else to decide whether a slot is used.
        for (uint32_t i = 0; i < 16; ++i) write_u8(rdram(), map + i, 255);
        for (uint32_t i : k.present) write_u8(rdram(), map + i, static_cast<uint8_t>(i));
        write_u32(rdram(), selected, static_cast<uint32_t>(k.from));
        write_u32(rdram(), substate, 0);
        h.call(k.forward ? pak_note_select_next : pak_note_select_prev);
        EXPECT_EQ(sel(), k.to);
        EXPECT_EQ(sub(), k.sub);
    }
}

TEST_F(PakScreen, ScanFillsTheTables) {
    open_with({2, 5, 9});
    const auto reads = calls_of("si_pak_request_type7");
    // Free slots are asked for as well, since a slot's state is known only from the answer. Each
    // answer is kept as a result word, and the map holds the slot's own number or 255.
    ASSERT_EQ(reads.size(), 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        const bool present = i == 2 || i == 5 || i == 9;
        EXPECT_EQ(read_u8(rdram(), map + i), present ? i : 255) << i;
        EXPECT_EQ(read_u32(rdram(), results + 4 * i), present ? 0u : 0x5Fu) << i;
        const Call& c = reads[i];
        EXPECT_EQ(c.a[1], states + 32 * i);
        EXPECT_EQ(c.a[2], i);
        EXPECT_EQ(c.a[3], 1u);
    }
    EXPECT_EQ(read_u32(rdram(), states + 32 * 5), 256u * 6);
}

// The list lines: three notes numbered 1-3 at y 42, 55, 68, names and
// extensions decoded, sizes in pages, the selected line in the pulses' colours.
TEST_F(PakScreen, ListLines) {
    pak().notes[3] = note(768);
    // A reference into the pak, so the changes reach what the fake hands out. They must be made
    // before the first frame, which copies the records into guest memory.
    auto& n = *pak().notes[3];
    // The edges of name decoding: 14 gives a blank, 15 and 65 are the first and last codes looked
    // up in the character table, and 66 gives a star.
    n[0x0E] = 14;
    n[0x0F] = 15;
    n[0x10] = 65;
    n[0x11] = 66;
    n[0x0A] = 16;
    pak().notes[7] = note(256, 20);
    pak().notes[12] = note(1000, 255);
    write_u8(rdram(), start_flag, 1);
    frame();
    // The set-up selected slot 3, the first note. Moving to the middle line shows that the
    // selected colours follow the selection and not the top of the list.
    write_u32(rdram(), selected, 7);
    frame();
    // Cuts off the header's five texts and the legend's five, leaving four texts for each note. A
    // change in the number of texts in either one breaks this slice.
    std::vector<Drawn> lines(drawn().begin() + 5, drawn().end() - 5);  // after the header, before the legend
    const float a = read_f32(rdram(), pulses), b = read_f32(rdram(), pulses + 8), c = read_f32(rdram(), pulses + 16);
    // Red comes from B, green from C, and blue and alpha from A. After one step the values are
    // 0.6875, 0.625 and 0.53125, and cutting off the fraction gives 175, 159, 135 and 135. They
    // are read after the frame, so stepping has to come before drawing.
    const Rgba pulse{static_cast<uint32_t>(static_cast<int32_t>(b * 255.0f)),
                     static_cast<uint32_t>(static_cast<int32_t>(c * 255.0f)),
                     static_cast<uint32_t>(static_cast<int32_t>(a * 255.0f)),
                     static_cast<uint32_t>(static_cast<int32_t>(a * 255.0f))};
    auto cs = [&](uint8_t code) { return std::string(1, static_cast<char>(read_u8(rdram(), charset + code))); };
    const std::string blank(4, ' ');
    // Each note draws its number, size, name and extension in that order. The number counts lines,
    // not slots, so slots 3, 7 and 12 show as 1, 2 and 3. Sizes are whole pages of 256 bytes: 768
    // gives 3 and 1000 is cut down to 3. The selected number is set in from x 30 to 35.
    const std::vector<Drawn> expected{
        {f_small, 30, 42, addr(0x800DC104) + "=1", white},
        {f_small, 300, 42, addr(0x800DC108) + "=3", white},
        {f_note, 60, 42, " " + cs(15) + cs(65) + "*" + std::string(12, ' '), white},
        {f_note, 240, 42, "." + cs(16) + "   ", white},
        {f_small, 35, 55, addr(0x800DC104) + "=2", pulse},
        {f_small, 300, 55, addr(0x800DC108) + "=1", pulse},
        {f_note, 60, 55, cs(20) + std::string(15, ' '), pulse},
        {f_note, 240, 55, "." + blank, pulse},
        {f_small, 30, 68, addr(0x800DC104) + "=3", white},
        {f_small, 300, 68, addr(0x800DC108) + "=3", white},
        {f_note, 60, 68, "*" + std::string(15, ' '), white},
        {f_note, 240, 68, "." + blank, white},
    };
    EXPECT_EQ(lines, expected);
    for (const Call& k : calls_of("text_draw_alt_map")) EXPECT_EQ(k.a[0], dl);
}

// ---- the pages, whole -------------------------------------------------------

struct Seg {
    uint32_t s, m;
    Rgba c;
};
// Texts of a legend from x, each moving on by the width of its measure.
void legend(std::vector<Drawn>& v, uint32_t font, int32_t x, int32_t y, std::vector<Seg> segs) {
    for (const Seg& s : segs) {
        v.push_back({font, x, y, addr(s.s), s.c});
        if (s.m) x += width(s.m);
    }
}
// 200 is half the 400-pixel screen. The half width is rounded down: a measure of 41 takes off 20
// and puts the text at x 180.
void centred(std::vector<Drawn>& v, uint32_t m, uint32_t s, int32_t y, Rgba c) {
    v.push_back({f_text, 200 - (width(m) >> 1), y, addr(s), c});
}
// The number's position counts from its own cursor, which may differ from the label's x: page 5
// draws the label at 30 but starts from 20, so a measure of 11 puts the number at 31. Channels
// count from 0 in memory and from 1 on screen.
void channel(std::vector<Drawn>& v, uint32_t font, int32_t x, int32_t y, uint32_t label, int32_t cursor, uint32_t m,
             uint32_t format) {
    v.push_back({font, x, y, addr(label), yellow});
    v.push_back({font, cursor + width(m), y, addr(format) + "=2", yellow});
}
void text(std::vector<Drawn>& v, uint32_t font, int32_t x, int32_t y, uint32_t s, Rgba c) {
    v.push_back({font, x, y, addr(s), c});
}
// The five texts that pages 0, 1, 2 and 4 begin with. The first number is the free space in whole
// pages, 1000 / 256 = 3, and the second is the channel.
std::vector<Drawn> header() {
    std::vector<Drawn> v;
    text(v, f_title, 30, 16, 0x800DC0A0, yellow);
    text(v, f_small, 30, 254, 0x800DC0C0, yellow);
    v.push_back({f_small, 30 + width(0x800DC0D0), 254, addr(0x800DC0BC) + "=3", yellow});
    text(v, f_small, 200, 254, 0x800DC0E0, yellow);
    v.push_back({f_small, 200 + width(0x800DC0F0), 254, addr(0x800DC100) + "=2", yellow});
    return v;
}

// Builds the expected texts by sub-state, in drawing order. Sub-state 3 has no entry because it
// draws nothing of its own. The references taken into the map stay valid while later pages are
// added, since a std::map does not move its elements.
std::map<int32_t, std::vector<Drawn>> pages_of_the_screen() {
    std::map<int32_t, std::vector<Drawn>> p;
    auto& p0 = p[0] = header();
    legend(p0, f_text, 30, 268,
           {{0x800DC10C, 0x800DC114, yellow}, {0x800DC11C, 0x800DC120, blue}, {0x800DC124, 0x800DC134, yellow},
            {0x800DC144, 0x800DC148, green}, {0x800DC14C, 0, yellow}});
    auto& p1 = p[1] = header();
    legend(p1, f_text, 30, 268,
           {{0x800DC158, 0x800DC160, yellow}, {0x800DC168, 0x800DC16C, blue}, {0x800DC170, 0x800DC180, yellow},
            {0x800DC190, 0x800DC194, green}, {0x800DC198, 0, yellow}});
    centred(p1, 0x800DC1A4, 0x800DC1AC, 80, red);
    centred(p1, 0x800DC1B4, 0x800DC1CC, 110, white);
    centred(p1, 0x800DC1E4, 0x800DC1FC, 125, white);
    auto& p2 = p[2] = header();
    legend(p2, f_text, 30, 268,
           {{0x800DC214, 0x800DC21C, yellow}, {0x800DC224, 0x800DC228, blue}, {0x800DC22C, 0, yellow}});
    centred(p2, 0x800DC24C, 0x800DC254, 80, red);
    centred(p2, 0x800DC25C, 0x800DC270, 110, white);
    centred(p2, 0x800DC284, 0x800DC29C, 125, white);
    centred(p2, 0x800DC2B4, 0x800DC2C4, 140, white);
    auto& p4 = p[4] = header();
    legend(p4, f_text, 30, 268,
           {{0x800DC2D4, 0x800DC2DC, yellow}, {0x800DC2E4, 0x800DC2E8, green}, {0x800DC2EC, 0, yellow}});
    auto& p5 = p[5];
    text(p5, f_text, 30, 80, 0x800DC2F8, red);
    text(p5, f_text, 30, 110, 0x800DC300, white);
    channel(p5, f_text, 30, 125, 0x800DC31C, 20, 0x800DC32C, 0x800DC340);
    text(p5, f_text, 30, 145, 0x800DC344, white);
    text(p5, f_text, 30, 160, 0x800DC364, white);
    text(p5, f_text, 30, 175, 0x800DC378, white);
    legend(p5, f_text, 30, 205,
           {{0x800DC390, 0x800DC398, yellow}, {0x800DC3A0, 0x800DC3A4, blue}, {0x800DC3A8, 0, yellow}});
    legend(p5, f_text, 30, 220,
           {{0x800DC3B4, 0x800DC3BC, yellow}, {0x800DC3C4, 0x800DC3C8, green}, {0x800DC3CC, 0, yellow}});
    text(p5, f_text, 30, 235, 0x800DC3E0, yellow);
    auto& p6 = p[6];
    text(p6, f_text, 30, 80, 0x800DC400, white);
    text(p6, f_text, 30, 110, 0x800DC41C, white);
    text(p6, f_text, 30 + width(0x800DC428), 110, 0x800DC434, red);
    // One row for each failure page of the check. They share a layout and differ in heights and
    // string addresses; a zero second white text means the page has none, and page 9 alone has
    // one.
    struct Failed {
        int32_t sub;
        uint32_t red80, white100, white120;
        int32_t cy;
        uint32_t label, m, format;
        int32_t l1y;
        std::vector<Seg> l1;
        int32_t l2y;
        std::vector<Seg> l2;
        int32_t lasty;
        uint32_t last;
    };
    // The strings share the upper bits 0x800DC000, so the rows give just the low 12. The outer
    // pieces are yellow and the middle one takes the button's colour.
    auto s3 = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, Rgba mid) {
        return std::vector<Seg>{{0x800DC000 | a, 0x800DC000 | b, yellow}, {0x800DC000 | c, 0x800DC000 | d, mid},
                                {0x800DC000 | e, 0, yellow}};
    };
    const Failed failed[] = {
        {7, 0x800DC440, 0x800DC448, 0, 115, 0x800DC464, 0x800DC474, 0x800DC484, 140,
         s3(0x488, 0x490, 0x498, 0x49C, 0x4A0, blue), 155, s3(0x4C0, 0x4C8, 0x4D0, 0x4D4, 0x4D8, green), 170,
         0x800DC4EC},
        {8, 0x800DC50C, 0x800DC514, 0, 120, 0x800DC530, 0x800DC540, 0x800DC550, 145,
         s3(0x554, 0x55C, 0x564, 0x568, 0x56C, blue), 160, s3(0x58C, 0x594, 0x59C, 0x5A0, 0x5A4, green), 175,
         0x800DC5B8},
        {9, 0x800DC5D8, 0x800DC5E0, 0x800DC600, 135, 0x800DC620, 0x800DC630, 0x800DC640, 160,
         s3(0x644, 0x64C, 0x654, 0x658, 0x65C, blue), 175, s3(0x67C, 0x684, 0x68C, 0x690, 0x694, green), 190,
         0x800DC6A8},
        {10, 0x800DC6C8, 0x800DC6D0, 0, 115, 0x800DC6E8, 0x800DC6F8, 0x800DC708, 140,
         s3(0x70C, 0x714, 0x71C, 0x720, 0x724, blue), 155, s3(0x744, 0x74C, 0x754, 0x758, 0x75C, green), 170,
         0x800DC770},
        {11, 0x800DC790, 0x800DC798, 0, 115, 0x800DC7B8, 0x800DC7C8, 0x800DC7D8, 140,
         s3(0x7DC, 0x7E4, 0x7EC, 0x7F0, 0x7F4, blue), 155, s3(0x814, 0x81C, 0x824, 0x828, 0x82C, green), 170,
         0x800DC840},
    };
    for (const Failed& f : failed) {
        auto& v = p[f.sub];
        text(v, f_text, 25, 80, f.red80, red);
        text(v, f_text, 25, 100, f.white100, white);
        if (f.white120) text(v, f_text, 25, 120, f.white120, white);
        channel(v, f_text, 25, f.cy, f.label, 25, f.m, f.format);
        legend(v, f_text, 25, f.l1y, f.l1);
        legend(v, f_text, 25, f.l2y, f.l2);
        text(v, f_text, 25, f.lasty, f.last, yellow);
    }
    auto& p12 = p[12];
    text(p12, f_text, 30, 80, 0x800DC860, red);
    text(p12, f_text, 30, 100, 0x800DC868, white);
    text(p12, f_text, 30, 115, 0x800DC888, white);
    text(p12, f_text, 30, 130, 0x800DC8A8, white);
    channel(p12, f_text, 30, 145, 0x800DC8C4, 30, 0x800DC8D4, 0x800DC8E4);
    // From here on page 12 changes to the small font, unlike the other pages' legends.
    legend(p12, f_small, 30, 165,
           {{0x800DC8E8, 0x800DC8F0, yellow}, {0x800DC8F8, 0x800DC8FC, blue}, {0x800DC900, 0, yellow}});
    legend(p12, f_small, 30, 180,
           {{0x800DC91C, 0x800DC924, yellow}, {0x800DC92C, 0x800DC930, green}, {0x800DC934, 0, yellow}});
    text(p12, f_small, 30, 195, 0x800DC948, yellow);
    text(p12, f_small, 30, 210, 0x800DC968, white);
    text(p12, f_small, 30, 225, 0x800DC98C, white);
    return p;
}

// Every sub-state's page, with an empty list, channel 1 (shown as 2) and
// 1000 bytes free (shown as 3).
TEST_F(PakScreen, EveryPageIsDrawnAsItsTable) {
    open_with({});
    for (const auto& [s, expected] : pages_of_the_screen()) {
        SCOPED_TRACE(s);
        // Writing the sub-state directly gives access to pages that an empty list would not lead
        // to. With no button pressed the page must still be the same one after the frame.
        write_u32(rdram(), substate, static_cast<uint32_t>(s));
        frame();
        EXPECT_EQ(drawn(), expected);
        for (const Call& c : calls_of("text_draw")) EXPECT_EQ(c.a[0], dl);
        const auto images = calls_of("image_draw");
        // Just the confirm and failure pages draw the image. The first word on the stack is its y,
        // 70, and the four after it are the colour.
        if (s == 1 || s == 2) {
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(images[0].a[0], dl);
            EXPECT_EQ(images[0].a[1], image_block);
            EXPECT_EQ(images[0].a[2], 0u);
            EXPECT_EQ(images[0].a[3], 140u);  // 400 / 2 - 120 / 2
            EXPECT_EQ(std::vector<uint32_t>(images[0].stack, images[0].stack + 5),
                      (std::vector<uint32_t>{70, 255, 255, 255, 255}));
        } else {
            EXPECT_TRUE(images.empty());
        }
        EXPECT_EQ(sub(), s);
    }
    write_u32(rdram(), substate, 3);
    // 10 bytes are less than the 256 needed, so sub-state 3 turns to the no-room page and draws
    // nothing in that frame. With enough room it would leave the screen instead.
    pak().free_bytes = 10;
    frame();
    EXPECT_TRUE(drawn().empty());
}

// The real serial manager, whose pak requests all fail: an accessory
// reported on channel 1 with a failed start shows page 5; its check fails
// too (page 7), A goes back to page 5, and only B leaves.
class PakScreenWithSerialManager : public PakScreen {
protected:
    // Leaves the serial requests and the heap unfaked; the other fakes and the starting globals
    // stay as in the base fixture.
    PakScreenWithSerialManager() : PakScreen(true) {}
};

TEST_F(PakScreenWithSerialManager, AReportedAccessoryShowsPage5UntilB) {
    game_test::FakePads& pads = game_test::install_fake_pads();
    pads.ports[1] = {1, 1, true, 0, 0, 0};
    // The serial manager runs in threads of its own and its requests wait for answers, so the
    // screen has to be called from a game thread as well. The time limit turns a request that
    // never returns into a failure instead of a hang.
    game_test::run_game_thread(
        rdram(),
        [&](uint8_t* m, portrt::RegisterContext* ctx) {
            game_test::start_serial_manager(m, ctx);
            write_u8(m, init_result, 0x1F);
            write_u32(m, setup, 1);
            write_u8(m, state_byte, 14);
            // Stands in for frame, which calls through the fixture and not through this thread's
            // context. The button address is the one for channel 1, the port where the fake pad is
            // plugged in.
            auto run = [&](uint32_t pressed) {
                write_u32(m, 0x8011EF30 + 184 + 0x24, pressed);
                calls().clear();
                portrt::call(m, ctx, func_8004AD7C);
            };
            // The first pass is the set-up frame. The following ones show that no press, START and
            // down all leave page 5 alone, so B at the end is what leaves.
            for (uint32_t pressed : {0u, 0u, START, 0x0400u}) {
                run(pressed);
                EXPECT_EQ(read_s32(m, substate), 5);
                EXPECT_EQ(read_u8(m, state_byte), 14);
            }
            run(A);
            // The word after the image pointer holds the check's raw result. Here it comes from
            // the real request, not from the scripted pak, and 0x1F selects page 7.
            EXPECT_EQ(read_u32(m, 0x801109C4), 0x1Fu);
            EXPECT_EQ(read_s32(m, substate), 7);
            run(A);
            EXPECT_EQ(read_s32(m, substate), 5);
            run(B);
            EXPECT_EQ(read_u8(m, state_byte), 2);
            EXPECT_EQ(read_u32(m, setup), 1u);
        },
        std::chrono::seconds(20), true);
}

}  // namespace
