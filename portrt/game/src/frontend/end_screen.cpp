// The end-of-game screen (state 10): reveals the results, saves unsaved
// profiles to the players' accessory-pak notes and hands over to the stage
// scene or the menus.

#include "game/end_screen.hpp"

#include <utility>

#include "game/copy_fill.hpp"
#include "game/display_list.hpp"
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
#include "game/menu_screen.hpp"
#include "game/pak_note.hpp"
#include "game/pause_menu.hpp"
#include "game/profiles.hpp"
#include "game/rom_archive.hpp"
#include "game/save_data.hpp"
#include "game/screen_flow.hpp"
#include "game/session.hpp"
#include "game/stage_scene.hpp"
#include "game/si_manager.hpp"

namespace game {

namespace {
namespace es = end_screen;
namespace mg = menu_globals;
namespace sf = screen_flow;
namespace ps = es::pak_state;
constexpr uint32_t dl_word = frame_state::frame_dl_write_ptr;
constexpr uint32_t font8 = mg::fonts[1], font9 = mg::fonts[2];
constexpr uint32_t manager = si::manager;
constexpr uint32_t text_bytes = 64;

// The record begins with the player's name, which is why this address is also passed directly as a
// text to draw or format.
uint32_t copy_of(uint32_t i) { return profile_globals::player_profile_copies + PlayerProfile::record_size * i; }
// Reads the new presses only, so a button held down does not act again in each frame.
uint32_t pressed(const uint8_t* rdram, uint32_t c) { return read_u32(rdram, pad_record::of(c) + pad_record::new_buttons); }

// Mended: a word is a failure only with a non-zero error number, so a
// request answering note 15 (0x0F) succeeded.
bool request_failed(uint32_t r) { return pak_note::failed(r) && pak_note::error_of(r) != 0; }

// The second choice needs at least two players and a second player whose picked value is 0. With
// fewer than two players the test stops early and the second copy is not read.
const es::NextScreen& next_screen(uint8_t* rdram) {
    const GameResult result{rdram, game_result::address};
    const bool first = result.players() < 2 || PlayerProfile{rdram, copy_of(1)}.picked() != 0;
    return first ? es::next_first : es::next_second;
}

void open_menus(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const es::NextScreen& next = next_screen(rdram);
    call(rdram, ctx, fe_scene_open, next.list_a, next.list_b);
    write_u8(rdram, sf::screen_state, sf::state::menus);
    write_u8(rdram, sf::frame_clear_flag, 1);
}

void pipe_sync(uint8_t* rdram) { DisplayListWriter{rdram, dl_word}.append(mg::pipe_sync, 0); }

void draw_text(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font, int32_t x, int32_t y, uint32_t text,
               uint32_t r = 255, uint32_t g = 255, uint32_t b = 255) {
    call(rdram, ctx, text_draw, dl_word, font, x, y, text, r, g, b, 255u);
}
int32_t width_of(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font, uint32_t text) {
    return static_cast<int32_t>(call(rdram, ctx, text_width, font, text).v0);
}

// Draws the results in stages by a frame count that it raises itself: names and levels at once,
// scores and times after 30, winner marks after 60 and the shared score after reveal_frames.
// end_screen_frame skips ahead by writing 30, 60, 90 or 120 to the same count, which becomes 31,
// 61, 91 or 121 here and so passes the strict comparisons.
void draw_results(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const GameResult result{rdram, game_result::address};
    // The records hold four players; a larger count reads past them.
    const uint32_t n = result.players() < 4 ? result.players() : 4;
    GuestFrame frame(ctx, text_bytes);
    const uint32_t text = frame.addr();

    call(rdram, ctx, sprite_mode_begin, dl_word);
    pipe_sync(rdram);
    const uint32_t f = read_u32(rdram, es::frames) + 1;
    write_u32(rdram, es::frames, f);

    for (uint32_t i = 0; i < n; ++i) {
        // Rows lie 25 pixels apart, at 90, 115, 140 and 165 for four players.
        const int32_t y = 90 + 25 * static_cast<int32_t>(i);
        pipe_sync(rdram);
        draw_text(rdram, ctx, font8, 46, y + 4, copy_of(i));
        pipe_sync(rdram);
        // From frame 91 the listed profile, already updated with this game,
        // shows the level gained.
        uint32_t profile = copy_of(i);
        if (f >= es::level_from_list) {
            const uint32_t node = call(rdram, ctx, profile_list_find, profile_globals::second_static, copy_of(i)).v0;
            // If the list has no such profile, or its node holds none, the level comes from the
            // player's copy as before.
            if (node != 0 && ProfileNode{rdram, node}.profile() != 0) profile = ProfileNode{rdram, node}.profile();
        }
        pipe_sync(rdram);
        const uint32_t level = call(rdram, ctx, profile_skill_level, profile).v0;
        // The level counts from 0 and is shown from 1.
        call(rdram, ctx, format_to_buffer, text, es::level_format, level + 1);
        // Centres the text on x 166 by moving it left by half its width: a text 20 pixels wide
        // starts at 156.
        draw_text(rdram, ctx, font8, 166 - width_of(rdram, ctx, font8, text) / 2, y + 4, text);
    }
    if (f > 30) {
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t y = 93 + 25 * static_cast<int32_t>(i);
            call(rdram, ctx, format_to_buffer, text, es::score_format, result.score(i));
            draw_text(rdram, ctx, font8, 240 - width_of(rdram, ctx, font8, text) / 2, y, text);
            // The time is passed in sixtieths of a second, so 75 seconds become 4500.
            call(rdram, ctx, time_draw_right, result.seconds(i) * 60, font8, 333, y, 255u, 255u, 255u, 255u);
            pipe_sync(rdram);
        }
    }
    // The mark tells players apart, so a game with one player shows none.
    if (f > 60 && n >= 2) {
        for (uint32_t i = 0; i < n; ++i) {
            if (result.winner(i) != 1) continue;
            call(rdram, ctx, image_draw, dl_word, read_u32(rdram, es::mark_image), 0u, 12,
                 90 + 25 * static_cast<int32_t>(i), 255u, 255u, 255u, 255u);
        }
    }
    const uint32_t shared = result.shared_score();
    if (f > es::reveal_frames && shared != 0) {
        // A single winner gets a line with the name, found by searching the flags; with no winner
        // the search draws nothing. Several winners share one line without names. In both cases a
        // score of exactly 1 has its own wording.
        if (result.winners() < 2) {
            for (uint32_t i = 0; i < n; ++i) {
                if (result.winner(i) != 1) continue;
                call(rdram, ctx, format_to_buffer, text, shared == 1 ? es::shared_one_format : es::shared_format,
                     copy_of(i), shared);
                draw_text(rdram, ctx, font8, 62, 195, text);
            }
        } else {
            call(rdram, ctx, format_to_buffer, text, shared == 1 ? es::shared_many_one_format : es::shared_many_format,
                 shared);
            draw_text(rdram, ctx, font8, 62, 198, text);
        }
    }
    call(rdram, ctx, sprite_mode_end, dl_word);
}

// A box line: a format of the player's name, a plain text, a format of the
// controller's number, or three pieces in yellow, a colour and yellow.
enum class LineKind { name, text, number, buttons };
// One line of a message box. Only a buttons line uses all three texts, the measures and the middle
// colour; the other kinds read texts[0] alone. Texts and measures are guest addresses of strings.
struct BoxLine {
    LineKind kind;
    uint32_t font;
    int32_t x, y;
    uint32_t texts[3];
    uint32_t measures[2];
    uint8_t middle[3];
};
struct Box {
    int32_t x, y;
    BoxLine lines[6];
    // How many of the six slots are filled. box_not_started uses five, and draw_box stops before
    // the empty one.
    uint32_t line_count;
};
constexpr Box box_not_started{50, 40,
                              {{LineKind::name, font9, 60, 50, {0x800DD0B4}, {}, {}},
                               {LineKind::text, font9, 60, 65, {0x800DD0B8}, {}, {}},
                               {LineKind::number, font9, 60, 80, {0x800DD0DC}, {}, {}},
                               {LineKind::buttons, font8, 60, 100, {0x800DD104, 0x800DD114, 0x800DD11C},
                                {0x800DD10C, 0x800DD118}, {90, 80, 185}},
                               {LineKind::buttons, font8, 60, 117, {0x800DD124, 0x800DD134, 0x800DD13C},
                                {0x800DD12C, 0x800DD138}, {112, 195, 116}}},
                              5};
constexpr Box box_not_found{52, 41,
                            {{LineKind::name, font9, 60, 50, {0x800DD148}, {}, {}},
                             {LineKind::text, font9, 60, 65, {0x800DD14C}, {}, {}},
                             {LineKind::text, font9, 60, 79, {0x800DD174}, {}, {}},
                             {LineKind::number, font9, 60, 93, {0x800DD19C}, {}, {}},
                             {LineKind::buttons, font9, 60, 110, {0x800DD1C4, 0x800DD1D4, 0x800DD1DC},
                              {0x800DD1CC, 0x800DD1D8}, {90, 80, 185}},
                             {LineKind::buttons, font9, 58, 123, {0x800DD1EC, 0x800DD1FC, 0x800DD204},
                              {0x800DD1F4, 0x800DD200}, {112, 195, 116}}},
                            6};

// Draws the box's picture and then its lines over it, filling in the name or number of controller
// c. One stack buffer serves all formatted lines, since each is drawn before the next is
// formatted.
void draw_box(uint8_t* rdram, portrt::RegisterContext* ctx, const Box& box, uint32_t c) {
    GuestFrame frame(ctx, text_bytes);
    const uint32_t text = frame.addr();
    call(rdram, ctx, image_draw, dl_word, read_u32(rdram, es::box_image), 0u, box.x, box.y, 255u, 255u, 255u, 255u);
    for (uint32_t k = 0; k < box.line_count; ++k) {
        const BoxLine& line = box.lines[k];
        switch (line.kind) {
            case LineKind::name:
                call(rdram, ctx, format_to_buffer, text, line.texts[0], copy_of(c));
                draw_text(rdram, ctx, line.font, line.x, line.y, text);
                break;
            case LineKind::text: draw_text(rdram, ctx, line.font, line.x, line.y, line.texts[0]); break;
            case LineKind::number:
                // Controllers count from 0 in the code and from 1 on the screen.
                call(rdram, ctx, format_to_buffer, text, line.texts[0], c + 1);
                draw_text(rdram, ctx, line.font, line.x, line.y, text);
                break;
            case LineKind::buttons: {
                int32_t x = line.x;
                draw_text(rdram, ctx, line.font, x, line.y, line.texts[0], 255, 255, 0);
                // The pieces sit side by side: each starts where the last began plus the width of
                // a measure string. That string is separate from the drawn one, so a change to a
                // drawn text needs its measure changed to match.
                x += width_of(rdram, ctx, line.font, line.measures[0]);
                draw_text(rdram, ctx, line.font, x, line.y, line.texts[1], line.middle[0], line.middle[1],
                          line.middle[2]);
                x += width_of(rdram, ctx, line.font, line.measures[1]);
                draw_text(rdram, ctx, line.font, x, line.y, line.texts[2], 255, 255, 0);
                break;
            }
        }
    }
}

void clear_unsaved(uint8_t* rdram, uint32_t c) {
    // One bit per controller: with 0b0101 and c 2 the result is 0b0001. When the whole byte
    // reaches 0, end_screen_frame stops saving and shows the results.
    write_u8(rdram, es::unsaved, static_cast<uint8_t>(read_u8(rdram, es::unsaved) & ~(1u << c)));
}

// One try at writing controller c's profile into the game's note; leaves
// the status for the boxes when it fails.
void try_save(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t c) {
    // This request comes before the stack record and the heap buffer are set up, so a failure can
    // return with nothing to release.
    if (request_failed(call(rdram, ctx, si_pak_request_type0, manager, c).v0)) {
        write_u8(rdram, es::pak_status, ps::not_started);
        return;
    }
    GuestFrame frame(ctx, PakNoteState::record_size);
    const PakNoteState note{rdram, frame.addr()};
    // The stack space may hold old data, so the fields not set below have to be zeroed. The loop
    // works in words and relies on a record size that is a multiple of four.
    for (uint32_t k = 0; k < PakNoteState::record_size; k += 4) write_u32(rdram, note.at(k), 0);
    note.set_size(pak_note::note_size);
    note.set_game_code(pak_note::game_code);
    note.set_company(pak_note::company);
    const uint8_t* codes = es::note_name_codes;
    call(rdram, ctx, format_to_buffer, note.at(PakNoteState::name_offset), es::note_name_format, uint32_t{codes[0]},
         uint32_t{codes[1]}, uint32_t{codes[2]}, uint32_t{codes[3]}, uint32_t{codes[4]}, uint32_t{codes[5]},
         uint32_t{codes[6]}, uint32_t{codes[7]}, uint32_t{codes[8]});
    // One buffer serves twice: first for the bytes that identify a note, then for the whole note
    // to be written. Both ways out below this line free it.
    const uint32_t buffer = call(rdram, ctx, heap_alloc, pak_note::note_size).v0;
    const uint32_t profile = GameResult{rdram, game_result::address}.profile(c);
    bool missing = false;
    for (uint32_t k = 0; k < es::note_tries; ++k) {
        // Each try looks for the same note name with the next extension letter, so k 0 asks for A
        // and k 2 for C.
        write_u8(rdram, note.at(PakNoteState::extension_offset), static_cast<uint8_t>(pak_note::letter_a + k));
        // The answer is either an error word or the number of the note found. That number is what
        // the read and the write below are addressed to.
        const uint32_t r = call(rdram, ctx, si_pak_request_type4, manager, note.addr(), c).v0;
        if (request_failed(r)) {
            if (pak_note::error_of(r) == pak_note::err_no_note) missing = true;
            continue;
        }
        // Only the leading bytes are read, as they are enough to tell whose profile the note
        // holds.
        const uint32_t read = call(rdram, ctx, si_pak_request_type1, manager, r, pak_note::identify_bytes, 0u,
                                   buffer, c).v0;
        if (request_failed(read)) continue;
        const PlayerProfile p{rdram, profile};
        // Both identity values must match. A note that belongs to another profile is left
        // untouched and the next letter is tried.
        if (call(rdram, ctx, profile_slot_matches, buffer, uint32_t{p.identity_a()}, uint32_t{p.identity_b()}).v0 == 0)
            continue;
        // The buffer still holds the start of the old note. It is zeroed before packing because
        // the full note size is written, including bytes the profile may not fill.
        call(rdram, ctx, mem_zero, buffer, pak_note::note_size);
        call(rdram, ctx, profile_noop, profile);
        call(rdram, ctx, profile_pack, profile, buffer, 0u);
        if (request_failed(
                call(rdram, ctx, si_pak_request_type2, manager, r, pak_note::note_size, 0u, buffer, c).v0)) {
            // The unsaved bit stays set, so the next frame shows a box and the player can try
            // again or give up.
            write_u8(rdram, es::pak_status, ps::write_failed);
            call(rdram, ctx, heap_free, buffer);
            return;
        }
        // A letter that had no note earlier in the loop no longer matters once the profile has
        // been written under a later one.
        missing = false;
        break;
    }
    call(rdram, ctx, heap_free, buffer);
    if (missing) {
        write_u8(rdram, es::pak_status, ps::not_found);
    } else {
        clear_unsaved(rdram, c);
    }
}

// Deals with one controller per frame. A controller with nothing to save only moves the channel
// on, which is also how the walk continues after a save, since that clears the bit. A failed try
// leaves a status, and the box for it appears from the next frame.
void pak_save_step(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t c = read_u8(rdram, es::pak_channel);
    call(rdram, ctx, sprite_mode_begin, dl_word);
    // A channel past the byte's bits counts as one with nothing to save.
    const bool pending = c < 8 && ((read_u8(rdram, es::unsaved) >> c) & 1) != 0;
    if (!pending) {
        write_u8(rdram, es::pak_channel, static_cast<uint8_t>(c + 1));
    } else if (read_u8(rdram, es::pak_status) == ps::try_save) {
        try_save(rdram, ctx, c);
    } else {
        // Mended: after a failed write the game shows nothing and never
        // leaves; that case shows the first box and takes A or B too.
        draw_box(rdram, ctx, read_u8(rdram, es::pak_status) == ps::not_found ? box_not_found : box_not_started, c);
        // The answer is taken from the controller whose profile is being saved, not from the first
        // one.
        const uint32_t buttons = pressed(rdram, c);
        if (buttons & button::a) {
            write_u8(rdram, es::pak_status, ps::try_save);
        } else if (buttons & button::b) {
            // B gives up this controller's save. The status goes back to try_save as well, so the
            // next controller starts with a try and not with this one's box.
            clear_unsaved(rdram, c);
            write_u8(rdram, es::pak_status, ps::try_save);
        }
    }
    call(rdram, ctx, sprite_mode_end, dl_word);
}

// Called every frame until the count of leave frames runs out; only then is the screen taken down
// and the next one chosen.
void leave(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // Holding the timeout at its limit makes end_screen_frame come back here in the following
    // frames, even when a single press of A began the leaving.
    write_u32(rdram, es::timeout, es::timeout_frames);
    const uint8_t left = read_u8(rdram, es::leave_frames);
    if (left != 0) {
        write_u8(rdram, es::leave_frames, static_cast<uint8_t>(left - 1));
        call(rdram, ctx, sprite_mode_begin, dl_word);
        const uint32_t e = read_u32(rdram, mg::scene + mg::scene_page);
        // A page without elements has nothing to draw (the game would read
        // through a null pointer).
        if (e != 0) {
            // The element's eight words are passed in order as the picture, palette, position and
            // four colour values.
            call(rdram, ctx, image_draw, dl_word, read_u32(rdram, e), read_u32(rdram, e + 4), read_u32(rdram, e + 8),
                 read_u32(rdram, e + 0xC), read_u32(rdram, e + 0x10), read_u32(rdram, e + 0x14),
                 read_u32(rdram, e + 0x18), read_u32(rdram, e + 0x1C));
        }
        call(rdram, ctx, sprite_mode_end, dl_word);
        return;
    }
    // Restored now so that the next visit gets its full count of leave frames.
    write_u8(rdram, es::leave_frames, es::leave_frames_reset);
    call(rdram, ctx, end_screen_teardown);
    // The progress update runs only if the game had a winner. Without one, or when the update
    // returns 0, the menus open instead.
    if (GameResult{rdram, game_result::address}.winners() != 0 && call(rdram, ctx, stage_progress_update).v0 != 0) {
        write_u8(rdram, save_globals::theme, read_u8(rdram, mg::stage_index));
        write_u8(rdram, mg::screen_return, next_screen(rdram).screen_return);
        call(rdram, ctx, wait_frame);
        write_u8(rdram, mg::exit_request, 0);
        write_u8(rdram, sf::screen_state, sf::state::stage_scene);
        // The step is a signed byte, and reading it as one keeps a negative value negative in the
        // call.
        call(rdram, ctx, stage_scene_open, static_cast<int32_t>(read_s8(rdram, mg::step_index)));
    } else {
        open_menus(rdram, ctx);
    }
}
}  // namespace

// Earlier frames finish first, then the old sounds and the session are released before this
// screen's own set, background, scene, images and fonts are loaded. The images end up in words
// that end_screen_teardown frees.
SKF_GAME_FUNCTION(end_screen_setup, 0x80055524, 0x1E0) {
    call(rdram, ctx, wait_frame);
    call(rdram, ctx, sfx_set_unload);
    call(rdram, ctx, session_teardown);
    call(rdram, ctx, sfx_set_load, game_audio::sfx_set_menu);
    const uint32_t background = call(rdram, ctx, heap_alloc, es::background_bytes).v0;
    write_u32(rdram, es::background, background);
    call(rdram, ctx, fill_halfwords, background, es::background_halfwords, 0u);
    call(rdram, ctx, fe_scene_create, mg::scene, -1, 400, 300, background);
    call(rdram, ctx, fe_scene_load_assets, mg::scene, es::scene_lists[0], es::scene_lists[1]);
    write_u32(rdram, mg::scene_index, 0);
    write_u32(rdram, mg::page_request, 0);
    write_u32(rdram, mg::page_request_list, 0);
    write_u32(rdram, mg::scene + mg::scene_view_state, 0);
    // Each pair joins the word that receives the image's address to the archive entry it is loaded
    // from.
    for (const auto& [word, entry] : {std::pair{es::mark_image, es::mark_entry}, std::pair{es::box_image, es::box_entry}}) {
        const uint32_t size = call(rdram, ctx, archive_entry_size, rom_archive::images, entry).v0;
        const uint32_t image = call(rdram, ctx, heap_alloc, size).v0;
        write_u32(rdram, word, image);
        call(rdram, ctx, archive_load_entry, rom_archive::images, image, entry);
    }
    for (uint32_t k = 0; k < 3; ++k) call(rdram, ctx, font_load, mg::fonts[k], mg::font_entries[k]);
}

SKF_GAME_FUNCTION(end_screen_teardown, 0x80055704, 0x40) {
    call(rdram, ctx, heap_free, read_u32(rdram, es::box_image));
    call(rdram, ctx, heap_free, read_u32(rdram, es::mark_image));
    call(rdram, ctx, fe_scene_close);
}

// The entered flag marks the first frame, which either sets the screen up or, if quit is set, goes
// straight to the menus; it draws nothing itself. Later frames advance the reveal and the timeout,
// leave if either condition is met, and otherwise run the menu driver followed by the saving step
// or the results.
SKF_GAME_FUNCTION(end_screen_frame, 0x80055744, 0x193C) {
    if (read_u32(rdram, es::quit) != 0 && read_u32(rdram, es::entered) != 0) {
        call(rdram, ctx, wait_frame);
        // end_screen_setup, which normally tears the session down, is skipped on this path, so it
        // is done here before the menus open.
        call(rdram, ctx, session_teardown);
        write_u32(rdram, es::timeout, 0);
        open_menus(rdram, ctx);
        write_u32(rdram, es::entered, 0);
        write_u8(rdram, es::pak_channel, 0);
        return;
    }
    if (read_u32(rdram, es::entered) != 0) {
        call(rdram, ctx, wait_frame);
        call(rdram, ctx, end_screen_setup);
        write_u32(rdram, es::entered, 0);
        write_u32(rdram, es::frames, 0);
        write_u8(rdram, es::pak_channel, 0);
        return;
    }
    const uint32_t frames = read_u32(rdram, es::frames);
    const bool a = (pressed(rdram, 0) & button::a) != 0;
    if (frames < es::reveal_frames && a) {
        // A moves the reveal on to its next stage instead of ending the screen: at frame 45 the
        // count becomes 60, and draw_results then raises it to 61 and shows the marks.
        write_u32(rdram, es::frames, frames < 30 ? 30 : frames < 60 ? 60 : frames < 90 ? 90 : 120);
    }
    // Time runs only once nothing is left to save, so the screen does not time out while a player
    // is answering a box.
    if (read_u8(rdram, es::unsaved) == 0) write_u32(rdram, es::timeout, read_u32(rdram, es::timeout) + 1);
    // The frame count is read again because the skip above may just have changed it.
    if (read_u32(rdram, es::timeout) >= es::timeout_frames || (a && read_u32(rdram, es::frames) > es::reveal_frames)) {
        leave(rdram, ctx);
        return;
    }
    // Runs before the drawing below, so whatever it appends to the display list lies beneath the
    // results or the box.
    call(rdram, ctx, menu_driver);
    if (read_u8(rdram, es::unsaved) == 0) {
        draw_results(rdram, ctx);
    } else {
        pak_save_step(rdram, ctx);
    }
}

}  // namespace game
