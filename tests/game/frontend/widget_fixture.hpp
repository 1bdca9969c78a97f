/*
 * Builds a guest memory image in which the menu widget code can run frame by frame, and lets tests
 * look at what it did. A test fills in paks, nodes and widget fields, calls frame() to run the
 * widget once with chosen pad input, then reads guest bytes or the recorded calls. The pak doubles
 * share the static array behind paks(), which the fixture's constructor resets, and they log
 * through pak_call into the same call list as the other doubles. Nodes have to be created before
 * they are linked, because creating one zeroes its links.
 */
#pragma once
// The menu widget's world for scripted runs: the three menu pages it knows by
// their element arrays, the fixed name-list nodes, a save block, pads, a
// booted heap with the real list and slot code, recording doubles for sound,
// drawing, saving and the menu routines, and a scripted Controller Pak that
// answers the serial manager's pak requests as the console library would.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../save_fixture.hpp"
#include "game/fe_pages.hpp"
#include "game/font.hpp"
#include "game/game_results.hpp"
#include "game/heap.hpp"
#include "game/format.hpp"
#include "game/game_audio.hpp"
#include "game/image_draw.hpp"
#include "game/input_ring.hpp"
#include "game/menu_widget.hpp"
#include "game/pak_note.hpp"
#include "game/profiles.hpp"
#include "game/random.hpp"
#include "game/save_data.hpp"
#include "game/si_manager.hpp"
#include "screen_fixture.hpp"
#include "support/rom_fixture.hpp"

// These supply the fake_ handlers that the fixture's constructor installs. The pak requests have
// handwritten handlers further down, since their answers depend on the scripted pak contents.
SCREEN_FAKE(sfx_play)
SCREEN_FAKE(image_draw)
SCREEN_FAKE(text_draw)
SCREEN_FAKE(char_draw)
SCREEN_FAKE(text_width)
SCREEN_FAKE(save_block_store)
SCREEN_FAKE(save_block_load)
SCREEN_FAKE(stage_points_record)
SCREEN_FAKE(stage_progress_init)
SCREEN_FAKE(stage_progress_update)
SCREEN_FAKE(rand_range)
SCREEN_FAKE(profile_pick)
SCREEN_FAKE(si_controllers_query)
SCREEN_FAKE(si_controller_status)
SCREEN_FAKE(menu_cursor_prev)
SCREEN_FAKE(menu_cursor_next)
SCREEN_FAKE(menu_page_back)
SCREEN_FAKE(player_slots_reset)

namespace widget_test {

using namespace game;
using namespace screen_test;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

// Guest addresses of the world.
inline constexpr uint32_t scene = 0x801290D0;
inline constexpr uint32_t single_page = 0x800D5850, multi_page = 0x800D5D48, pak_page = 0x800D42B4;
inline constexpr uint32_t other_page = 0x800D4E1C;
inline constexpr uint32_t head = 0x800D2D80, new_name = 0x800D2D98, music_head = 0x800D2DC8;
inline constexpr uint32_t multi_widget0 = 0x800D5AC4, single_widget = 0x800D57A4, pak_widget = 0x800D4600;
inline constexpr uint32_t save_block = 0x80500000;
inline constexpr uint32_t box_image = 0x80480000;
inline constexpr uint32_t font8 = 0x80128F28, font9 = 0x80128FA0;
inline constexpr uint32_t cursor = 0x800D3D00, cursor_prev = 0x800D3D10;
inline constexpr uint32_t input_lock = 0x800D3D94, dialog_lock = 0x800D3DD4, scan_request = 0x800D3DD8;
inline constexpr uint32_t exit_request = 0x800D3CF0, reload_request = 0x800D3D88;
inline constexpr uint32_t name_grid = 0x800D3DA0;

// MenuWidget offsets, written and read as raw bytes.
namespace mw {
// Both x and y are 32-bit words, while the fields from op onwards are single bytes. The last one,
// delay at 0x62, is byte 98, so the 100 bytes cleared by widget() cover them all.
inline constexpr uint32_t entry_cursor = 0x04, grid = 0x05, node = 0x08, x = 0x0C, y = 0x10, op = 0x5C, sub = 0x5D,
                          status = 0x5E, ready = 0x5F, kind = 0x60, confirmed = 0x61, delay = 0x62;
}
// ProfileNode and PlayerProfile offsets.
namespace pn {
// The name fills bytes 0 to 8 and id_a follows directly at 9. With prev at 0x14 the node ends at
// 24 bytes, the size that stored_node allocates and plain_node clears.
inline constexpr uint32_t id_a = 0x09, id_b = 0x0A, flags = 0x0B, profile = 0x0C, next = 0x10, prev = 0x14;
}
namespace pp {
inline constexpr uint32_t id_a = 0x09, id_b = 0x0A, points = 0xC4, storage = 0xD4, size = 216;
}
// Elements are 56 bytes apart, so element(single_page, 2) is 0x800D5850 + 112 = 0x800D58C0.
inline uint32_t element(uint32_t page, uint32_t k) { return page + 56 * k; }
inline uint32_t pressed_word(uint32_t c) { return pad_record::of(c) + 0x24; }
inline uint32_t fired_word(uint32_t c) { return pad_record::of(c) + 0xAC; }

// A scripted Controller Pak per channel: notes by letter, each 128 bytes.
struct FakePak {
    // While this is false, pak_on returns null and the channel behaves as empty, even if notes
    // have been filled in.
    bool present = false;
    std::map<uint8_t, std::array<uint8_t, 128>> notes;
    // A letter marked true makes reads of that note fail although the note exists. Writes, finds
    // and deletes do not look at it.
    std::map<uint8_t, bool> unreadable;
    // The repair double takes its answer from paks()[0] whatever channel was asked, so script it
    // there.
    uint32_t repair_answer = 0;
    uint32_t free_bytes = 0x1000;
    // The note description each request saw, raw.
    std::vector<std::array<uint8_t, 32>> seen;
};
// The array outlives a single test because it is a function static; the WidgetTest constructor
// empties it so that notes do not leak from one test into the next.
inline std::array<FakePak, 4>& paks() {
    static std::array<FakePak, 4> p;
    return p;
}
// These share the result register with ordinary values: a find or allocate returns either a note
// number or one of these codes.
inline constexpr uint32_t no_pak = 0x1F, no_note = 0x5F, note_exists = 0x9F, pak_full = 0x7F;

// Whether the description is one of this game's notes.
inline bool ours(const std::array<uint8_t, 32>& s) {
    // Nine bytes are listed and the other seven are zero. The comparison runs over all 16, so a
    // longer name with the same beginning does not match.
    static const uint8_t name[16] = {0x2C, 0x2D, 0x1A, 0x1C, 0x24, 0x1F, 0x1A, 0x25, 0x25};
    const std::array<uint8_t, 10> head_bytes = {0, 0, 0, 128, 'X', 'S', 'K', 'F', 'K', '7'};
    for (uint32_t i = 0; i < 10; ++i) {
        if (s[i] != head_bytes[i]) return false;
    }
    for (uint32_t i = 0; i < 16; ++i) {
        if (s[14 + i] != name[i]) return false;
    }
    // Byte 10 is deliberately not compared: it holds the letter that tells this game's notes
    // apart, and note_request uses it as the key into the pak.
    return s[11] == 0 && s[12] == 0 && s[13] == 0;
}

inline std::array<uint8_t, 32> note_state(const uint8_t* rdram, uint32_t s) {
    std::array<uint8_t, 32> b{};
    for (uint32_t i = 0; i < 32; ++i) b[i] = read_u8(rdram, s + i);
    return b;
}
// Logs the request and then answers it. Stack arguments are numbered on from the four register
// ones, so index 4 is stored in stack[0] and index 5 in stack[1]. The doubles call this on every
// path, which means failed requests are logged too.
inline void pak_call(const char* name, uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t result) {
    Call c{name, {}, 0.0f, {}};
    for (uint32_t i = 0; i < 4; ++i) c.a[i] = portrt::arg_u32(ctx, i);
    for (uint32_t i = 0; i < 5; ++i) c.stack[i] = portrt::stack_arg_u32(rdram, ctx, 4 + i);
    calls().push_back(c);
    portrt::set_result(ctx, result);
}
// The range test comes before the indexing, so a channel of 4 or more gives null just like an
// absent pak.
inline FakePak* pak_on(uint32_t c) { return c < 4 && paks()[c].present ? &paks()[c] : nullptr; }
// This and letter_of_note undo each other: pak_note::letter_a is note 0, and the following letter
// is note 1.
inline uint32_t note_number(uint8_t letter) { return letter - pak_note::letter_a; }
inline uint8_t letter_of_note(uint32_t note) { return static_cast<uint8_t>(note + pak_note::letter_a); }

inline void fake_pak_init(uint8_t* m, portrt::RegisterContext* ctx) {
    pak_call("pak_init", m, ctx, pak_on(portrt::arg_u32(ctx, 1)) ? 0 : no_pak);
}
// Read and write: a1 note, a2 count, a3 offset, stack buffer, channel.
inline void fake_pak_read(uint8_t* m, portrt::RegisterContext* ctx) {
    FakePak* p = pak_on(portrt::stack_arg_u32(m, ctx, 5));
    const uint8_t letter = letter_of_note(portrt::arg_u32(ctx, 1));
    // An absent pak, a missing note and an unreadable note all give 0x6F. The null test must stay
    // first because the other two dereference p.
    if (p == nullptr || !p->notes.count(letter) || p->unreadable[letter]) return pak_call("pak_read", m, ctx, 0x6F);
    const uint32_t buffer = portrt::stack_arg_u32(m, ctx, 4);
    // The copy starts at the note's first byte and stops at 128, the size of a note. The count and
    // offset asked for can be checked in the recorded call.
    for (uint32_t i = 0; i < portrt::arg_u32(ctx, 2) && i < 128; ++i) write_u8(m, buffer + i, p->notes[letter][i]);
    pak_call("pak_read", m, ctx, 0);
}
inline void fake_pak_write(uint8_t* m, portrt::RegisterContext* ctx) {
    FakePak* p = pak_on(portrt::stack_arg_u32(m, ctx, 5));
    const uint8_t letter = letter_of_note(portrt::arg_u32(ctx, 1));
    // Unlike a read, a write to a missing note answers 0x5F, and it succeeds on a note marked
    // unreadable.
    if (p == nullptr || !p->notes.count(letter)) return pak_call("pak_write", m, ctx, 0x5F);
    const uint32_t buffer = portrt::stack_arg_u32(m, ctx, 4);
    for (uint32_t i = 0; i < portrt::arg_u32(ctx, 2) && i < 128; ++i) p->notes[letter][i] = read_u8(m, buffer + i);
    pak_call("pak_write", m, ctx, 0);
}
// Note requests: a1 the description, a2 channel.
inline void note_request(const char* name, uint8_t* m, portrt::RegisterContext* ctx) {
    // Shared by find, delete and allocate, which differ only in the name passed in. The
    // description is logged in seen after the presence test, so requests to an absent pak appear
    // in calls() but not in seen.
    FakePak* p = pak_on(portrt::arg_u32(ctx, 2));
    const std::array<uint8_t, 32> s = note_state(m, portrt::arg_u32(ctx, 1));
    if (p == nullptr) return pak_call(name, m, ctx, no_pak);
    p->seen.push_back(s);
    const uint8_t letter = s[10];
    // A description that is not this game's never counts as existing, even when its letter matches
    // a stored note.
    const bool exists = ours(s) && p->notes.count(letter) != 0;
    const std::string n = name;
    if (n == "pak_find") return pak_call(name, m, ctx, exists ? note_number(letter) : no_note);
    if (n == "pak_delete") {
        if (!exists) return pak_call(name, m, ctx, no_note);
        p->notes.erase(letter);
        return pak_call(name, m, ctx, 0);
    }
    // Allocate.
    if (exists) return pak_call(name, m, ctx, note_exists);
    // The duplicate test runs first, so allocating a letter already held on a full pak answers
    // 0x9F rather than 0x7F.
    if (p->notes.size() >= 16) return pak_call(name, m, ctx, pak_full);
    // A new note starts as 128 zero bytes and is readable at once.
    p->notes[letter] = {};
    pak_call(name, m, ctx, note_number(letter));
}
inline void fake_pak_allocate(uint8_t* m, portrt::RegisterContext* ctx) { note_request("pak_allocate", m, ctx); }
inline void fake_pak_find(uint8_t* m, portrt::RegisterContext* ctx) { note_request("pak_find", m, ctx); }
inline void fake_pak_delete(uint8_t* m, portrt::RegisterContext* ctx) { note_request("pak_delete", m, ctx); }
inline void fake_pak_notes(uint8_t* m, portrt::RegisterContext* ctx) {
    FakePak* p = pak_on(portrt::arg_u32(ctx, 1));
    // Allocation stops at 16 notes, so a count reached that way stays below 0x1F and cannot be
    // taken for the no-pak code.
    pak_call("pak_notes", m, ctx, p ? static_cast<uint32_t>(p->notes.size()) : no_pak);
}
inline void fake_pak_repair(uint8_t* m, portrt::RegisterContext* ctx) {
    pak_call("pak_repair", m, ctx, paks()[0].repair_answer);
}
inline void fake_pak_free(uint8_t* m, portrt::RegisterContext* ctx) {
    FakePak* p = pak_on(portrt::arg_u32(ctx, 2));
    pak_call("pak_free", m, ctx, p ? p->free_bytes : no_pak);
}

// Packed slot bytes of a stored name: only the identity matters here.
inline std::array<uint8_t, 128> slot_bytes(uint8_t a, uint8_t b) {
    std::array<uint8_t, 128> s{};
    s[6] = a;
    s[7] = b;
    return s;
}

// Each test starts from the world the constructor builds: single page, no paks present and a ring
// of two fixed nodes. A typical test adds nodes with stored_node, joins them with link, prepares a
// widget with widget and then runs frame.
class WidgetTest : public ScreenTest {
protected:
    // With `real_serial` the serial manager's own functions answer.
    explicit WidgetTest(bool real_serial = false) {
        // The save data has to be in the ROM before the boot copy is taken from it. The guest
        // writes further down come after the copy so that they land on top of it.
        save_test::write_game_data(rom);
        rom.load_boot_copy(rdram());
        h.call(heap_init, game_heap_start, game_heap_size);
        paks() = {};
        fake(sfx_play, fake_sfx_play);
        fake(image_draw, fake_image_draw);
        fake(text_draw, fake_text_draw);
        fake(char_draw, fake_char_draw);
        fake(text_width, fake_text_width);
        fake(save_block_store, fake_save_block_store);
        fake(save_block_load, fake_save_block_load);
        fake(stage_points_record, fake_stage_points_record);
        fake(stage_progress_init, fake_stage_progress_init);
        fake(stage_progress_update, fake_stage_progress_update);
        fake(rand_range, fake_rand_range);
        fake(profile_pick, fake_profile_pick);
        fake_at(0x80091440, fake_menu_cursor_prev);
        fake_at(0x80091744, fake_menu_cursor_next);
        fake_at(0x80091A8C, fake_menu_page_back);
        fake_at(0x800A2E2C, fake_player_slots_reset);
        // With real_serial set, these doubles stay out and the scripted paks no longer answer the
        // requests.
        if (!real_serial) {
            fake(si_controllers_query, fake_si_controllers_query);
            fake(si_controller_status, fake_si_controller_status);
            fake_pak_requests();
        }
        // Measured texts are as wide as the low byte of their address; char_draw steps 10.
        actions()["text_width"] = [](uint8_t*, portrt::RegisterContext* ctx) { return portrt::arg_u32(ctx, 1) & 0xFF; };
        actions()["char_draw"] = [](uint8_t*, portrt::RegisterContext* ctx) { return portrt::arg_u32(ctx, 2) + 10; };
        // Status follows the same present flag as the pak requests, so a test sets one field and
        // both agree.
        actions()["si_controller_status"] = [](uint8_t*, portrt::RegisterContext* ctx) {
            return pak_on(portrt::arg_u32(ctx, 1)) ? 1u : 0u;
        };
        write_u32(rdram(), save_globals::save_block_ptr, save_block);
        write_u32(rdram(), 0x80129028, box_image);
        set_page(single_page);
        // The no-name head and the new-name entry, linked in a ring.
        plain_node(head, 0x0E);
        plain_node(new_name, 0x0F);
        // plain_node zeroes a whole node, so the links and identities can only be written after
        // both nodes exist.
        link({head, new_name});
        // Identities no made name takes.
        write_u8(rdram(), head + pn::id_a, 0xF0);
        write_u8(rdram(), head + pn::id_b, 0xF1);
        write_u8(rdram(), new_name + pn::id_a, 0xF2);
        write_u8(rdram(), new_name + pn::id_b, 0xF3);
        // Letters repeat after 26 cells, so cell 26 is 'A' again. The last two cells would be 'R'
        // and 'S' and are replaced by the two marks below.
        for (uint32_t i = 0; i < 45; ++i) write_u8(rdram(), name_grid + i, static_cast<uint8_t>('A' + i % 26));
        write_u8(rdram(), name_grid + 43, '<');
        write_u8(rdram(), name_grid + 44, '.');
        // The nine-character note-name formats and the points format.
        for (uint32_t f : {0x800DFC58u, 0x800E01E8u, 0x800E01FCu, 0x800E0210u, 0x800DFDD4u}) {
            put_text(f, "%c%c%c%c%c%c%c%c%c");
        }
        put_text(0x800DFEC0, "%d");
    }
    void put_text(uint32_t at, const std::string& t) {
        // The loop runs one step past the text to write the terminating zero.
        for (std::size_t i = 0; i <= t.size(); ++i) {
            write_u8(rdram(), at + static_cast<uint32_t>(i), i < t.size() ? static_cast<uint8_t>(t[i]) : 0);
        }
    }
    void fake_pak_requests() {
        fake(si_pak_request_type0, fake_pak_init);
        fake(si_pak_request_type1, fake_pak_read);
        fake(si_pak_request_type2, fake_pak_write);
        fake(si_pak_request_type3, fake_pak_allocate);
        fake(si_pak_request_type4, fake_pak_find);
        fake(si_pak_request_type5, fake_pak_delete);
        fake(si_pak_request_type6, fake_pak_notes);
        fake(si_pak_request_type8, fake_pak_repair);
        fake(si_pak_request_type9, fake_pak_free);
    }

    void set_page(uint32_t page) { write_u32(rdram(), scene + 0x124, page); }
    // Links the nodes into one ring in this order.
    void link(const std::vector<uint32_t>& ring) {
        // For {a, b, c}, a gets next b and prev c, since (0 + 3 - 1) % 3 is 2. Adding the size
        // before subtracting keeps the unsigned index from wrapping, and a single node links to
        // itself.
        for (std::size_t i = 0; i < ring.size(); ++i) {
            write_u32(rdram(), ring[i] + pn::next, ring[(i + 1) % ring.size()]);
            write_u32(rdram(), ring[i] + pn::prev, ring[(i + ring.size() - 1) % ring.size()]);
        }
    }
    // A heap node with a profile of the given identity; storage mirrors the flags.
    uint32_t stored_node(uint8_t flags, uint8_t a, uint8_t b, const std::string& name = "NAME") {
        // Node and profile are separate guest heap blocks, so heap_free_bytes drops with each call
        // until the game frees both. The node's links are zero until link sets them.
        const uint32_t n = h.call(heap_alloc, 24u).v0;
        const uint32_t p = h.call(heap_alloc, pp::size).v0;
        portrt::fill_guest(rdram(), n, 0, 24);
        portrt::fill_guest(rdram(), p, 0, pp::size);
        // Keep names to nine characters, as the tenth byte is id_a. A full nine leaves no zero
        // terminator, which is why name_at also stops at nine.
        for (std::size_t i = 0; i < name.size(); ++i) write_u8(rdram(), n + static_cast<uint32_t>(i), name[i]);
        write_u8(rdram(), n + pn::id_a, a);
        write_u8(rdram(), n + pn::id_b, b);
        write_u8(rdram(), n + pn::flags, flags);
        write_u32(rdram(), n + pn::profile, p);
        // The identity is held in both node and profile, and the two copies have to agree.
        write_u8(rdram(), p + pp::id_a, a);
        write_u8(rdram(), p + pp::id_b, b);
        write_u8(rdram(), p + pp::storage, flags);
        return n;
    }
    // A node without a profile (a fixed entry or a music track).
    uint32_t plain_node(uint32_t at, uint8_t flags) {
        portrt::fill_guest(rdram(), at, 0, 24);
        write_u8(rdram(), at + pn::flags, flags);
        return at;
    }
    // A widget ready to run: delay done, the given kind, sub-state and operator.
    void widget(uint32_t w, uint8_t kind, uint8_t sub, uint8_t op, uint32_t node) {
        portrt::fill_guest(rdram(), w, 0, 100);
        write_u8(rdram(), w + mw::kind, kind);
        write_u8(rdram(), w + mw::sub, sub);
        write_u8(rdram(), w + mw::op, op);
        write_u8(rdram(), w + mw::delay, 2);
        write_u32(rdram(), w + mw::node, node);
        write_u32(rdram(), w + mw::x, 100);
        write_u32(rdram(), w + mw::y, 30);
    }
    // One frame: the pressed and repeat-fired words as given for pad c, zero for the others.
    void frame(uint32_t w, uint32_t p, uint32_t pressed = 0, uint32_t fired = 0, uint32_t c = 99, float pulse = 0.5f) {
        const uint32_t pad = c == 99 ? p : c;
        for (uint32_t i = 0; i < 4; ++i) {
            write_u32(rdram(), pressed_word(i), i == pad ? pressed : 0);
            write_u32(rdram(), fired_word(i), i == pad ? fired : 0);
        }
        // Clearing here means the recorded calls, and so sounds(), cover only the latest frame.
        calls().clear();
        // The pulse is a float but travels as its raw bits in the fourth argument.
        h.call(func_80091D60, w, scene, p, std::bit_cast<uint32_t>(pulse));
    }
    uint8_t byte(uint32_t a) const { return read_u8(h.rdram(), a); }
    uint32_t word(uint32_t a) const { return read_u32(h.rdram(), a); }
    // Returns the effect numbers in call order, and fails the test on the way if a sound used
    // another player or another set.
    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> v;
        for (const Call& c : calls_of("sfx_play")) {
            EXPECT_EQ(c.a[0], game_audio::effect_player);
            EXPECT_EQ(c.a[1], game_audio::sfx_set_menu);
            v.push_back(c.a[2]);
        }
        return v;
    }
    // The ring from `from` by next links, at most 40 entries.
    std::vector<uint32_t> ring(uint32_t from) const {
        std::vector<uint32_t> v{from};
        // The cap ends the walk when damaged links never lead back to the start; a result of 40
        // entries therefore points to a broken ring.
        for (uint32_t n = word(from + pn::next); n != from && v.size() < 40; n = word(n + pn::next)) v.push_back(n);
        return v;
    }
    std::string name_at(uint32_t n) const {
        std::string s;
        for (uint32_t i = 0; i < 9 && byte(n + i) != 0; ++i) s += static_cast<char>(byte(n + i));
        return s;
    }
    // Bytes of the heap not handed out: back where it was once everything made is freed.
    uint32_t heap_free_bytes() { return h.call(heap_free_total).v0; }
    void fill_slots(uint32_t count) {
        uint32_t mask = 0;
        // Sets the lowest count bits, so 3 gives mask 7. The count must not exceed 32, because
        // shifting a 32-bit value further is undefined.
        for (uint32_t i = 0; i < count; ++i) mask |= 1u << i;
        write_u32(rdram(), save_block, mask);
    }

    test_support::RomFixture rom{0x200000};
    // Host time is fixed for the life of the fixture, so code that reads the clock gets the same
    // answer in each run.
    test_support::FunctionPatch clock_patch{hostos::get_time_portrt, save_test::fixed_clock};
};

}  // namespace widget_test
