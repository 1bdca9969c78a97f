#pragma once
// Game data for tests of the game code, planted in a synthetic ROM image:
// images and fonts in the game's in-memory format, the image and animation
// archives holding them at chosen entries, and named sets of the constants,
// strings and tables the game reads at guest addresses of its data image.
// The sets go through the boot copy, so RomFixture::load_boot_copy puts
// them where the boot does.
//
// One function per set of data; code that needs a new set adds its own here.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "support/rom_fixture.hpp"

namespace test_support {

// One archive entry: unpacked bytes, stored raw or LZO1X-packed.
struct PlantedEntry {
    std::vector<uint8_t> data;
    bool packed = false;
};

class GameDataPlanter {
public:
    explicit GameDataPlanter(RomFixture& rom) : rom_(rom) {}

    // --- Images (bytes only; plant them in an archive or in guest memory) ---

    // Bytes per pixel row of an image of `format`: 2W, W/2 rounded up, W, W.
    static uint32_t row_bytes(uint16_t width, uint16_t format);
    // An ImageHeader image with the given pixel rows (padded or cut to the
    // size the header gives).
    static std::vector<uint8_t> image(uint16_t width, uint16_t height, uint16_t format,
                                      std::span<const uint8_t> pixels);
    // The same with recognisable pixels: byte k of the pixel rows is
    // (k * 7 + seed) & 0xFF.
    static std::vector<uint8_t> image(uint16_t width, uint16_t height, uint16_t format, uint8_t seed = 1);
    // A 256-colour RGBA 16-bit palette (512 bytes): colour i is
    // (i * 0x0101 + seed) & 0xFFFF.
    static std::vector<uint8_t> palette(uint8_t seed = 1);
    // A font strip: one byte per texel (`format` 2 or 3), `cell_width` wide,
    // one cell of `cell_height` rows per glyph. The top row of glyph g has ink
    // (bytes below 0xF0) in columns 0 .. glyph_widths[g] - 1 and empty texels
    // (0xF0 and above) after them, so the font loader measures that width
    // (a width below 2 measures as cell_width - 1); the other rows hold ink.
    static std::vector<uint8_t> font_strip(uint16_t cell_width, uint16_t cell_height,
                                           std::span<const uint8_t> glyph_widths, uint16_t format = 2);

    // The warp effect's source (image entry 6): 128 x 128 texel bytes from
    // the entry's first byte, no header; byte k is (k * 13 + seed) & 0xFF.
    static std::vector<uint8_t> warp_source(uint8_t seed = 1);

    // --- Archives ---

    // The image archive (ROM 0x273A00) and the animation archive (ROM
    // 0x5206B0) with the given entries at their indices; indices in between
    // hold empty raw entries. The animation archive must not reach past the
    // ROM end the test needs; the image archive must end before 0x5206B0.
    void image_archive(const std::map<uint32_t, PlantedEntry>& entries);
    void animation_archive(const std::map<uint32_t, PlantedEntry>& entries);

    // Entries of the image archive for the text routines: the game's fonts at
    // entries 7, 8 and 9 (46 glyphs each) and 10 (51 glyphs), all one byte
    // per texel with the given cells (font_strip; widths beyond a list's end
    // are 2 columns), and the warp source at entry 6.
    static std::map<uint32_t, PlantedEntry> font_entries(uint16_t cell_width, uint16_t cell_height,
                                                         std::span<const uint8_t> glyph_widths);
    // A paletted image pair: a CI 8-bit image (format 3) and its palette at
    // the two entries.
    static std::map<uint32_t, PlantedEntry> paletted_pair(uint32_t image_entry, uint32_t palette_entry,
                                                          uint16_t width, uint16_t height, uint8_t seed = 1);

    // --- Named sets of game data at guest addresses ---

    // The character-to-glyph map (0x800D2CD0, 160 codes; the alternate map is
    // its view from code 64) and the s16 texel step of text_width_scaled
    // (0x800D2D70).
    void text_maps(std::span<const uint8_t, 160> main_map, int16_t width_scaled_step);

    // The boot contents of TexStateCache (0x800D0160): budget, format and
    // the colour last set up.
    struct TexStateCacheBoot {
        int32_t budget = 2048;
        int16_t format = -1;
        uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    };
    void tex_state_cache(const TexStateCacheBoot& boot);

    RomFixture& rom() { return rom_; }

private:
    void archive(uint32_t base, uint32_t limit, const std::map<uint32_t, PlantedEntry>& entries);
    RomFixture& rom_;
};

}  // namespace test_support
