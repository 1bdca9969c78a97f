#pragma once
// Game data for tests of the game code, planted in a synthetic ROM image:
// images and fonts in the game's in-memory format, the image and animation
// archives holding them at chosen entries, and named sets of the constants,
// strings and tables the game reads at guest addresses of its data image.
// The sets go through the boot copy, so RomFixture::load_boot_copy puts
// them where the boot does.
//
// One function per set of data; code that needs a new set adds its own here.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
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

    // The title screen's logo: a CI 8-bit image at entry 75 and its palette
    // at entry 76.
    static std::map<uint32_t, PlantedEntry> title_logo(uint16_t width, uint16_t height);

    // The text page backdrop's entries: 67 the 200 x 150 shade map, 68 and
    // 71 the two 256-entry RGB24 colour strips, 69 the 200 x 150 height map
    // (packed), 70 the 128 x 128 texture. Each byte follows its own formula
    // of the position (see the source), so a test can compute any of them.
    static std::map<uint32_t, PlantedEntry> text_page_backdrop();
    static uint8_t backdrop_shade(uint32_t x, uint32_t y) { return static_cast<uint8_t>(x * 3 + y * 7); }
    static uint8_t backdrop_height(uint32_t x, uint32_t y) { return static_cast<uint8_t>((x * x + 5 * y * y + x * y) / 7); }
    static uint8_t backdrop_texel(uint32_t k) { return static_cast<uint8_t>(k * 29 + 3); }
    static uint8_t backdrop_strip(uint32_t strip, uint32_t k) { return static_cast<uint8_t>(k * (strip == 0 ? 5 : 11) + 17); }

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

    // --- Data of the player's rules ---

    // The handicap rows (10 bytes at 0x800CFF00, by handicap), the fall speeds
    // (f32 words 0x800DCD94 base and 0x800CFF60 gain per play frame), the
    // score format "%d" (0x800DCD90) and the assertion and fatal-report texts
    // of the line tracker, the squares and the end sequence.
    struct PlayerRulesData {
        std::array<uint8_t, 10> handicap_rows = {0, 1, 2, 3, 4, 5, 6, 8, 10, 12};
        float base_speed = 0.05f, speed_gain = 0.00001f;
    };
    void player_rules(const PlayerRulesData& data);
    void player_rules() { player_rules(PlayerRulesData{}); }
    // The end banners for the image archive: IA 8-bit images at entries 150,
    // 151 and 152 (banner kinds 0-2), 64 x 16, 80 x 20 and 96 x 24 pixels.
    static std::map<uint32_t, PlantedEntry> end_banner_entries();
    static constexpr uint16_t end_banner_width(uint32_t kind) { return static_cast<uint16_t>(64 + 16 * kind); }
    static constexpr uint16_t end_banner_height(uint32_t kind) { return static_cast<uint16_t>(16 + 4 * kind); }
    // The formatted printer's tables as the game image holds them: padding
    // runs, digits, qualifier and flag characters with their bits, powers of
    // ten, the NaN and Inf texts and the digit-group factor.
    void format_tables();

    // --- Data of the 2D effects ---

    // The connected-block quadrant shapes: 13 distinct shapes (0x800D0690 +
    // 32 s) of 16 halfwords holding 4-bit values (block_shape), the pointer
    // table at 0x800D0830 with every pointer set (quadrant q, pattern p points
    // at shape block_shape_index(q, p), a different one for each pattern
    // holding the quadrant's centre), and the four fatal texts.
    static std::vector<uint8_t> block_shape(uint32_t shape);
    static uint32_t block_shape_index(uint32_t quadrant, uint32_t pattern);
    static uint32_t block_shape_address(uint32_t shape) { return 0x800D0690 + 32 * shape; }
    void block_tile_shapes();

    // The particles' render-mode list at 0x800D0610 (three commands and an end).
    void particle_mode_list();

    // The rectangle library's starting values, its four mode lists (0x800D9310
    // + 0x80 k, two commands each), the soft-spot descriptor's own bytes and
    // the peak intensity K (double at 0x800E1450).
    struct RectLibraryBoot {
        uint16_t mode = 2;
        uint32_t texel_format = 0;
        uint32_t soft_spot_pending = 1;
        uint8_t wrap_mask_byte = 0x54;  // descriptor +0xF: the low nibble is the wrap mask
        double peak = 255.0;
    };
    void rect_library(const RectLibraryBoot& boot);

    // An AnimSet descriptor (156 bytes) at a guest address of the data image.
    struct AnimSetDesc {
        std::vector<uint16_t> frame_ids, palette_ids;  // up to 30 each; the rest 0
        uint8_t count = 0, current = 0;
        uint16_t x = 0, y = 0;
        uint8_t hold = 0, pause = 0, pulse = 0;
        uint8_t red = 255, green = 255, blue = 255, alpha = 255;
    };
    void anim_set(uint32_t at, const AnimSetDesc& desc);
    // Animation-archive frames: `count` images from `first_entry` on (the
    // odd ones CI 8-bit with their palettes at palette_first_entry + i, the
    // even ones IA 8-bit without), each `width` x `height` and seeded by its
    // index, packed and raw by turns.
    static std::map<uint32_t, PlantedEntry> anim_frames(uint32_t first_entry, uint32_t count, uint32_t palette_first_entry,
                                                        uint16_t width, uint16_t height);

    // --- Data of the falling piece ---

    // One synthetic shape: block cells in the shape grid, the pivot of each
    // rotation, the spawn cell and rotation, the pivot shown outside the board.
    struct PieceShapeData {
        int8_t blocks[4][2];  // {column, row}
        int8_t pivots[4][2];  // {column, row} by rotation
        int8_t spawn_column, spawn_row;
        uint8_t initial_rotation;
        int16_t box_pivot_x, box_pivot_y;
    };
    // Seven tetromino-like shapes (I, O, T, S, Z, J, L; the L spawns turned
    // twice, the I and O change pivots with the rotation), each spawning with
    // its pivot in column 4, row 1 before the spawn offset.
    static const PieceShapeData& piece_shape(uint32_t kind);
    static uint32_t piece_shape_address(uint32_t kind) { return 0x800D0030 + 0x20 * kind; }
    static uint32_t piece_colours_address(uint32_t kind) { return 0x800CFF90 + 12 * kind; }
    // Component i of a kind's colour set as the ROM holds it (0-255).
    static int16_t piece_colour(uint32_t kind, uint32_t i) { return static_cast<int16_t>(16 + 32 * kind + 8 * i); }
    // The colour sets at fixed addresses (already in 1/16 steps): line flash
    // 0x800CFF70, mixed and one-kind squares 0x800CFFE4 and 0x800CFFF0, glow
    // highlight 0x800CFFFC, destination 0x800D0008, spawn glow 0x800D0014.
    static constexpr uint32_t piece_named_sets[6] = {0x800CFF70, 0x800CFFE4, 0x800CFFF0,
                                                     0x800CFFFC, 0x800D0008, 0x800D0014};
    static int16_t piece_named_colour(uint32_t set_index, uint32_t i) {
        return static_cast<int16_t>(1000 + 400 * set_index + 16 * i);
    }
    // The spawn offset pair at 0x800D0520: one row up, so pieces spawn in row 0.
    static constexpr int16_t piece_spawn_offset_x = 0, piece_spawn_offset_y = -256;
    // The shapes, their pointer table (0x800D0110), the kinds' colour sets
    // (unscaled), the rotation table (0x800D0260: {0, 1}, {1, 0}, {0, -1},
    // {-1, 0}), the spawn offset and the named colour sets.
    void piece_data();

    // The set-up positions of a preview's piece and shadow halves (the words
    // at 0x800D0534 and 0x800D0530, {s16 x, s16 y} in 1/256 cell).
    static constexpr int16_t preview_piece_start[2] = {0x0C80, 0x0140};
    static constexpr int16_t preview_shadow_start[2] = {0x0D00, 0x01C0};
    void preview_starts();
    // The hold box's screen positions (pixels) by theme: one player at
    // 0x800D04C0 + 4 theme, two players at 0x800D04E0 + 8 theme + 4 index.
    static int16_t hold_box_x(uint32_t players, uint32_t theme, uint32_t index) {
        return static_cast<int16_t>(players == 1 ? 40 + 3 * theme : 20 + 200 * index + theme);
    }
    static int16_t hold_box_y(uint32_t players, uint32_t theme, uint32_t index) {
        return static_cast<int16_t>(players == 1 ? 60 + 5 * theme : 30 + 2 * theme + index);
    }
    void hold_box_positions();


    // --- Data of the computer player ---

    // The planner's model of the piece set that piece_data plants: trial
    // shapes derived from the shapes, their pivots and the rotation table
    // (block b of kind k in rotation r lies at the turned offset of the
    // block from the rotation's pivot), so a trial placement covers the
    // cells a piece with that column, row and rotation covers; every kind
    // spawns with its pivot at column 5, row 0 in its initial rotation, as
    // the planner assumes. Also the scoring weights, the level table, the
    // custom triple and small consistent square tables: one-kind pattern 0
    // is four O pieces (kind 1), pattern 1 four flat I pieces (kind 0), the
    // others never match; mixed group 0 (I and O) holds two templates, I
    // rows over O rows and the other way round; no other group has any.
    // Call after piece_data.
    struct ComputerPlayerData {
        std::array<uint8_t, 4> window_row_weight = {1, 2, 3, 4};
        std::array<int8_t, 5> full_row_bonus = {0, 20, 40, 60, 80};
        std::array<int8_t, 20> board_row_weight = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9};
        // {flags, crowding threshold, input delay} by level.
        std::array<std::array<uint8_t, 3>, 5> levels = {{{0x01, 40, 8}, {0x02, 45, 6}, {0x48, 50, 4},
                                                         {0x11, 55, 2}, {0xF1, 60, 0}}};
        std::array<uint8_t, 3> custom = {0x01, 50, 3};
        std::array<uint8_t, 4> site_fill_bonus = {0, 4, 8, 12};
        // Moves every kind's spawn column to the planner's column. Off, the
        // pieces keep the spawn column piece_data gave them and the planner's
        // steps still steer to absolute columns.
        bool spawn_at_planner_column = true;
    };
    static constexpr int8_t cpu_spawn_column = 5;
    // Offset {dx, dy} of block b of a kind in a rotation from the piece's
    // board position, as the piece code maps it.
    static std::pair<int8_t, int8_t> piece_block_offset(uint32_t kind, uint32_t rotation, uint32_t block);
    void computer_player(const ComputerPlayerData& data);
    void computer_player() { computer_player(ComputerPlayerData{}); }

    // --- Data of the block drawing and the split-screen layout ---

    // The static display list every block batch calls (0x800D0568): a few
    // set-up commands and the end command; and the first tile descriptor
    // (u8 at 0x800D0560) 0.
    static constexpr uint32_t block_setup_list_address = 0x800D0568;
    static constexpr uint32_t block_setup_list[8] = {0xE7000000, 0x00000000, 0xE3001001, 0x00000000,
                                                     0xE3000F00, 0x00000000, 0xDF000000, 0x00000000};
    void block_draw_data();
    // The preview tables in pixels: for one player (0x800D01A0 + 8 t) and
    // for two (0x800D01E0 + 16 t + 8 i), each entry the points A and C, for
    // the 8 themes; the values come from preview_points.
    struct PreviewPoints {
        int16_t ax, ay, cx, cy;
    };
    static PreviewPoints preview_points(uint32_t players, uint32_t theme, uint32_t index);
    void preview_tables();

    // --- Data of versus play, the row effects and the sweep ---
    // The indicator tables (slot offsets 0x800D05E0, player colours
    // 0x800D05F0, closed-slot colour 0x800D05FC), the merge colour set
    // (0x800D0020) and the sweep's flash set (0x800CFFFC), and the assertion
    // and fatal-report texts of versus play, the indicators, the row effects
    // and the sweep.
    static constexpr int16_t versus_slot_offsets[4][2] = {{-30, 4}, {-10, 5}, {10, 6}, {30, 7}};
    static constexpr uint8_t versus_player_colours[4][3] = {{200, 10, 20}, {30, 210, 40}, {50, 60, 220}, {230, 220, 70}};
    static constexpr uint8_t versus_closed_colour[3] = {90, 91, 92};
    static int16_t merge_colour(uint32_t i) { return static_cast<int16_t>(3000 + 16 * i); }
    static int16_t flash_colour(uint32_t i) { return static_cast<int16_t>(3500 + 16 * i); }
    void versus_play();
    // The versus mark for the image archive: an IA 8-bit 8 x 8 image at entry 80.
    static std::map<uint32_t, PlantedEntry> versus_mark_entry();

    // --- Menu pages and background themes ---
    // A menu page list (56-byte PageEntry records) at `at`: the entries, then
    // a terminator entry (flag 0x8000) whose +0x08 word is `saved_cursor`.
    struct PageEntryDesc {
        uint32_t image = 0, palette = 0;
        int32_t x = 0, y = 0;
        uint32_t red = 0, green = 0, blue = 0, alpha = 255;
        uint16_t flags = 0;
        uint32_t kind = 0;
    };
    void page_list(uint32_t at, std::span<const PageEntryDesc> entries, int32_t saved_cursor = 0);
    // A table of PageImagePairs {image entry, palette entry} at `at`.
    void page_pairs(uint32_t at, std::span<const std::pair<uint32_t, uint32_t>> pairs);
    // A ThemeImageSlot descriptor (32 bytes) of a theme table at `at`.
    struct ThemeImageDesc {
        uint32_t image_entry = 0;
        int32_t x = 0, y = 0, red = 255, green = 255, blue = 255, alpha = 255;
        uint32_t palette_entry = 0;
    };
    void theme_image(uint32_t at, const ThemeImageDesc& desc);
    RomFixture& rom() { return rom_; }

private:
    void archive(uint32_t base, uint32_t limit, const std::map<uint32_t, PlantedEntry>& entries);
    RomFixture& rom_;
};

}  // namespace test_support
