// The text pages: the string routines, the screen's open, run and close
// steps over recording doubles, the backdrop built from the real image
// archive (its slope map checked cell by cell), its phases, and one drawn
// frame checked as raw record words and display-list words.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../game_threads.hpp"
#include "game/copy_fill.hpp"
#include "game/display_list.hpp"
#include "game/fe_pages.hpp"
#include "game/fe_scene.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/image_draw.hpp"
#include "game/math_fixed.hpp"
#include "game/menu_screen.hpp"
#include "game/pi_dma.hpp"
#include "game/screen_flow.hpp"
#include "game/text_page.hpp"
#include "game/warp_object.hpp"
#include "portrt/rom.hpp"
#include "screen_fixture.hpp"
#include "support/display_list.hpp"
#include "support/game_data_planter.hpp"
#include "support/rom_fixture.hpp"

// Checks the text routines, the three-step text screen and the backdrop behind its page. The
// screen tests replace the scene and page calls with recording doubles and follow the step counter
// from open through run to close. The backdrop is built on a game thread from planted archive
// images, so its buffers can be compared with the generators that made them. Its stepping is
// checked on planted phases, and its drawing on planted buffer addresses with known sine and
// cosine values, so each grid word can be worked out independently.
SCREEN_FAKE(wait_frame)
SCREEN_FAKE(fe_scene_create)
SCREEN_FAKE(fe_scene_load_assets)
SCREEN_FAKE(fe_scene_close)
SCREEN_FAKE(fe_scene_open)
SCREEN_FAKE(menu_driver)
SCREEN_FAKE(text_page_open)
SCREEN_FAKE(text_page_update)
SCREEN_FAKE(text_page_draw)
SCREEN_FAKE(text_page_close)
SCREEN_FAKE(sin_fixed)
SCREEN_FAKE(cos_fixed)
SCREEN_FAKE(sprite_mode_begin)
SCREEN_FAKE(sprite_mode_end)
SCREEN_FAKE(image_draw)
SCREEN_FAKE(warp_fill_cell_lut16)

namespace {

using namespace game;
using namespace screen_test;
namespace tp = text_pages;
namespace mg = menu_globals;
namespace sf = screen_flow;
namespace wo = warp_object;
using Names = std::vector<std::string>;
using portrt::read_s32;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;
using test_support::GameDataPlanter;

constexpr uint32_t text = 0x80520000;

using TextRoutines = ScreenTest;

// Find returns an address and span the matching offset; when the byte is absent both stop at the
// terminator, so "abc" searched for a newline gives 3. The search runs across newlines, as 'd' at
// offset 4 in "ab\ncd" shows, and the newline count does not depend on the searched byte.
TEST_F(TextRoutines, FindSpanAndCountStopAtTheByteOrTheTerminator) {
    const struct {
        std::string s;
        uint8_t c;
        uint32_t found, newlines;
    } table[] = {
        {"abc\n", '\n', 3, 1}, {"\nabc\n", '\n', 0, 2}, {"", '\n', 0, 0}, {"abc", '\n', 3, 0},
        {"one\ntwo\nthree\n", '\n', 3, 3}, {"xyz", 'y', 1, 0}, {"ab\ncd", 'd', 4, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.s);
        h.write_string(text, row.s);
        EXPECT_EQ(h.call(text_find_char, text, uint32_t{row.c}).v0, text + row.found);
        EXPECT_EQ(h.call(text_span_length, text, uint32_t{row.c}).v0, row.found);
        EXPECT_EQ(h.call(text_count_newlines, text).v0, row.newlines);
    }
    // Only the low byte of the searched value counts.
    h.write_string(text, "ab\ncd");
    // 0x30A has the low byte 0x0A, a newline, so the span ends at offset 2.
    EXPECT_EQ(h.call(text_span_length, text, 0x30Au).v0, 2u);
}

// The step counter in memory carries the screen from one update to the next, so a test must call
// frame() in sequence to get through opening, running and closing.
class TextPagesScreen : public ScreenTest {
protected:
    TextPagesScreen() {
        h.call(heap_init, game_heap_start, game_heap_size);
        fake(wait_frame, fake_wait_frame);
        fake(fe_scene_create, fake_fe_scene_create);
        fake(fe_scene_load_assets, fake_fe_scene_load_assets);
        fake(fe_scene_close, fake_fe_scene_close);
        fake(fe_scene_open, fake_fe_scene_open);
        fake(menu_driver, fake_menu_driver);
        fake(text_page_open, fake_text_page_open);
        fake(text_page_update, fake_text_page_update);
        fake(text_page_draw, fake_text_page_draw);
        fake(text_page_close, fake_text_page_close);
        // The state byte is set by hand because the tests enter the screen directly. The next word
        // planted is a pointer to the string, which the screen passes on when it opens the page.
        write_u8(rdram(), sf::screen_state, sf::state::text_pages);
        write_u32(rdram(), tp::text, text);
    }
    // Returns the calls of this one update only. A later calls_of() therefore also refers to the
    // latest frame.
    Names frame() {
        calls().clear();
        h.call(textpages_screen_update);
        return names();
    }
};

TEST_F(TextPagesScreen, OpensOverACleanScenePictureRunsUntilThePageEndsAndReturnsToTheMenus) {
    // Nonzero values go into the scene index, the request list and the view state, so the zeros
    // found after opening prove that the screen reset them.
    write_u32(rdram(), mg::scene_index, 3);
    write_u32(rdram(), mg::page_request_list, 0x80001234);
    write_u32(rdram(), mg::scene + mg::scene_view_state, 2);
    EXPECT_EQ(frame(), (Names{"wait_frame", "fe_scene_create", "fe_scene_load_assets", "text_page_open"}));
    const uint32_t background = read_u32(rdram(), tp::background);
    ASSERT_NE(background, 0u);
    // The size is 400 x 300 pixels at two bytes plus 8 bytes in front, 240008, which the heap
    // rounds up to 240016.
    EXPECT_EQ(read_u32(rdram(), background - 16 + 4), 240016u);  // 240008 bytes, in whole 16-byte units
    bool clear = true;
    // The 60002 words are folded into one flag, so a dirty buffer gives a single failure instead
    // of thousands.
    for (uint32_t k = 0; k < 240008; k += 4) clear = clear && read_u32(rdram(), background + k) == 0;
    EXPECT_TRUE(clear);
    const Call create = calls_of("fe_scene_create")[0];
    // The fifth argument is on the stack and is the buffer just cleared, so the scene is created
    // over a blank picture.
    EXPECT_EQ((std::vector<uint32_t>{create.a[0], create.a[1], create.a[2], create.a[3], create.stack[0]}),
              (std::vector<uint32_t>{mg::scene, 0xFFFFFFFF, 400, 300, background}));
    const Call assets = calls_of("fe_scene_load_assets")[0];
    EXPECT_EQ((std::vector<uint32_t>{assets.a[0], assets.a[1], assets.a[2]}),
              (std::vector<uint32_t>{mg::scene, 0x800D6138, 0x800D6128}));
    EXPECT_EQ(read_u32(rdram(), mg::scene_index), 0u);
    EXPECT_EQ(read_u32(rdram(), mg::page_request_list), 0u);
    EXPECT_EQ(read_u32(rdram(), mg::scene + mg::scene_view_state), 0u);
    EXPECT_EQ(calls_of("text_page_open")[0].a[0], tp::page);
    EXPECT_EQ(calls_of("text_page_open")[0].a[1], text);
    // Opening takes one whole update and leaves the step at 1; the page is neither updated nor
    // drawn until the next one.
    EXPECT_EQ(read_s32(rdram(), tp::step), 1);

    // A stop (A on controller 1) shows as the page's update reporting the end:
    // that frame draws nothing, and the next closes.
    actions()["text_page_update"] = results({0, 0, 1});
    // The first two queued results are 0, so these frames go through the full order: the menu
    // driver, then the page's update, then its draw.
    for (int f = 0; f < 2; ++f) EXPECT_EQ(frame(), (Names{"menu_driver", "text_page_update", "text_page_draw"}));
    EXPECT_EQ(calls_of("text_page_update")[0].a[0], tp::page);
    EXPECT_EQ(calls_of("text_page_update")[0].a[1], 1u);
    EXPECT_EQ(calls_of("text_page_draw")[0].a[0], tp::page);
    // The third result is 1. The draw is skipped and the step becomes 2, but the screen state
    // stays the same until the closing update has run.
    EXPECT_EQ(frame(), (Names{"menu_driver", "text_page_update"}));
    EXPECT_EQ(read_s32(rdram(), tp::step), 2);
    EXPECT_EQ(read_u8(rdram(), sf::screen_state), sf::state::text_pages);

    // Cleared here so that the 1 found after closing must have been written by the closing step.
    write_u8(rdram(), sf::frame_clear_flag, 0);
    // The page is closed before the scene it was opened over, and only then is the next scene
    // opened.
    EXPECT_EQ(frame(), (Names{"text_page_close", "fe_scene_close", "fe_scene_open"}));
    EXPECT_EQ(calls_of("text_page_close")[0].a[0], tp::page);
    EXPECT_EQ(calls_of("fe_scene_open")[0].a[0], 0x800D53C8u);
    EXPECT_EQ(calls_of("fe_scene_open")[0].a[1], 0x800D5378u);
    EXPECT_EQ(read_u8(rdram(), sf::screen_state), sf::state::menus);
    EXPECT_EQ(read_u8(rdram(), sf::frame_clear_flag), 1);
    // The step is back at 0, so entering the screen again begins with the opening step.
    EXPECT_EQ(read_s32(rdram(), tp::step), 0);
}

// The backdrop record inside the text page.
constexpr uint32_t backdrop = tp::page + tp::backdrop_offset;

// Uses the real heap and archive loads with doubles only for the cartridge and the frame wait, so
// block sizes, contents and the release of memory can all be checked.
class BackdropBuild : public ::testing::Test {
protected:
    BackdropBuild() {
        test_support::GuestHarness::boot_sections(translated_sections().desc, translated_sections().extra);
        cart_doubles = game_test::install_cart_doubles();
        wait_frame_double = game_test::install_wait_frame_double();
        // The images go into the ROM before its boot copy is made and its contents are handed
        // over, so that the loads find them.
        plant.image_archive(GameDataPlanter::text_page_backdrop());
        rom.load_boot_copy(h.rdram());
        portrt::set_rom_contents(rom.image());
        // Stale bytes in the heap, as a long session leaves them.
        const std::vector<uint8_t> stale(game_heap_size, 0xA7);
        portrt::copy_to_guest(h.rdram(), game_heap_start, stale.data(), stale.size());
        // This has to follow the stale fill, which covers the whole heap area and would otherwise
        // overwrite the heap's own headers.
        h.call(heap_init, game_heap_start, game_heap_size);
    }
    test_support::FunctionPatches cart_doubles, wait_frame_double;
    test_support::GuestHarness h;
    // Must be declared before the planter, which is constructed from it; members are initialised
    // in the order of their declaration.
    test_support::RomFixture rom;
    GameDataPlanter plant{rom};
};

TEST_F(BackdropBuild, LoadsItsImagesBuildsTheSlopeMapAndColourTableAndFreesAll) {
    // The loads wait for frames, so the whole sequence runs on a game thread rather than as a
    // plain call from the test.
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, pi_dma_start, 20u, 5u);
        // Taken after the DMA start and before the backdrop is created, so the comparison at the
        // end covers the backdrop's own blocks.
        const uint32_t free_before = portrt::call(rdram, ctx, heap_free_total).v0;
        // Six nonzero bytes cover the three 16-bit phases, so finding zeros there later shows that
        // creation clears them.
        for (uint32_t k = 0x7C; k < 0x82; ++k) write_u8(rdram, backdrop + k, 0x55);
        const int waits = game_test::wait_frame_calls();
        portrt::call(rdram, ctx, textpage_backdrop_create, backdrop);
        // One frame before the loads, and one each archive load waits.
        EXPECT_EQ(game_test::wait_frame_calls() - waits, 1 + 5);

        const uint32_t shade = read_u32(rdram, backdrop + 0x00), strip_a = read_u32(rdram, backdrop + 0x04);
        const uint32_t slopes = read_u32(rdram, backdrop + 0x08), texture = read_u32(rdram, backdrop + 0x0C);
        const uint32_t strip_b = read_u32(rdram, backdrop + 0x10);
        // The shade map has one byte for each of 200 x 150 cells and the slope map two. The
        // texture is 128 x 128 bytes, and each of the two output images is 200 x 150 pixels at two
        // bytes plus an 8-byte header.
        const uint32_t sizes[7][2] = {{0x00, 30000}, {0x04, 768}, {0x08, 60000}, {0x0C, 16384},
                                      {0x10, 768},   {0x14, 60008}, {0x18, 60008}};
        for (const auto& [offset, bytes] : sizes) {
            SCOPED_TRACE(offset);
            // The inner read fetches the buffer's address from the record and the outer one the
            // size in its heap header. Sizes are rounded up to 16, so 60008 is stored as 60016
            // while 30000 stays as it is.
            EXPECT_EQ(read_u32(rdram, read_u32(rdram, backdrop + offset) - 16 + 4), (bytes + 15) & ~15u);
        }
        bool loaded = true;
        for (uint32_t y = 0; y < 150; ++y)
            for (uint32_t x = 0; x < 200; ++x)
                loaded = loaded && read_u8(rdram, shade + 200 * y + x) == GameDataPlanter::backdrop_shade(x, y);
        for (uint32_t k = 0; k < 16384; ++k) loaded = loaded && read_u8(rdram, texture + k) == GameDataPlanter::backdrop_texel(k);
        for (uint32_t k = 0; k < 768; ++k) {
            loaded = loaded && read_u8(rdram, strip_a + k) == GameDataPlanter::backdrop_strip(0, k);
            loaded = loaded && read_u8(rdram, strip_b + k) == GameDataPlanter::backdrop_strip(1, k);
        }
        EXPECT_TRUE(loaded);

        // Every cell: the step down, then the step right; column 199 and row 149 (mended) flat.
        int wrong = 0;
        for (uint32_t y = 0; y < 150; ++y) {
            for (uint32_t x = 0; x < 200; ++x) {
                uint8_t down = 0, right = 0;
                // A cell in the last row or column lacks one of the two neighbours it would be
                // compared with, so both of its slopes are expected to be 0.
                if (y < 149 && x < 199) {
                    const uint8_t here = GameDataPlanter::backdrop_height(x, y);
                    // Differences are kept in one byte and wrap: a height of 10 above a height of
                    // 12 gives -2, stored as 254.
                    down = static_cast<uint8_t>(here - GameDataPlanter::backdrop_height(x, y + 1));
                    right = static_cast<uint8_t>(here - GameDataPlanter::backdrop_height(x + 1, y));
                }
                // Two bytes per cell in row order, down first: cell (3, 1) starts at 2 * (200 + 3)
                // = 406.
                const uint32_t cell = slopes + 2 * (200 * y + x);
                if (read_u8(rdram, cell) != down || read_u8(rdram, cell + 1) != right) {
                    // Reports only the first five bad cells by position, while the counter goes on
                    // so that the final comparison shows the full extent.
                    if (++wrong <= 5) ADD_FAILURE() << "cell (" << x << ", " << y << ")";
                }
            }
        }
        EXPECT_EQ(wrong, 0);

        // The colour table: column from strip A, row from strip B, 256 x 256 at 2 bytes.
        EXPECT_EQ(read_u8(rdram, backdrop + 0x2C), 0);
        EXPECT_EQ(read_u8(rdram, backdrop + 0x2D), 2);
        EXPECT_EQ(read_u16(rdram, backdrop + 0x28), 256);
        EXPECT_EQ(read_u16(rdram, backdrop + 0x2A), 256);
        // The table's address is read from the record; its 131072 bytes are already a multiple of
        // 16, so the heap header holds exactly that size.
        const uint32_t table = read_u32(rdram, backdrop + 0x24);
        EXPECT_EQ(read_u32(rdram, table - 16 + 4), 256u * 256 * 2);
        // The warp object: mode 1 with its routine, the texture as 128 x 128 source.
        const uint32_t warp = backdrop + 0x1C;
        EXPECT_EQ(read_u8(rdram, warp + wo::mode), 1);
        EXPECT_EQ(read_u32(rdram, warp + wo::cell_routine), wo::routine_grid);
        EXPECT_EQ(read_u32(rdram, warp + wo::source_image), texture);
        EXPECT_EQ(read_u16(rdram, warp + wo::source_width), 128);
        EXPECT_EQ(read_u16(rdram, warp + wo::source_height), 128);
        for (uint32_t k = 0x7C; k < 0x82; ++k) EXPECT_EQ(read_u8(rdram, backdrop + k), 0);

        portrt::call(rdram, ctx, textpage_backdrop_free, backdrop);
        // Free memory must return to exactly its earlier total, so a single block left behind
        // would fail here. The table and source addresses are zeroed as well, leaving no pointers
        // to released memory.
        EXPECT_EQ(portrt::call(rdram, ctx, heap_free_total).v0, free_before);
        EXPECT_EQ(read_u32(rdram, backdrop + 0x24), 0u);
        EXPECT_EQ(read_u8(rdram, warp + wo::mode), 0);
        EXPECT_EQ(read_u32(rdram, warp + wo::source_image), 0u);
    });
}

using BackdropStep = ScreenTest;

// Each phase advances by its own rate times the step count and wraps at 16 bits. Two steps take
// 0xFF00 to 65538, which is stored as 2, then 10 to 116, and 65530 to 65564, stored as 28. A count
// of 0 changes nothing.
TEST_F(BackdropStep, ThePhasesTurnBy129And53And17PerStepModulo65536) {
    write_u16(rdram(), backdrop + 0x7C, 0xFF00);
    write_u16(rdram(), backdrop + 0x7E, 10);
    write_u16(rdram(), backdrop + 0x80, 65530);
    h.call(textpage_backdrop_step, backdrop, 2u);  // one frame of the page: steps + 1
    EXPECT_EQ(read_u16(rdram(), backdrop + 0x7C), (0xFF00 + 258) & 0xFFFF);
    EXPECT_EQ(read_u16(rdram(), backdrop + 0x7E), 10 + 106);
    EXPECT_EQ(read_u16(rdram(), backdrop + 0x80), (65530 + 34) & 0xFFFF);
    h.call(textpage_backdrop_step, backdrop, 0u);
    EXPECT_EQ(read_u16(rdram(), backdrop + 0x7E), 116);
}

// Sets up only the record fields that drawing reads, without building a backdrop. The buffers are
// bare addresses, and the per-pixel routine is replaced by one that notes its input.
class BackdropDraw : public ScreenTest {
protected:
    static constexpr uint32_t dl_buffer = 0x80530000;
    // One output image for each value of the frame index, so a new picture is not rendered into
    // the other frame's image.
    static constexpr uint32_t outputs[2] = {0x80540000, 0x80550000};
    static constexpr uint32_t shade = 0x80560000, slopes = 0x80570000;
    // The doubles' sine and cosine of an angle, distinct from each other.
    static int32_t fake_sin(uint32_t a) { return static_cast<int32_t>(a & 0xFFFF) - 30000; }
    // Simple integer formulas stand for the real tables. They differ from each other, so swapping
    // sine and cosine or mixing up the phases changes the expected corners.
    static int32_t fake_cos(uint32_t a) { return 12345 - static_cast<int32_t>(a & 0x3FFF); }
    BackdropDraw() {
        fake(sin_fixed, fake_sin_fixed);
        fake(cos_fixed, fake_cos_fixed);
        actions()["sin_fixed"] = [](uint8_t*, portrt::RegisterContext* c) {
            return static_cast<uint32_t>(fake_sin(portrt::arg_u32(c, 0)));
        };
        actions()["cos_fixed"] = [](uint8_t*, portrt::RegisterContext* c) {
            return static_cast<uint32_t>(fake_cos(portrt::arg_u32(c, 0)));
        };
        fake(sprite_mode_begin, fake_sprite_mode_begin);
        fake(sprite_mode_end, fake_sprite_mode_end);
        fake(image_draw, fake_image_draw);
        // Markers show where the 2D bracket and the image went in the list.
        for (const auto& [name, w0] : {std::pair<std::string, uint32_t>{"sprite_mode_begin", 0xB0000000},
                                       {"image_draw", 0xB1000000}, {"sprite_mode_end", 0xB2000000}}) {
            // The word is copied into the lambda because the action runs after the loop has ended,
            // and because capturing a structured binding by its plain name was not permitted
            // before C++20.
            actions()[name] = [w0 = w0](uint8_t* rd, portrt::RegisterContext*) {
                DisplayListWriter{rd, frame_state::frame_dl_write_ptr}.append(w0, 0);
                return 0u;
            };
        }
        // The per-pixel routine notes the grid it is handed.
        actions()["warp_fill_cell_lut16"] = [this](uint8_t* rd, portrt::RegisterContext* c) {
            const uint32_t grid = portrt::arg_u32(c, 0) + 0x14;
            // The draw runs twice in the test, so the words from the previous frame must go first.
            // The 0x44 bytes read here are 17 words: nine of setup and eight of corners.
            seen_grid.clear();
            for (uint32_t k = 0; k < 0x44; k += 4) seen_grid.push_back(read_u32(rd, grid + k));
            return 0u;
        };
        fake(warp_fill_cell_lut16, fake_warp_fill_cell_lut16);
        write_u32(rdram(), backdrop + 0x14, outputs[0]);
        write_u32(rdram(), backdrop + 0x18, outputs[1]);
        write_u32(rdram(), backdrop + 0x00, shade);
        write_u32(rdram(), backdrop + 0x08, slopes);
        // Creation would normally store this routine choice in the warp object; it is planted here
        // because creation does not run.
        write_u32(rdram(), backdrop + 0x1C + wo::cell_routine, wo::routine_grid);
    }
    std::vector<uint32_t> seen_grid;
};

TEST_F(BackdropDraw, RendersIntoTheImageOfTheFrameBeingBuiltAndDrawsItAt103And70) {
    const uint16_t phases[3] = {0x1234, 0x0F0F, 0xC000};
    write_u16(rdram(), backdrop + 0x7C, phases[0]);
    write_u16(rdram(), backdrop + 0x7E, phases[1]);
    write_u16(rdram(), backdrop + 0x80, phases[2]);
    // The phases stay the same for both passes, so only the output image should differ between
    // them.
    for (uint16_t f : {0, 1}) {
        SCOPED_TRACE(f);
        calls().clear();
        const uint32_t image = outputs[f];
        // The two header words are filled with ones so that the size and the zero checked below
        // must have been written by this draw.
        for (uint32_t k = 0; k < 8; k += 4) write_u32(rdram(), image + k, 0xFFFFFFFF);
        write_u16(rdram(), frame_state::frame_index, f);
        test_support::DisplayListCapture capture(rdram(), frame_state::frame_dl_write_ptr, dl_buffer);
        h.call(textpage_backdrop_draw, backdrop);

        // The width is in the upper half of the word and the height in the lower: 200 and 150.
        EXPECT_EQ(read_u32(rdram(), image + 0), (200u << 16) | 150u);
        EXPECT_EQ(read_u32(rdram(), image + 4), 0u);
        EXPECT_EQ(calls_of("sin_fixed")[0].a[0], phases[0]);
        EXPECT_EQ(calls_of("cos_fixed")[0].a[0], phases[1]);
        EXPECT_EQ(calls_of("sin_fixed")[1].a[0], phases[2]);
        // The doubles return -25340, 8490 and 19152 for these phases; times 128 that makes s =
        // -3243520, c = 1086720 and v = 2451456.
        const int32_t s = fake_sin(phases[0]) * 128, c = fake_cos(phases[1]) * 128, v = fake_sin(phases[2]) * 128;
        const int32_t k = 0xF00000, a = s + (c >> 1);
        // Four coordinate pairs follow from those values. With a = -2700160 the first pair is (a,
        // c); adding v + k = 18180096 to one coordinate at a time gives the next two, 15479936 and
        // 19266816. The last pair is (7739968, 10176768), with half of a + v + k first and half of
        // v + k added to c second.
        const std::vector<uint32_t> corners = {
            uint32_t(a), uint32_t(c), uint32_t(a + v + k), uint32_t(c), uint32_t(a), uint32_t(c + v + k),
            uint32_t((a + v + k) >> 1), uint32_t((v + k) / 2 + c)};
        // The grid as the per-pixel routine found it, word by word from +0x14.
        std::vector<uint32_t> grid = {slopes, image + 8, shade, 200, 150, 2, 30000, 0x01470000, 0x01B40000};
        grid.insert(grid.end(), corners.begin(), corners.end());
        // The comparison uses the copy taken during the call, so it shows what the per-pixel
        // routine was given and not what the record holds afterwards.
        EXPECT_EQ(seen_grid, grid);
        ASSERT_EQ(count("warp_fill_cell_lut16"), 1u);
        EXPECT_EQ(calls_of("warp_fill_cell_lut16")[0].a[0], backdrop + 0x1C);

        // One command comes before the sprite bracket, then the three markers show that the image
        // is drawn between its begin and end.
        const test_support::DlCommands expected = {
            {0xED000000, 0x0063C4AC}, {0xB0000000, 0}, {0xB1000000, 0}, {0xB2000000, 0}};
        EXPECT_TRUE(test_support::same_display_list(expected, capture.take()));
        const Call draw = calls_of("image_draw")[0];
        // The image drawn is the same one whose header and grid were checked above, so each frame
        // shows the picture it has just rendered.
        EXPECT_EQ((std::vector<uint32_t>{draw.a[0], draw.a[1], draw.a[2], draw.a[3], draw.stack[0], draw.stack[1],
                                         draw.stack[2], draw.stack[3], draw.stack[4]}),
                  (std::vector<uint32_t>{frame_state::frame_dl_write_ptr, image, 0, 103, 70, 255, 255, 255, 255}));
    }
}

}  // namespace
