// Video modes, blanking, framebuffer clears and the reset reaction.
//
// The game masks interrupts around its VI record patches; masking is empty
// here (the VI Thread reads the records on the host side at each retrace), so
// those calls are left out.

#include "game/video.hpp"

#include <array>

#include "game/kit.hpp"
#include "hostos/vi.hpp"

namespace game {

namespace {
// Applies video modes on request and keeps a copy of the record fields a reset has to bring back.
// Requests raise mode_pending, and video_set_mode does its work when it finds the flag raised,
// then lowers it. On the reset side, func_800611E0 saves eight fields of the TV type's record and
// func_800614A8 writes them back, while reset_request_handler picks between the two by the reset
// flag. The TV type also serves as the index into the record tables, so it is checked before each
// such use.
uint32_t tv(const uint8_t* rdram) { return read_u32(rdram, tv_type::address); }
bool known_tv(uint32_t t) { return t == tv_type::ntsc || t == tv_type::mpal || t == tv_type::pal; }

// Hands an 80-byte record to func_80060D10 by value: words 0-3 in a0-a3, the
// rest in the outgoing argument words from sp + 0x10.
void pass_mode_by_value(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t record) {
    // The array has a fixed size so that std::apply can spread it into twenty separate arguments.
    std::array<uint32_t, vi_mode::size / 4> w;
    for (uint32_t i = 0; i < w.size(); ++i) w[i] = read_u32(rdram, record + 4 * i);
    std::apply([&](auto... words) { call(rdram, ctx, func_80060D10, words...); }, w);
}

}  // namespace

// Gathers the words again in their original order into last_mode_copy and marks a mode as pending.
SKF_GAME_FUNCTION(func_80060D10, 0x80060D10, 0x48) {
    for (uint32_t i = 0; i < vi_mode::size / 4; ++i) {
        const uint32_t word = i < 4 ? arg_u32(ctx, static_cast<int>(i)) : stack_arg_u32(rdram, ctx, i);
        write_u32(rdram, video_globals::last_mode_copy + 4 * i, word);
    }
    write_u32(rdram, video_globals::mode_pending, 1);
}

SKF_GAME_FUNCTION(func_8006110C, 0x8006110C, 0x18) { write_u32(rdram, video_globals::mode_pending, 1); }

SKF_GAME_FUNCTION(func_80061124, 0x80061124, 0x10) { write_u32(rdram, video_globals::mode_pending, 1); }

SKF_GAME_FUNCTION(video_set_mode, 0x80060E30, 0x2DC) {
    if (read_u32(rdram, video_globals::mode_pending) == 0) return;
    const uint32_t t = tv(rdram);
    // Stores the record in last_mode_copy without showing it. For PAL this is the whole mode
    // change, as the branch below leaves it out.
    if (known_tv(t)) pass_mode_by_value(rdram, ctx, video_data::initial_modes[t]);
    if (t == tv_type::ntsc || t == tv_type::mpal) {
        const uint32_t mode = video_data::vi_modes[t];
        // The writes below patch the same record that is handed over here.
        call(rdram, ctx, hostos::vi_set_mode_portrt, mode);
        if (t == tv_type::ntsc) {
            write_u32(rdram, mode + vi_mode::width, read_u32(rdram, video_data::ntsc_width));
            write_u32(rdram, mode + vi_mode::x_scale, read_u32(rdram, video_data::x_scale));
            write_u32(rdram, mode + vi_mode::field0_origin, read_u32(rdram, video_data::ntsc_origin));
            write_u32(rdram, mode + vi_mode::field0_y_scale, read_u32(rdram, video_data::ntsc_y_scale));
        } else {
            write_u32(rdram, mode + vi_mode::width, 400);
            write_u32(rdram, mode + vi_mode::x_scale, 0x280);
            write_u32(rdram, mode + vi_mode::field0_origin, 800);
            write_u32(rdram, mode + vi_mode::field1_origin, 800);
            write_u32(rdram, mode + vi_mode::field0_y_scale, 0x50A);
            write_u32(rdram, mode + vi_mode::field1_y_scale, 0x50A);
        }
    }
    call(rdram, ctx, hostos::vi_set_special_features_portrt, 0x42u);  // gamma off, dither filter on
    // Has to come after pass_mode_by_value, since func_80060D10 raises the flag again; cleared
    // earlier, the mode would be set anew on the next call.
    write_u32(rdram, video_globals::mode_pending, 0);
}

// Blanks by setting the horizontal scale to 0 and shows the picture again by restoring it from the
// data. Only the low byte counts, and any value but 1 unblanks. PAL is left untouched.
SKF_GAME_FUNCTION(video_set_blank, 0x80060D58, 0xD8) {
    const bool blank = (arg_u32(ctx, 0) & 0xFF) == 1;
    const uint32_t t = tv(rdram);
    if (t != tv_type::ntsc && t != tv_type::mpal) return;
    write_u32(rdram, video_data::vi_modes[t] + vi_mode::x_scale, blank ? 0 : read_u32(rdram, video_data::x_scale));
}

SKF_GAME_FUNCTION(framebuffers_clear, 0x80061134, 0x64) {
    // Just the product matters: 320 by 240 clears 76800 pixels of two bytes in both buffers. The
    // count is signed, so a product of zero or below clears nothing.
    const int32_t pixels = static_cast<int32_t>(arg_u32(ctx, 0) * arg_u32(ctx, 1));
    for (int32_t i = 0; i < pixels; ++i) {
        write_u16(rdram, framebuffer::address[0] + 2 * static_cast<uint32_t>(i), 0);
        write_u16(rdram, framebuffer::address[1] + 2 * static_cast<uint32_t>(i), 0);
    }
}

SKF_GAME_FUNCTION(reset_request_handler, 0x80061198, 0x48) {
    if (read_u8(rdram, reset_flag_address) != 0) {
        call(rdram, ctx, func_800614A8);
        // Blanking follows the restore so that no field written back can undo the zeroed scale.
        call(rdram, ctx, video_set_blank, 1u);
    } else {
        // Must be zeroed before the call: func_800611E0 calls back here while the type is 1, and
        // the two would otherwise call each other without end.
        write_u32(rdram, reset_type_address, 0);
        call(rdram, ctx, func_800611E0);
    }
}

SKF_GAME_FUNCTION(func_800611E0, 0x800611E0, 0x2C8) {
    if (read_u32(rdram, reset_type_address) == 1) {
        call(rdram, ctx, reset_request_handler);
        return;
    }
    const uint32_t t = tv(rdram);
    if (!known_tv(t)) return;
    // Saves by position: entry k belongs to fields[k], and func_800614A8 relies on the same
    // pairing. A save has to come before the first restore, or the record receives whatever the
    // save area holds.
    for (uint32_t k = 0; k < 8; ++k) {
        write_u32(rdram, video_reset_save::address + 4 * k,
                  read_u32(rdram, video_data::vi_modes[t] + video_reset_save::fields[k]));
    }
}

SKF_GAME_FUNCTION(func_800614A8, 0x800614A8, 0x298) {
    const uint32_t t = tv(rdram);
    if (!known_tv(t)) return;
    // PAL writes into the copy of the last requested record, which the VI never reads.
    const uint32_t record = t == tv_type::pal ? video_globals::last_mode_copy : video_data::vi_modes[t];
    for (uint32_t k = 0; k < 8; ++k) {
        write_u32(rdram, record + video_reset_save::fields[k], read_u32(rdram, video_reset_save::address + 4 * k));
    }
}

}  // namespace game
