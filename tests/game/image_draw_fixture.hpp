#pragma once
// A booted guest for the 2D drawers: the display list captured from
// FrameState's write pointer, images written at scratch addresses with their
// header words at the image format's own offsets, the texture-state cache
// read back as raw guest bytes, and the command words the drawers share.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "game/frame.hpp"
#include "game/image_draw.hpp"
#include "game/kit.hpp"
#include "support/game_data_planter.hpp"
#include "support/display_list.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"

namespace draw_test {

using test_support::DlCommand;
using test_support::DlCommands;

constexpr uint32_t dl_word = game::frame_state::frame_dl_write_ptr;
constexpr uint32_t dl_buffer = 0x80540000;
constexpr uint32_t image_at = 0x80510000;
constexpr uint32_t palette_at = 0x80530000;

// The cache record's bytes as the game lays them out at 0x800D0160.
constexpr uint32_t cache_address = 0x800D0160;
struct RawCache {
    int32_t budget;
    uint16_t format;
    uint8_t red, green, blue, alpha;
    std::array<uint8_t, 24> bytes;
    bool operator==(const RawCache&) const = default;
};
inline RawCache raw_cache(const uint8_t* rdram) {
    RawCache c{portrt::read_s32(rdram, 0x800D0160), portrt::read_u16(rdram, 0x800D0164),
               portrt::read_u8(rdram, 0x800D0168),  portrt::read_u8(rdram, 0x800D016C),
               portrt::read_u8(rdram, 0x800D0170),  portrt::read_u8(rdram, 0x800D0174), {}};
    for (uint32_t i = 0; i < 24; ++i) c.bytes[i] = portrt::read_u8(rdram, cache_address + i);
    return c;
}

// Fixed commands.
constexpr DlCommand pipe_sync{0xE7000000, 0}, load_sync{0xE6000000, 0}, tile_sync{0xE8000000, 0};
constexpr DlCommand lut_none{0xE3001001, 0}, lut_rgba16{0xE3001001, 0x00008000};
constexpr DlCommand decal{0xFCFFFFFF, 0xFFFCF279}, modulate{0xFC119623, 0xFF2FFFFF};
constexpr DlCommand origin{0xE1000000, 0}, unit_steps{0xF1000000, 0x04000400};
inline DlCommand primitive(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return {0xFA000000, r << 24 | g << 16 | b << 8 | a};
}
inline DlCommands palette_load(uint32_t palette) {
    return {{0xFD100000, palette}, tile_sync, {0xF5000100, 0x07000000}, load_sync, {0xF0000000, 0x073FC000}, pipe_sync};
}
inline DlCommands join(std::initializer_list<DlCommands> parts) {
    DlCommands out;
    for (const DlCommands& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class Drawing : public ::testing::Test {
public:  // the tables of drawers reach the harness from lambdas
    Drawing() {
        test_support::GuestHarness::boot_sections(game::translated_sections().desc,
                                                  game::translated_sections().extra);
        // A cache as a previous frame could leave it: format 0 in opaque white.
        plant.tex_state_cache({2048, 0, 255, 255, 255, 255});
        reload();
    }

    // The ROM's data in guest memory again (after planting more), and the
    // capture restarted: the boot copy covers FrameState's pointer word.
    void reload() {
        rom.load_boot_copy(h.rdram());
        capture.restart();
    }

    // An image header written word by word at the format's offsets (+0
    // width, +2 height, +4 format), pixels left as they are.
    void put_image(uint32_t at, uint16_t w, uint16_t hgt, uint16_t format) {
        portrt::write_u16(h.rdram(), at + 0, w);
        portrt::write_u16(h.rdram(), at + 2, hgt);
        portrt::write_u16(h.rdram(), at + 4, format);
    }
    void put_image(uint16_t w, uint16_t hgt, uint16_t format) { put_image(image_at, w, hgt, format); }

    void begin() { h.call(game::sprite_mode_begin, dl_word); }
    void end() { h.call(game::sprite_mode_end, dl_word); }
    void draw(uint32_t image, int32_t x, int32_t y, std::array<int32_t, 4> c = {255, 255, 255, 255},
              uint32_t palette = palette_at) {
        h.call(game::image_draw, dl_word, image, palette, x, y, c[0], c[1], c[2], c[3]);
    }
    void region(uint32_t image, int32_t s0, int32_t t0, int32_t s1, int32_t t1, int32_t x, int32_t y,
                std::array<int32_t, 4> c = {255, 255, 255, 255}) {
        h.call(game::image_region_draw, dl_word, image, s0, t0, s1, t1, x, y, c[0], c[1], c[2], c[3]);
    }
    void scaled(uint32_t image, int32_t x, int32_t y, int32_t sx, int32_t sy,
                std::array<int32_t, 4> c = {255, 255, 255, 255}, uint32_t palette = palette_at) {
        h.call(game::image_draw_scaled, dl_word, image, palette, x, y, c[0], c[1], c[2], c[3], sx, sy);
    }
    void region_scaled(uint32_t image, int32_t uls, int32_t ult, int32_t lrs, int32_t lrt, int32_t x, int32_t y,
                       int32_t sx, int32_t sy, std::array<int32_t, 4> c = {255, 255, 255, 255},
                       uint32_t palette = palette_at) {
        h.call(game::image_region_draw_scaled, dl_word, image, palette, uls, ult, lrs, lrt, x, y, c[0], c[1], c[2],
               c[3], sx, sy);
    }
    void stepped(uint32_t image, std::array<int32_t, 4> rect, int32_t x, int32_t y, int32_t sx, int32_t sy,
                 std::array<int32_t, 4> c = {255, 255, 255, 255}, uint32_t palette = palette_at) {
        h.call(game::image_draw_stepped, dl_word, image, palette, rect[0], rect[1], rect[2], rect[3], x, y, c[0],
               c[1], c[2], c[3], sx, sy);
    }
    DlCommands take() { return capture.take(); }
    RawCache cache() const { return raw_cache(h.rdram()); }

    test_support::GuestHarness h;
    test_support::RomFixture rom;
    test_support::GameDataPlanter plant{rom};
    test_support::DisplayListCapture capture{h.rdram(), dl_word, dl_buffer};
};

}  // namespace draw_test
