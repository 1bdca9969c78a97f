/*
 * Lays out guest memory for tests that run the computer player's routines. The constructor writes
 * shapes, weights and tables through rom, calls load(), then makes the heap, the current piece and
 * an empty board copy through guest memory. Tests draw a stack with board() or put(), pick a piece
 * with set_piece(), and read cells back with state() or three(). The cell helpers follow the board
 * copy pointer afresh on each access, so that pointer must be set before they are used.
 */
#pragma once
// The computer player's world in guest memory: a heap, the board copy, a
// current piece at a scratch PieceRecord, synthetic trial shapes (every
// block at or above the reference row, so the open zone starts at row 0),
// weights, the level table and the custom triple.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../gamelib_fixture.hpp"
#include "game/cpu_player.hpp"
#include "game/heap.hpp"
#include "game/piece.hpp"
#include "portrt/functions.hpp"
#include "support/function_patch.hpp"

namespace cpu_test {

using portrt::read_s16;
using portrt::read_s8;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using portrt::write_u8;

inline constexpr uint32_t piece = 0x80400830;   // scratch PieceRecord
inline constexpr uint32_t shapes = 0x800D1000;  // PieceShape per kind, 32 bytes each
inline constexpr uint32_t scratch = 0x80480000;

struct Shape {
    // Offsets from the reference cell. Row numbers grow downwards, so bar_up with dy 0 to -3
    // covers rows 7 to 10 when the reference row is 10.
    int8_t dx[4], dy[4];
};
inline constexpr Shape square{{0, 1, 0, 1}, {0, 0, -1, -1}};
inline constexpr Shape bar_flat{{-1, 0, 1, 2}, {0, 0, 0, 0}};
inline constexpr Shape bar_up{{0, 0, 0, 0}, {0, -1, -2, -3}};
inline constexpr Shape step{{0, 0, 1, 1}, {-2, -1, -1, 0}};
inline constexpr uint8_t kind_square = 0, kind_bar = 1, kind_step = 2;

// Level table {flags, crowding, delay} per level, and the custom triple.
inline constexpr uint8_t levels[5][3] = {{0x01, 50, 10}, {0x02, 60, 8}, {0x48, 70, 6}, {0x08, 80, 4}, {0x80, 90, 2}};
inline constexpr uint8_t custom[3] = {0x0B, 33, 7};

class Cpu : public gamelib_test::GameLibrary {
protected:
    Cpu() {
        for (uint32_t k = 0; k < 7; ++k) {
            for (uint32_t r = 0; r < 4; ++r) {
                Shape s = square;
                // Odd rotations stand the bar up and even ones lay it flat; the step looks the
                // same in all four rotations, and kinds 3 to 6 stay squares.
                if (k == kind_bar) s = (r & 1) ? bar_up : bar_flat;
                if (k == kind_step) s = step;
                for (uint32_t b = 0; b < 4; ++b) {
                    rom.u8(game::cpu_score::shape(k, r) + b, static_cast<uint8_t>(s.dx[b]));
                    rom.u8(game::cpu_score::shape(k, r) + 4 + b, static_cast<uint8_t>(s.dy[b]));
                }
            }
            rom.u32(game::piece::shape_table + 4 * k, shapes + 32 * k);
            rom.u8(shapes + 32 * k + 0x1E, 0);
        }
        for (uint32_t i = 0; i < 4; ++i) rom.u8(game::cpu_score::window_row_weight + i, static_cast<uint8_t>(i + 1));
        for (uint32_t i = 0; i < 5; ++i) rom.u8(game::cpu_score::full_row_bonus + i, static_cast<uint8_t>(10 * i));
        for (uint32_t i = 0; i < 20; ++i) rom.u8(game::cpu_score::board_row_weight + i, static_cast<uint8_t>(i));
        for (uint32_t l = 0; l < 5; ++l)
            for (uint32_t i = 0; i < 3; ++i) rom.u8(game::cpu_player::level_table + 3 * l + i, levels[l][i]);
        for (uint32_t i = 0; i < 3; ++i) rom.u8(game::cpu_player::custom_triple + i, custom[i]);
        load();
        h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
        write_u32(m(), game::piece::current, piece);
        set_piece(kind_square, 5, 0, 0);
        // This must come before clear_copy(), which writes through the pointer to the copy.
        h.call(game::cpu_board_copy_create);
        clear_copy();
    }
    uint8_t* m() { return h.rdram(); }
    uint32_t copy() { return read_u32(m(), game::cpu_player::board_copy_pointer); }
    uint32_t cell(int r, int c) { return copy() + game::cpu_copy::cell(r, c); }
    // Three bytes of a copy cell, first byte highest.
    uint32_t three(uint32_t at) {
        // A default put() cell, with state 9, kind 3 and a zero third byte, reads as 0x090300.
        return (read_u8(m(), at) << 16) | (read_u8(m(), at + 1) << 8) | read_u8(m(), at + 2);
    }
    uint8_t state(int r, int c) { return read_u8(m(), cell(r, c)); }
    void put(int r, int c, uint8_t s = game::cpu_copy::block, uint8_t kind = 3) {
        write_u8(m(), cell(r, c), s);
        write_u8(m(), cell(r, c) + 1, kind);
        write_u8(m(), cell(r, c) + 2, 0);
    }
    void clear_copy() {
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 10; ++c) put(r, c, game::cpu_copy::empty, 7);
    }
    // Rows of the copy as text, top to bottom: '.' empty, '#' block.
    void board(const std::vector<std::string>& rows) {
        clear_copy();
        // Short boards rest on the floor: two strings start at 20 - 2 = 18 and fill rows 18 and
        // 19. Each string needs at least ten characters, and there may be at most 20 strings.
        const int first = 20 - static_cast<int>(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (int c = 0; c < 10; ++c)
                if (rows[i][c] == '#') put(first + static_cast<int>(i), c);
    }
    void set_piece(uint8_t kind, int8_t column, int8_t row, uint8_t rotation) {
        write_u8(m(), piece + 0x13, kind);
        write_u8(m(), piece + 0x11, static_cast<uint8_t>(column));
        write_u8(m(), piece + 0x12, static_cast<uint8_t>(row));
        write_u8(m(), piece + 0x0A, rotation);
    }
    void create_ranked() { h.call(game::cpu_ranked_create); }
    // Two reads are needed: the global leads to a holder whose first word is the list's address.
    // Call create_ranked() first.
    uint32_t ranked() { return read_u32(m(), read_u32(m(), game::cpu_player::ranked_pointer)); }

    test_support::FunctionPatches patches;
};

}  // namespace cpu_test
