// What versus play shows besides the wells: a target indicator and a colour
// bar under each board of a three- or four-player game, and under rule 1 the
// pulsing frame round the common target's board.

#include "game/versus.hpp"

#include "game/boot.hpp"
#include "game/display_list.hpp"
#include "game/error_report.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/math_fixed.hpp"
#include "game/rom_archive.hpp"

namespace game {

namespace {

constexpr uint32_t pipe_sync = 0xE7000000, prim_colour = 0xFA000000;

uint32_t player_count(const uint8_t* rdram) { return read_u8(rdram, versus::player_count); }
uint8_t u8_arg(portrt::RegisterContext* ctx, int n) { return static_cast<uint8_t>(arg_u32(ctx, n)); }
// The writer gets the address of the word holding the list's write position. draw_mark hands the
// same word to image_draw, so commands from both land in one list in call order.
DisplayListWriter frame_list(uint8_t* rdram) { return {rdram, frame_state::frame_dl_write_ptr}; }

// Board x of player h in pixels; the board view keeps it in quarter pixels.
int32_t board_x(const uint8_t* rdram, uint32_t h) {
    const uint32_t player = read_u32(rdram, versus::players + 4 * h);
    return read_s16(rdram, player + versus::board_view_x) >> 2;
}

// A fill rectangle in whole pixels, each coordinate cut to 10 bits.
void fill_rect(const DisplayListWriter& dl, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    // A rectangle coordinate is a 12-bit field with two fraction bits, so whole pixels sit two
    // bits above the fields' bases of 12 and 0. A negative value wraps instead of clipping: -1
    // becomes 1023.
    const auto bits = [](int32_t v, int shift) { return (static_cast<uint32_t>(v) & 0x3FF) << shift; };
    dl.append(0xF6000000 | bits(lrx, 14) | bits(lry, 2), bits(ulx, 14) | bits(uly, 2));
}

// The masks keep a negative or oversized channel from spilling into its neighbours: (255, 128, 0,
// 300) packs to 0xFF80002C, because 300 is 0x12C.
uint32_t rgba(int16_t r, int16_t g, int16_t b, int16_t a) {
    return static_cast<uint32_t>(r & 0xFF) << 24 | static_cast<uint32_t>(g & 0xFF) << 16 |
           static_cast<uint32_t>(b & 0xFF) << 8 | static_cast<uint32_t>(a & 0xFF);
}

// One-cycle, translucent, colour and alpha from the primitive colour.
void overlay_prologue(const DisplayListWriter& dl) {
    // Lets earlier primitives finish before the mode and combiner change. The settings then
    // persist, so callers emit just a new primitive colour between rectangles.
    dl.append(pipe_sync, 0);
    dl.append(0xE3000A01, 0);
    dl.append(0xE200001C, 0x00504240);
    dl.append(0xFCFFFFFF, 0xFFFDF6FB);
}

// The frame's alpha pulses over 32 drawn frames.
void pulse(uint8_t* rdram, portrt::RegisterContext* ctx, const TargetRotation& r) {
    const int32_t sine = static_cast<int32_t>(call(rdram, ctx, sin_fixed, uint32_t{r.angle()}).v0);
    // Only the alpha swings; the other three channels keep their stored values. The shift divides
    // the sine by 512, so a sine of 5120 adds 10 to the base.
    r.set_frame_colour(3, static_cast<int16_t>(versus::pulse_base + (sine >> 9)));
    // Stepped once per call and wrapped at 65536 by the cast, so a second call in the same frame
    // would double the pulse rate.
    r.set_angle(static_cast<uint16_t>(r.angle() + versus::pulse_step));
}

void frame_colour(const DisplayListWriter& dl, const TargetRotation& r) {
    dl.append(prim_colour, rgba(r.frame_colour(0), r.frame_colour(1), r.frame_colour(2), r.frame_colour(3)));
}

// Here colour is the address of three bytes, red, green and blue, not a packed value. The slot
// picks a pair of 16-bit offsets from the record's position: slot 2 reads dx at byte 8 and dy at
// byte 10.
void draw_mark(uint8_t* rdram, portrt::RegisterContext* ctx, const IndicatorRecord& p, uint32_t slot, uint32_t colour) {
    const int32_t dx = read_s16(rdram, versus::slot_offsets + 4 * slot);
    const int32_t dy = read_s16(rdram, versus::slot_offsets + 4 * slot + 2);
    // image_draw can open with a mode or combiner command and puts no sync ahead of it, so the
    // sync is placed here.
    frame_list(rdram).append(pipe_sync, 0);
    call(rdram, ctx, image_draw, frame_state::frame_dl_write_ptr, read_u32(rdram, versus::image), 0u, p.x() + dx,
         p.y() + dy, uint32_t{read_u8(rdram, colour)}, uint32_t{read_u8(rdram, colour + 1)},
         uint32_t{read_u8(rdram, colour + 2)}, 255u);
}

}  // namespace

SKF_GAME_FUNCTION(versus_draw, 0x80072A84, 0xAC) {
    const VersusState v{rdram, read_u32(rdram, versus::state)};
    switch (v.rule()) {
        case VersusState::rule_common:
            // The frame enters the list first, so the bars and marks are drawn over it where they
            // meet.
            call(rdram, ctx, rotation_update_draw, v.at(VersusState::rotation));
            call(rdram, ctx, indicator_set_draw, v.at(VersusState::indicators));
            break;
        case VersusState::rule_none:
        case VersusState::rule_chosen: call(rdram, ctx, indicator_set_draw, v.at(VersusState::indicators)); break;
        default: call(rdram, ctx, fatal_error_report, versus::draw_rule_message, versus::draw_rule_detail); break;
    }
}

// A slot value of 0 means closed and gets a mark from indicator_draw; nonzero slots get none. A
// new record therefore shows one mark, that of its target.
SKF_GAME_FUNCTION(indicator_init, 0x80073130, 0x40) {
    const IndicatorRecord p{rdram, arg_u32(ctx, 0)};
    p.set_shown(1);
    for (uint32_t s = 0; s < 4; ++s) p.set_slot(s, 1);
    p.set_target(u8_arg(ctx, 1));
}

SKF_GAME_FUNCTION(indicator_set_slot, 0x80073178, 0x14) {
    IndicatorRecord{rdram, arg_u32(ctx, 0)}.set_slot(u8_arg(ctx, 1), u8_arg(ctx, 2));
}

// A value of 0 closes the four slots and hides the target mark; 1 brings back the state
// indicator_init leaves, with the target unchanged.
SKF_GAME_FUNCTION(indicator_fill, 0x8007318C, 0x60) {
    const IndicatorRecord p{rdram, arg_u32(ctx, 0)};
    const uint8_t value = u8_arg(ctx, 1);
    for (uint32_t s = 0; s < 4; ++s) call(rdram, ctx, indicator_set_slot, p.addr(), s, uint32_t{value});
    p.set_shown(value);
}

SKF_GAME_FUNCTION(indicator_set_slot_of, 0x80073690, 0x50) {
    const IndicatorSet set{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, indicator_set_slot, set.record(u8_arg(ctx, 1)).addr(), uint32_t{u8_arg(ctx, 2)},
         uint32_t{u8_arg(ctx, 3)});
}

// Takes one player out of the set, or back in with a nonzero value. The slot is also the index of
// that player's own record, so it must be below the count.
SKF_GAME_FUNCTION(indicator_set_close_slot, 0x800736E0, 0xA4) {
    const IndicatorSet set{rdram, arg_u32(ctx, 0)};
    const uint8_t slot = u8_arg(ctx, 1), value = u8_arg(ctx, 2);
    for (uint32_t e = 0; e < set.count(); ++e)
        call(rdram, ctx, indicator_set_slot, set.record(e).addr(), uint32_t{slot}, uint32_t{value});
    call(rdram, ctx, indicator_fill, set.record(slot).addr(), uint32_t{value});
}

SKF_GAME_FUNCTION(indicator_set_fill_all, 0x80073784, 0x78) {
    const IndicatorSet set{rdram, arg_u32(ctx, 0)};
    const uint8_t value = u8_arg(ctx, 1);
    for (uint32_t e = 0; e < set.count(); ++e) call(rdram, ctx, indicator_fill, set.record(e).addr(), uint32_t{value});
}

SKF_GAME_FUNCTION(indicator_set_layout4, 0x800737FC, 0x144) {
    const IndicatorSet set{rdram, arg_u32(ctx, 0)};
    for (uint32_t i = 0; i < 4; ++i) {
        set.record(i).set_x(versus::layout4_x[i]);
        set.record(i).set_y(versus::layout4_y);
        // The table packs three bytes per player, so player 2 starts at byte 6.
        // indicator_bars_draw reads these copies, while indicator_draw goes to the table itself.
        for (uint32_t k = 0; k < 3; ++k) set.set_colour(i, k, read_u8(rdram, versus::player_colours + 3 * i + k));
        set.set_colour(i, 3, versus::colour_alpha);
    }
}

SKF_GAME_FUNCTION(indicator_set_create, 0x80073940, 0x184) {
    const IndicatorSet set{rdram, arg_u32(ctx, 0)};
    const uint32_t players = player_count(rdram);
    // Three players get four records, and anything above 4 is held to 4. The count is stored first
    // because the allocation below reads it back.
    set.set_count(static_cast<uint8_t>(players < 3 ? players : 4));
    set.set_records(call(rdram, ctx, heap_alloc, set.count() * IndicatorRecord::record_size).v0);
    for (uint32_t i = 0; i < set.count(); ++i) call(rdram, ctx, indicator_init, set.record(i).addr(), i);
    switch (set.count()) {
        // These counts need no layout: indicator_set_draw returns before using positions or
        // colours.
        case 1:
        case 2: break;
        case 4: call(rdram, ctx, indicator_set_layout4, set.addr()); break;
        case 3:
            call(rdram, ctx, assert_report, versus::create_three_expr, versus::create_three_file,
                 versus::create_three_line);
            break;
        default:
            call(rdram, ctx, assert_report, versus::create_count_expr, versus::create_count_file,
                 versus::create_count_line);
            break;
    }
    // Has to come after indicator_init, which opens every slot. It closes slot 3 in the four
    // records and the whole of record 3, the place without a player.
    if (players == 3) call(rdram, ctx, indicator_set_close_slot, set.addr(), 3u, 0u);
}

SKF_GAME_FUNCTION(indicator_set_free, 0x80073AC4, 0x84) {
    call(rdram, ctx, heap_free, IndicatorSet{rdram, arg_u32(ctx, 0)}.records());
}

// The target's mark goes last, so it covers a closed mark in the same slot.
SKF_GAME_FUNCTION(indicator_draw, 0x800731EC, 0x204) {
    const IndicatorRecord p{rdram, arg_u32(ctx, 0)};
    for (uint32_t s = 0; s < 4; ++s)
        if (p.slot(s) == 0) draw_mark(rdram, ctx, p, s, versus::closed_colour);
    if (p.shown() != 0) {
        const uint32_t t = p.target();
        draw_mark(rdram, ctx, p, t, versus::player_colours + 3 * t);
    }
}

SKF_GAME_FUNCTION(indicator_bars_draw, 0x800733F0, 0x1E8) {
    const IndicatorSet set{rdram, arg_u32(ctx, 0)};
    const DisplayListWriter dl = frame_list(rdram);
    overlay_prologue(dl);
    // Runs over players, not records: a three-player game has four records but gets three bars.
    for (uint32_t h = 0; h < player_count(rdram); ++h) {
        dl.append(prim_colour, rgba(set.colour(h, 0), set.colour(h, 1), set.colour(h, 2), set.colour(h, 3)));
        const int32_t x = board_x(rdram, h);
        fill_rect(dl, x, versus::bar_top, x + versus::bar_width, versus::bar_bottom);
    }
    dl.append(pipe_sync, 0);
}

SKF_GAME_FUNCTION(indicator_set_draw, 0x800735D8, 0xB0) {
    const IndicatorSet set{rdram, arg_u32(ctx, 0)};
    if (set.count() <= 3) return;
    // The bars set their own mode and combiner, so they go before sprite_mode_begin, not between
    // it and the marks.
    call(rdram, ctx, indicator_bars_draw, set.addr());
    call(rdram, ctx, sprite_mode_begin, frame_state::frame_dl_write_ptr);
    // The fourth record is drawn even with three players: closed throughout, it shows four closed
    // marks and no target mark.
    for (uint32_t i = 0; i < set.count(); ++i) call(rdram, ctx, indicator_draw, set.record(i).addr());
    call(rdram, ctx, sprite_mode_end, frame_state::frame_dl_write_ptr);
}

SKF_GAME_FUNCTION(versus_image_load, 0x80073B48, 0x5C) {
    call(rdram, ctx, wait_frame);
    const uint32_t size = call(rdram, ctx, archive_entry_size, versus::image_archive, versus::image_entry).v0;
    write_u32(rdram, versus::image, call(rdram, ctx, heap_alloc, size).v0);
    call(rdram, ctx, archive_load_entry, versus::image_archive, read_u32(rdram, versus::image), versus::image_entry);
}

SKF_GAME_FUNCTION(versus_image_free, 0x80073BA4, 0x2C) { call(rdram, ctx, heap_free, read_u32(rdram, versus::image)); }

SKF_GAME_FUNCTION(rotation_update_draw, 0x8007434C, 0xAC) {
    const TargetRotation r{rdram, arg_u32(ctx, 0)};
    // A pending pick runs before the drawing, which reads the target afterwards.
    if (r.pick_request() != 0) call(rdram, ctx, rotation_pick, r.addr());
    switch (player_count(rdram)) {
        case 1: break;
        case 2: call(rdram, ctx, rotation_frame_draw_2p, r.addr()); break;
        case 3:
        case 4: call(rdram, ctx, rotation_frame_draw_4p, r.addr()); break;
        default: call(rdram, ctx, fatal_error_report, versus::frame_count_message, versus::frame_count_detail); break;
    }
}

SKF_GAME_FUNCTION(rotation_frame_draw_2p, 0x80073D70, 0x2B4) {
    const TargetRotation r{rdram, arg_u32(ctx, 0)};
    const int32_t x = board_x(rdram, r.target());
    pulse(rdram, ctx, r);
    const DisplayListWriter dl = frame_list(rdram);
    overlay_prologue(dl);
    frame_colour(dl, r);
    constexpr int32_t y = versus::frame2_bottom, w = versus::frame2_width, h = versus::frame2_height;
    constexpr int32_t side = versus::frame_side;
    // The three strips meet at their edges without sharing pixels. The colour is translucent, so
    // an overlap would be blended twice.
    fill_rect(dl, x, y, x + w, y + 2);
    fill_rect(dl, x - side, y - h, x, y + side);
    fill_rect(dl, x + w, y - h, x + w + side, y + side);
    dl.append(pipe_sync, 0);
}

SKF_GAME_FUNCTION(rotation_frame_draw_4p, 0x80074024, 0x328) {
    const TargetRotation r{rdram, arg_u32(ctx, 0)};
    const int32_t x = board_x(rdram, r.target());
    pulse(rdram, ctx, r);
    const DisplayListWriter dl = frame_list(rdram);
    overlay_prologue(dl);
    frame_colour(dl, r);
    constexpr int32_t y = versus::frame4_bottom, w = versus::frame4_width, h = versus::frame4_height;
    constexpr int32_t side = versus::frame_side;
    // There is no floor strip here, unlike the two-player frame; the area between the sides is
    // filled below instead.
    fill_rect(dl, x - side, y - h, x, y + side);
    fill_rect(dl, x + w, y - h, x + w + side, y + side);
    dl.append(pipe_sync, 0);
    // pulse() leaves the fill colour alone, so the inside does not pulse with the sides.
    dl.append(prim_colour, rgba(r.fill_colour(0), r.fill_colour(1), r.fill_colour(2), r.fill_colour(3)));
    fill_rect(dl, x, y - h, x + w, y);
    dl.append(pipe_sync, 0);
}

}  // namespace game
