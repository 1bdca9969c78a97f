#pragma once
// Drawn pieces of one player: the falling-piece fixture with the player's
// BlockTransform and NextQueue globals set, a sine table of exact quarter
// turns, and recorders in place of the block sprite routines, which note
// each call with its arguments and, for a sprite draw, the pose and the
// sprite's flags byte as the drawing saw them; the block size setter keeps
// the size and the screen-to-grid conversion hands the point back unchanged.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "game/block_draw.hpp"
#include "game/piece_graphic.hpp"
#include "piece_fixture.hpp"

namespace graphic_test {

using namespace piece_test;
// The block routines by guest address, which names them in the log.
namespace bc {
inline constexpr uint32_t block_sprite_init = 0x800702E4, block_sprite_set_colours = 0x80070820;
inline constexpr uint32_t block_sprite_fade_colours = 0x80070860, block_sprite_copy = 0x80070398;
inline constexpr uint32_t block_sprite_update = 0x80070528, block_sprite_draw = 0x8006FE38;
inline constexpr uint32_t block_set_alpha = 0x80070D30, block_batch_begin = 0x80070EC8;
inline constexpr uint32_t block_batch_end = 0x80070F70, block_place_mode_set = 0x8007116C;
inline constexpr uint32_t block_transform_set_size = 0x80070D00, block_screen_xy_to_grid = 0x8007104C;
}  // namespace bc

inline constexpr uint32_t transform = player + 0x7D0;
inline constexpr uint32_t next_queue_at = player + 0x12A0;
inline constexpr uint32_t sine_table = 0x8011F270;

struct BlockCall {
    uint32_t vram, a0, a1, a2;
    int16_t pose[9];      // the pose of a sprite draw
    uint8_t sprite_flags; // the sprite's flags byte at its draw
    uint16_t block_size;  // the transform's block size at the call
};
inline std::vector<BlockCall> block_log;

template <uint32_t Vram>
void record_block_call(uint8_t* rdram, portrt::RegisterContext* ctx) {
    BlockCall c{Vram, portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2), {}, 0,
                portrt::read_u16(rdram, transform + 6)};
    if (Vram == bc::block_sprite_draw) {
        for (uint32_t i = 0; i < 9; ++i) c.pose[i] = portrt::read_s16(rdram, c.a1 + 2 * i);
        c.sprite_flags = portrt::read_u8(rdram, c.a0 + 1);
    }
    // The block size the next draw uses, as the real setter keeps it.
    if (Vram == bc::block_transform_set_size) portrt::write_u16(rdram, transform + 6, static_cast<uint16_t>(c.a0));
    // Screen points come back unchanged, so a test sees what was asked.
    if (Vram == bc::block_screen_xy_to_grid) {
        portrt::write_u16(rdram, c.a0, static_cast<uint16_t>(c.a1));
        portrt::write_u16(rdram, c.a0 + 2, static_cast<uint16_t>(c.a2));
    }
    block_log.push_back(c);
}

class Graphic : public Piece {
protected:
    Graphic() {
        uint8_t* m = rdram();
        portrt::write_u32(m, game::piece_graphic_data::current_transform, transform);
        portrt::write_u16(m, transform + 6, 256);
        portrt::write_u32(m, 0x8011FB80, next_queue_at);
        for (uint32_t i = 0; i < 1024; ++i)
            portrt::write_u16(m, sine_table + 2 * i,
                              static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::sin(i * M_PI / 512) * 16384))));
        install<bc::block_sprite_init>(game::block_sprite_init);
        install<bc::block_sprite_set_colours>(game::block_sprite_set_colours);
        install<bc::block_sprite_fade_colours>(game::block_sprite_fade_colours);
        install<bc::block_sprite_copy>(game::block_sprite_copy);
        install<bc::block_sprite_update>(game::block_sprite_update);
        install<bc::block_sprite_draw>(game::block_sprite_draw);
        install<bc::block_set_alpha>(game::block_set_alpha);
        install<bc::block_batch_begin>(game::block_batch_begin);
        install<bc::block_batch_end>(game::block_batch_end);
        install<bc::block_place_mode_set>(game::block_place_mode_set);
        install<bc::block_transform_set_size>(game::block_transform_set_size);
        install<bc::block_screen_xy_to_grid>(game::block_screen_xy_to_grid);
        block_log.clear();
    }
    // Replaced as a mod would, so direct calls and lookups both reach the recorder.
    template <uint32_t Vram>
    void install(portrt::GuestFunction* function) {
        block_patches.add(function, record_block_call<Vram>);
    }
    std::vector<BlockCall> calls_to(uint32_t vram) const {
        std::vector<BlockCall> out;
        for (const BlockCall& c : block_log)
            if (c.vram == vram) out.push_back(c);
        return out;
    }
    std::vector<uint32_t> call_order() const {
        std::vector<uint32_t> out;
        for (const BlockCall& c : block_log) out.push_back(c.vram);
        return out;
    }
    // Sets a graphic up through the game's set-up.
    void init_graphic(uint32_t g, uint8_t kind, int x, int y, int px, int py, uint16_t angle, uint8_t alpha = 255) {
        h.call(game::piece_graphic_init, g, game::PieceShape::of_kind(rdram(), kind), game::piece::pack(x, y),
               game::piece::pack(px, py), uint32_t{angle}, uint32_t{alpha});
    }
    test_support::FunctionPatches block_patches;
};

}  // namespace graphic_test
