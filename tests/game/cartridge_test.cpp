// The synthetic cartridge: the generator gives the same bytes on every run,
// its header and tables sit at the offsets the game reads them from, and
// every archive entry it plants comes back through the game's own loader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cartridge/cartridge.hpp"
#include "game/block_tiles.hpp"
#include "game/cpu_player.hpp"
#include "game/font.hpp"
#include "cartridge/sound_data.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/piece.hpp"
#include "game/rom_archive.hpp"
#include "game/warp_object.hpp"
#include "game_threads.hpp"
#include "portrt/memory.hpp"
#include "portrt/rom.hpp"
#include "support/guest_harness.hpp"
#include "support/scratch_dir.hpp"
#include "support/sound_files.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t be32(const std::vector<uint8_t>& image, uint32_t at) {
    return uint32_t{image[at]} << 24 | uint32_t{image[at + 1]} << 16 | uint32_t{image[at + 2]} << 8 | image[at + 3];
}
uint16_t be16(const std::vector<uint8_t>& image, uint32_t at) {
    return static_cast<uint16_t>(image[at] << 8 | image[at + 1]);
}

const cartridge::Cartridge& built() {
    static const cartridge::Cartridge c = cartridge::build();
    return c;
}

TEST(Cartridge, TwoRunsOfTheGeneratorWriteTheSameBytesAsTheBuildsImageInEitherVariant) {
    test_support::ScratchDir scratch;
    struct Variant {
        const char* flag;
        const char* build_image;
        cartridge::Frames frames;
    };
    for (const Variant& v : {Variant{"", SKF_CARTRIDGE_IMAGE, cartridge::Frames::skipped},
                             Variant{"--drawn ", SKF_CARTRIDGE_DRAWN_IMAGE, cartridge::Frames::drawn}}) {
        SCOPED_TRACE(v.flag);
        const fs::path first = scratch.path() / "first.z64", second = scratch.path() / "second.z64";
        for (const fs::path& out : {first, second}) {
            const std::string command = std::string("'") + SKF_MAKE_CARTRIDGE + "' " + v.flag + "'" + out.string() + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
        const std::vector<uint8_t> a = read_file(first);
        ASSERT_EQ(a.size(), cartridge::image_size);
        EXPECT_TRUE(a == read_file(second));
        EXPECT_TRUE(a == read_file(v.build_image));
        EXPECT_TRUE(a == cartridge::build(v.frames).rom.image());
        EXPECT_FALSE(fs::exists(scratch.path() / "first.z64.tmp"));
    }
    EXPECT_NE(std::system((std::string("'") + SKF_MAKE_CARTRIDGE + "' --drawn > /dev/null 2>&1").c_str()), 0);
}

// The variant whose frames are drawn differs from the other only in the
// video-mode records: each of the six holds the console's non-interlaced
// 16-bit NTSC mode, and the field-0 y scale fits 300 lines into 237.
TEST(Cartridge, TheDrawnVariantCarriesTheNtscVideoModeAndNothingElseDiffers) {
    const std::vector<uint8_t>& skipped = built().rom.image();
    const std::vector<uint8_t> drawn = cartridge::build(cartridge::Frames::drawn).rom.image();
    ASSERT_EQ(drawn.size(), skipped.size());
    constexpr uint32_t mode[20] = {0x02000000, 0x0000311E, 0x00000140, 0x03E52239, 0x0000020D, 0x00000C15, 0x0C150C15,
                                   0x006C02EC, 0x00000200, 0x00000000, 0x00000280, 0x00000400, 0x002501FF, 0x000E0204,
                                   0x00000002, 0x00000280, 0x00000400, 0x002501FF, 0x000E0204, 0x00000002};
    std::vector<bool> video(drawn.size(), false);
    const auto rom = [](uint32_t vaddr) { return test_support::RomFixture::rom_offset(vaddr); };
    for (const uint32_t base : {0x800D9A70u, 0x800D9610u, 0x800D9ED0u, 0x800DA7E0u, 0x800DA6F0u, 0x800DA790u}) {
        for (uint32_t k = 0; k < 20; ++k) {
            EXPECT_EQ(be32(drawn, rom(base) + 4 * k), mode[k]) << std::hex << base << " word " << std::dec << k;
            for (uint32_t b = 0; b < 4; ++b) video[rom(base) + 4 * k + b] = true;
        }
    }
    EXPECT_EQ(be32(drawn, rom(0x800D0280)), 0x510u);
    for (uint32_t b = 0; b < 4; ++b) video[rom(0x800D0280) + b] = true;
    size_t other_differences = 0;
    for (size_t at = 0; at < drawn.size(); ++at) other_differences += !video[at] && drawn[at] != skipped[at];
    EXPECT_EQ(other_differences, 0u);
}

// Raw words at the offsets the runtime and the game read.
TEST(Cartridge, HeaderBootAreaAndTablesSitWhereTheGameReadsThem) {
    const std::vector<uint8_t>& image = built().rom.image();
    EXPECT_EQ(be32(image, 0x00), 0x80371240u);
    EXPECT_EQ(be32(image, 0x04), cartridge::header_clock_rate);
    EXPECT_EQ(be32(image, 0x08), 0x8003AD80u);
    EXPECT_EQ(std::string(image.begin() + 0x20, image.begin() + 0x34), "STACKFALL           ");
    EXPECT_EQ(std::string(image.begin() + 0x3B, image.begin() + 0x3F), "NSFE");
    for (uint32_t at = cartridge::boot_area_start; at < cartridge::boot_area_end; at += 4) {
        ASSERT_EQ(be32(image, at), 0u) << at;
    }
    // Archive tables: the u16 count, then count + 1 offsets from base + 2
    // whose first points just past the table.
    for (const auto& [base, entries] : built().archives) {
        SCOPED_TRACE(base);
        const uint32_t count = be16(image, base);
        EXPECT_EQ(count, entries.rbegin()->first + 1);
        EXPECT_EQ(be32(image, base + 2), 6 + 4 * count);
        for (uint32_t i = 0; i < count; ++i) EXPECT_LE(be32(image, base + 2 + 4 * i), be32(image, base + 6 + 4 * i));
    }
    // The resource directory: a count, an unread word, 16-byte entries whose
    // data lies after the data base, raw or packed.
    const uint32_t resources = be32(image, 0xA8190);
    EXPECT_GE(resources, 5u);
    bool packed_resource = false;
    for (uint32_t n = 0; n < resources; ++n) {
        const uint32_t at = 0xA8198 + 16 * n;
        const uint16_t storage = be16(image, at + 2);
        EXPECT_LE(storage, 1u);
        packed_resource |= storage == 1;
        EXPECT_LT(0xADAE0 + be32(image, at + 12) + be32(image, at + 4), 0x273A00u);
    }
    EXPECT_TRUE(packed_resource);
}

// The effect set of play covers effects 0 to 21, every effect the pieces,
// squares, clears and board animations start: each plays one part from a
// bank of the set, and the banks are in the sound archive.
TEST(Cartridge, ThePlayEffectSetCoversEveryEffectOfPlay) {
    const std::vector<uint8_t>& image = built().rom.image();
    const auto at = [](uint32_t vram) { return test_support::RomFixture::rom_offset(vram); };
    const uint32_t set = at(game::game_audio::sfx_set_play), table = be32(image, set);
    const uint32_t banks = be16(image, set + 0x04), first = be16(image, set + 0x06);
    EXPECT_GE(banks, 1u);
    for (uint32_t e = 0; e < 22; ++e) {
        const uint32_t d = at(table + 11 * e);
        EXPECT_EQ(image[d + 1], 1u) << e;
        EXPECT_GT(image[d + 2], 0u) << e;
        EXPECT_LT(image[d + 3], banks) << e;
    }
    for (uint32_t b = 0; b < banks; ++b) {
        EXPECT_TRUE(built().archives.at(test_support::sound_archive_rom).contains(first + b)) << b;
    }
}

// The sound archive as the players read it, in raw bytes: entries 0 to 15
// are songs (the "SND0" header, then the voice count), so every song number
// the game plays lands on a song; each effect set's descriptor names two
// consecutive banks past the songs and an effect table whose entries play
// one part from a bank of the set.
TEST(Cartridge, EverySongNumberIsASongAndEachEffectSetNamesItsBanksAndTable) {
    const std::vector<uint8_t>& image = built().rom.image();
    const uint32_t archive = test_support::sound_archive_rom;
    const uint32_t count = be16(image, archive);
    // Each stored entry: a flags word, its size, then its (raw) bytes.
    auto entry = [&](uint32_t n) {
        const uint32_t at = archive + be32(image, archive + 2 + 4 * n);
        EXPECT_EQ(be32(image, at), 0u) << "entry " << n << " is stored raw";
        return at + 8;
    };
    for (uint32_t n = 0; n < cartridge::song_count; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(be32(image, entry(n)), 0x534E4430u);
        EXPECT_EQ(image[entry(n) + 4], 1u);  // one voice: a song
    }
    struct Set {
        const char* name;
        uint32_t desc;
    };
    const Set sets[] = {{"intro", game::game_audio::sfx_set_intro},
                        {"menus", game::game_audio::sfx_set_menu},
                        {"play", game::game_audio::sfx_set_play}};
    uint32_t next_bank = cartridge::first_bank_entry;
    for (const Set& set : sets) {
        SCOPED_TRACE(set.name);
        const uint32_t d = test_support::RomFixture::rom_offset(set.desc);
        const uint32_t table = be32(image, d + 0x00);
        EXPECT_EQ(be16(image, d + 0x04), cartridge::banks_per_set);
        EXPECT_EQ(be16(image, d + 0x06), next_bank);
        EXPECT_EQ(be32(image, d + 0x08), 0u);
        EXPECT_GE(be32(image, d + 0x10), cartridge::effect_tone_samples + 0x100);
        for (uint32_t b = 0; b < cartridge::banks_per_set; ++b) {
            ASSERT_LT(next_bank + b, count);
            EXPECT_EQ(image[entry(next_bank + b) + 4], 0u);  // bank kind 0
            EXPECT_EQ(image[entry(next_bank + b) + 5], 1u);  // one sample
        }
        for (uint32_t e = 0; e < cartridge::effects_per_set; ++e) {
            const uint32_t at = test_support::RomFixture::rom_offset(table + 11 * e);
            EXPECT_EQ(image[at + 1], 1u) << e;                               // one part
            EXPECT_NE(image[at + 2], 0u) << e;                               // a priority
            EXPECT_LT(image[at + 3], cartridge::banks_per_set) << e;         // a bank of the set
        }
        next_bank += cartridge::banks_per_set;
    }
    EXPECT_EQ(count, next_bank);
}

class CartridgeArchives : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
        cart_doubles = game_test::install_cart_doubles();
        wait_frame_double = game_test::install_wait_frame_double();
        built().rom.load_boot_copy(h.rdram());
        portrt::set_rom_contents(built().rom.image());
        h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    }
    test_support::GuestHarness h;
    test_support::FunctionPatches cart_doubles, wait_frame_double;
};

// Each planted entry, raw or LZO1X-packed, loads byte for byte through the
// game's caller pattern: its size, a heap block of that size, the load.
TEST_F(CartridgeArchives, EveryPlantedEntryLoadsThroughTheGamesArchiveReader) {
    // Both storage forms are among them, as stored in the image.
    const std::vector<uint8_t>& image = built().rom.image();
    int packed = 0, raw = 0;
    for (const auto& [base, entries] : built().archives) {
        for (const auto& [index, entry] : entries) {
            const bool stored_packed = image[base + be32(image, base + 2 + 4 * index) + 3] == 0x53;
            EXPECT_EQ(stored_packed, entry.packed) << base << " entry " << index;
            (entry.packed ? packed : raw) += 1;
        }
    }
    EXPECT_GT(packed, 0);
    EXPECT_GT(raw, 0);
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
        for (const auto& [base, entries] : built().archives) {
            for (const auto& [index, entry] : entries) {
                SCOPED_TRACE(std::to_string(base) + " entry " + std::to_string(index));
                const uint32_t size = portrt::call(rdram, ctx, game::archive_entry_size, base, index).v0;
                ASSERT_EQ(size, entry.data.size());
                const uint32_t block = portrt::call(rdram, ctx, game::heap_alloc, size).v0;
                ASSERT_NE(block, 0u);
                portrt::call(rdram, ctx, game::archive_load_entry, base, block, index);
                std::vector<uint8_t> loaded(size);
                portrt::copy_from_guest(rdram, block, loaded.data(), size);
                EXPECT_TRUE(loaded == entry.data);
                portrt::call(rdram, ctx, game::heap_free, block);
            }
        }
    }, std::chrono::seconds(60));
}

// The computer player's character, read by the game's own set-up from the
// cartridge's tables: each level's {flags, crowding threshold, input delay}
// for a game against the computer, and the demo's forced square building,
// hard drop and delay 5. The pieces keep the spawn column of the piece data.
TEST_F(CartridgeArchives, TheComputerPlayerTakesItsCharacterFromTheCartridgesLevelTable) {
    namespace cp = game::cpu_player;
    const std::vector<uint8_t>& image = built().rom.image();
    struct Case {
        uint32_t mask, mode, level;
        uint8_t flags, crowding, delay;
    };
    const Case cases[] = {
        {2, 0, 0, 0x01, 40, 8}, {2, 0, 1, 0x02, 45, 6}, {2, 0, 2, 0x48, 50, 4}, {2, 0, 3, 0x11, 55, 2},
        {2, 0, 4, 0xF1, 60, 0}, {2, 2, 2, 0x40, 50, 4}, {1, 0, 0, 0x19, 40, 5}, {1, 0, 4, 0xF9, 60, 5},
    };
    // The level table's raw bytes.
    const uint8_t levels[5][3] = {{0x01, 40, 8}, {0x02, 45, 6}, {0x48, 50, 4}, {0x11, 55, 2}, {0xF1, 60, 0}};
    const uint32_t table = test_support::RomFixture::rom_offset(cp::level_table);
    for (uint32_t l = 0; l < 5; ++l)
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(image[table + 3 * l + i], levels[l][i]) << l << "," << i;
    for (const Case& c : cases) {
        SCOPED_TRACE("mask " + std::to_string(c.mask) + " mode " + std::to_string(c.mode) + " level " +
                     std::to_string(c.level));
        h.call(game::cpu_players_create, c.mask, c.mode, c.level);
        const uint32_t record = portrt::read_u32(h.rdram(), cp::record_pointer);
        ASSERT_NE(record, 0u);
        EXPECT_EQ(portrt::read_u8(h.rdram(), record + cp::player_index), c.mask == 1 ? 0u : 1u);
        EXPECT_EQ(portrt::read_u8(h.rdram(), record + cp::flags), c.flags);
        EXPECT_EQ(portrt::read_u8(h.rdram(), record + cp::crowding), c.crowding);
        EXPECT_EQ(portrt::read_u8(h.rdram(), record + cp::input_delay), c.delay);
        h.call(game::cpu_player_destroy);
        EXPECT_EQ(portrt::read_u32(h.rdram(), cp::record_pointer), 0u);
    }
    for (uint32_t kind = 0; kind < game::piece::kind_count; ++kind) {
        const uint32_t at = test_support::RomFixture::rom_offset(test_support::GameDataPlanter::piece_shape_address(kind));
        EXPECT_EQ(static_cast<int8_t>(image[at + 0x1C]), test_support::GameDataPlanter::piece_shape(kind).spawn_column)
            << "kind " << kind;
    }
}

}  // namespace

namespace {

// Each of the cartridge's fonts, loaded by the game: every character the map
// names shows a glyph of its own (no two letters share a picture), measured
// by the game's loader as its ink plus one column, so a narrow letter is
// narrower than a wide one; the blank glyph has no ink.
TEST_F(CartridgeArchives, EachFontLoadsWithALetterPerCharacterMeasuredByItsInk) {
    constexpr uint32_t record = 0x80128EB0;
    const std::vector<uint8_t>& image = built().rom.image();
    const uint32_t map_at = test_support::RomFixture::rom_offset(game::font_data::main_map);
    const std::string characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,!?:-/%+";
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
        for (uint32_t entry : {7u, 8u, 9u, 10u}) {
            SCOPED_TRACE("font entry " + std::to_string(entry));
            portrt::write_u32(rdram, record, 0);
            portrt::call(rdram, ctx, entry == 10 ? game::font_load_51 : game::font_load, record, entry);
            const uint32_t strip = portrt::read_u32(rdram, record);
            ASSERT_NE(strip, 0u);
            const int cell_w = portrt::read_s16(rdram, record + 0x74), cell_h = portrt::read_s16(rdram, record + 0x76);
            const auto texel = [&](int g, int x, int y) {
                return portrt::read_u8(rdram, strip + 8 + uint32_t((g * cell_h + y) * cell_w + x));
            };
            const auto ink_end = [&](int g) {
                int end = 0;
                for (int y = 1; y < cell_h; ++y)
                    for (int x = 0; x < cell_w; ++x)
                        if (texel(g, x, y) == 0xFF) end = std::max(end, x + 1);
                return end;
            };
            const auto width = [&](int g) { return int(portrt::read_s16(rdram, record + 4 + 2 * uint32_t(g))); };
            EXPECT_EQ(ink_end(0), 0);
            EXPECT_EQ(width(0), cell_w - 1);
            std::set<std::vector<uint8_t>> pictures;
            for (char c : characters) {
                const int g = image[map_at + uint8_t(c)];
                SCOPED_TRACE(std::string("character ") + c);
                EXPECT_EQ(width(g), ink_end(g) + 1);
                std::vector<uint8_t> picture;
                for (int y = 1; y < cell_h; ++y)
                    for (int x = 0; x < cell_w; ++x) picture.push_back(texel(g, x, y));
                EXPECT_TRUE(pictures.insert(picture).second) << "a glyph shared with another character";
            }
            EXPECT_LT(width(image[map_at + '.']), width(image[map_at + 'M']));
        }
    }, std::chrono::seconds(60));
}

// Every block of a well, drawn as the game draws it: the shapes scaled at
// start-up, the tile table built, and the warp effect's 8 x 8 fill from the
// cartridge's warp source through the tile of each neighbour mask at each
// cell of the board. Each gives the block picture: texel 0 on the one-texel
// border and in the 2 x 2 square inside the top-left corner, the source's
// light texel everywhere else, the same at every cell and for every mask.
TEST_F(CartridgeArchives, EveryBlockOfTheWellShowsItsBorderAndTopLeftMarkWhateverItsNeighbours) {
    namespace wo = game::warp_object;
    constexpr uint32_t area = 0x80400000, warp = 0x80410000, out = 0x80410100;
    std::string expected;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            const bool dark = row == 0 || column == 0 || row == 7 || column == 7 || (row <= 2 && column <= 2);
            expected.push_back(dark ? '#' : '.');
        }
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
        const uint32_t size = portrt::call(rdram, ctx, game::archive_entry_size, game::rom_archive::images,
                                           wo::effect_source_entry).v0;
        ASSERT_EQ(size, wo::source_side * wo::source_side);
        const uint32_t source = portrt::call(rdram, ctx, game::heap_alloc, size).v0;
        portrt::call(rdram, ctx, game::archive_load_entry, game::rom_archive::images, source, wo::effect_source_entry);
        portrt::call(rdram, ctx, game::block_tile_masks_scale);
        portrt::call(rdram, ctx, game::block_tile_table_build, area);
        portrt::write_u32(rdram, warp + wo::source_image, source);
        portrt::write_u32(rdram, warp + wo::output, out);
        for (uint32_t mask = 0; mask < 256; ++mask) {
            const uint32_t tile = portrt::read_u32(rdram, area + game::block_tiles::table_offset + 4 * mask);
            portrt::write_u32(rdram, warp + wo::displacement, tile);
            for (int cell = 0; cell < 200; cell += 7) {
                // The cell's corners as the rectangle placement gives them,
                // in 1/256 cell from the board's centre, in the warp's form.
                const int gx = (cell % 10) * 256 - 0x500, gy = (cell / 10) * 256 - 0xA00;
                for (int k = 0; k < 4; ++k) {
                    const int x = gx + ((k & 1) ? 128 : -128), y = gy + ((k & 2) ? 128 : -128);
                    portrt::write_u32(rdram, warp + wo::corner(k, 0), uint32_t(x * 2560 + 0x800000));
                    portrt::write_u32(rdram, warp + wo::corner(k, 1), uint32_t(y * 2560 + 0x800000));
                }
                portrt::call(rdram, ctx, game::warp_fill_cell_8x8, warp);
                std::string seen;
                for (uint32_t t = 0; t < 64; ++t) {
                    const uint8_t texel = portrt::read_u8(rdram, out + t);
                    seen.push_back(texel == 0 ? '#' : texel == 0xFF ? '.' : '?');
                }
                ASSERT_EQ(seen, expected) << "mask " << mask << ", cell " << cell;
            }
        }
    }, std::chrono::seconds(60));
}

// The paletted pictures: their palettes' 256 entries are distinct colours,
// and each picture has its one-texel border and, inside its top-left
// corner, a mark of its own colour.
TEST(Cartridge, PalettedPicturesHaveDistinctColoursABorderAndACornerMark) {
    const auto& images = built().archives.at(game::rom_archive::images);
    const std::pair<uint32_t, uint32_t> pairs[] = {{0, 1}, {75, 76}, {100, 101}, {108, 109}, {114, 115}, {122, 123}, {124, 125}};
    for (const auto& [picture, palette] : pairs) {
        SCOPED_TRACE("picture entry " + std::to_string(picture));
        const std::vector<uint8_t>& p = images.at(picture).data;
        const std::vector<uint8_t>& c = images.at(palette).data;
        ASSERT_EQ(c.size(), 512u);
        std::set<uint16_t> colours;
        for (uint32_t i = 0; i < 256; ++i) colours.insert(be16(c, 2 * i));
        EXPECT_EQ(colours.size(), 256u);
        ASSERT_EQ(be16(p, 4), 3u);  // CI 8-bit
        const int w = be16(p, 0), h = be16(p, 2);
        const auto at = [&](int x, int y) { return p[8 + size_t(y * w + x)]; };
        const uint8_t border = at(0, 0), mark = at(1, 1), inside = at(w / 2, h - 2);
        for (int x = 0; x < w; ++x) EXPECT_TRUE(at(x, 0) == border && at(x, h - 1) == border) << x;
        for (int y = 0; y < h; ++y) EXPECT_TRUE(at(0, y) == border && at(w - 1, y) == border) << y;
        for (int k = 0; k < 16; ++k) EXPECT_EQ(at(1 + k % 4, 1 + k / 4), mark);
        EXPECT_NE(at(5, 1), mark);
        EXPECT_NE(at(1, 5), mark);
        EXPECT_TRUE(border != mark && mark != inside && border != inside);
    }
}

}  // namespace
