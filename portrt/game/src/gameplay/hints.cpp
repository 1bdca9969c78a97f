// The landing-shadow hints: does the shadow's landing complete a 4 x 4 square
// on the board copy, and is there a slot near it that only a turn can enter.

#include <algorithm>

#include "game/cpu_plan.hpp"
#include "game/piece.hpp"

namespace game {

namespace {


constexpr int32_t whole_square = 4;

// True when some window holding the trial cell area around (column, r) is a
// finished square of four whole pieces.
bool window_completed(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t column, int32_t r) {
    GuestFrame frame(ctx, 8);
    const uint32_t mixed = frame.addr(0), count = frame.addr(1), mask = frame.addr(2);
    for (int32_t y = std::max(r - 3, 0); y <= r; ++y) {
        for (int32_t x = std::max(column - 3, 0); x <= column; ++x) {
            const uint32_t viable = call(rdram, ctx, square_window_check, static_cast<uint32_t>(x & 0xFF),
                                         static_cast<uint32_t>(y & 0xFF), mixed, count, mask)
                                        .v0;
            if (viable != 0 && read_u8(rdram, count) == whole_square) return true;
        }
    }
    return false;
}

}  // namespace

SKF_GAME_FUNCTION(hint_square_completion, 0x8003DDA8, 0x1F8) {
    const uint32_t column = arg_u32(ctx, 0) & 0xFF;
    const int32_t landing_row = static_cast<int8_t>(arg_u32(ctx, 1));
    const uint32_t rotation = arg_u32(ctx, 2) & 0xFF;
    {
        // The top row the copy reports is not needed here.
        GuestFrame frame(ctx, 8);
        call(rdram, ctx, cpu_board_copy_take, frame.addr(0));
    }
    const uint32_t kind_mode = cpu_copy::place, erase_mode = cpu_copy::erase;
    bool found = false;
    for (int32_t r = landing_row - 1; r <= landing_row + 3 && !found; ++r) {
        const auto row = static_cast<uint32_t>(static_cast<int8_t>(r));
        if (call(rdram, ctx, cpu_trial_can_budge, column, row, rotation).v0 == 0) continue;
        if (call(rdram, ctx, cpu_trial_fits, column, row, rotation).v0 == 0) continue;
        call(rdram, ctx, cpu_trial_stamp, column, row, rotation, kind_mode);
        found = window_completed(rdram, ctx, static_cast<int32_t>(column), static_cast<int8_t>(r));
        call(rdram, ctx, cpu_trial_stamp, column, row, rotation, erase_mode);
    }
    set_result(ctx, found ? 1 : 0);
}

SKF_GAME_FUNCTION(hint_tight_rotation, 0x8003DBC0, 0x1E8) {
    const int8_t landing_row = static_cast<int8_t>(arg_u32(ctx, 1));
    const PieceRecord p = PieceRecord::current(rdram);
    if (p.state() != piece::falling) {
        set_result(ctx, 0);
        return;
    }
    const auto can_move = [&](int32_t dx, int32_t dy, int32_t turn) {
        return call(rdram, ctx, piece_can_move, p.addr(), dx, dy, turn).v0 != 0;
    };
    const int32_t d = static_cast<int8_t>(landing_row - p.row());
    for (int32_t dy = d - 1; dy <= d + 1; ++dy) {
        if (!can_move(0, dy, 0)) continue;
        for (const int32_t turn : {-2, -1, 1}) {
            if (!can_move(0, dy, turn)) continue;
            if (can_move(-1, dy, turn) || can_move(1, dy, turn) || can_move(0, dy - 1, turn) ||
                can_move(0, dy + 1, turn))
                continue;
            set_result(ctx, 1);
            return;
        }
    }
    set_result(ctx, 0);
}

}  // namespace game
