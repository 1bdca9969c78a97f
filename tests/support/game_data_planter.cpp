#include "support/game_data_planter.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "game/font.hpp"
#include "game/image_draw.hpp"
#include "game/rom_archive.hpp"
#include "game/warp_object.hpp"

namespace test_support {

namespace {
void put_u16(std::vector<uint8_t>& out, std::size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
}
}  // namespace

uint32_t GameDataPlanter::row_bytes(uint16_t width, uint16_t format) {
    switch (format) {
        case game::image_format::rgba16: return 2u * width;
        case game::image_format::i4: return (width + 1u) / 2;
        default: return width;
    }
}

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
    for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(k * 7 + seed);
    return image(width, height, format, pixels);
}

std::vector<uint8_t> GameDataPlanter::palette(uint8_t seed) {
    std::vector<uint8_t> out(game::image_format::palette_bytes);
    for (uint32_t i = 0; i < game::image_format::palette_colours; ++i)
        put_u16(out, 2 * i, static_cast<uint16_t>(i * 0x0101 + seed));
    return out;
}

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
        for (uint32_t x = 0; x < cell_width; ++x) c[x] = x < glyph_widths[g] ? ink : static_cast<uint8_t>(empty + (x & 0xF));
        for (std::size_t k = cell_width; k < cell; ++k) c[k] = static_cast<uint8_t>((g + k) % 0xF0);
    }
    const uint32_t height = static_cast<uint32_t>(cell_height * glyph_widths.size());
    if (height > 0xFFFF) throw std::invalid_argument("font strip taller than an image can be");
    return image(cell_width, static_cast<uint16_t>(height), format, pixels);
}

std::vector<uint8_t> GameDataPlanter::warp_source(uint8_t seed) {
    std::vector<uint8_t> texels(game::warp_object::source_side * game::warp_object::source_side);
    for (std::size_t k = 0; k < texels.size(); ++k) texels[k] = static_cast<uint8_t>((k * 13 + seed) & 0xFF);
    return texels;
}

std::map<uint32_t, PlantedEntry> GameDataPlanter::font_entries(uint16_t cell_width, uint16_t cell_height,
                                                               std::span<const uint8_t> glyph_widths) {
    const auto strip = [&](std::size_t glyphs) {
        std::vector<uint8_t> widths(glyphs, 2);
        std::copy_n(glyph_widths.begin(), std::min(glyphs, glyph_widths.size()), widths.begin());
        return font_strip(cell_width, cell_height, widths);
    };
    std::map<uint32_t, PlantedEntry> entries;
    entries[game::warp_object::effect_source_entry] = {warp_source(), false};
    for (uint32_t e = game::font_data::entry_first; e < game::font_data::entry_large; ++e)
        entries[e] = {strip(game::font_data::glyphs_small), e == game::font_data::entry_first};
    entries[game::font_data::entry_large] = {strip(game::font_data::glyphs_large), true};
    return entries;
}

std::map<uint32_t, PlantedEntry> GameDataPlanter::paletted_pair(uint32_t image_entry, uint32_t palette_entry,
                                                                uint16_t width, uint16_t height, uint8_t seed) {
    return {{image_entry, {image(width, height, game::image_format::ci8, seed), true}},
            {palette_entry, {palette(seed), false}}};
}

void GameDataPlanter::text_maps(std::span<const uint8_t, 160> main_map, int16_t width_scaled_step) {
    rom_.bytes(game::font_data::main_map, main_map);
    rom_.u16(game::font_data::width_scaled_step, static_cast<uint16_t>(width_scaled_step));
}

void GameDataPlanter::archive(uint32_t base, uint32_t limit, const std::map<uint32_t, PlantedEntry>& entries) {
    std::vector<test_support::RomFixture::ArchiveEntry> all(entries.empty() ? 0 : entries.rbegin()->first + 1);
    for (const auto& [index, e] : entries) all[index] = {e.data, e.packed};
    const uint32_t end = rom_.archive(base, all);
    if (end > limit) throw std::length_error("planted archive runs into the next one");
}

void GameDataPlanter::image_archive(const std::map<uint32_t, PlantedEntry>& entries) {
    archive(game::rom_archive::images, game::rom_archive::animations, entries);
}

void GameDataPlanter::animation_archive(const std::map<uint32_t, PlantedEntry>& entries) {
    archive(game::rom_archive::animations, game::rom_archive::sound_banks, entries);
}

void GameDataPlanter::tex_state_cache(const TexStateCacheBoot& boot) {
    using game::TexStateCache;
    rom_.u32(TexStateCache::address + TexStateCache::budget_offset, static_cast<uint32_t>(boot.budget));
    rom_.u16(TexStateCache::address + TexStateCache::format_offset, static_cast<uint16_t>(boot.format));
    rom_.u8(TexStateCache::address + TexStateCache::red_offset, boot.red);
    rom_.u8(TexStateCache::address + TexStateCache::green_offset, boot.green);
    rom_.u8(TexStateCache::address + TexStateCache::blue_offset, boot.blue);
    rom_.u8(TexStateCache::address + TexStateCache::alpha_offset, boot.alpha);
}

}  // namespace test_support
