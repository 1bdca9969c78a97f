/*
 * Runs the guest routines warp_fill_cell_8x8 and warp_fill_cell_lut16 on a warp object built in
 * guest memory and compares the texels they write. Four corner coordinates are interpolated over
 * the cell, each texel's displacement pair is added, and half the result picks a byte of the 128 x
 * 128 source. The 8x8 routine writes that byte; the lut16 routine uses it with a column byte to
 * look up a halfword. The fixture must lay out the object first, and the tests then set corners,
 * displacements and, for lut16, the cell size.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/warp_object.hpp"
#include "gamelib_fixture.hpp"

using namespace game;
using namespace gamelib_test;
using portrt::read_u16;
using portrt::read_u8;
using portrt::write_u32;
using portrt::write_u8;

namespace {

namespace wo = warp_object;

constexpr uint32_t object = 0x80500000;
constexpr uint32_t source = 0x80510000;   // 128 x 128
constexpr uint32_t table = 0x80520000;    // 256 x 256 u16: entry (J, K) = J * 256 + K
// The table takes 256 x 256 x 2 = 0x20000 bytes and ends exactly here, so it can't grow without
// moving this block.
constexpr uint32_t displacement = 0x80540000;
constexpr uint32_t output = 0x80541000;
constexpr uint32_t columns_bytes = 0x80542000;

// One row adds 3 and one column adds 7, modulo 256, so a sample that is off by one in either
// direction gives another byte. Row 32, column 32 gives 96 + 224 = 320, stored as 0x40.
uint8_t source_byte(uint32_t r, uint32_t c) { return static_cast<uint8_t>(r * 3 + c * 7); }

class Warp : public GameLibrary {
protected:
    Warp() {
        load();
        for (uint32_t r = 0; r < 128; ++r)
            for (uint32_t c = 0; c < 128; ++c) write_u8(h.rdram(), source + r * 128 + c, source_byte(r, c));
        for (uint32_t j = 0; j < 256; ++j)
            for (uint32_t k = 0; k < 256; ++k) portrt::write_u16(h.rdram(), table + j * 512 + k * 2, static_cast<uint16_t>(j * 256 + k));
        write_u32(h.rdram(), object + wo::source_image, source);
        write_u32(h.rdram(), object + wo::lut16_table, table);
        write_u32(h.rdram(), object + wo::displacement, displacement);
        write_u32(h.rdram(), object + wo::output, output);
        write_u32(h.rdram(), object + wo::lut16_column, columns_bytes);
        // 0xEE marks output that was not written, which the tests look for right behind a cell.
        portrt::fill_guest(h.rdram(), output, 0xEE, 0x100);
    }
    // Coordinates are 16.16 fixed point, row first and column second, in a range of 0 to 256 over
    // the source: 0x00400000 is 64.0 and samples index 32.
    void corners(std::initializer_list<std::pair<uint32_t, uint32_t>> p) {
        int i = 0;
        for (auto [first, second] : p) {
            write_u32(h.rdram(), object + wo::corner(i, 0), first);
            write_u32(h.rdram(), object + wo::corner(i, 1), second);
            ++i;
        }
    }
    // The displacement pair of texel i used by the golden cells.
    void pattern_displacements(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            // The first byte moves the column by -5 to 5 and the second moves the row by -4 to 4.
            // The remainders repeat after 11 and 9 texels, so no pair occurs twice within 64
            // texels.
            write_u8(h.rdram(), displacement + 2 * i, static_cast<uint8_t>(static_cast<int>((i * 5) % 11) - 5));
            write_u8(h.rdram(), displacement + 2 * i + 1, static_cast<uint8_t>(static_cast<int>((i * 3) % 9) - 4));
        }
    }
    void cell(uint32_t columns, uint32_t rows) {
        write_u32(h.rdram(), object + wo::columns, columns);
        write_u32(h.rdram(), object + wo::cell_texels, columns * rows);
        // The factors are 2^32 divided by the counts, so the shift needs 64 bits. Four columns
        // give 0x40000000, while a count of 1 gives 2^32, which the cast cuts to 0. A count of 0
        // would divide by zero.
        write_u32(h.rdram(), object + wo::column_factor, static_cast<uint32_t>((1ull << 32) / columns));
        write_u32(h.rdram(), object + wo::row_factor, static_cast<uint32_t>((1ull << 32) / rows));
    }
    std::vector<uint8_t> bytes_out(uint32_t n) const {
        std::vector<uint8_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(read_u8(h.rdram(), output + i));
        return v;
    }
    std::vector<uint16_t> halfwords_out(uint32_t n) const {
        std::vector<uint16_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(read_u16(h.rdram(), output + 2 * i));
        return v;
    }
};

TEST_F(Warp, EightByEightCellOfOnePoint) {
    corners({{0x00400000, 0x00400000}, {0x00400000, 0x00400000}, {0x00400000, 0x00400000}, {0x00400000, 0x00400000}});
    portrt::fill_guest(h.rdram(), displacement, 0, 128);
    h.call(warp_fill_cell_8x8, object);
    EXPECT_EQ(bytes_out(64), std::vector<uint8_t>(64, source_byte(32, 32)));
    EXPECT_EQ(read_u8(h.rdram(), output + 64), 0xEE);
}

TEST_F(Warp, EightByEightGoldenCell) {
    corners({{0x00100000, 0x00200000}, {0x00F00000, 0x00400000}, {0x00300000, 0x00E00000}, {0x00C80000, 0x00FF8000}});
    pattern_displacements(64);
    h.call(warp_fill_cell_8x8, object);
    // The first texel can be traced by hand: displacements count four times here, so row 16 - 16 =
    // 0 and column 32 - 20 = 12 sample (0, 6), which holds 42 = 0x2A.
    const std::vector<uint8_t> expected = {
        0x2A, 0xBA, 0x4A, 0x0A, 0x9A, 0x90, 0xEA, 0xE0, 0x0A, 0xC0, 0x4D, 0x43, 0x9A, 0x2A, 0x1D, 0x77,
        0x1A, 0x9D, 0x5A, 0xE7, 0xDA, 0x31, 0x24, 0xB1, 0xC4, 0xAD, 0x37, 0xF1, 0x7E, 0x6E, 0xC2, 0xB5,
        0x0A, 0xBA, 0x44, 0xCE, 0x88, 0x0F, 0xFF, 0x53, 0x1A, 0x9A, 0x51, 0xD8, 0xC5, 0x16, 0xA0, 0x8D,
        0xC4, 0xA7, 0x2E, 0xE2, 0x69, 0x56, 0xA4, 0x91, 0x0A, 0x51, 0x3B, 0xBF, 0x73, 0xF7, 0xE1, 0x2F};
    EXPECT_EQ(bytes_out(64), expected);
}

TEST_F(Warp, LookupCellGolden) {
    corners({{0x00100000, 0x00200000}, {0x00F00000, 0x00400000}, {0x00300000, 0x00E00000}, {0x00C80000, 0x00FF8000}});
    pattern_displacements(12);
    for (uint32_t i = 0; i < 12; ++i) write_u8(h.rdram(), columns_bytes + i, static_cast<uint8_t>(i * 37));
    cell(4, 3);
    EXPECT_EQ(h.call(warp_fill_cell_lut16, object).v0, 0u);
    // Displacements count once here: the first texel samples row (16 - 4) / 2 = 6 and column 27 /
    // 2 = 13, which holds 109 = 0x6D, the high byte. The low bytes are the column bytes i * 37,
    // wrapping to 0x03 at texel 7.
    EXPECT_EQ(halfwords_out(12), (std::vector<uint16_t>{0x6D00, 0xF525, 0x794A, 0xCB6F, 0x7B94, 0xD3B9, 0x46DE,
                                                         0x9B03, 0x6928, 0xA94D, 0x2272, 0x6E97}));
    EXPECT_EQ(read_u16(h.rdram(), output + 24), 0xEEEE);
}

TEST_F(Warp, SamplesOutsideTheSource) {
    // 255.99 still samples row and column 127; a displacement to 256 or
    // beyond, or below 0, leaves the source.
    corners({{0x00FFFFFF, 0x00FFFFFF}, {0x00FFFFFF, 0x00FFFFFF}, {0x00FFFFFF, 0x00FFFFFF}, {0x00FFFFFF, 0x00FFFFFF}});
    portrt::fill_guest(h.rdram(), displacement, 0, 128);
    write_u8(h.rdram(), displacement + 1, 1);     // texel 0: u + 4 in mode 2, u + 1 in mode 1
    write_u8(h.rdram(), displacement + 2, 0xFF);  // texel 1: v - 4 / v - 1, still inside
    h.call(warp_fill_cell_8x8, object);
    // The row becomes 259.99, past 256, and the 8x8 routine writes 0 for it.
    EXPECT_EQ(read_u8(h.rdram(), output), 0);
    // The column becomes 255.99 - 4 = 251.99, and half of that is 125.
    EXPECT_EQ(read_u8(h.rdram(), output + 1), source_byte(127, 125));
    EXPECT_EQ(read_u8(h.rdram(), output + 2), source_byte(127, 127));

    corners({{0x00000000, 0x00000000}, {0x00000000, 0x00000000}, {0x00000000, 0x00000000}, {0x00000000, 0x00000000}});
    write_u8(h.rdram(), displacement + 1, 0);
    write_u8(h.rdram(), displacement + 2, 0xFF);  // texel 1: v = -1
    for (uint32_t i = 0; i < 2; ++i) write_u8(h.rdram(), columns_bytes + i, static_cast<uint8_t>(9 + i));
    // The formula gives 0 for the first source byte, which would look the same as a sample written
    // as 0, so it is replaced by 0x33.
    write_u8(h.rdram(), source, 0x33);
    cell(2, 1);
    h.call(warp_fill_cell_lut16, object);
    EXPECT_EQ(halfwords_out(2), (std::vector<uint16_t>{0x3309, 0x330A}));  // the source's first byte, both times
}

// The cell runs from corners 0 and 1 in its first row towards corners 2 and 3, so equal pairs must
// give eight equal rows.
TEST_F(Warp, RowsRepeatWhenTheEdgesCoincide) {
    corners({{0x00100000, 0x00200000}, {0x00F00000, 0x00400000}, {0x00100000, 0x00200000}, {0x00F00000, 0x00400000}});
    portrt::fill_guest(h.rdram(), displacement, 0, 128);
    h.call(warp_fill_cell_8x8, object);
    const std::vector<uint8_t> out = bytes_out(64);
    for (int row = 1; row < 8; ++row)
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8 * row, out.begin() + 8 * row + 8),
                  std::vector<uint8_t>(out.begin(), out.begin() + 8))
            << row;
    EXPECT_EQ(out[0], source_byte(8, 16));
}

TEST_F(Warp, CellWithoutColumnsEnds) {
    corners({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    // Written directly because cell() divides by the column count. The texel count stays at 16, so
    // the routine has to stop on the columns alone, returning 0 and writing nothing.
    write_u32(h.rdram(), object + wo::columns, 0);
    write_u32(h.rdram(), object + wo::cell_texels, 16);
    EXPECT_EQ(h.call(warp_fill_cell_lut16, object).v0, 0u);
    EXPECT_EQ(read_u16(h.rdram(), output), 0xEEEE);
}

}  // namespace
