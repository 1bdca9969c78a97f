/*
 * Makes up game data for tests and writes it into a ROM fixture at the addresses where the game's
 * tables live. Some functions only build bytes or maps of archive entries and leave the ROM alone;
 * the others write through the shared rom_. The two meet in image_archive and animation_archive,
 * which take a finished map and hand it to archive. Much of the content follows from a seed or a
 * small formula, so a test can work out the expected bytes itself. Order matters where two
 * functions write the same field: computer_player may replace spawn columns that piece_data
 * plants.
 */
#include "support/game_data_planter.hpp"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

#include "game/anim_set.hpp"
#include "game/fe_pages.hpp"
#include "game/block_tiles.hpp"
#include "game/cpu_plan.hpp"
#include "game/font.hpp"
#include "game/format.hpp"
#include "game/particles.hpp"
#include "game/hold_box.hpp"
#include "game/next_queue.hpp"
#include "game/piece.hpp"
#include "game/rect_draw.hpp"
#include "game/image_draw.hpp"
#include "game/rom_archive.hpp"
#include "game/warp_object.hpp"

namespace test_support {

namespace {
// Stores the high byte first, the byte order of the game's data, whatever the host uses. The
// vector must already reach at + 1.
void put_u16(std::vector<uint8_t>& out, std::size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
}
}  // namespace

// An i4 row packs two texels into a byte and rounds up, so a width of 5 takes 3 bytes. Formats not
// named here count as one byte per texel.
uint32_t GameDataPlanter::row_bytes(uint16_t width, uint16_t format) {
    switch (format) {
        case game::image_format::rgba16: return 2u * width;
        case game::image_format::i4: return (width + 1u) / 2;
        default: return width;
    }
}

// Puts the header before the pixels. The size follows from width, height and format alone: a
// shorter span leaves zeros at the end, and a longer one is cut off.
std::vector<uint8_t> GameDataPlanter::image(uint16_t width, uint16_t height, uint16_t format,
                                            std::span<const uint8_t> pixels) {
    const std::size_t size = std::size_t{row_bytes(width, format)} * height;
    std::vector<uint8_t> out(game::ImageHeader::header_size + size, 0);
    put_u16(out, game::ImageHeader::width_offset, width);
    put_u16(out, game::ImageHeader::height_offset, height);
    put_u16(out, game::ImageHeader::format_offset, format);
    std::copy_n(pixels.begin(), std::min(size, pixels.size()), out.begin() + game::ImageHeader::header_size);
    return out;
}

std::vector<uint8_t> GameDataPlanter::image(uint16_t width, uint16_t height, uint16_t format, uint8_t seed) {
    std::vector<uint8_t> pixels(std::size_t{row_bytes(width, format)} * height);
    // The byte wraps at 256. As 7 is odd, 256 bytes in a row are all different before the pattern
    // repeats, which makes a shifted or misread texel show up.
    for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(k * 7 + seed);
    return image(width, height, format, pixels);
}

std::vector<uint8_t> GameDataPlanter::palette(uint8_t seed) {
    std::vector<uint8_t> out(game::image_format::palette_bytes);
    // With seed 5, colour 1 is 0x0106 and colour 2 is 0x020B, stored high byte first by put_u16.
    for (uint32_t i = 0; i < game::image_format::palette_colours; ++i)
        put_u16(out, 2 * i, static_cast<uint16_t>(i * 0x0101 + seed));
    return out;
}

// Stacks the glyph cells from top to bottom in one image. The first row of a cell tells the
// glyph's width by its run of ink texels, and the rows below are filler. Throws for a format
// without whole-byte texels, a glyph wider than its cell or a strip too tall for the 16-bit
// height.
std::vector<uint8_t> GameDataPlanter::font_strip(uint16_t cell_width, uint16_t cell_height,
                                                 std::span<const uint8_t> glyph_widths, uint16_t format) {
    if (format != game::image_format::ia8 && format != game::image_format::ci8)
        throw std::invalid_argument("a font strip has one byte per texel: format 2 or 3");
    constexpr uint8_t empty = 0xF0, ink = 0x5A;
    const std::size_t cell = std::size_t{cell_width} * cell_height;
    std::vector<uint8_t> pixels(cell * glyph_widths.size());
    for (std::size_t g = 0; g < glyph_widths.size(); ++g) {
        if (glyph_widths[g] > cell_width) throw std::invalid_argument("glyph wider than its cell: " + std::to_string(g));
        uint8_t* c = pixels.data() + g * cell;
        // A glyph 3 wide in a cell of 8 gives 5A 5A 5A F3 F4 F5 F6 F7: the empty texels keep the
        // high digit F, while the low digit follows the column.
        for (uint32_t x = 0; x < cell_width; ++x) c[x] = x < glyph_widths[g] ? ink : static_cast<uint8_t>(empty + (x & 0xF));
        // Starts at the second row and stays below 0xF0, so no filler texel can be taken for an
        // empty one of the width row. Adding g makes neighbouring cells differ.
        for (std::size_t k = cell_width; k < cell; ++k) c[k] = static_cast<uint8_t>((g + k) % 0xF0);
    }
    const uint32_t height = static_cast<uint32_t>(cell_height * glyph_widths.size());
    if (height > 0xFFFF) throw std::invalid_argument("font strip taller than an image can be");
    return image(cell_width, static_cast<uint16_t>(height), format, pixels);
}

// Fills a square of source_side texels without an image header, unlike the results of image.
std::vector<uint8_t> GameDataPlanter::warp_source(uint8_t seed) {
    std::vector<uint8_t> texels(game::warp_object::source_side * game::warp_object::source_side);
    for (std::size_t k = 0; k < texels.size(); ++k) texels[k] = static_cast<uint8_t>((k * 13 + seed) & 0xFF);
    return texels;
}

// Builds the warp object's source and the font strips, from entry_first up to and including
// entry_large.
std::map<uint32_t, PlantedEntry> GameDataPlanter::font_entries(uint16_t cell_width, uint16_t cell_height,
                                                               std::span<const uint8_t> glyph_widths) {
    const auto strip = [&](std::size_t glyphs) {
        // Glyphs beyond the given widths are 2 wide, so a cell narrower than that makes font_strip
        // throw as soon as one is needed. Surplus widths are dropped.
        std::vector<uint8_t> widths(glyphs, 2);
        std::copy_n(glyph_widths.begin(), std::min(glyphs, glyph_widths.size()), widths.begin());
        return font_strip(cell_width, cell_height, widths);
    };
    std::map<uint32_t, PlantedEntry> entries;
    entries[game::warp_object::effect_source_entry] = {warp_source(), false};
    // These entries share the small glyph count. Only the first of them is packed, so a reader
    // meets both packed and plain strips.
    for (uint32_t e = game::font_data::entry_first; e < game::font_data::entry_large; ++e)
        entries[e] = {strip(game::font_data::glyphs_small), e == game::font_data::entry_first};
    entries[game::font_data::entry_large] = {strip(game::font_data::glyphs_large), true};
    return entries;
}

// Image and palette get the same seed. The image is packed and the palette is not, so loading a
// pair takes both paths.
std::map<uint32_t, PlantedEntry> GameDataPlanter::paletted_pair(uint32_t image_entry, uint32_t palette_entry,
                                                                uint16_t width, uint16_t height, uint8_t seed) {
    return {{image_entry, {image(width, height, game::image_format::ci8, seed), true}},
            {palette_entry, {palette(seed), false}}};
}

std::map<uint32_t, PlantedEntry> GameDataPlanter::title_logo(uint16_t width, uint16_t height) {
    return paletted_pair(75, 76, width, height, 5);
}

// Builds the five entries 67 to 71 from the backdrop formulas: shade and height maps of 200 by
// 150, a 128 by 128 texture and two strips of 768 bytes. Only the height map is packed.
std::map<uint32_t, PlantedEntry> GameDataPlanter::text_page_backdrop() {
    constexpr uint32_t w = 200, h = 150;
    std::vector<uint8_t> shade(w * h), heights(w * h), texture(128 * 128), strip_a(768), strip_b(768);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Both maps are stored row by row, so the point (3, 2) is at 200 * 2 + 3 = 403.
            shade[w * y + x] = backdrop_shade(x, y);
            heights[w * y + x] = backdrop_height(x, y);
        }
    }
    for (uint32_t k = 0; k < texture.size(); ++k) texture[k] = backdrop_texel(k);
    for (uint32_t k = 0; k < 768; ++k) {
        strip_a[k] = backdrop_strip(0, k);
        strip_b[k] = backdrop_strip(1, k);
    }
    return {{67, {shade, false}}, {68, {strip_a, false}}, {69, {heights, true}}, {70, {texture, false}},
            {71, {strip_b, false}}};
}

// The span's type fixes the map at 160 bytes. The step is signed and keeps its two's complement
// bits in the halfword.
void GameDataPlanter::text_maps(std::span<const uint8_t, 160> main_map, int16_t width_scaled_step) {
    rom_.bytes(game::font_data::main_map, main_map);
    rom_.u16(game::font_data::width_scaled_step, static_cast<uint16_t>(width_scaled_step));
}

// Turns the sparse map into a gapless list, as an entry's position is its number. Numbers missing
// from the map become default entries.
void GameDataPlanter::archive(uint32_t base, uint32_t limit, const std::map<uint32_t, PlantedEntry>& entries) {
    // The map is sorted, so its last key is the highest: with only 67 to 71 given, the list has 72
    // places. An empty map has no last key and gives an empty list.
    std::vector<test_support::RomFixture::ArchiveEntry> all(entries.empty() ? 0 : entries.rbegin()->first + 1);
    for (const auto& [index, e] : entries) all[index] = {e.data, e.packed};
    const uint32_t end = rom_.archive(base, all);
    // An archive may end exactly at the limit. The length is known only after writing, so the ROM
    // has already been changed when this throws.
    if (end > limit) throw std::length_error("planted archive runs into the next one");
}

// The start of the animation archive is the limit here. Each call writes from the same base, so
// entries from several helpers belong in one map passed once.
void GameDataPlanter::image_archive(const std::map<uint32_t, PlantedEntry>& entries) {
    archive(game::rom_archive::images, game::rom_archive::animations, entries);
}

void GameDataPlanter::animation_archive(const std::map<uint32_t, PlantedEntry>& entries) {
    archive(game::rom_archive::animations, game::rom_archive::sound_banks, entries);
}

// Field widths differ: the budget is a word, the format a halfword and each colour part a single
// byte.
void GameDataPlanter::tex_state_cache(const TexStateCacheBoot& boot) {
    using game::TexStateCache;
    rom_.u32(TexStateCache::address + TexStateCache::budget_offset, static_cast<uint32_t>(boot.budget));
    rom_.u16(TexStateCache::address + TexStateCache::format_offset, static_cast<uint16_t>(boot.format));
    rom_.u8(TexStateCache::address + TexStateCache::red_offset, boot.red);
    rom_.u8(TexStateCache::address + TexStateCache::green_offset, boot.green);
    rom_.u8(TexStateCache::address + TexStateCache::blue_offset, boot.blue);
    rom_.u8(TexStateCache::address + TexStateCache::alpha_offset, boot.alpha);
}

// Plants the rule numbers and the texts at fixed addresses. The handicap rows are single bytes
// from 0x800CFF00, with 0x60 bytes of room before speed_gain at 0x800CFF60.
void GameDataPlanter::player_rules(const PlayerRulesData& data) {
    for (uint32_t h = 0; h < data.handicap_rows.size(); ++h) rom_.u8(0x800CFF00 + h, data.handicap_rows[h]);
    rom_.f32(0x800DCD94, data.base_speed);
    rom_.f32(0x800CFF60, data.speed_gain);
    rom_.string(0x800DCD90, "%d");
    // Each text fits the room up to the next one.
    const std::pair<uint32_t, const char*> texts[] = {
        {0x800DCDA0, "kind < 3"},        {0x800DCDB0, "endseq.c"},        {0x800DCDC0, "bad state"},
        {0x800DCDD0, "endseq.c"},        {0x800DD640, "row < 20"},        {0x800DD65C, "lines.c"},
        {0x800DD670, "no free square"},  {0x800DD680, "square_create"},   {0x800DD694, "bad square type"},
        {0x800DD6AC, "square_colour_set"}, {0x800DD6C8, "corner outside"}, {0x800DD6E8, "test"},
        {0x800DD6F0, "bad highlight size"}, {0x800DD714, "highlight"},
    };
    // A text needs one byte beyond its letters: "kind < 3" takes 9 of the 16 bytes before
    // 0x800DCDB0. A longer replacement has to be checked against the next address in the table.
    for (const auto& [at, text] : texts) rom_.string(at, text);
}

void GameDataPlanter::format_tables() {
    using namespace game;
    rom_.text(format_data::space_run, std::string(32, ' '));
    rom_.text(format_data::zero_run, std::string(32, '0'));
    rom_.text(format_data::digits, "0123456789abcdef");
    rom_.text(format_data::digits_upper, "0123456789ABCDEF");
    rom_.string(format_data::qualifiers, "hlL");
    rom_.string(format_data::flag_chars, " +-#0");
    // Runs parallel to the letters " +-#0" planted above: place 2 is '-' and holds the left flag.
    // Changing the order of one means changing the other.
    const uint32_t flag_bits[] = {format_flag::space, format_flag::plus, format_flag::left, format_flag::alt,
                                  format_flag::zero};
    for (uint32_t i = 0; i < 5; ++i) rom_.u32(format_data::flag_bits + 4 * i, flag_bits[i]);
    double p = 10.0;
    // Each entry is the square of the one before: 10, 100, 1e4, 1e8 and so on up to 1e256 in the
    // ninth. The squaring after that one overflows to infinity but is never stored.
    for (uint32_t i = 0; i < 9; ++i, p *= p) rom_.f64(format_data::powers_of_ten + 8 * i, p);
    rom_.text(format_data::nan_text, "NaN");
    rom_.text(format_data::inf_text, "Inf");
    rom_.string(format_data::zero_digits, "0");
    rom_.f64(format_data::group_factor, 1e8);
}

// Plants the versus slots, their colours, two colour tables and the texts. Signed values are
// stored as their two's complement bits.
void GameDataPlanter::versus_play() {
    for (uint32_t s = 0; s < 4; ++s) {
        // Four slots of two halfwords fill 0x800D05E0 to 0x800D05EF. Four colours of three bytes
        // follow directly and end at 0x800D05FB, just before the closed slot's colour, so a fifth
        // slot would overwrite its neighbours.
        rom_.u16(0x800D05E0 + 4 * s, static_cast<uint16_t>(versus_slot_offsets[s][0]));
        rom_.u16(0x800D05E0 + 4 * s + 2, static_cast<uint16_t>(versus_slot_offsets[s][1]));
        for (uint32_t k = 0; k < 3; ++k) rom_.u8(0x800D05F0 + 3 * s + k, versus_player_colours[s][k]);
    }
    for (uint32_t k = 0; k < 3; ++k) rom_.u8(0x800D05FC + k, versus_closed_colour[k]);
    // Six halfwords take 12 bytes, so the flash colours from 0x800CFFFC end at 0x800D0007, well
    // before the merge colours at 0x800D0020.
    for (uint32_t i = 0; i < 6; ++i) {
        rom_.u16(0x800D0020 + 2 * i, static_cast<uint16_t>(merge_colour(i)));
        rom_.u16(0x800CFFFC + 2 * i, static_cast<uint16_t>(flash_colour(i)));
    }
    // Each text fits the room up to the next one.
    const std::pair<uint32_t, const char*> texts[] = {
        {0x800DD9F0, "bad rule"},     {0x800DDA08, "versus.c"},   {0x800DDA14, "bad rule"},
        {0x800DDA2C, "versus.c"},     {0x800DDA38, "versus_draw"}, {0x800DDA5C, "bad rule"},
        {0x800DDA80, "other < 4"},    {0x800DDA90, "versus.c"},   {0x800DDAA0, "count != 3"},
        {0x800DDAB8, "target.c"},     {0x800DDAC4, "bad count"},  {0x800DDADC, "target.c"},
        {0x800DDAF0, "rotation"},     {0x800DDB14, "bad count"},  {0x800DD5A0, "row effect"},
        {0x800DD5B0, "bad state"},    {0x800DD5D4, "row effect"}, {0x800DD5E4, "bad code"},
        {0x800DD780, "sweep waves"},  {0x800DD794, "bad height"},
    };
    // The table is not sorted by address: the texts at 0x800DD5A0 and after come last in it but
    // lie before the others in memory.
    for (const auto& [at, text] : texts) rom_.string(at, text);
}

std::map<uint32_t, PlantedEntry> GameDataPlanter::versus_mark_entry() {
    return {{80, {image(8, 8, game::image_format::ia8, 80), false}}};
}

// Seeds 1 to 3 give each banner its own texels, and only the middle one is packed. Width and
// height come from the kind, so mixing up two banners can change the size as well.
std::map<uint32_t, PlantedEntry> GameDataPlanter::end_banner_entries() {
    std::map<uint32_t, PlantedEntry> entries;
    for (uint32_t kind = 0; kind < 3; ++kind)
        entries[150 + kind] = {image(end_banner_width(kind), end_banner_height(kind), game::image_format::ia8, static_cast<uint8_t>(kind + 1)),
                               kind == 1};
    return entries;
}

// The result is 16 halfwords, high byte first. For shape 3 it starts 00 03, 01 04, 02 05, 03 06,
// and the column starts over at 00 07.
std::vector<uint8_t> GameDataPlanter::block_shape(uint32_t shape) {
    // Halfword k holds (k + shape) & 0xF, halfword 0 the shape's number, so no
    // two shapes are alike; the high byte of each entry holds the column.
    std::vector<uint8_t> out(32);
    for (uint32_t k = 0; k < 16; ++k) {
        out[2 * k] = static_cast<uint8_t>(k & 3);
        out[2 * k + 1] = static_cast<uint8_t>(k == 0 ? shape : (k + shape) & 0xF);
    }
    return out;
}

// Picks one of the 13 shapes for a quadrant and a four-bit pattern. The steps of 5 make the
// quadrants start at shapes 0, 5, 10 and 2, so all 13 get used, though different quadrants share
// some.
uint32_t GameDataPlanter::block_shape_index(uint32_t quadrant, uint32_t pattern) {
    // The eight patterns a quadrant can meet all hold its centre bit; without
    // it they count 0-7, so each of them gets a shape of its own.
    const uint32_t centre = 8u >> (quadrant & 3);
    // Keeps the bits below the centre and moves those above it down by one. Quadrant 2 has centre
    // 2: pattern 11 (binary 1011) keeps 1 and gets 4 from above, so rest is 5 and the shape is (5
    // + 10) % 13 = 2.
    const uint32_t rest = (pattern & (centre - 1)) | ((pattern >> 1) & ~(centre - 1) & 7);
    return (rest + 5 * quadrant) % 13;
}

// Writes the 13 shapes, then a pointer for each of the 4 * 16 pairs of quadrant and pattern.
// Patterns without the centre bit get one too, so no pointer in the table is left unset.
void GameDataPlanter::block_tile_shapes() {
    for (uint32_t s = 0; s < 13; ++s) rom_.bytes(block_shape_address(s), block_shape(s));
    for (uint32_t q = 0; q < 4; ++q)
        for (uint32_t p = 0; p < 16; ++p)
            rom_.u32(game::block_tiles::quadrant_pointer(q & 1, q >> 1, p), block_shape_address(block_shape_index(q, p)));
    rom_.string(game::block_tiles::no_shape_message, "tile shape missing");
    rom_.string(game::block_tiles::no_shape_detail, "quadrant");
    rom_.string(game::block_tiles::too_many_message, "too many block tiles");
    rom_.string(game::block_tiles::too_many_detail, "tile table");
}

// Block and pivot pairs are {column, row}, with one pivot for each rotation. Kinds 0 and 1 move
// their pivot as they turn, the others keep it at {1, 1}. Both piece_data and piece_block_offset
// read this table, which keeps planted and expected values in step.
const GameDataPlanter::PieceShapeData& GameDataPlanter::piece_shape(uint32_t kind) {
    static const PieceShapeData shapes[7] = {
        {{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}, 4, 1, 0, 0x200, 0x180},
        {{{1, 0}, {2, 0}, {1, 1}, {2, 1}}, {{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 4, 1, 0, 0x201, 0x181},
        {{{0, 1}, {1, 1}, {2, 1}, {1, 0}}, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 4, 1, 0, 0x202, 0x182},
        {{{1, 0}, {2, 0}, {0, 1}, {1, 1}}, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 4, 1, 0, 0x203, 0x183},
        {{{0, 0}, {1, 0}, {1, 1}, {2, 1}}, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 4, 1, 0, 0x204, 0x184},
        {{{0, 0}, {0, 1}, {1, 1}, {2, 1}}, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 4, 1, 0, 0x205, 0x185},
        {{{2, 0}, {0, 1}, {1, 1}, {2, 1}}, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 4, 1, 2, 0x206, 0x186},
    };
    // Kinds from 7 on wrap around, so the index stays inside the table.
    return shapes[kind % 7];
}

// Writes a record per kind with its colours and the pointer to it, then the rotation table, the
// spawn offset and the named colour sets.
void GameDataPlanter::piece_data() {
    for (uint32_t kind = 0; kind < game::piece::kind_count; ++kind) {
        const PieceShapeData& s = piece_shape(kind);
        const uint32_t at = piece_shape_address(kind);
        for (uint32_t b = 0; b < 4; ++b) {
            // Columns and rows alternate, hence the stride of two; the pivots further down are
            // stored in the same way.
            rom_.u8(at + game::PieceShape::block_column_offset + 2 * b, static_cast<uint8_t>(s.blocks[b][0]));
            rom_.u8(at + game::PieceShape::block_row_offset + 2 * b, static_cast<uint8_t>(s.blocks[b][1]));
        }
        rom_.u16(at + game::PieceShape::box_pivot_x_offset, static_cast<uint16_t>(s.box_pivot_x));
        rom_.u16(at + game::PieceShape::box_pivot_y_offset, static_cast<uint16_t>(s.box_pivot_y));
        for (uint32_t r = 0; r < 4; ++r) {
            rom_.u8(at + game::PieceShape::pivot_column_offset + 2 * r, static_cast<uint8_t>(s.pivots[r][0]));
            rom_.u8(at + game::PieceShape::pivot_row_offset + 2 * r, static_cast<uint8_t>(s.pivots[r][1]));
        }
        // The record holds only the address of its colours. The six halfwords themselves are
        // written there at the end of this loop.
        rom_.u32(at + game::PieceShape::colours_offset, piece_colours_address(kind));
        rom_.u8(at + game::PieceShape::spawn_column_offset, static_cast<uint8_t>(s.spawn_column));
        rom_.u8(at + game::PieceShape::spawn_row_offset, static_cast<uint8_t>(s.spawn_row));
        rom_.u8(at + game::PieceShape::initial_rotation_offset, s.initial_rotation);
        rom_.u32(game::piece::shape_table + 4 * kind, at);
        for (uint32_t i = 0; i < 6; ++i)
            rom_.u16(piece_colours_address(kind) + 2 * i, static_cast<uint16_t>(piece_colour(kind, i)));
    }
    // One {s, c} pair, sine and cosine, for each quarter turn. The values become 32-bit words, so
    // -1 is planted as 0xFFFFFFFF.
    const int32_t rotations[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    for (uint32_t r = 0; r < 4; ++r) {
        rom_.u32(game::piece::rotation_table + game::piece::rotation_entry * r, static_cast<uint32_t>(rotations[r][0]));
        rom_.u32(game::piece::rotation_table + game::piece::rotation_entry * r + 4, static_cast<uint32_t>(rotations[r][1]));
    }
    rom_.u16(game::piece::spawn_offset, static_cast<uint16_t>(piece_spawn_offset_x));
    rom_.u16(game::piece::spawn_offset + 2, static_cast<uint16_t>(piece_spawn_offset_y));
    for (uint32_t n = 0; n < std::size(piece_named_sets); ++n)
        for (uint32_t i = 0; i < 6; ++i)
            rom_.u16(piece_named_sets[n] + 2 * i, static_cast<uint16_t>(piece_named_colour(n, i)));
}

// Gives a block's place relative to the pivot after turning. Kind 0, rotation 1, block 0: the
// block {0, 1} less the pivot {2, 1} is {-2, 0}, and with s = 1 and c = 0 it turns into {0, -2}.
// Rotation and block wrap at 4.
std::pair<int8_t, int8_t> GameDataPlanter::piece_block_offset(uint32_t kind, uint32_t rotation, uint32_t block) {
    // Has to match the rotations in piece_data; otherwise the offsets planted for the computer
    // player would disagree with the pieces.
    static constexpr int32_t turns[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};  // {s, c}, as piece_data plants
    const PieceShapeData& shape = piece_shape(kind);
    const int32_t s = turns[rotation & 3][0], c = turns[rotation & 3][1];
    const int32_t dx = shape.blocks[block & 3][0] - shape.pivots[rotation & 3][0];
    const int32_t dy = shape.blocks[block & 3][1] - shape.pivots[rotation & 3][1];
    return {static_cast<int8_t>(c * dx - s * dy), static_cast<int8_t>(s * dx + c * dy)};
}

// Plants the tables the computer player scores with: piece shapes, row weights, levels and the
// square templates. The shapes are derived from piece_block_offset, so they need no edit when a
// piece changes.
void GameDataPlanter::computer_player(const ComputerPlayerData& data) {
    for (uint32_t kind = 0; kind < game::piece::kind_count; ++kind) {
        if (data.spawn_at_planner_column) {
            // Overwrites the column that piece_data wrote in the same record, so piece_data must
            // run first or it would undo the change.
            rom_.u8(piece_shape_address(kind) + game::PieceShape::spawn_column_offset,
                    static_cast<uint8_t>(cpu_spawn_column));
        }
        for (uint32_t r = 0; r < 4; ++r) {
            for (uint32_t b = 0; b < 4; ++b) {
                const auto [dx, dy] = piece_block_offset(kind, r, b);
                // A shape is four column offsets followed by four row offsets, one byte each; -2
                // is stored as 0xFE.
                rom_.u8(game::cpu_score::shape(kind, r) + b, static_cast<uint8_t>(dx));
                rom_.u8(game::cpu_score::shape(kind, r) + 4 + b, static_cast<uint8_t>(dy));
            }
        }
    }
    for (uint32_t i = 0; i < data.window_row_weight.size(); ++i)
        rom_.u8(game::cpu_score::window_row_weight + i, data.window_row_weight[i]);
    for (uint32_t i = 0; i < data.full_row_bonus.size(); ++i)
        rom_.u8(game::cpu_score::full_row_bonus + i, static_cast<uint8_t>(data.full_row_bonus[i]));
    for (uint32_t i = 0; i < data.board_row_weight.size(); ++i)
        rom_.u8(game::cpu_score::board_row_weight + i, static_cast<uint8_t>(data.board_row_weight[i]));
    // Each level has three bytes, placed level_entry apart. The custom triple has the same form
    // but its own address.
    for (uint32_t l = 0; l < data.levels.size(); ++l)
        for (uint32_t i = 0; i < 3; ++i)
            rom_.u8(game::cpu_player::level_table + game::cpu_player::level_entry * l + i, data.levels[l][i]);
    for (uint32_t i = 0; i < 3; ++i) rom_.u8(game::cpu_player::custom_triple + i, data.custom[i]);
    rom_.string(game::cpu_player::level_message, "cpu level");
    rom_.string(game::cpu_player::level_detail, "out of range");

    namespace sq = game::cpu_square_tables;
    for (uint32_t i = 0; i < data.site_fill_bonus.size(); ++i) rom_.u8(sq::fill_bonus + i, data.site_fill_bonus[i]);
    // Kind masks no window can have (bit 7 names no kind) mark the unused patterns.
    constexpr uint8_t kind_o = 1, kind_i = 0, no_kinds = 0x80;
    const uint8_t one_kind_masks[sq::one_kind_count] = {1u << kind_o, 1u << kind_i, no_kinds, no_kinds, no_kinds};
    for (uint32_t p = 0; p < sq::one_kind_count; ++p) {
        rom_.u8(sq::kind_mask + p, one_kind_masks[p]);
        // Pattern 0 is all O and the rest are all I. From pattern 2 on the cells don't matter, as
        // the mask already rules the pattern out.
        const uint8_t kind = p == 0 ? kind_o : kind_i;
        for (uint32_t c = 0; c < sq::cells; ++c) rom_.u8(sq::one_kind + sq::cells * p + c, kind);
    }
    for (uint32_t g = 0; g < sq::mixed_count; ++g) {
        rom_.u8(sq::mixed_mask + g, g == 0 ? uint8_t{(1u << kind_i) | (1u << kind_o)} : uint8_t{0});
        rom_.u8(sq::mixed_range + 2 * g, g == 0 ? 0 : 1);  // first > last: no templates
        rom_.u8(sq::mixed_range + 2 * g + 1, 0);
    }
    // Runs after the loop, which has just put 0 here. Group 0 now covers templates 0 to 1, the two
    // written below.
    rom_.u8(sq::mixed_range + 1, 1);
    // Cell 4 * dx + dy: rows 0-1 of template 0 are I, rows 2-3 O; template 1 the other way round.
    for (uint32_t t = 0; t < 2; ++t)
        for (uint32_t c = 0; c < sq::cells; ++c)
            rom_.u8(sq::mixed + sq::cells * t + c, ((c % 4 < 2) == (t == 0)) ? kind_i : kind_o);
    rom_.string(sq::overflow_message, "too many ranked");
    rom_.string(sq::overflow_detail, "placements");
}

// Two halfwords for the piece and two for its shadow, each stored as signed bits.
void GameDataPlanter::preview_starts() {
    for (uint32_t i = 0; i < 2; ++i) {
        rom_.u16(game::next_queue::piece_start + 2 * i, static_cast<uint16_t>(preview_piece_start[i]));
        rom_.u16(game::next_queue::shadow_start + 2 * i, static_cast<uint16_t>(preview_shadow_start[i]));
    }
}

// A position is two halfwords, x then y. With one player a theme takes 4 bytes; with two it takes
// 8, so theme 3, index 1 is at 24 + 4 = 28.
void GameDataPlanter::hold_box_positions() {
    for (uint32_t theme = 0; theme < 8; ++theme) {
        const uint32_t one = game::hold_box_data::one_player_positions + 4 * theme;
        rom_.u16(one, static_cast<uint16_t>(hold_box_x(1, theme, 0)));
        rom_.u16(one + 2, static_cast<uint16_t>(hold_box_y(1, theme, 0)));
        for (uint32_t index = 0; index < 2; ++index) {
            const uint32_t two = game::hold_box_data::two_player_positions + 8 * theme + 4 * index;
            rom_.u16(two, static_cast<uint16_t>(hold_box_x(2, theme, index)));
            rom_.u16(two + 2, static_cast<uint16_t>(hold_box_y(2, theme, index)));
        }
    }
}

// Plants the setup list word by word and clears the byte at 0x800D0560, so drawing starts from a
// known state.
void GameDataPlanter::block_draw_data() {
    for (uint32_t i = 0; i < std::size(block_setup_list); ++i)
        rom_.u32(block_setup_list_address + 4 * i, block_setup_list[i]);
    rom_.u8(0x800D0560, 0);
}

// Gives two points that vary with the arguments, so a wrong theme or player picks other numbers.
// Two players, theme 3, index 1 gives {343, 36} and {362, 92}. With one player the index plays no
// part.
GameDataPlanter::PreviewPoints GameDataPlanter::preview_points(uint32_t players, uint32_t theme, uint32_t index) {
    const auto t = static_cast<int16_t>(theme), i = static_cast<int16_t>(index);
    if (players == 1) return {static_cast<int16_t>(300 + 3 * t), static_cast<int16_t>(40 + t),
                              static_cast<int16_t>(341 - 2 * t), static_cast<int16_t>(121 + 5 * t)};
    return {static_cast<int16_t>(150 + 190 * i + t), static_cast<int16_t>(30 + 2 * t),
            static_cast<int16_t>(181 + 190 * i - 3 * t), static_cast<int16_t>(95 - t)};
}

void GameDataPlanter::preview_tables() {
    const auto put = [&](uint32_t at, const PreviewPoints& p) {
        rom_.u16(at, static_cast<uint16_t>(p.ax));
        rom_.u16(at + 2, static_cast<uint16_t>(p.ay));
        rom_.u16(at + 4, static_cast<uint16_t>(p.cx));
        rom_.u16(at + 6, static_cast<uint16_t>(p.cy));
    };
    for (uint32_t t = 0; t < 8; ++t) {
        // A record is four halfwords, 8 bytes. Eight one-player themes take 0x40 bytes, so that
        // table ends exactly where the two-player one starts, at 0x800D01E0; there a theme takes
        // 16 bytes for its two records.
        put(0x800D01A0 + 8 * t, preview_points(1, t, 0));
        for (uint32_t i = 0; i < 2; ++i) put(0x800D01E0 + 16 * t + 8 * i, preview_points(2, t, i));
    }
}

void GameDataPlanter::particle_mode_list() {
    const uint32_t words[] = {0xE7000000, 0x00000000, 0xE3000A01, 0x00000000,
                              0xFC121824, 0xFF33FFFF, 0xDF000000, 0x00000000};
    for (uint32_t i = 0; i < 8; ++i) rom_.u32(game::particle_data::mode_list + 4 * i, words[i]);
}

// Sets the start state of the rectangle drawing and soft spot data from boot, with fixed content
// for the lists and the descriptor.
void GameDataPlanter::rect_library(const RectLibraryBoot& boot) {
    rom_.u16(game::rect_lib::mode, boot.mode);
    rom_.u32(game::rect_lib::texel_format, boot.texel_format);
    rom_.u32(game::soft_spot::pending, boot.soft_spot_pending);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t list = game::rect_lib::mode_lists + game::rect_lib::mode_list_stride * k;
        rom_.u32(list, 0xE200001C);
        // The four lists differ only in this word, 0x00504240 to 0x00504243, which shows which one
        // was picked.
        rom_.u32(list + 4, 0x00504240 + k);
        rom_.u32(list + 8, 0xDF000000);
        rom_.u32(list + 12, 0);
    }
    const uint32_t desc = game::soft_spot::descriptor;
    // Bytes 0xA0 to 0xAF make each place in the descriptor recognisable. The wrap mask is written
    // afterwards, as this loop would overwrite it.
    for (uint32_t i = 0; i < 0x10; ++i) rom_.u8(desc + i, static_cast<uint8_t>(0xA0 + i));
    rom_.u8(desc + game::texture_desc::wrap_mask, boot.wrap_mask_byte);
    rom_.f64(game::soft_spot::peak, boot.peak);
}

// Plants one record in its state before playing. The size check comes first, so a description that
// is too long throws before anything is written.
void GameDataPlanter::anim_set(uint32_t at, const AnimSetDesc& desc) {
    using game::AnimSet;
    if (desc.frame_ids.size() > AnimSet::most_frames || desc.palette_ids.size() > AnimSet::most_frames)
        throw std::length_error("an AnimSet holds 30 ids");
    for (uint32_t i = 0; i < AnimSet::most_frames; ++i) {
        // Places beyond the given ids are set to 0, so nothing from an earlier record at this
        // address remains.
        rom_.u16(at + AnimSet::frame_ids_offset + 2 * i, i < desc.frame_ids.size() ? desc.frame_ids[i] : 0);
        rom_.u16(at + AnimSet::palette_ids_offset + 2 * i, i < desc.palette_ids.size() ? desc.palette_ids[i] : 0);
    }
    // Taken from the description and not from the number of ids, so a caller who adds ids has to
    // set the count as well.
    rom_.u8(at + AnimSet::count_offset, desc.count);
    rom_.u8(at + AnimSet::current_offset, desc.current);
    rom_.u16(at + AnimSet::x_offset, desc.x);
    rom_.u16(at + AnimSet::y_offset, desc.y);
    // Both pointers start at 0, and so do the hold countdown, cycle and pulse values further down;
    // only the settings come from the description.
    rom_.u32(at + AnimSet::frames_offset, 0);
    rom_.u32(at + AnimSet::palettes_offset, 0);
    rom_.u8(at + AnimSet::hold_offset, desc.hold);
    rom_.u8(at + AnimSet::hold_countdown_offset, 0);
    rom_.u8(at + AnimSet::pause_offset, desc.pause);
    rom_.u8(at + AnimSet::cycle_offset, 0);
    rom_.u8(at + AnimSet::pulse_offset, desc.pulse);
    rom_.f32(at + AnimSet::pulse_step_offset, 0.0f);
    rom_.f32(at + AnimSet::pulse_level_offset, 0.0f);
    rom_.u8(at + AnimSet::red_offset, desc.red);
    rom_.u8(at + AnimSet::green_offset, desc.green);
    rom_.u8(at + AnimSet::blue_offset, desc.blue);
    rom_.u8(at + AnimSet::alpha_offset, desc.alpha);
}

// Four frames in a row cover each mix of format and packing: plain ia8, plain ci8, packed ia8,
// packed ci8. Odd frames are the ci8 ones and bring a palette with the same seed.
std::map<uint32_t, PlantedEntry> GameDataPlanter::anim_frames(uint32_t first_entry, uint32_t count,
                                                              uint32_t palette_first_entry, uint16_t width,
                                                              uint16_t height) {
    std::map<uint32_t, PlantedEntry> out;
    for (uint32_t i = 0; i < count; ++i) {
        const auto seed = static_cast<uint8_t>(i + 1);
        const bool paletted = (i & 1) != 0;
        const uint16_t format = paletted ? game::image_format::ci8 : game::image_format::ia8;
        out[first_entry + i] = {image(width, height, format, seed), (i & 2) != 0};
        // Palettes keep the frame's number, which leaves gaps for even frames. The two ranges must
        // not overlap, or a palette would replace a frame in the map.
        if (paletted) out[palette_first_entry + i] = {palette(seed), false};
    }
    return out;
}

// Writes the entries one after another and a terminator behind them, so the list takes one record
// more than the span has entries. An empty span gives just the terminator.
void GameDataPlanter::page_list(uint32_t at, std::span<const PageEntryDesc> entries, int32_t saved_cursor) {
    using game::PageEntry;
    const auto put = [&](uint32_t e, const PageEntryDesc& d) {
        // The whole record is cleared first, because the writes below don't set each of its fields
        // and old ROM content would show through.
        for (uint32_t off = 0; off < PageEntry::record_size; off += 4) rom_.u32(e + off, 0);
        rom_.u32(e + PageEntry::image_offset, d.image);
        rom_.u32(e + PageEntry::palette_offset, d.palette);
        rom_.u32(e + PageEntry::x_offset, static_cast<uint32_t>(d.x));
        rom_.u32(e + PageEntry::y_offset, static_cast<uint32_t>(d.y));
        rom_.u32(e + PageEntry::red_offset, d.red);
        rom_.u32(e + PageEntry::green_offset, d.green);
        rom_.u32(e + PageEntry::blue_offset, d.blue);
        rom_.u32(e + PageEntry::alpha_offset, d.alpha);
        rom_.u16(e + PageEntry::flags_offset, d.flags);
        rom_.u32(e + PageEntry::kind_offset, d.kind);
    };
    uint32_t e = at;
    for (const PageEntryDesc& d : entries) {
        put(e, d);
        e += PageEntry::record_size;
    }
    PageEntryDesc end;
    // The terminator is no picture; its x field carries the saved cursor instead.
    end.x = saved_cursor;
    end.flags = PageEntry::terminator;
    put(e, end);
}

// Unlike page_list, this adds no terminator, so the reader has to know the number of pairs.
void GameDataPlanter::page_pairs(uint32_t at, std::span<const std::pair<uint32_t, uint32_t>> pairs) {
    for (const auto& [image, palette] : pairs) {
        rom_.u32(at, image);
        rom_.u32(at + 4, palette);
        at += game::PageImagePair::record_size;
    }
}

void GameDataPlanter::theme_image(uint32_t at, const ThemeImageDesc& d) {
    // The order is the record's layout: image entry, position, the four colour parts, then the
    // palette entry last. Each value takes a full word, and a negative position keeps its two's
    // complement bits.
    const uint32_t words[8] = {d.image_entry,
                               static_cast<uint32_t>(d.x),
                               static_cast<uint32_t>(d.y),
                               static_cast<uint32_t>(d.red),
                               static_cast<uint32_t>(d.green),
                               static_cast<uint32_t>(d.blue),
                               static_cast<uint32_t>(d.alpha),
                               d.palette_entry};
    for (uint32_t k = 0; k < 8; ++k) rom_.u32(at + 4 * k, words[k]);
}

}  // namespace test_support
