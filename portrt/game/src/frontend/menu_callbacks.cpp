// The menu pages' callbacks: options stored into the save block, the starts
// of play from the player-setup pages, and the records pages.

#include "game/menu_callbacks.hpp"

#include <bit>
#include <cstdint>

#include "game/cpu_player.hpp"
#include "game/format.hpp"
#include "game/font.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/kit.hpp"
#include "game/pause_menu.hpp"
#include "game/profiles.hpp"
#include "game/save_data.hpp"

namespace game {

namespace {

namespace g = callback_globals;
namespace d = callback_data;
namespace l = callback_layout;

// Volume per slider unit: a slider byte of 5 gives 5 * 2340 = 11700, and that product is both
// applied and saved.
constexpr uint32_t volume_step = 2340;
// Byte offsets of 32-bit words inside the save block.
constexpr uint32_t save_music_volume = 0x18E4, save_effect_volume = 0x18E8, save_music_setting = 0x18F0;
constexpr uint32_t text_bytes = 64;  // one formatted line
// Eight name bytes and a terminator need nine; twelve keeps the text buffer that follows on a
// multiple of four.
constexpr uint32_t name_copy_bytes = 12;
constexpr uint32_t name_length = 8;
constexpr uint32_t white = 255;

// The block is reached through a pointer in guest memory, so it is looked up on each use instead
// of being cached.
uint32_t save_block(uint8_t* rdram) { return read_u32(rdram, g::save_block_ptr); }

// The low four bits hold the kind. The high four are holder flags, 0x10 for player 0 up to 0x80
// for player 3, and must be masked off before comparing kinds.
uint8_t kind_of(uint8_t* rdram, uint32_t node) { return read_u8(rdram, node + l::node_kind) & 0x0F; }

// Writes the whole byte, so any holder flags in the high bits are replaced as well.
void set_kind_byte(uint8_t* rdram, uint32_t node, uint8_t kind) { write_u8(rdram, node + l::node_kind, kind); }

// The reveal arrives as the raw bits of a float and is reinterpreted, not converted. The product
// is cut toward zero: 0.5 gives 127.5 and so 127, while 1.0 gives 255.
uint32_t reveal_alpha(uint32_t reveal_bits) {
    return static_cast<uint32_t>(static_cast<int32_t>(std::bit_cast<float>(reveal_bits) * 255.0f));
}

void draw_text(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t x, int32_t y, uint32_t text, uint32_t red,
               uint32_t green, uint32_t blue, uint32_t alpha) {
    call(rdram, ctx, text_draw, g::dl_write_ptr, g::font9, x, y, text, red, green, blue, alpha);
}

// A line made by a format with one value, drawn white.
void draw_formatted(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t x, int32_t y, uint32_t format,
                    uint32_t value, uint32_t alpha) {
    // The text is built in guest memory because the formatter and the text drawer take guest
    // addresses. The formatter is given no length, so a format with its value and terminator must
    // fit in 64 bytes.
    GuestFrame frame(ctx, text_bytes);
    call(rdram, ctx, format_to_buffer, frame.addr(0), format, value);
    draw_text(rdram, ctx, x, y, frame.addr(0), white, white, white, alpha);
}

// A stored name formatted from an 8-byte copy with its own end, so a name
// without one in a tampered save cannot carry the format past the row.
void draw_name(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t x, int32_t y, uint32_t format, uint32_t name,
               uint32_t alpha) {
    GuestFrame frame(ctx, name_copy_bytes + text_bytes);
    // The copy takes bytes 0 to 11 of the frame and the formatted line takes the 64 bytes from 12
    // on.
    const uint32_t copy = frame.addr(0), text = frame.addr(name_copy_bytes);
    for (uint32_t i = 0; i < name_length; ++i) write_u8(rdram, copy + i, read_u8(rdram, name + i));
    write_u8(rdram, copy + name_length, 0);
    call(rdram, ctx, format_to_buffer, text, format, copy);
    draw_text(rdram, ctx, x, y, text, white, white, white, alpha);
}

// Describes one mode's records page, so that a single drawing routine serves all three. Each
// format array holds guest addresses in the order name, level, score. The three profile columns
// are parallel arrays of five words, such as 0x0C, 0x20 and 0x34, each 20 bytes apart.
struct TablePage {
    uint32_t save_table;      // offset in the SaveBlock
    uint32_t lines, rest, seconds;  // personal-best columns in the PlayerProfile
    uint32_t shared_formats[3];
    uint32_t profile_formats[3];
    int32_t x1, x2, x3;
};

// Tables in the save block are 5 * 24 = 0x78 bytes long and lie in the order mode 0, mode 2, mode
// 1: 0xF0C, 0xF84, 0xFFC. The profile columns follow the same order, so mode 1 does not come
// second in either.
constexpr TablePage mode0_page{0xF0C, 0x0C, 0x20, 0x34, {0x800E04F0, 0x800E04F4, 0x800E04F8},
                               {0x800E04FC, 0x800E0500, 0x800E0504}, 136, 206, 326};
constexpr TablePage mode1_page{0xFFC, 0x84, 0x98, 0xAC, {0x800E0508, 0x800E050C, 0x800E0510},
                               {0x800E0514, 0x800E0518, 0x800E051C}, 136, 206, 326};
constexpr TablePage mode2_page{0xF84, 0x48, 0x5C, 0x70, {0x800E0520, 0x800E0524, 0x800E0528},
                               {0x800E052C, 0x800E0530, 0x800E0534}, 146, 216, 336};

// Filled rows are drawn at y 152, 170, 188, 206 and 224.
constexpr int32_t table_x0 = 56, table_top = 152, table_row_step = 18;
constexpr uint32_t high_score_row = 24, table_rows = 5;

// Levels are stored from zero and shown from one, so level 0 prints as 1. The time drawer is
// passed sixtieths of a second: 90 seconds becomes 5400.
void draw_table_row(uint8_t* rdram, portrt::RegisterContext* ctx, const TablePage& page, const uint32_t formats[3],
                    int32_t y, uint32_t name, uint32_t level, uint32_t score, uint32_t seconds, uint32_t alpha) {
    draw_name(rdram, ctx, table_x0, y, formats[0], name, alpha);
    draw_formatted(rdram, ctx, page.x1, y, formats[1], level + 1, alpha);
    draw_formatted(rdram, ctx, page.x2, y, formats[2], score, alpha);
    call(rdram, ctx, time_draw_right, seconds * 60, g::font9, page.x3, y, white, white, white, alpha);
}

// Argument 0 is the view, whose node selects the source of the rows, and argument 1 is the reveal
// as float bits. A shared node shows the save block's table, with a name for each row; other nodes
// show the five bests of their own profile.
void draw_table_page(uint8_t* rdram, portrt::RegisterContext* ctx, const TablePage& page) {
    const uint32_t node = read_u32(rdram, arg_u32(ctx, 0) + l::view_node);
    const uint32_t alpha = reveal_alpha(arg_u32(ctx, 1));
    int32_t y = table_top;
    if (kind_of(rdram, node) == l::kind_shared) {
        const uint32_t table = save_block(rdram) + page.save_table;
        for (uint32_t k = 0; k < table_rows; ++k) {
            const HighScoreEntry row{rdram, table + high_score_row * k};
            // An entry without a score or a time counts as empty. It does not advance y, so the
            // rows close up: with only entries 0 and 2 filled, they appear at 152 and 170.
            if (row.score() == 0 || row.seconds() == 0) continue;
            // The level comes from the entry's total time and total score, not from the score and
            // seconds printed beside it. Time is the first argument.
            const uint32_t level = call(rdram, ctx, skill_level_of, static_cast<uint32_t>(row.time_total()),
                                        static_cast<uint32_t>(row.score_total()))
                                       .v0;
            draw_table_row(rdram, ctx, page, page.shared_formats, y, row.addr(), level, row.score(), row.seconds(),
                           alpha);
            y += table_row_step;
        }
        return;
    }
    const uint32_t profile = read_u32(rdram, node + l::node_profile);
    // A node without a profile has no bests to show, so the page stays empty.
    if (profile == 0) return;
    for (uint32_t k = 0; k < table_rows; ++k) {
        // The score is not stored as such: it is the sum of the two columns at the same index, so
        // 30 lines and 12 rest make 42.
        const uint32_t score = read_u32(rdram, profile + page.lines + 4 * k) + read_u32(rdram, profile + page.rest + 4 * k);
        const uint32_t seconds = read_u32(rdram, profile + page.seconds + 4 * k);
        if (score == 0 || seconds == 0) continue;
        // Unlike the shared table, the level here is worked out from this row's own time and
        // score.
        const uint32_t level = call(rdram, ctx, skill_level_of, seconds, score).v0;
        // The profile's address serves as the name because the name sits at its start; it is the
        // same for each row.
        draw_table_row(rdram, ctx, page, page.profile_formats, y, profile, level, score, seconds, alpha);
        y += table_row_step;
    }
}

// One prompt line: three pieces, white, highlighted, white, each starting
// where the measuring text of the one before ends.
struct PromptPieces {
    // Guest string addresses. measures[i] gives the advance from the start of piece i to piece i +
    // 1; the last piece needs none, hence two measures for three texts.
    uint32_t texts[3];
    uint32_t measures[2];
};
// Four lines from top to bottom: the first and fourth have a highlighted middle piece, the second
// and third are plain white strings.
struct PromptPage {
    PromptPieces first;
    uint32_t second, third;
    PromptPieces fourth;
};
constexpr PromptPage shared_prompt{{{0x800E05AC, 0x800E05BC, 0x800E05C4}, {0x800E05B4, 0x800E05C0}},
                                   0x800E05E0,
                                   0x800E0600,
                                   {{0x800E0614, 0x800E062C, 0x800E0634}, {0x800E0620, 0x800E0630}}};
constexpr PromptPage profile_prompt{{{0x800E0648, 0x800E0658, 0x800E0660}, {0x800E0650, 0x800E065C}},
                                    0x800E067C,
                                    0x800E069C,
                                    {{0x800E06B0, 0x800E06C8, 0x800E06D0}, {0x800E06BC, 0x800E06CC}}};
constexpr int32_t prompt_x = 60, prompt_top = 152, prompt_step = 15;
constexpr uint32_t highlight[3] = {90, 80, 185};

void draw_prompt_pieces(uint8_t* rdram, portrt::RegisterContext* ctx, const PromptPieces& line, int32_t y) {
    int32_t x = prompt_x;
    for (uint32_t i = 0; i < 3; ++i) {
        if (i == 1) {
            draw_text(rdram, ctx, x, y, line.texts[i], highlight[0], highlight[1], highlight[2], 255);
        } else {
            draw_text(rdram, ctx, x, y, line.texts[i], white, white, white, 255);
        }
        // The guard keeps the index inside the two measures. Widths add up in x, so a change to
        // one measuring text shifts the pieces after it too.
        if (i < 2) x += static_cast<int32_t>(call(rdram, ctx, text_width, g::font9, line.measures[i]).v0);
    }
}

}  // namespace

// Applies the volume at once, then writes it into the block before storing; storing first would
// save the previous value.
SKF_GAME_FUNCTION(option_music_volume_set, 0x800A08EC, 0x90) {
    const uint32_t v = read_u8(rdram, arg_u32(ctx, 0) + l::slider_value) * volume_step;
    call(rdram, ctx, music_set_volume, v, g::music_player);
    const uint32_t block = save_block(rdram);
    write_u32(rdram, block + save_music_volume, v);
    call(rdram, ctx, save_block_store, block);
}

// Same order as for music, with its own word in the block.
SKF_GAME_FUNCTION(option_effect_volume_set, 0x800A097C, 0x8C) {
    const uint32_t v = read_u8(rdram, arg_u32(ctx, 0) + l::slider_value) * volume_step;
    call(rdram, ctx, sfx_set_volume, v);
    const uint32_t block = save_block(rdram);
    write_u32(rdram, block + save_effect_volume, v);
    call(rdram, ctx, save_block_store, block);
}

SKF_GAME_FUNCTION(option_music_setting_store, 0x800A0A08, 0x3C) {
    const uint32_t block = save_block(rdram);
    // The setting is a single byte in its global but a full word in the save block, so it is
    // widened here.
    write_u32(rdram, block + save_music_setting, read_u8(rdram, g::music_setting));
    call(rdram, ctx, save_block_store, block);
}

// The choice goes only to the global; unlike the volume options, nothing is saved.
SKF_GAME_FUNCTION(option_game_mode_set, 0x800A286C, 0x10) {
    write_u8(rdram, g::game_mode, read_u8(rdram, arg_u32(ctx, 0) + l::choice_current));
}

SKF_GAME_FUNCTION(option_versus_style_set, 0x800A2A94, 0x10) {
    write_u8(rdram, g::versus_style, read_u8(rdram, arg_u32(ctx, 0) + l::choice_current));
}

// Takes the chosen node into play for player 0, sets up either a solo game or one against the
// computer, then requests the exit and puts the page back to its initial state. The picks must
// come before the list drops its unpicked nodes, and the slot is reset last because node is taken
// from it.
SKF_GAME_FUNCTION(one_player_start, 0x800A2884, 0x210) {
    const uint32_t slot = arg_u32(ctx, 0);
    const uint32_t node = read_u32(rdram, slot + l::slot_node);
    // 1. Only a node player 0 holds, and not the new-name entry, starts play.
    if (node == g::second_static || (read_u8(rdram, node + l::node_kind) & 0x10) == 0) return;
    // 2.
    for (uint32_t i = 0; i < 4; ++i) {
        // All four copies are cleared, not just those used now, so that no identity from an
        // earlier start remains.
        const uint32_t copy = g::profile_copies + l::copy_size * i;
        write_u8(rdram, copy + l::copy_identity_a, 0xFF);
        write_u8(rdram, copy + l::copy_identity_b, 0);
    }
    // 3.
    write_u16(rdram, g::guest_name_used, 0);
    // The list head is the guest node; its kind byte is set afresh before it is picked.
    if (node == g::profile_list_head) set_kind_byte(rdram, g::profile_list_head, l::kind_guest);
    // 4.
    call(rdram, ctx, profile_pick, node, 0u);
    // 5.
    const uint8_t opponent = read_u8(rdram, d::opponent_choice);
    // Choice 0 means no computer player. Other choices are passed on one lower, so choice 3
    // creates the computer player with value 2.
    if (opponent == 0) {
        write_u16(rdram, g::pad_poll_count, 1);
        write_u8(rdram, g::versus_style, 0);
    } else {
        call(rdram, ctx, profile_pick, g::profile_list_head, 1u);  // player 1 plays as a guest
        call(rdram, ctx, cpu_players_create, 2u, static_cast<uint32_t>(read_u8(rdram, d::single_mode_choice)),
             static_cast<uint32_t>(opponent - 1));
        write_u16(rdram, g::pad_poll_count, 2);
        write_u8(rdram, g::versus_style, 2);
        // Marks the second copy, the one after copy 0, as picked.
        write_u8(rdram, g::profile_copies + l::copy_size + l::copy_picked, 1);
    }
    // 6.
    call(rdram, ctx, profile_list_drop_unpicked, g::profile_list_head);
    // 7.
    write_u8(rdram, g::exit_request, 1);
    // 8. Both framebuffers are cleared in this frame's list.
    write_u32(rdram, g::dl_write_ptr, call(rdram, ctx, gfx_clear_framebuffer, read_u32(rdram, g::dl_write_ptr), 0u).v0);
    // Each clear takes the list position and returns the new one. The first result has to be
    // stored before this read, or the second clear would overwrite the first.
    write_u32(rdram, g::dl_write_ptr, call(rdram, ctx, gfx_clear_framebuffer, read_u32(rdram, g::dl_write_ptr), 1u).v0);
    // 9.
    write_u8(rdram, slot + l::slot_sub_state, l::sub_state_refresh);
    // Back to the guest node for the next visit to the page.
    write_u32(rdram, slot + l::slot_node, g::profile_list_head);
    set_kind_byte(rdram, g::second_static, l::kind_new_name);
    set_kind_byte(rdram, g::profile_list_head, l::kind_guest);
    // The mode is copied from the page's own choice only now, when play really starts.
    write_u8(rdram, g::game_mode, read_u8(rdram, d::single_mode_choice));
    write_u8(rdram, slot + l::slot_confirmed, 0);
}

SKF_GAME_FUNCTION(multi_player_start, 0x800A2AA4, 0x388) {
    // Does nothing until the page has raised confirm_ready.
    if (read_u8(rdram, g::confirm_ready) == 0) return;
    // The poll count doubles as the counter of joined players, so it has to start at 0.
    write_u16(rdram, g::pad_poll_count, 0);
    write_u16(rdram, g::guest_name_used, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t node = read_u32(rdram, d::multi_slots + d::slot_size * k + l::slot_node);
        // A slot joins only if its own player holds the node it points at: player 2 needs bit
        // 0x40. Several slots may point at the same node, so the pointer alone proves nothing.
        if ((read_u8(rdram, node + l::node_kind) & (0x10u << k)) == 0) continue;
        call(rdram, ctx, profile_pick, node, k);
        write_u16(rdram, g::pad_poll_count, static_cast<uint16_t>(read_s16(rdram, g::pad_poll_count) + 1));
    }
    // Play needs at least two joined players. Otherwise confirm_ready drops back to 0, so later
    // calls return at once until it is raised again.
    if (read_s16(rdram, g::pad_poll_count) < 2) {
        // Not started: the page stays and polls every controller again.
        write_u8(rdram, g::confirm_ready, 0);
        write_u16(rdram, g::pad_poll_count, 4);
        return;
    }
    write_u8(rdram, d::multi_slots + l::slot_sub_state, l::sub_state_refresh);
    // Must follow the loop above, because it points each slot back at the list head and overwrites
    // the head's holder flags.
    call(rdram, ctx, player_slots_reset);
    write_u8(rdram, g::game_mode, read_u8(rdram, d::multi_mode_choice));
    write_u8(rdram, g::versus_style, read_u8(rdram, d::versus_choice));
    write_u8(rdram, g::exit_request, 1);
}

// Puts the four setup slots back to their opening state, with each one resting on the guest node.
SKF_GAME_FUNCTION(player_slots_reset, 0x800A2E2C, 0xC4) {
    const auto slot = [](uint32_t k) { return d::multi_slots + d::slot_size * k; };
    // Slot 0 starts without an owner, while slots 1 to 3 belong to the players of the same number.
    write_u8(rdram, slot(0) + l::slot_owner, l::nobody);
    for (uint32_t k = 1; k < 4; ++k) write_u8(rdram, slot(k) + l::slot_owner, static_cast<uint8_t>(k));
    write_u8(rdram, slot(0) + l::slot_sub_state, l::sub_state_refresh);
    for (uint32_t k = 0; k < 4; ++k) {
        write_u8(rdram, slot(k) + l::slot_confirmed, 0);
        write_u8(rdram, slot(k) + l::slot_delay, 0);
    }
    for (uint32_t k = 0; k < 4; ++k) write_u32(rdram, slot(k) + l::slot_node, g::profile_list_head);
    // Restores the kinds of the two static nodes and, as whole bytes are written, clears their
    // holder flags.
    set_kind_byte(rdram, g::second_static, l::kind_new_name);
    set_kind_byte(rdram, g::profile_list_head, l::kind_guest);
    write_u8(rdram, g::pak_scan_request, 0);
}

SKF_GAME_FUNCTION(records_page_draw, 0x800A27BC, 0xB0) {
    const uint32_t reveal = arg_u32(ctx, 1);
    // The chosen page draws from the fixed records_view, not from the view passed in, which only
    // supplies the choice. A choice above 3 draws nothing.
    switch (read_u8(rdram, arg_u32(ctx, 0) + l::choice_current)) {
    case 0: call(rdram, ctx, records_summary_page_draw, d::records_view, reveal); break;
    case 1: call(rdram, ctx, records_table_mode0_draw, d::records_view, reveal); break;
    case 2: call(rdram, ctx, records_table_mode1_draw, d::records_view, reveal); break;
    case 3: call(rdram, ctx, records_table_mode2_draw, d::records_view, reveal); break;
    default: break;
    }
}

SKF_GAME_FUNCTION(records_table_mode0_draw, 0x800A0A44, 0x61C) { draw_table_page(rdram, ctx, mode0_page); }

SKF_GAME_FUNCTION(records_table_mode1_draw, 0x800A1060, 0x61C) { draw_table_page(rdram, ctx, mode1_page); }

SKF_GAME_FUNCTION(records_table_mode2_draw, 0x800A167C, 0x61C) { draw_table_page(rdram, ctx, mode2_page); }

// The shared node has just one line, the points counter. A profile gets its name, level and totals
// at the given reveal, and a node with neither draws nothing.
SKF_GAME_FUNCTION(records_summary_page_draw, 0x800A1C98, 0x4B0) {
    const uint32_t node = read_u32(rdram, arg_u32(ctx, 0) + l::view_node);
    const uint32_t alpha = reveal_alpha(arg_u32(ctx, 1));
    if (kind_of(rdram, node) == l::kind_shared) {
        const uint32_t points = call(rdram, ctx, points_counter_get, save_block(rdram)).v0;
        draw_formatted(rdram, ctx, 56, 150, 0x800E0538, points, alpha);
        return;
    }
    const uint32_t p = read_u32(rdram, node + l::node_profile);
    if (p == 0) return;
    const PlayerProfile profile{rdram, p};
    // The name is the start of the profile, so its address is drawn directly without a format.
    draw_text(rdram, ctx, 56, 150, p, white, white, white, alpha);
    draw_formatted(rdram, ctx, 136, 150, 0x800E0550, call(rdram, ctx, profile_skill_level, p).v0 + 1, alpha);
    draw_formatted(rdram, ctx, 56, 169, 0x800E0554, profile.points_total(), alpha);
    draw_formatted(rdram, ctx, 56, 184, 0x800E0568, profile.lines_total(), alpha);
    draw_formatted(rdram, ctx, 56, 199, 0x800E0584, profile.rest_total(), alpha);
    // The last line is derived, not stored: 120 lines and 30 rest show 150, the same sum that the
    // table pages use as score.
    draw_formatted(rdram, ctx, 56, 214, 0x800E059C, profile.lines_total() + profile.rest_total(), alpha);
}

// Picks one of two sets of strings by the node and lays them out alike. The reveal plays no part,
// so the prompts are drawn fully opaque.
SKF_GAME_FUNCTION(records_prompt_draw, 0x800A2148, 0x674) {
    const uint32_t node = read_u32(rdram, arg_u32(ctx, 0) + l::view_node);
    const PromptPage* page = nullptr;
    if (kind_of(rdram, node) == l::kind_shared) {
        page = &shared_prompt;
    } else if (read_u32(rdram, node + l::node_profile) != 0) {
        page = &profile_prompt;
    } else {
        // Without a profile there is nothing for the prompt to refer to, and page would stay null
        // below.
        return;
    }
    // The four lines land at y 152, 167, 182 and 197.
    draw_prompt_pieces(rdram, ctx, page->first, prompt_top);
    draw_text(rdram, ctx, prompt_x, prompt_top + prompt_step, page->second, white, white, white, 255);
    draw_text(rdram, ctx, prompt_x, prompt_top + 2 * prompt_step, page->third, white, white, white, 255);
    draw_prompt_pieces(rdram, ctx, page->fourth, prompt_top + 3 * prompt_step);
}

}  // namespace game
