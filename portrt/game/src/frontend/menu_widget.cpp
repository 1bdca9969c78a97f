// The menu widget func_80091D60: one frame of a name or music selector, with
// its Controller Pak operations, its fourteen message boxes and name entry.

#include "game/menu_widget.hpp"

#include <array>
#include <bit>
#include <string_view>

#include "game/fe_pages.hpp"
#include "game/fe_scene.hpp"
#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/game_results.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/menu_callbacks.hpp"
#include "game/menu_screen.hpp"
#include "game/profiles.hpp"
#include "game/random.hpp"
#include "game/save_data.hpp"
#include "game/si_manager.hpp"

namespace game {

namespace {
namespace wg = widget_globals;
namespace wd = widget_data;
namespace ws = widget_state;
namespace wk = widget_kind;
namespace nk = node_kind;

constexpr uint32_t dl_word = frame_state::frame_dl_write_ptr;
constexpr uint32_t effect_player = game_audio::effect_player;
constexpr uint32_t menu_effects = game_audio::sfx_set_menu;
constexpr uint32_t manager = si::manager;
// The size of the stack frame taken in guest memory for one call. The PakNoteState lives inside
// it, so nothing in it survives to the next frame and each Pak operation fills it anew through
// build_note_state.
constexpr uint32_t frame_bytes = 0x220;
constexpr uint32_t note_state_at = 0x20;  // the PakNoteState inside the frame
// The word of a pad's repeat set with the buttons that fire this frame. Reading it instead of
// new_buttons lets a held direction keep moving through a list or the letter grid.
constexpr uint32_t repeat_fired = pad_record::repeat_set + 0x84;
// A byte in the profile: the low four bits tell where the name is stored, and for a name that scan
// finds on a Controller Pak the high four bits are the number of the pad holding that Pak.
constexpr uint32_t profile_storage = 0xD4;
constexpr uint32_t profile_points = 0xC4;
constexpr uint32_t item_flags_disabled = 8, item_flags_enabled = 0x405;
constexpr uint32_t grey = 160;
// Bounds the game's list walks lack: no name list is ever this long.
constexpr uint32_t list_walk_limit = 4096;
constexpr uint32_t name_chars = 8;

enum Sound : uint32_t { move_sound = 1, open_sound = 2, refuse_sound = 3, take_sound = 4, leave_sound = 5 };

// The high four bits of a node's kind are one holder flag per pad, above the entry type in the low
// four: pad 0 gives 0x10 and pad 3 gives 0x80. A kind below 0x10 therefore means that nobody holds
// the entry.
uint8_t holder_bit(uint32_t pad) { return static_cast<uint8_t>(1u << (4 + pad)); }

// The state of one call: the widget, its caller's arguments and the frame.
struct WidgetRun {
    uint8_t* rdram;
    portrt::RegisterContext* ctx;
    MenuWidget w;
    uint32_t scene;
    // The pad this widget is run for. The pad operating it, ch(), is kept in the widget and can be
    // another one or nobody; browse compares the two.
    uint32_t p;
    // Scales the brightness of the character at the cursor during name entry.
    float pulse;
    uint32_t note_state;  // guest address of the frame's PakNoteState

    // Guest memory and calls.
    uint8_t u8(uint32_t a) const { return read_u8(rdram, a); }
    uint32_t u32(uint32_t a) const { return read_u32(rdram, a); }
    void put8(uint32_t a, uint32_t v) const { write_u8(rdram, a, static_cast<uint8_t>(v)); }
    void put32(uint32_t a, uint32_t v) const { write_u32(rdram, a, v); }
    void sound(uint32_t n) const { call(rdram, ctx, sfx_play, effect_player, menu_effects, n); }

    uint32_t ch() const { return w.operator_pad(); }
    uint32_t node() const { return w.node(); }
    ProfileNode node_view(uint32_t n) const { return ProfileNode{rdram, n}; }
    // Strips the holder bits, so the result can be compared with the node_kind values whoever
    // holds the entry.
    uint8_t kind_of(uint32_t n) const { return node_view(n).kind() & 0xF; }
    uint32_t save_block() const { return u32(save_globals::save_block_ptr); }
    // The address of the current page's items. Comparing it with the two known item tables is how
    // the widget tells which page it is on.
    uint32_t items() const { return u32(scene + 0x124); }
    bool on_single_page() const { return items() == wd::single_page_items; }
    bool on_multi_page() const { return items() == wd::multi_page_items; }
    MenuElement item(uint32_t page_items, uint32_t i) const {
        return MenuElement{rdram, page_items + MenuElement::record_size * i};
    }
    uint32_t cursor(uint32_t pad) const { return u32(wg::menu_cursor + 4 * pad); }
    void set_cursor(uint32_t pad, uint32_t v) const { put32(wg::menu_cursor + 4 * pad, v); }

    // Greys the item under the cursor of this widget's own pad, while normal_item below always
    // works on pad 0's cursor.
    void grey_item() const {
        const MenuElement e = item(items(), cursor(p));
        e.set_red(grey), e.set_green(grey), e.set_blue(grey), e.set_alpha(grey);
    }
    void normal_item() const {
        const MenuElement e = item(items(), cursor(0));
        e.set_alpha(grey), e.set_red(255), e.set_green(255), e.set_blue(255);
    }
    // Moves pad 0's cursor. The old position has to be saved before the new one overwrites it.
    void jump_to_item(uint32_t k) const {
        put32(wg::menu_cursor_prev_index, cursor(0));
        set_cursor(0, k);
    }
    void set_item_flags(uint32_t k, uint32_t flags) const { item(items(), k).set_flags(static_cast<uint16_t>(flags)); }

    uint32_t prune(uint32_t n) const { return call(rdram, ctx, profile_list_prune, n).v0; }
    // The widget must take over the node the prune returns, since the one it pointed at may no
    // longer be in the list.
    void walk_list_away() { w.set_node(prune(node())); }

    // Pak requests, on the one manager.
    uint32_t pak_init(uint32_t c) const { return call(rdram, ctx, si_pak_request_type0, manager, c).v0; }
    // Like the other requests that deal with notes, this returns a word that callers first test
    // with pak_note::error_of. From find and allocate, a word without an error is the note number
    // that reads and writes need.
    uint32_t pak_read(uint32_t note, uint32_t n, uint32_t buffer, uint32_t c) const {
        return call(rdram, ctx, si_pak_request_type1, manager, note, n, 0u, buffer, c).v0;
    }
    uint32_t pak_write(uint32_t note, uint32_t n, uint32_t buffer, uint32_t c) const {
        return call(rdram, ctx, si_pak_request_type2, manager, note, n, 0u, buffer, c).v0;
    }
    uint32_t pak_allocate(uint32_t c) const { return call(rdram, ctx, si_pak_request_type3, manager, note_state, c).v0; }
    uint32_t pak_find(uint32_t c) const { return call(rdram, ctx, si_pak_request_type4, manager, note_state, c).v0; }
    uint32_t pak_delete(uint32_t c) const { return call(rdram, ctx, si_pak_request_type5, manager, note_state, c).v0; }
    uint32_t pak_notes_in_use(uint32_t c) const { return call(rdram, ctx, si_pak_request_type6, manager, c).v0; }
    uint32_t pak_repair() const { return call(rdram, ctx, si_pak_request_type8, manager, 0u, 0u).v0; }
    uint32_t pak_free_bytes(uint32_t c) const { return call(rdram, ctx, si_pak_request_type9, manager, 0u, c).v0; }

    void build_note_state(uint8_t letter, uint32_t name_format) const;
    // Only the extension letter changes between tries, so the loops over pak_note::letters go
    // through notes that share one name and differ in this letter.
    void set_letter(uint8_t letter) const { put8(note_state + PakNoteState::extension_offset, letter); }
    uint32_t slot_addr(uint32_t slot) const {
        return save_block() + SaveBlock::slots_offset + SaveBlock::slot_size * slot;
    }
    // Tests a packed slot or note against the two identity bytes at offsets 9 and 10. Callers pass
    // a list node in some places and a profile in others, so both records must keep these bytes at
    // the same offsets.
    bool slot_matches(uint32_t data, uint32_t identity_node) const {
        const uint8_t a = u8(identity_node + 9), b = u8(identity_node + 10);
        return call(rdram, ctx, profile_slot_matches, data, static_cast<uint32_t>(a), static_cast<uint32_t>(b)).v0 != 0;
    }

    void run();
    // Sub-states.
    void refresh();
    void scan();
    void browse();
    void operator_input();
    void take_widget();
    void walk(bool forward);
    void per_player_choice();
    void music_list();
    void name_entry();
    void name_end(uint32_t n);
    void message(const WidgetMessage& m);
    void draw_message(const WidgetMessage& m);
    void close_list();
    void close_message();
    // Pak operations.
    void save_to_pak();
    void move_to_pak();
    void move_to_cartridge();
    void delete_entry();
    void repair();
};

void WidgetRun::build_note_state(uint8_t letter, uint32_t name_format) const {
    // Zeroing first means that the fields not set below are 0 and nothing is left from earlier use
    // of the stack.
    call(rdram, ctx, mem_zero, note_state, PakNoteState::record_size);
    const PakNoteState s{rdram, note_state};
    s.set_size(pak_note::note_size);
    s.set_game_code(pak_note::game_code);
    s.set_company(pak_note::company);
    set_letter(letter);
    std::array<uint32_t, 9> codes{};
    for (uint32_t i = 0; i < codes.size(); ++i) {
        // Turns capital letters into the Pak's character codes by their distance from 'A': 'A'
        // becomes letter_a and 'C' becomes letter_a + 2. The sum holds for A to Z only, so
        // game_name must contain nothing else.
        codes[i] = static_cast<uint32_t>(pak_note::game_name[i] - 'A' + pak_note::letter_a);
    }
    call(rdram, ctx, format_to_buffer, note_state + PakNoteState::name_offset, name_format, codes[0], codes[1],
         codes[2], codes[3], codes[4], codes[5], codes[6], codes[7], codes[8]);
}

void WidgetRun::run() {
    // A new widget sits out its first calls: with a delay of 0, two calls count up to 2 and the
    // third does the first real work.
    if (w.start_delay() != 2) {
        w.set_start_delay(static_cast<uint8_t>(w.start_delay() + 1));
        return;
    }
    // refresh ends in the browse state and doesn't return from here, so a Pak it found ready is
    // scanned in this same call. The sub-state is read again below for that reason.
    if (w.sub_state() == ws::refresh) refresh();
    if (w.pak_ready() == 1 && u8(wg::pak_scan_request) == 1) {
        scan();
        return;
    }
    const uint8_t sub = w.sub_state();
    // Sub-states above 128 are the music list, closing and the message boxes. Browsing and name
    // entry lie at or below it and go through browse.
    if (sub > 128) {
        if (sub == ws::music_list) return music_list();
        if (sub == ws::closing) {
            walk_list_away();
            w.set_sub_state(ws::browse);
            return;
        }
        const WidgetMessage* m = widget_message_of(sub);
        if (m == nullptr) return;
        // The dialog lock silences the other widgets while one shows its name limit box. That box
        // must still run under the lock, because its own A press is what releases it.
        if (sub != ws::pak_full && sub != ws::name_limit && u8(wg::widget_dialog_lock) != 0) return;
        return message(*m);
    }
    if (u8(wg::widget_dialog_lock) != 0) return;
    browse();
}

void WidgetRun::browse() {
    // Sorts out who may act. A free widget can be taken. One held by its own pad takes that pad's
    // input. A widget of pads 1 to 3 held by a different pad does nothing, while pad 0's widget
    // held by another pad still goes to take_widget, where pad 0 can move the menu cursor.
    const uint32_t op = ch();
    if (op != MenuWidget::nobody && (op == 0 || p != 0)) {
        if (p != 0 && p != op) return;
        return operator_input();
    }
    take_widget();
}

// ---- Browsing and picking -------------------------------------------------

void WidgetRun::close_list() {
    // Leaves a Pak list and gives the widget up. The closing state set here prunes once more on
    // the next call and then returns to browse.
    walk_list_away();
    w.set_sub_state(ws::closing);
    w.set_operator_pad(MenuWidget::nobody);
    write_u16(rdram, wd::pak_page_item8_flags, item_flags_disabled);
    // The kind picks the menu item the cursor returns to: 7 for erase, 5 for move, 6 for saving
    // and 4 for browsing. It is read before the widget becomes inert, and with another kind the
    // cursor stays put.
    const uint8_t kind = w.kind();
    put32(wg::menu_cursor_prev_index, cursor(0));
    if (kind == wk::erase) set_cursor(0, 7);
    if (kind == wk::move) set_cursor(0, 5);
    if (kind == wk::save_to_pak) set_cursor(0, 6);
    if (kind == wk::browse) set_cursor(0, 4);
    w.set_kind(wk::inert);
}

// Input of the pad that holds the widget. B comes first and each handled button returns, so with B
// and A in the same frame only B counts, and a direction wins over A.
void WidgetRun::operator_input() {
    if (w.sub_state() != ws::browse) {
        if (w.sub_state() == ws::name_entry) name_entry();
        return;
    }
    const uint32_t c = ch();
    const uint32_t fired = u32(pad_record::of(c) + repeat_fired);
    const uint32_t n = node();
    const uint8_t kind = w.kind();
    if (fired & button::b) {
        if (c == 0) node_view(n).set_kind(static_cast<uint8_t>(node_view(n).kind() & ~holder_bit(0)));
        switch (kind) {
        case wk::erase: case wk::move: case wk::save_to_pak: case wk::browse:
            return close_list();
        case wk::pick:
            w.set_sub_state(ws::browse);
            w.set_operator_pad(MenuWidget::nobody);
            return;
        case wk::music:
            w.set_confirmed(0);
            w.set_operator_pad(MenuWidget::nobody);
            w.set_sub_state(ws::browse);
            return;
        default:
            // On a confirmed widget, B only takes the choice back and frees the widget. It leaves
            // the page when there is no confirmation left to undo.
            if (w.confirmed() != 0) {
                w.set_confirmed(0);
                w.set_operator_pad(MenuWidget::nobody);
                w.set_sub_state(ws::browse);
                return;
            }
            // A nonzero lock means that some pad is still typing a name, so the page can't be left
            // under it.
            if (u8(wg::menu_input_lock) != 0) return sound(refuse_sound);
            call(rdram, ctx, menu_page_back, scene);
            sound(leave_sound);
            if (on_multi_page()) call(rdram, ctx, player_slots_reset);
            walk_list_away();
            w.set_confirmed(0);
            return;
        }
    }
    if (fired & (button::down | button::right)) {
        walk(true);
        return sound(move_sound);
    }
    if (fired & (button::left | button::up)) {
        walk(false);
        return sound(move_sound);
    }
    if ((fired & button::a) == 0) return;
    if (node_view(n).kind() == nk::fixed_a) return;
    if (on_single_page() || on_multi_page()) w.set_confirmed(1);
    // The unsigned subtraction checks both ends at once: a kind one below music gives -1, which
    // wraps to 0xFFFFFFFF and fails the test, just as a kind seven or more above it does.
    if (static_cast<uint32_t>(kind - wk::music) >= 7) return;  // 0xF8 and below do nothing
    switch (kind) {
    case wk::music:
        // Identity 255 marks an entry without a song. For a track the identity is its number
        // counted from 1, as music_list sets it; it is saved to the cartridge before the reload is
        // asked for, since the reload takes the song from the save block.
        if (node_view(n).identity_a() != 255) {
            SaveBlock{rdram, save_block()}.set_song(node_view(n).identity_a());
            call(rdram, ctx, save_block_store, save_block());
            put8(wg::menu_reload_request, 1);
        }
        return;
    case wk::browse:
        return;
    case wk::save_to_pak:
        if (kind_of(n) == nk::on_pak) save_to_pak();
        return;
    case wk::pick:
        w.set_sub_state(ws::browse);
        w.set_operator_pad(MenuWidget::nobody);
        return;
    case wk::per_player:
        return per_player_choice();
    case wk::move:
        // The direction of a move follows from where the name is now: a Pak name goes to the
        // cartridge and a cartridge name to the Pak. Other entries are ignored.
        if (kind_of(n) == nk::on_pak) move_to_cartridge();
        else if (kind_of(n) == nk::on_cartridge) move_to_pak();
        return;
    case wk::erase:
        // Only entries with a profile can be erased, and not at once: the question box calls
        // delete_entry after an A press.
        if (node_view(n).profile() != 0) w.set_sub_state(ws::delete_question);
        return;
    default:
        portrt::switch_error("func_80091D60", 0x80096C1C, 0x800E03B4);
    }
}

// Steps to the nearest entry this pad may stand on. An entry held by another pad is passed over,
// so two players can't settle on the same name.
void WidgetRun::walk(bool forward) {
    const uint32_t c = ch();
    const uint32_t start = node();
    // The old entry is released before the search, so that another pad can take it. The head is
    // left alone, because its holder bit marks a confirmed choice.
    if (kind_of(start) != nk::head) {
        node_view(start).set_kind(static_cast<uint8_t>(node_view(start).kind() & ~holder_bit(c)));
    }
    uint32_t it = start;
    for (uint32_t step = 0; step < list_walk_limit; ++step) {
        const uint32_t cand = forward ? node_view(it).next() : node_view(it).prev();
        if (cand == 0) return;  // a broken list: the walk stays where it is
        const ProfileNode cv = node_view(cand);
        const uint8_t k = cv.kind() & 0xF;
        // These special entries can be shared: the walk stops on them without setting a holder
        // bit.
        if (k == nk::head || k == nk::new_name || k == nk::fixed_a || k == nk::fixed_b) {
            w.set_node(cand);
            return;
        }
        const uint32_t pr = cv.profile();
        if (pr == 0) {
            if (cv.kind() < 0x10) {
                w.set_node(cand);
                if (kind_of(it) != nk::head) cv.set_kind(static_cast<uint8_t>(cv.kind() | holder_bit(c)));
                return;
            }
        } else if ((u8(pr + profile_storage) & 0xF) == nk::on_pak) {
            // A name on a Controller Pak can be reached only by the pad that Pak is plugged into.
            // A storage byte with 2 in its high four bits is offered to pad 2 and skipped for the
            // others.
            if ((u8(pr + profile_storage) >> 4) == c) {
                w.set_node(cand);
                return;
            }
        } else if (cv.kind() < 0x10) {
            w.set_node(cand);
            cv.set_kind(static_cast<uint8_t>(cv.kind() | holder_bit(c)));
            return;
        }
        it = cand;
        // After a full circle with no free entry the widget keeps its node.
        if (it == start) return;
    }
}

// A pressed on a player's name selector. The "new name" entry creates a profile and starts typing;
// any other entry is confirmed and the widget is released.
void WidgetRun::per_player_choice() {
    const uint32_t c = ch();
    const ProfileNode n = node_view(node());
    const uint8_t k = n.kind() & 0xF;
    if (k == nk::new_name) {
        if (u8(wg::widget_dialog_lock) != 0) return;
        w.set_grid_index(0);
        w.set_entry_cursor(0);
        // The number of set bits in the save block's mask is the number of names stored. The
        // single page refuses a new one at 16, the multi page already at 14.
        const uint32_t stored = call(rdram, ctx, mask_count_bits, save_block()).v0;
        if (on_single_page() && static_cast<int32_t>(stored) >= 16) return w.set_sub_state(ws::name_limit);
        if (on_multi_page() && static_cast<int32_t>(stored) >= 14) {
            w.set_sub_state(ws::name_limit);
            // Stops the other widgets until A closes this box, which the message code does by
            // zeroing the lock.
            put8(wg::widget_dialog_lock, 1);
            return;
        }
        // The widget now points at the fresh entry, and name_entry types straight into the bytes
        // at its start.
        w.set_node(call(rdram, ctx, profile_create, node(), c).v0);
        w.set_sub_state(ws::name_entry);
        w.set_entry_cursor(0);
        if (on_single_page()) {
            sound(open_sound);
            // The items that lead on from the page stay disabled while a name is being typed;
            // name_end and a cancelled entry enable them again.
            set_item_flags(4, item_flags_disabled);
            set_item_flags(5, item_flags_disabled);
            normal_item();
            jump_to_item(3);
        } else if (on_multi_page()) {
            sound(open_sound);
            set_item_flags(7, item_flags_disabled);
            set_item_flags(8, item_flags_disabled);
            normal_item();
            jump_to_item(3);
        }
        // One bit per typing pad. With pads 0 and 2 typing the lock is 0b101, and the page is free
        // again only when both have finished.
        put8(wg::menu_input_lock, u8(wg::menu_input_lock) | (1u << c));
        return;
    }
    w.set_sub_state(ws::browse);
    if (k == nk::head) {
        // The head can be shared, so this pad's bit is added to those already there. A named entry
        // below instead drops all earlier holders and keeps only this pad.
        n.set_kind(static_cast<uint8_t>(n.kind() | holder_bit(p)));
    } else {
        if (k == nk::on_cartridge) {
            w.set_entry_cursor(0);
            grey_item();
        }
        n.set_kind(static_cast<uint8_t>((n.kind() & 0xF) | holder_bit(p)));
    }
    // Only pad 0 moves the menu cursor on, and only when nobody is typing, because the target item
    // is disabled until then.
    if (u8(wg::menu_input_lock) == 0 && c == 0) {
        if (on_single_page()) {
            grey_item();
            sound(open_sound);
            jump_to_item(4);
        } else if (on_multi_page()) {
            grey_item();
            sound(open_sound);
            jump_to_item(7);
        }
    }
    // No operator means that the choice is settled, which is the state start_permission waits for.
    w.set_operator_pad(MenuWidget::nobody);
}

// Input for a widget that its own pad isn't operating. A takes it, B from pad 0 undoes a
// confirmation or leaves the page, and Up and Down move pad 0's menu cursor.
void WidgetRun::take_widget() {
    const uint32_t pressed = u32(pad_record::of(p) + pad_record::new_buttons);
    const bool name_page = on_single_page() || on_multi_page();
    // On the head the bit means "confirmed", so taking the widget clears it. On a named entry it
    // means "in use", so taking the widget makes this pad the sole holder.
    auto hold_for_p = [&] {
        const ProfileNode n = node_view(node());
        if ((n.kind() & 0xF) == nk::head) n.set_kind(static_cast<uint8_t>(n.kind() & ~holder_bit(p)));
        else n.set_kind(static_cast<uint8_t>((n.kind() & 0xF) | holder_bit(p)));
    };
    if (pressed & button::a) {
        if (name_page) w.set_confirmed(0);
        w.set_operator_pad(static_cast<uint8_t>(p));
        sound(take_sound);
        hold_for_p();
    }
    if ((pressed & button::b) && p == 0) {
        if (u8(wg::menu_input_lock) != 0) return sound(refuse_sound);
        if (name_page && w.confirmed() != 0) {
            w.set_confirmed(0);
            w.set_operator_pad(static_cast<uint8_t>(p));
            w.set_sub_state(ws::browse);
            hold_for_p();
            return;
        }
        call(rdram, ctx, menu_page_back, scene);
        sound(leave_sound);
        const uint8_t kind = w.kind();
        // The music list is left as it is, while the name lists below are pruned when the page is
        // left.
        if (kind == wk::music) return;
        walk_list_away();
        if (kind == wk::erase || kind == wk::move || kind == wk::save_to_pak || kind == wk::browse) {
            w.set_sub_state(ws::closing);
            w.set_kind(wk::inert);
        } else if (kind == wk::pick) {
            // A pick widget goes back to refresh, so its list is rebuilt the next time it runs.
            // The Pak kinds close and become inert instead.
            w.set_sub_state(ws::refresh);
            w.set_kind(wk::pick);
        }
        if (on_multi_page()) call(rdram, ctx, player_slots_reset);
    }
    // Menu movement belongs to pad 0 and only while it isn't inside the widget. An A press above
    // has just made it the operator, so A and Down in one frame take the widget without moving the
    // cursor.
    if (p != 0 || ch() == 0) return;
    if (u32(pad_record::of(0) + pad_record::new_buttons) & button::up) {
        if (u8(wg::menu_input_lock) != 0) return sound(refuse_sound);
        set_cursor(0, call(rdram, ctx, menu_cursor_prev, scene, cursor(0), wg::menu_cursor_prev_index).v0);
    }
    if (pressed & button::down) {
        if (u8(wg::menu_input_lock) != 0) return sound(refuse_sound);
        // Items 4 to 6 of the multi page are the other players' widgets, so Down from item 3 jumps
        // over them to item 7.
        if (!on_single_page() && cursor(p) == 3) {
            set_cursor(p, 7);
        } else {
            set_cursor(p, call(rdram, ctx, menu_cursor_next, scene, cursor(p), wg::menu_cursor_prev_index + 4 * p).v0);
        }
    }
}

void WidgetRun::music_list() {
    const uint32_t n = node();
    const uint32_t head_text = u32(wd::music_head_text);
    // Writes the heading into the node itself: five characters, then a terminator.
    for (uint32_t i = 0; i < 5; ++i) put8(n + i, u8(head_text + i));
    put8(n + 5, 0);
    const int8_t step = static_cast<int8_t>(u8(wg::step_index));
    const int8_t stage = static_cast<int8_t>(u8(wg::stage_index));
    // At step 48 every track is offered; otherwise the stage decides. Stage 10 gives 10 % 7 + 9 =
    // 12 tracks, and stage 7 starts over at 9.
    const int32_t count = step == 48 ? static_cast<int32_t>(wd::music_tracks_all) : stage % 7 + 9;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t track = call(rdram, ctx, heap_alloc, ProfileNode::record_size).v0;
        if (track == 0) break;  // no memory left: the list keeps the tracks it has
        const uint32_t name = u32(wd::music_names + 4 * static_cast<uint32_t>(i));
        // A name without its '.' within a node's eight characters is cut there.
        uint32_t len = 0;
        while (len < name_chars && u8(name + len) != '.') {
            put8(track + len, u8(name + len));
            ++len;
        }
        put8(track + len, 0);
        const ProfileNode t = node_view(track);
        t.set_kind(nk::music_track);
        // Numbered from 1; this is the value operator_input saves as the song.
        t.set_identity_a(static_cast<uint8_t>(i + 1));
        t.set_profile(0);
        // A result of 1 means that the list did not take the entry, so it still belongs to this
        // code and must be freed.
        if (call(rdram, ctx, profile_list_add, n, track).v0 == 1) call(rdram, ctx, heap_free, track);
    }
    w.set_sub_state(ws::browse);
    // The stored song counts steps back from the head; a save word can ask for
    // billions, and the list is circular, so only the remainder is walked.
    uint32_t length = 1;
    // The count starts at 1 for the head. With 12 tracks the length is 13, and a stored song of 15
    // becomes 2 steps back.
    for (uint32_t it = node_view(wd::music_head).next(); it != wd::music_head && it != 0 && length < list_walk_limit;
         it = node_view(it).next()) {
        ++length;
    }
    const uint32_t steps = SaveBlock{rdram, save_block()}.song() % length;
    uint32_t at = wd::music_head;
    for (uint32_t s = 0; s < steps && node_view(at).prev() != 0; ++s) at = node_view(at).prev();
    w.set_node(at);
}

// ---- Name entry -------------------------------------------------------------

constexpr char special_any_but = ' ';  // the character an open position refuses
struct SpecialName {
    std::string_view pattern;  // '?' stands for any character but a space
};
// The five hidden names, in the order they are compared.
constexpr SpecialName special_names[5] = {{"ORBITS"}, {"GO?FAST"}, {"?ER?SE"}, {"RES?T?RT"}, {"CPU?S?ET"}};

// Compares only as many characters as the pattern has, so a longer name that begins with the
// pattern matches too. "GOXFAST" fits "GO?FAST", but "GO FAST" does not, since '?' refuses a
// space.
bool name_matches(const uint8_t* rdram, uint32_t name, std::string_view pattern) {
    for (uint32_t i = 0; i < pattern.size(); ++i) {
        const uint8_t c = read_u8(rdram, name + i);
        if (pattern[i] == '?' ? c == static_cast<uint8_t>(special_any_but) : c != static_cast<uint8_t>(pattern[i])) {
            return false;
        }
    }
    return true;
}

// One frame of typing. The cursor runs from 0 to 8, where 8 means that all eight characters are
// set, and the cell runs from 0 to 44 over three rows of 15. The characters live in the node; only
// cursor and cell go back to the widget, through store, so a path that changes them must call it.
void WidgetRun::name_entry() {
    const uint32_t c_pad = ch();
    uint32_t n = node();
    uint32_t c = w.entry_cursor();
    uint32_t g = w.grid_index();
    // Puts the selected cell's character at the cursor right away, so the name in the node always
    // shows what A would accept.
    auto show = [&] { put8(n + c, u8(wd::name_grid + g)); };
    auto store = [&] {
        w.set_entry_cursor(static_cast<uint8_t>(c));
        w.set_grid_index(static_cast<uint8_t>(g));
    };
    const uint32_t fired = u32(pad_record::of(c_pad) + repeat_fired);
    if (fired & button::right) {
        sound(move_sound);
        // Position 8 is the terminator's place, not a character's. Moving over the grid with a
        // full name therefore goes back to change the last character. The same holds for the other
        // directions.
        if (c == 8) c = 7;
        // Wraps within the row: from cell 14 to 0, from 29 to 15 and from 44 to 30.
        g = g == 14 ? 0 : g == 29 ? 15 : g == 44 ? 30 : g + 1;
        show();
    }
    if (fired & button::left) {
        sound(move_sound);
        if (c == 8) c = 7;
        g = g == 0 ? 14 : g == 15 ? 29 : g == 30 ? 44 : g - 1;
        show();
    }
    if (fired & button::up) {
        sound(move_sound);
        if (c == 8) c = 7;
        // Wraps within the column: cell 20 goes up to 5, and cell 3 goes round to 33.
        g = g < 15 ? g + 30 : g - 15;
        show();
    }
    if (fired & button::down) {
        sound(move_sound);
        if (c == 8) c = 7;
        g = g < 30 ? g + 15 : g - 30;
        show();
    }
    const uint32_t pressed = u32(pad_record::of(c_pad) + pad_record::new_buttons);
    if (pressed & button::start) {
        // Start only selects the end cell; it takes an A press to finish the name.
        g = wd::grid_end_cell;
        sound(take_sound);
        if (c < 8) show();
    }
    if (pressed & button::a) {
        // On the delete cell A removes the character at the cursor and steps back one. At position
        // 0 there is nothing to remove and no sound is played.
        if (g == wd::grid_delete_cell) {
            if (c > 0) {
                sound(refuse_sound);
                put8(n + c, 0);
                --c;
            }
            show();
        } else if (g == wd::grid_end_cell) {
            // name_end reads the cursor back from the widget, so it must be stored first.
            store();
            return name_end(n);
        } else if (u8(n) == ' ') {
            sound(refuse_sound);
            show();
        } else {
            if (c < 8) {
                sound(take_sound);
                ++c;
            }
            // When the eighth character is accepted the end cell is selected by itself, so one
            // more A finishes the name. This path returns before the name is drawn for this frame.
            if (c == 8) {
                g = wd::grid_end_cell;
                return store();
            }
            show();
        }
    }
    if (pressed & button::b) {
        // B on the first character abandons the entry. The pad's lock bit goes, and the page's
        // items come back only if no other pad is still typing. On later characters B deletes like
        // the delete cell.
        if (c == 0) {
            w.set_confirmed(0);
            put8(wg::menu_input_lock, u8(wg::menu_input_lock) & ~(1u << c_pad));
            sound(leave_sound);
            if (u8(wg::menu_input_lock) == 0) {
                sound(open_sound);
                if (on_single_page()) {
                    set_item_flags(4, item_flags_enabled);
                    set_item_flags(5, item_flags_enabled);
                } else if (on_multi_page()) {
                    set_item_flags(7, item_flags_enabled);
                    set_item_flags(8, item_flags_enabled);
                }
            }
            // The entry the removal hands back is what this frame still draws.
            n = call(rdram, ctx, profile_node_remove, n).v0;
            w.set_node(wd::list_head);
            w.set_sub_state(ws::browse);
        } else {
            sound(refuse_sound);
            put8(n + c, 0);
            --c;
            show();
        }
    }
    store();
    int32_t x = w.x() + 5;
    const int32_t y = w.y() + 8;
    // The character at the cursor follows the pulse: at 0.5 it is drawn with 127 in all four
    // colour values, while the others get 255.
    const uint32_t k = static_cast<uint32_t>(static_cast<int32_t>(static_cast<double>(pulse) * 255.0));
    for (uint32_t i = 0; i < 8; ++i) {
        const uint8_t ch8 = u8(n + i);
        if (ch8 == 0) continue;
        const uint32_t colour = i == c ? k : 255u;
        // char_draw returns the x at which the next character goes, so the name is spaced by the
        // widths of its characters.
        x = static_cast<int32_t>(call(rdram, ctx, char_draw, dl_word, wd::font_messages, x, y,
                                      static_cast<uint32_t>(ch8), colour, colour, colour, colour)
                                     .v0);
    }
}

// Finishes a typed name. On the single page it is first compared with the hidden names; a match
// carries out its effect and drops the entry, while an ordinary name becomes the pad's pick.
void WidgetRun::name_end(uint32_t n) {
    const uint32_t c = w.entry_cursor();
    const uint32_t c_pad = ch();
    bool special = false;
    // An empty name is refused, and the sub-state stays in name entry.
    if (c == 0) return sound(refuse_sound);
    w.set_confirmed(1);
    // Cuts off the character under the cursor, which is only the end cell's preview. With a full
    // name this is byte 8, just before the identity bytes at 9 and 10.
    put8(n + c, 0);
    sound(open_sound);
    const uint32_t profile = node_view(n).profile();
    // Copies all eight bytes to the profile, which has its own copy of the name. Saving packs the
    // profile, so the name must be there too.
    for (uint32_t i = 0; i < name_chars; ++i) put8(profile + i, u8(n + i));
    w.set_sub_state(ws::browse);
    if (on_single_page()) {
        auto fanfare = [&] {
            sound(move_sound);
            sound(take_sound);
            sound(open_sound);
        };
        auto wipe_progress_bytes = [&] {
            put8(wg::step_index, 0);
            put8(wg::step_index_seen, 0);
            put8(wg::stage_index, 0);
            put8(wg::stage_index_seen, 0);
        };
        if (name_matches(rdram, n, special_names[0].pattern)) {
            special = true;
            // Takes effect one time in three: the draw is from 1 to 3 and only 2 counts. The entry
            // is dropped as special either way.
            if (call(rdram, ctx, rand_range, 1, 3).v0 == 2) {
                fanfare();
                put8(wg::menu_exit_request, 4);
            }
        }
        if (name_matches(rdram, n, special_names[1].pattern)) {
            special = true;
            fanfare();
            put32(wg::special_speed_word, u32(wd::special_speed_value));
        }
        if (name_matches(rdram, n, special_names[2].pattern)) {
            special = true;
            fanfare();
            // Clears the progress bytes and both counters and stores the result on the cartridge,
            // so the reset is lasting. The next name clears the same bytes but loads the save
            // block again instead of storing it.
            wipe_progress_bytes();
            const SaveBlock sb{rdram, save_block()};
            sb.set_counter_odd(0);
            sb.set_counter_even(0);
            call(rdram, ctx, save_block_store, save_block());
            call(rdram, ctx, stage_progress_init);
            put8(wg::session_theme, u8(wg::stage_index));
        }
        if (name_matches(rdram, n, special_names[3].pattern)) {
            special = true;
            fanfare();
            wipe_progress_bytes();
            call(rdram, ctx, save_block_load, 1u);
            call(rdram, ctx, stage_progress_init);
            put8(wg::session_theme, u8(wg::stage_index));
            walk_list_away();
        }
        // Cleared for every name finished on the single page, so the custom settings hold only if
        // the last one was the fifth hidden name.
        put8(wg::custom_cpu_settings, 0);
        if (name_matches(rdram, n, special_names[4].pattern)) {
            special = true;
            fanfare();
            put8(wg::custom_cpu_settings, 1);
        }
    }
    put8(wg::menu_input_lock, u8(wg::menu_input_lock) & ~(1u << c_pad));
    if (u8(wg::menu_input_lock) == 0) {
        sound(open_sound);
        if (on_single_page()) {
            set_item_flags(4, item_flags_enabled);
            set_item_flags(5, item_flags_enabled);
            grey_item();
            // After a hidden name, or one typed by another pad, the cursor stays where it is.
            if (!special && c_pad == 0) jump_to_item(4);
        } else if (on_multi_page()) {
            set_item_flags(7, item_flags_enabled);
            set_item_flags(8, item_flags_enabled);
            grey_item();
            if (!special && c_pad == 0) jump_to_item(7);
        }
    }
    if (!special) {
        call(rdram, ctx, profile_pick, n, c_pad);
        w.set_operator_pad(MenuWidget::nobody);
    } else {
        // A hidden name is a command and not a player, so its entry leaves the list and the widget
        // returns to the head.
        w.set_node(call(rdram, ctx, profile_node_remove, node()).v0);
        w.set_node(wd::list_head);
    }
}

// ---- Refresh and scan -------------------------------------------------------

void WidgetRun::refresh() {
    const uint32_t sb = save_block();
    // Only pad 0's widget rebuilds the cartridge names. The old list is pruned first, so names
    // aren't added on top of it.
    if (p == 0) {
        walk_list_away();
        if (w.kind() != wk::save_to_pak) {
            // The save block's first word has one bit per slot: 0b101 means that slots 0 and 2
            // hold names.
            const uint32_t used = u32(sb);
            for (uint32_t slot = 0; slot < SaveBlock::slot_count; ++slot) {
                if ((used >> slot & 1) == 0) continue;
                const uint32_t entry = call(rdram, ctx, heap_alloc, ProfileNode::record_size).v0;
                const uint32_t pr = call(rdram, ctx, heap_alloc, PlayerProfile::record_size).v0;
                call(rdram, ctx, profile_unpack, pr, sb + SaveBlock::slots_offset, SaveBlock::slot_size * slot);
                call(rdram, ctx, profile_node_init, pr, entry, static_cast<uint32_t>(nk::on_cartridge));
                // On a refused entry both the node and its profile are freed here. Otherwise they
                // now belong to the list.
                if (call(rdram, ctx, profile_list_add, node(), entry).v0 == 1) {
                    call(rdram, ctx, heap_free, entry);
                    call(rdram, ctx, heap_free, pr);
                } else {
                    call(rdram, ctx, profile_noop, pr);
                }
            }
        }
    }
    call(rdram, ctx, si_controllers_query, manager);
    w.set_controller_status(static_cast<uint8_t>(call(rdram, ctx, si_controller_status, manager, ch()).v0));
    node_view(wd::new_name_node).set_kind(nk::new_name);
    node_view(wd::list_head).set_kind(nk::head);
    w.set_operator_pad(0);
    w.set_sub_state(ws::browse);
    const uint8_t kind = w.kind();
    // The address of the pak_ready byte in the multi page widget of pad c. This lets pad 0's
    // refresh mark the other widgets without running them.
    auto other_widget_ready = [&](uint32_t c) { return wd::multi_page_widgets + MenuWidget::record_size * c + 0x5F; };
    if (kind >= wk::save_to_pak) {
        switch (kind) {
        case wk::pick:
            if (pak_init(0) == 0) w.set_pak_ready(1);
            break;
        case wk::save_to_pak: case wk::per_player: case wk::move: case wk::erase: {
            const uint32_t r = pak_init(0);
            if (r == 0) w.set_pak_ready(1);
            if (on_multi_page()) {
                for (uint32_t c = 1; c < 4; ++c) {
                    if (pak_init(c) == 0) put8(other_widget_ready(c), 1);
                }
            }
            break;
        }
        default:
            portrt::switch_error("func_80091D60", 0x80091F78, 0x800E0374);
        }
    } else {
        // Kinds that need no Pak clear the ready bytes, so the scan request set below has no
        // effect on them.
        w.set_pak_ready(0);
        for (uint32_t c = 1; c < 4; ++c) put8(other_widget_ready(c), 0);
    }
    // The request alone starts nothing: run scans only a widget whose pak_ready is 1 as well.
    put8(wg::pak_scan_request, 1);
}

// Reads the names on the operating pad's Pak into the list, one extension letter at a time. A
// letter without a note is skipped, so gaps between the letters do no harm.
void WidgetRun::scan() {
    const uint32_t c = ch();
    if (call(rdram, ctx, si_controller_status, manager, c).v0 & 1) {
        const uint8_t first = u8(wg::scan_first_letter);
        build_note_state(first, wd::scan_name_format);
        pak_init(c);
        for (uint32_t i = 0; i < pak_note::letters; ++i) {
            put32(wg::scan_letter_counter, i);
            put32(wg::scan_error, 0);
            set_letter(static_cast<uint8_t>(first + i));
            uint32_t r = pak_find(c);
            if (pak_note::error_of(r) != 0) continue;
            const uint32_t note = r;
            const uint32_t buffer = call(rdram, ctx, heap_alloc, pak_note::note_size).v0;
            call(rdram, ctx, mem_zero, buffer, pak_note::note_size);
            r = pak_read(note, pak_note::note_size, buffer, c);
            if (pak_note::error_of(r) != 0) {
                // A note that could not be read may be whole: it stays on the pak.
                call(rdram, ctx, heap_free, buffer);
                put32(wg::scan_error, 1);
                continue;
            }
            // A note with both of these bytes zero holds no name and is removed. The delete works
            // on the note state, whose letter is still the one just found.
            if (u8(buffer + 6) == 0 && u8(buffer + 7) == 0) {
                pak_delete(c);
                call(rdram, ctx, heap_free, buffer);
                put32(wg::scan_error, 1);
                continue;
            }
            const uint32_t entry = call(rdram, ctx, heap_alloc, ProfileNode::record_size).v0;
            const uint32_t pr = call(rdram, ctx, heap_alloc, PlayerProfile::record_size).v0;
            call(rdram, ctx, profile_unpack, pr, buffer, 0u);
            // For pad 2 this is 0x20 with the on_pak kind in the low bits. walk reads the high
            // half back to keep other pads off the name.
            const uint32_t storage = (c << 4) | nk::on_pak;
            call(rdram, ctx, profile_node_init, pr, entry, storage);
            put8(pr + profile_storage, storage);
            // An entry the list refuses is freed along with its profile; the note on the Pak
            // stays.
            if (call(rdram, ctx, profile_list_add, node(), entry).v0 == 1) {
                call(rdram, ctx, heap_free, entry);
                call(rdram, ctx, heap_free, pr);
            }
            call(rdram, ctx, heap_free, buffer);
        }
    }
    call(rdram, ctx, si_controllers_query, manager);
    // One scan per refresh: without this, the next call would read the whole Pak again.
    w.set_pak_ready(0);
    w.set_controller_status(static_cast<uint8_t>(call(rdram, ctx, si_controller_status, manager, c).v0));
    if (w.kind() == wk::pick) w.set_operator_pad(MenuWidget::nobody);
}

// ---- Pak operations -----------------------------------------------------------

void WidgetRun::save_to_pak() {
    // Banks the points of a Pak name in the cartridge save and then rewrites its note. The note is
    // replaced by deleting it, allocating it again under the same letter and writing the packed
    // profile.
    const uint32_t c = ch();
    const uint32_t pr = node_view(node()).profile();
    build_note_state(pak_note::letter_a, wd::save_name_format);
    const uint32_t buffer = call(rdram, ctx, heap_alloc, pak_note::note_size).v0;
    // Every way out after the allocation has to free the buffer; failures do it here and success
    // does it at the end.
    auto fail = [&] {
        w.set_sub_state(ws::pak_error);
        call(rdram, ctx, heap_free, buffer);
    };
    if (pak_note::error_of(pak_init(c)) != 0) return fail();
    // The note is found before the points are banked: a name with no note on
    // this pak keeps its points and reports the pak error, not a save.
    bool matched = false;
    // The loop stops before it can set another letter, so the note state still names the matching
    // note when it is deleted and allocated again below.
    for (uint32_t i = 0; i < pak_note::letters && !matched; ++i) {
        set_letter(static_cast<uint8_t>(pak_note::letter_a + i));
        const uint32_t found = pak_find(c);
        if (pak_note::error_of(found) != 0) continue;
        if (pak_note::error_of(pak_read(found, pak_note::identify_bytes, buffer, c)) != 0) return fail();
        matched = slot_matches(buffer, pr);
    }
    if (!matched) return fail();
    const uint32_t points = u32(pr + profile_points);
    // Kept for the message box, because the profile's own points are zeroed two steps later.
    put32(wg::dialog_points, points);
    call(rdram, ctx, stage_points_record, pr, save_block(), points);
    // Zeroed before the profile is packed, so the copy written to the Pak carries no points that
    // could be banked a second time.
    put32(pr + profile_points, 0);
    if (pak_note::error_of(pak_delete(c)) != 0) return fail();
    const uint32_t note = pak_allocate(c);
    if (pak_note::error_of(note) != 0) return fail();
    // The buffer still holds the bytes read for the comparison, so it is cleared before packing.
    call(rdram, ctx, mem_zero, buffer, pak_note::note_size);
    call(rdram, ctx, profile_noop, pr);
    call(rdram, ctx, profile_pack, pr, buffer, 0u);
    if (pak_note::error_of(pak_write(note, pak_note::note_size, buffer, c)) != 0) return fail();
    call(rdram, ctx, stage_progress_update);
    call(rdram, ctx, save_block_store, save_block());
    w.set_sub_state(ws::points_banked);
    call(rdram, ctx, heap_free, buffer);
}

void WidgetRun::move_to_pak() {
    const uint32_t c = ch();
    const uint32_t n = node();
    const uint32_t pr = node_view(n).profile();
    build_note_state(pak_note::letter_a, wd::move_to_pak_name_format);
    if (pak_note::failed(pak_init(c))) return w.set_sub_state(ws::pak_error);
    // A Controller Pak holds at most 16 notes. There must also be at least 256 bytes free, since
    // 255 already counts as full.
    if (static_cast<int32_t>(pak_notes_in_use(c)) >= 16 || static_cast<int32_t>(pak_free_bytes(c)) <= 255) {
        return w.set_sub_state(ws::pak_full);
    }
    auto give_up = [&] {
        w.set_operator_pad(MenuWidget::nobody);
        w.set_sub_state(ws::pak_error);
        sound(refuse_sound);
    };
    for (uint32_t i = 0; i < pak_note::letters; ++i) {
        set_letter(static_cast<uint8_t>(pak_note::letter_a + i));
        // Looks for the first letter not in use: only "no such note" will do, while an existing
        // note or another error moves on to the next letter.
        if (pak_note::error_of(pak_find(c)) != pak_note::err_no_note) continue;
        const uint32_t note = pak_allocate(c);
        const uint32_t e = pak_note::error_of(note);
        if (e == pak_note::err_data_full || e == pak_note::err_directory_full) return w.set_sub_state(ws::pak_full);
        if (e != 0) return w.set_sub_state(ws::pak_error);
        for (uint32_t slot = 0; slot < SaveBlock::slot_count; ++slot) {
            const uint32_t data = slot_addr(slot);
            if (!slot_matches(data, n)) continue;
            // The note must be written and found again before the cartridge slot is cleared. On
            // failure the note is deleted and the cartridge copy is still whole.
            if (pak_note::error_of(pak_write(note, pak_note::note_size, data, c)) != 0 ||
                pak_note::error_of(pak_find(c)) != 0) {
                pak_delete(c);
                return w.set_sub_state(ws::pak_error);
            }
            // The mask bit and the slot's data are both cleared before the block is stored, so the
            // cartridge sees the slot as free.
            call(rdram, ctx, mask_clear_bit, save_block(), slot);
            call(rdram, ctx, mem_zero, data, SaveBlock::slot_size);
            call(rdram, ctx, save_block_store, save_block());
            put8(pr + profile_storage, nk::on_pak);
            node_view(n).set_kind(static_cast<uint8_t>((c << 4) | nk::on_pak));
            return w.set_sub_state(ws::moved_to_pak);
        }
        // No cartridge slot holds this name: the note just allocated would
        // stay empty, and every further letter would add another.
        pak_delete(c);
        return give_up();
    }
    give_up();
}

void WidgetRun::move_to_cartridge() {
    const uint32_t c = ch();
    const uint32_t n = node();
    const uint32_t pr = node_view(n).profile();
    build_note_state(pak_note::letter_a, wd::move_to_cart_name_format);
    if (pak_note::failed(pak_init(c))) return w.set_sub_state(ws::pak_error);
    const uint32_t sb = save_block();
    // Checked before the buffer is allocated, so this return has nothing to free.
    if (static_cast<int32_t>(call(rdram, ctx, mask_count_bits, sb).v0) >= 16) return w.set_sub_state(ws::name_limit);
    const uint32_t buffer = call(rdram, ctx, heap_alloc, pak_note::note_size).v0;
    auto finish = [&](uint8_t state) {
        w.set_sub_state(state);
        call(rdram, ctx, heap_free, buffer);
    };
    for (uint32_t i = 0; i < pak_note::letters; ++i) {
        set_letter(static_cast<uint8_t>(pak_note::letter_a + i));
        const uint32_t found = pak_find(c);
        if (pak_note::error_of(found) != 0) continue;
        if (pak_note::error_of(pak_read(found, pak_note::identify_bytes, buffer, c)) != 0) {
            return finish(ws::pak_error);
        }
        if (!slot_matches(buffer, pr)) continue;
        // The note must be gone before the name is placed on the cartridge; if the delete fails,
        // nothing else has changed and the name exists once. What is packed below is the profile
        // in memory, not the buffer, which holds only the bytes needed to identify the note.
        if (pak_note::error_of(pak_delete(c)) != 0) return finish(ws::pak_error);
        node_view(n).set_kind(static_cast<uint8_t>((node_view(n).kind() & 0xF0) | nk::on_cartridge));
        const uint32_t slot = call(rdram, ctx, mask_first_clear, sb).v0;
        call(rdram, ctx, profile_pack, pr, sb + SaveBlock::slots_offset, SaveBlock::slot_size * slot);
        // Nothing has changed the mask since the slot was chosen, so asking again gives the same
        // slot. Its bit is set only after the data is in place.
        call(rdram, ctx, mask_set_bit, sb, call(rdram, ctx, mask_first_clear, sb).v0);
        call(rdram, ctx, save_block_store, sb);
        return finish(ws::moved_to_cartridge);
    }
    w.set_operator_pad(MenuWidget::nobody);
    w.set_sub_state(ws::pak_error);
    sound(refuse_sound);
    call(rdram, ctx, heap_free, buffer);
}

void WidgetRun::delete_entry() {
    const uint32_t c = ch();
    const uint32_t n = node();
    // A Pak name is found by reading notes and comparing them with its profile. A cartridge name
    // needs no Pak: its slot is found by the node's own identity bytes.
    if (kind_of(n) == nk::on_pak) {
        const uint32_t pr = node_view(n).profile();
        build_note_state(pak_note::letter_a, wd::delete_name_format);
        const uint32_t buffer = call(rdram, ctx, heap_alloc, pak_note::note_size).v0;
        if (pak_note::error_of(pak_init(c)) != 0) {
            w.set_sub_state(ws::pak_error);
            call(rdram, ctx, heap_free, buffer);
            return;
        }
        for (uint32_t i = 0; i < pak_note::letters; ++i) {
            set_letter(static_cast<uint8_t>(pak_note::letter_a + i));
            const uint32_t found = pak_find(c);
            if (pak_note::error_of(found) != 0) continue;
            pak_read(found, pak_note::identify_bytes, buffer, c);
            if (!slot_matches(buffer, pr)) continue;
            if (pak_note::error_of(pak_delete(c)) != 0) {
                w.set_sub_state(ws::pak_error);
                call(rdram, ctx, heap_free, buffer);
                return;
            }
            // The removal hands back the node to stand on, as the deleted one can't be used any
            // more.
            w.set_node(call(rdram, ctx, profile_node_remove, n).v0);
            break;
        }
        call(rdram, ctx, heap_free, buffer);
        w.set_sub_state(ws::deleted);
        return;
    }
    const uint32_t sb = save_block();
    for (uint32_t slot = 0; slot < SaveBlock::slot_count; ++slot) {
        if (!slot_matches(slot_addr(slot), n)) continue;
        call(rdram, ctx, mask_clear_bit, sb, slot);
        // Clearing the data as well as the mask bit keeps the old identity from matching later,
        // because the slot searches look at all slots whether their bit is set or not.
        call(rdram, ctx, mem_zero, slot_addr(slot), SaveBlock::slot_size);
        w.set_node(call(rdram, ctx, profile_node_remove, n).v0);
        break;
    }
    call(rdram, ctx, save_block_store, sb);
    w.set_sub_state(ws::deleted);
}

// Turns the outcome of a Pak repair into the message box to show next. Errors 7 and 8 count as
// repaired, and every number from 1 to 11 has a case, so the default is out of reach after the
// range check.
void WidgetRun::repair() {
    call(rdram, ctx, si_controllers_query, manager);
    pak_init(p);
    const uint32_t r = pak_repair();
    if ((r & 0xF) == 0) return w.set_sub_state(ws::repaired);
    const uint32_t e = pak_note::error_of(r);
    if (e < 1 || e > 11) return w.set_sub_state(ws::repair_failed);
    switch (e) {
    case 7: case 8:
        return w.set_sub_state(ws::repaired);
    case 1:
        return w.set_sub_state(ws::no_pak);
    case 2:
        return w.set_sub_state(ws::repair_error_2);
    case 4: case 11:
        return w.set_sub_state(ws::repair_error_11);
    case 3: case 5: case 6: case 9: case 10:
        return w.set_sub_state(ws::repair_failed);
    default:
        portrt::switch_error("func_80091D60", 0x800954DC, 0x800E0388);
    }
}

// ---- Message boxes -------------------------------------------------------------

void WidgetRun::draw_message(const WidgetMessage& m) {
    call(rdram, ctx, image_draw, dl_word, u32(wg::message_box_image), 0u, 50, m.box_y, 255u, 255u, 255u, 255u);
    constexpr int32_t text_x = 60;
    auto text = [&](int32_t x, int32_t y, uint32_t t, uint32_t r, uint32_t g, uint32_t b) {
        call(rdram, ctx, text_draw, dl_word, m.font, x, y, t, r, g, b, 255u);
    };
    int32_t y = m.first_y;
    for (uint32_t i = 0; i < m.line_count; ++i) {
        // Lines are 15 pixels apart. Four lines from y 50 end at 95, and a prompt gap of 20 puts
        // the first prompt row at 115.
        if (i > 0) y += 15;
        text(text_x, y, m.lines[i], 255, 255, 255);
        // The banked points follow the first line, so that line's width gives the x at which the
        // number starts.
        if (m.sub_state == ws::points_banked && i == 0) {
            const int32_t after = text_x + static_cast<int32_t>(call(rdram, ctx, text_width, m.font, 0x800DFECCu).v0);
            text(after, y, u32(wg::points_text), 255, 255, 255);
        }
    }
    y += m.prompt_gap;
    for (uint32_t row = 0; row < m.row_count; ++row) {
        if (row > 0) y += 15;
        int32_t x = text_x;
        const WidgetPromptRow& pr = m.rows[row];
        for (uint32_t i = 0; i < pr.count; ++i) {
            const WidgetPromptText& t = pr.texts[i];
            switch (t.colour) {
            case PromptColour::yellow: text(x, y, t.text, 255, 255, 0); break;
            case PromptColour::a_label: text(x, y, t.text, 90, 80, 185); break;
            case PromptColour::b_label: text(x, y, t.text, 112, 195, 116); break;
            }
            // Moves x past the text just drawn so that the next piece, in its own colour, joins
            // on. The last piece of a row has 0 here because nothing follows it.
            if (t.measured != 0) x += static_cast<int32_t>(call(rdram, ctx, text_width, m.font, t.measured).v0);
        }
    }
}

void WidgetRun::close_message() {
    w.set_entry_cursor(0);
    close_list();
}

// Draws the box and then acts on pad p's new buttons. Most boxes close on A and lead to the
// closing state; the question and the repair offer also listen to B.
void WidgetRun::message(const WidgetMessage& m) {
    const uint32_t pressed_word = pad_record::of(p) + pad_record::new_buttons;
    // The open word is 0 on the box's first frame only. The number text is allocated then and
    // freed when A closes the box, which also zeroes the word so the next opening builds a new
    // text.
    if (m.sub_state == ws::points_banked && u32(m.open_word) == 0) {
        put32(m.open_word, 1);
        // The A that started the save must not close the message.
        put32(pressed_word, 0);
        const uint32_t text = call(rdram, ctx, heap_alloc, 20u).v0;
        put32(wg::points_text, text);
        call(rdram, ctx, format_to_buffer, text, wd::points_format, u32(wg::dialog_points));
    }
    draw_message(m);
    const uint32_t pressed = u32(pressed_word);
    const bool a = (pressed & button::a) != 0, b = (pressed & button::b) != 0;
    switch (m.sub_state) {
    case ws::pak_full:
        if (!a) return;
        w.set_entry_cursor(0);
        walk_list_away();
        w.set_sub_state(ws::closing);
        write_u16(rdram, wd::pak_page_item8_flags, item_flags_disabled);
        jump_to_item(5);
        w.set_kind(wk::inert);
        return;
    case ws::name_limit:
        if (!a) return;
        w.set_confirmed(0);
        w.set_sub_state(ws::browse);
        // Releases the lock that per_player_choice took on the multi page, so the other widgets
        // run again.
        put8(wg::widget_dialog_lock, 0);
        return;
    case ws::delete_question: {
        const uint8_t k = kind_of(node());
        // A on a Pak or cartridge name deletes it, and delete_entry chooses the next box. On any
        // other entry A closes the question just as B does.
        if (a) {
            put32(m.open_word, 0);
            if (k == nk::on_pak || k == nk::on_cartridge) return delete_entry();
        }
        if (!a && !b) return;
        // Read before the widget is given up below. For pad 0, jump_to_item then overrides this
        // cursor: it saves 5 as the previous item and moves to 7.
        const uint32_t c = ch();
        set_cursor(c, 5);
        put32(wg::menu_cursor_prev_index + 4 * c, 7);
        walk_list_away();
        w.set_operator_pad(MenuWidget::nobody);
        w.set_sub_state(ws::closing);
        w.set_entry_cursor(0);
        put32(m.open_word, 0);
        jump_to_item(7);
        write_u16(rdram, wd::pak_page_item8_flags, item_flags_disabled);
        w.set_kind(wk::inert);
        return;
    }
    case ws::deleted:
        if (!a) return;
        put32(m.open_word, 0);
        sound(take_sound);
        walk_list_away();
        w.set_sub_state(ws::closing);
        w.set_kind(wk::inert);
        w.set_operator_pad(MenuWidget::nobody);
        w.set_entry_cursor(0);
        jump_to_item(7);
        write_u16(rdram, wd::pak_page_item8_flags, item_flags_disabled);
        return;
    case ws::moved_to_pak: case ws::moved_to_cartridge:
        if (!a) return;
        put32(m.open_word, 0);
        sound(take_sound);
        w.set_sub_state(ws::closing);
        w.set_kind(wk::inert);
        w.set_operator_pad(MenuWidget::nobody);
        w.set_entry_cursor(0);
        jump_to_item(5);
        write_u16(rdram, wd::pak_page_item8_flags, item_flags_disabled);
        return;
    case ws::points_banked:
        if (!a) return;
        // This must come before the open word is zeroed and the box goes away, since points_text
        // holds the only pointer used to free the text.
        call(rdram, ctx, heap_free, u32(wg::points_text));
        put32(m.open_word, 0);
        walk_list_away();
        w.set_operator_pad(MenuWidget::nobody);
        w.set_sub_state(ws::closing);
        w.set_entry_cursor(0);
        jump_to_item(6);
        write_u16(rdram, wd::pak_page_item8_flags, item_flags_disabled);
        return;
    case ws::repair_offer:
        // The repair sets the result box as the new sub-state, so the offer itself needs no
        // closing here.
        if (a) return repair();
        if (!b) return;
        put32(m.open_word, 0);
        sound(refuse_sound);
        return close_message();
    default:  // the pak error and the repair results
        if (!a) return;
        put32(m.open_word, 0);
        sound(refuse_sound);
        return close_message();
    }
}

}  // namespace

// ---- The message table ----------------------------------------------------------

namespace {
constexpr PromptColour Y = PromptColour::yellow, A = PromptColour::a_label, B = PromptColour::b_label;
// Builds the usual one-button prompt: yellow text, the A label in its colour, then yellow text
// again. The third piece is not measured because nothing comes after it.
constexpr WidgetPromptRow ok_row(uint32_t t0, uint32_t m0, uint32_t t1, uint32_t m1, uint32_t t2) {
    return WidgetPromptRow{{{t0, m0, Y}, {t1, m1, A}, {t2, 0, Y}, {}}, 3};
}
}  // namespace

// One row per message sub-state, found by its first field; a sub-state above 128 that has no row
// and isn't the music list or closing would leave the widget idle. The first two boxes have no
// open word, and their cases in message never touch it.
const WidgetMessage widget_messages[widget_message_count] = {
    {ws::pak_full, 0, 40, 50, wd::font_messages, {0x800DFC6C, 0x800DFC84, 0x800DFC9C, 0x800DFCB4}, 4, 20,
     {ok_row(0x800DFCD0, 0x800DFCD8, 0x800DFCE0, 0x800DFCE4, 0x800DFCE8)}, 1},
    {ws::name_limit, 0, 41, 50, wd::font_messages, {0x800DFCF8, 0x800DFD0C, 0x800DFD24, 0x800DFD3C}, 4, 20,
     {ok_row(0x800DFD54, 0x800DFD5C, 0x800DFD64, 0x800DFD68, 0x800DFD6C)}, 1},
    {ws::delete_question, 0x800D3DF4, 40, 50, wd::font_messages, {0x800DFD7C, 0x800DFD98}, 2, 25,
     {WidgetPromptRow{
         {{0x800DFDAC, 0x800DFDB0, A}, {0x800DFDB4, 0x800DFDBC, Y}, {0x800DFDC4, 0x800DFDC8, B}, {0x800DFDCC, 0, Y}},
         4}},
     1},
    {ws::deleted, 0x800D3DF8, 40, 60, wd::font_messages, {0x800DFDE8}, 1, 20,
     {ok_row(0x800DFDFC, 0x800DFE04, 0x800DFE0C, 0x800DFE10, 0x800DFE14)}, 1},
    {ws::moved_to_pak, 0x800D3DFC, 40, 60, wd::font_messages, {0x800DFE24, 0x800DFE3C}, 2, 20,
     {ok_row(0x800DFE4C, 0x800DFE54, 0x800DFE5C, 0x800DFE60, 0x800DFE64)}, 1},
    {ws::moved_to_cartridge, 0x800D3E00, 40, 60, wd::font_messages, {0x800DFE74, 0x800DFE88}, 2, 20,
     {ok_row(0x800DFE98, 0x800DFEA0, 0x800DFEA8, 0x800DFEAC, 0x800DFEB0)}, 1},
    {ws::points_banked, 0x800D3E04, 40, 60, wd::font_messages, {0x800DFEC4, 0x800DFED4}, 2, 20,
     {ok_row(0x800DFEE8, 0x800DFEF0, 0x800DFEF8, 0x800DFEFC, 0x800DFF00)}, 1},
    {ws::pak_error, 0x800D3E08, 40, 50, wd::font_messages, {0x800DFF10, 0x800DFF20, 0x800DFF30, 0x800DFF4C}, 4, 25,
     {ok_row(0x800DFF60, 0x800DFF68, 0x800DFF70, 0x800DFF74, 0x800DFF78)}, 1},
    {ws::repair_failed, 0x800D3E0C, 40, 50, wd::font_messages, {0x800DFF88, 0x800DFF90}, 2, 15,
     {ok_row(0x800DFFA8, 0x800DFFB0, 0x800DFFB8, 0x800DFFBC, 0x800DFFC0)}, 1},
    {ws::repair_error_2, 0x800D3E10, 40, 50, wd::font_messages, {0x800DFFD0, 0x800DFFD8}, 2, 15,
     {ok_row(0x800DFFF4, 0x800DFFFC, 0x800E0004, 0x800E0008, 0x800E000C)}, 1},
    {ws::repair_error_11, 0x800D3E14, 40, 50, wd::font_messages, {0x800E001C, 0x800E0024}, 2, 15,
     {ok_row(0x800E0034, 0x800E003C, 0x800E0044, 0x800E0048, 0x800E004C)}, 1},
    {ws::repair_offer, 0x800D3E18, 40, 47, wd::font_repair, {0x800E005C, 0x800E0080, 0x800E00A4}, 3, 15,
     {WidgetPromptRow{{{0x800E00BC, 0x800E00C4, Y}, {0x800E00CC, 0x800E00D0, Y}, {0x800E00D4, 0, Y}, {}}, 3},
      WidgetPromptRow{{{0x800E00E0, 0x800E00E8, Y}, {0x800E00F0, 0x800E00F4, Y}, {0x800E00F8, 0, Y}, {}}, 3},
      WidgetPromptRow{{{0x800E010C, 0, Y}, {}, {}, {}}, 1}},
     3},
    {ws::repaired, 0x800D3E1C, 40, 50, wd::font_messages, {0x800E012C, 0x800E013C}, 2, 25,
     {ok_row(0x800E0154, 0x800E015C, 0x800E0164, 0x800E0168, 0x800E016C)}, 1},
    {ws::no_pak, 0x800D3E20, 40, 50, wd::font_messages, {0x800E017C, 0x800E0190, 0x800E01AC}, 3, 25,
     {ok_row(0x800E01C0, 0x800E01C8, 0x800E01D0, 0x800E01D4, 0x800E01D8)}, 1},
};

// Returns null for a sub-state without a box, and run then does nothing for that frame.
const WidgetMessage* widget_message_of(uint8_t sub_state) {
    for (const WidgetMessage& m : widget_messages) {
        if (m.sub_state == sub_state) return &m;
    }
    return nullptr;
}

SKF_GAME_FUNCTION(func_80091D60, 0x80091D60, 0x7914) {
    GuestFrame frame(ctx, frame_bytes);
    // The pulse arrives as raw bits in an integer register, so it is bit-cast and not converted.
    // The note state's address points into the guest frame and holds good only until this call
    // returns.
    WidgetRun run{rdram, ctx, MenuWidget{rdram, arg_u32(ctx, 0)}, arg_u32(ctx, 1), arg_u32(ctx, 2),
                  std::bit_cast<float>(arg_u32(ctx, 3)), frame.addr(note_state_at)};
    run.run();
}

}  // namespace game
