// The front-end scene's lifecycle: the openers' set-up and key repeat, the
// page change with its cursor save and restore, release and close, and the
// heap back at its start after open, switch, close and an open over an open.

#include <gtest/gtest.h>

#include <vector>

#include "engine_fixture.hpp"
#include "game/fe_pages.hpp"
#include "game/fe_scene.hpp"
#include "game/font.hpp"
#include "game/game_audio.hpp"
#include "game/random.hpp"
#include "game/rom_archive.hpp"
#include "support/function_patch.hpp"
#include "support/game_data_planter.hpp"

using namespace game;
using portrt::read_f32;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using Entry = test_support::GameDataPlanter::PageEntryDesc;

namespace {

constexpr uint32_t scene = FrontEndScene::address;
constexpr uint32_t page = 0x800F0000, page_pairs = 0x800F2000;
constexpr uint32_t bare_page = 0x800F1000;  // entry 0 is its terminator
constexpr uint32_t main_list = 0x800D3FF8;

// The doubles are plain functions with a fixed signature and cannot carry state, so they record
// into globals, which SetUp must clear for every test.
std::vector<uint32_t> loaded, fonts_loaded, effect_sets;
int seeds = 0;

void size_double(uint8_t*, portrt::RegisterContext* ctx) {
    // Grows with the entry number, so no request has size zero and each entry takes a different
    // amount: entry 153 asks for 64 + 2448 = 2512 bytes.
    portrt::set_result(ctx, 0x40 + 16 * portrt::arg_u32(ctx, 1));
}
void load_double(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // Leaves the entry number in the first word of the destination, so a test can follow a stored
    // pointer and see which entry landed there. The entry is argument 2 here but argument 1 in
    // size_double.
    portrt::write_u32(rdram, portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2));
    loaded.push_back(portrt::arg_u32(ctx, 2));
}
// A font is one heap block in the record's first word.
void font_double(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t font = portrt::arg_u32(ctx, 0), entry = portrt::arg_u32(ctx, 1);
    // Allocates from the game's own heap, so a font that is not released shows up in
    // heap_free_total.
    portrt::write_u32(rdram, font, portrt::call(rdram, ctx, game::heap_alloc, 0x200u).v0);
    fonts_loaded.push_back(font);
    fonts_loaded.push_back(entry);
}
void effects_double(uint8_t*, portrt::RegisterContext* ctx) { effect_sets.push_back(portrt::arg_u32(ctx, 0)); }
void seed_double(uint8_t*, portrt::RegisterContext*) { ++seeds; }

// Runs the real openers, switch, release and close over planted page lists, with archive, font,
// effect and seed calls replaced by recording doubles. The allocations still come from the game's
// heap, so each test can compare the free total with the one taken right after boot.
class FeLife : public engine_test::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        loaded.clear();
        fonts_loaded.clear();
        effect_sets.clear();
        seeds = 0;
        patches.add(game::archive_entry_size, size_double);
        patches.add(game::archive_load_entry, load_double);
        patches.add(game::font_load, font_double);
        patches.add(game::sfx_set_load, effects_double);
        patches.add(game::rand_seed_from_time, seed_double);
        rom.f32(fe_motion::arrive_speed, 50.0f);
        // The distinct values 1 to 4 show later which entries the opener recoloured. The last
        // argument, 3, is the cursor saved in the list's terminator, the entry that follows the
        // eight real ones.
        plant.page_list(main_list,
                        std::vector<Entry>(8, Entry{.red = 1, .green = 2, .blue = 3, .alpha = 4, .flags = 0x8}), 3);
        std::vector<Entry> entries(5, Entry{.flags = 0x8});
        // Entry 1 is the one with flag 0x2, and its pair in page_pairs is {61, 62}. Opening the
        // page loads both, while entry 0 with flag 0x8 and the pair {0, 0} loads nothing.
        entries[1] = Entry{.flags = 0x2};
        plant.page_list(page, entries, 4);
        const std::pair<uint32_t, uint32_t> pairs[] = {{0, 0}, {61, 62}};
        plant.page_pairs(page_pairs, pairs);
        plant.page_list(bare_page, {}, 0);
        plant.page_list(fe_pages::page_d5850, std::vector<Entry>(3, Entry{.flags = 0x8}), 1);
        boot();
        // The baseline has to be taken after boot and before any open, since every leak check
        // compares against it.
        heap_start = h.call(heap_free_total).v0;
    }
    // Reads the pointer anew on each call, because an open or a switch builds the part array again
    // and a kept address would go stale.
    uint32_t part(uint32_t p) const { return read_u32(h.rdram(), scene + 0x130) + 464 * p; }
    // Both halves are needed: the heap total catches a block that was never freed, and the zero
    // words catch a stale pointer that a second close would free again.
    void expect_closed() {
        uint8_t* m = h.rdram();
        EXPECT_EQ(h.call(heap_free_total).v0, heap_start);
        for (uint32_t word : {0x8012901Cu, scene + 0x10C, scene + 0x12C, scene + 0x130, 0x80128EB0u, 0x80128F28u,
                              0x80128FA0u, 0x800D3CF8u})
            EXPECT_EQ(read_u32(m, word), 0u) << std::hex << word;
    }

    test_support::GameDataPlanter plant{rom};
    test_support::FunctionPatches patches;
    // Replaces the frame wait, so release can run without a scheduler, and counts the calls.
    test_support::FunctionPatches waits = game_test::install_wait_frame_double();
    uint32_t heap_start = 0;
};

TEST_F(FeLife, OpenMainSetsUpTheMenusAndCloseReturnsTheHeap) {
    uint8_t* m = h.rdram();
    // Fills the words with values the opener has to replace or keep, so a zero found afterwards
    // was written by it. Among the +0x20 words only that of record 0 is cleared; the other three
    // must keep 0x77.
    for (uint32_t i = 0; i < 4; ++i) {
        write_u32(m, 0x8011EF30 + 184 * i + 0x20, 0x77);
        write_u32(m, 0x8011EF30 + 184 * i + 0x24, 0xFFFF);
        write_u32(m, 0x800D3D00 + 4 * i, 9);
        write_u32(m, 0x800D3D10 + 4 * i, 9);
    }
    portrt::write_u16(m, 0x800CFED4, 1);
    portrt::write_u8(m, 0x800D3CF0, 5);
    write_u32(m, 0x800D3CF4, 7);
    write_u32(m, 0x800D3CF8, 1);
    h.call(fe_scene_open_main, 0x100u);  // only the low byte counts
    EXPECT_EQ(read_u16(m, 0x800CFED4), 4u);
    EXPECT_EQ(read_u8(m, 0x800D3CF0), 0u);
    EXPECT_EQ(read_u32(m, 0x800D3CF4), 0u);
    EXPECT_EQ(read_u32(m, 0x800D3CF8), 0u);
    EXPECT_EQ(read_u32(m, 0x8012902C), scene);
    const std::pair<uint32_t, uint32_t> sizes[] = {
        {0x80129030, 400}, {0x80129034, 300}, {0x80129038, 50}, {0x8012903C, 37}};
    for (const auto& [word, value] : sizes) EXPECT_EQ(read_u32(m, word), value) << std::hex << word;
    // With a low byte of 0 the opener takes the cursor from the list's terminator, 3 here, and
    // writes it to both the current and the previous cursor.
    const uint32_t cursors[4] = {3, 0, 0, 0};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(read_u32(m, 0x800D3D00 + 4 * k), cursors[k]);
        EXPECT_EQ(read_u32(m, 0x800D3D10 + 4 * k), cursors[k]);
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t record = 0x8011EF30 + 184 * i, set = record + 0x28;
        EXPECT_EQ(read_u32(m, record + 0x24), 0u) << i;
        EXPECT_EQ(read_u32(m, record + 0x20), i == 0 ? 0u : 0x77u) << i;
        // Each button has four bytes in the set, indexed by its bit in the controller word: bit 8
        // of record 0 lies at 0x8011EF78, and bytes 2 and 3 hold its repeat values.
        for (uint32_t bit = 8; bit < 12; ++bit) {  // the D-pad
            EXPECT_EQ(read_u8(m, set + 4 * bit + 2), 32u) << i << " " << bit;
            EXPECT_EQ(read_u8(m, set + 4 * bit + 3), 10u) << i << " " << bit;
        }
        for (uint32_t bit : {14u, 15u}) {  // B and A
            EXPECT_EQ(read_u8(m, set + 4 * bit + 2), 16u) << i << " " << bit;
            EXPECT_EQ(read_u8(m, set + 4 * bit + 3), 16u) << i << " " << bit;
        }
        EXPECT_EQ(read_u8(m, set + 4 * 12 + 2), 0u) << i;  // START repeats not
    }
    EXPECT_EQ(seeds, 1);
    EXPECT_EQ(effect_sets, (std::vector<uint32_t>{0x800D3988}));
    EXPECT_EQ(loaded, (std::vector<uint32_t>{153}));
    // Reads through the stored pointer to the number load_double left, which proves that the kept
    // block is the one entry 153 was loaded into.
    EXPECT_EQ(read_u32(m, read_u32(m, 0x8012901C)), 153u);
    EXPECT_EQ(fonts_loaded, (std::vector<uint32_t>{0x80128EB0, 7, 0x80128F28, 8, 0x80128FA0, 9}));
    for (uint32_t k = 0; k < 8; ++k) {
        // Entries 3 to 6 are recoloured and the others keep their planted 1, 3 and 4.
        const bool lit = k >= 3 && k <= 6;
        EXPECT_EQ(read_u32(m, main_list + 56 * k + 0x10), lit ? 255u : 1u) << k;
        EXPECT_EQ(read_u32(m, main_list + 56 * k + 0x18), lit ? 255u : 3u) << k;
        EXPECT_EQ(read_u32(m, main_list + 56 * k + 0x1C), lit ? 160u : 4u) << k;
    }
    EXPECT_EQ(read_u32(m, scene + 0x124), main_list);
    const uint32_t image = read_u32(m, scene + 0x10C);
    // 0x3A990 is 240016: 400 * 300 texels of two bytes plus 16. The samples below include offset
    // 240004, the last word of the texels when they start at offset 8.
    EXPECT_EQ(engine_test::block_size(m, image), 0x3A990u);
    for (uint32_t off : {0u, 8u, 120000u, 240004u}) EXPECT_EQ(read_u32(m, image + off), 0u) << off;
    EXPECT_EQ(read_u32(m, scene + 0x114), 0u);
    EXPECT_EQ(read_f32(m, part(10) + 0x1BC), 50.0f);  // the fly-in started
    EXPECT_EQ(read_u32(m, part(10) + 0x1C0), 1u);

    // Opening over an open scene must first give back what the earlier one held, so the free total
    // may not change between the two opens.
    const uint32_t open_total = h.call(heap_free_total).v0;
    write_u32(m, 0x800D3D00, 6);
    h.call(fe_scene_open_main, 1u);  // over the open scene: keeps the cursor
    EXPECT_EQ(read_u32(m, 0x800D3D00), 6u);
    EXPECT_EQ(h.call(heap_free_total).v0, open_total);
    h.call(fe_scene_close);
    expect_closed();
}

TEST_F(FeLife, OpenSwitchAndCloseReturnTheHeapToItsStart) {
    uint8_t* m = h.rdram();
    h.call(fe_scene_open, page, page_pairs);
    EXPECT_EQ(read_u32(m, scene + 0x124), page);
    // The page's own images come first and the shared menu image 153 last. The order is part of
    // the check.
    EXPECT_EQ(loaded, (std::vector<uint32_t>{61, 62, 153}));
    EXPECT_EQ(read_u32(m, main_list + 56 * 3 + 0x14), 255u);
    EXPECT_EQ(effect_sets, (std::vector<uint32_t>{0x800D3988}));
    EXPECT_EQ(seeds, 0);
    EXPECT_EQ(read_u32(m, 0x80129038), 0u);  // only the main opener sets the tile size

    // A request during the fly-in waits for the scene to settle.
    write_u32(m, 0x800D3CF8, main_list);
    write_u32(m, 0x800D3CFC, 0x800D3FB0);
    write_u32(m, 0x800D3D00, 2);
    h.call(fe_scene_switch, scene);
    EXPECT_EQ(read_u32(m, scene + 0x124), page);
    write_u32(m, scene + 0x114, 1);
    loaded.clear();
    fonts_loaded.clear();
    h.call(fe_scene_switch, scene);
    // The page has five entries, so its terminator is entry 5, and the word at +8 there holds the
    // cursor until the page is opened again.
    EXPECT_EQ(read_u32(m, page + 56 * 5 + 8), 2u);  // the old page keeps its cursor
    EXPECT_EQ(read_u32(m, scene + 0x124), main_list);
    EXPECT_TRUE(loaded.empty());  // the menu image stays
    EXPECT_EQ(fonts_loaded.size(), 6u);
    EXPECT_EQ(read_u32(m, 0x800D3CF8), 0u);
    // The switch builds a new view, so the state falls back to 0 and the parts fly in again.
    EXPECT_EQ(read_u32(m, scene + 0x114), 0u);
    EXPECT_EQ(read_f32(m, part(10) + 0x1BC), 50.0f);
    EXPECT_EQ(read_u32(m, 0x800D3D00), 3u);  // the main menu's saved cursor
    EXPECT_EQ(read_u32(m, 0x800D3D10), 3u);
    h.call(fe_scene_close);
    expect_closed();
    // Closing again finds nothing more to free.
    h.call(fe_scene_close);
    EXPECT_EQ(h.call(heap_free_total).v0, heap_start);
}

TEST_F(FeLife, SwitchFlyInAndCursorFollowTheNewPage) {
    struct Case {
        const char* name;
        uint32_t target, skip;
        uint8_t screen;
        bool fly_in;
        uint32_t cursor, previous;
    };
    // Only the skip flag and screens 10 and 11 suppress the fly-in. The fixed page was planted
    // with cursor 1 but must come up with 3, so its saved cursor is not used.
    const Case cases[] = {
        {"plain", page, 0, 4, true, 4, 4},
        {"skip flag", page, 1, 4, false, 4, 4},
        {"screen 10", page, 0, 10, false, 4, 4},
        {"screen 11", page, 0, 11, false, 4, 4},
        {"fixed page", fe_pages::page_d5850, 0, 4, true, 3, 3},
        {"no terminator cursor", bare_page, 0, 4, true, 2, 2},  // the save copied it already
    };
    uint8_t* m = h.rdram();
    for (const Case& c : cases) {
        h.call(fe_scene_open_main, 0u);
        // State 2 lets a switch through just as 1 does in the test above.
        write_u32(m, scene + 0x114, 2);
        write_u32(m, 0x800D3CF8, c.target);
        write_u32(m, 0x800D3CFC, page_pairs);
        write_u32(m, 0x800D3D90, c.skip);
        portrt::write_u8(m, 0x800CFEE8, c.screen);
        write_u32(m, 0x800D3D00, 2);
        // Differs from the current cursor on purpose: the bare page ends with 2 here, which shows
        // that saving the old page copies current to previous before the new page is looked at.
        write_u32(m, 0x800D3D10, 7);
        h.call(fe_scene_switch, scene);
        // The old page's cursor is saved in every case, whatever the target. The terminator of the
        // eight-entry main list is entry 8.
        EXPECT_EQ(read_u32(m, main_list + 56 * 8 + 8), 2u) << c.name;
        // The flag works for one switch only, so the next one flies in again unless it is set
        // anew.
        EXPECT_EQ(read_u32(m, 0x800D3D90), 0u) << c.name;
        // Part 10's speed tells whether the layout ran: 50 after a launch, 0 for a part at rest in
        // a new view.
        EXPECT_EQ(read_f32(m, part(10) + 0x1BC), c.fly_in ? 50.0f : 0.0f) << c.name;
        if (c.target != fe_pages::page_d5850) {
            EXPECT_EQ(read_u32(m, 0x800D3D00), c.cursor) << c.name;
            EXPECT_EQ(read_u32(m, 0x800D3D10), c.previous) << c.name;
        } else {
            EXPECT_EQ(read_u32(m, 0x800D3D00), 3u) << c.name;
        }
        // Each case closes what it opened, so a leak is reported under the case that caused it.
        h.call(fe_scene_close);
        expect_closed();
    }
}

TEST_F(FeLife, ReleaseFreesFontsPageImageAndViewOnly) {
    uint8_t* m = h.rdram();
    h.call(fe_scene_open, page, page_pairs);
    const int waits_before = game_test::wait_frame_calls();
    h.call(fe_scene_release, scene);
    // Release waits exactly one frame.
    EXPECT_EQ(game_test::wait_frame_calls(), waits_before + 1);
    for (uint32_t word : {scene + 0x10C, scene + 0x12C, scene + 0x130, 0x80128EB0u, 0x80128F28u, 0x80128FA0u})
        EXPECT_EQ(read_u32(m, word), 0u) << std::hex << word;
    // The menu image and the picture of page entry 1 outlive release, so the close that follows
    // has to free them while skipping the pointers release already zeroed.
    EXPECT_NE(read_u32(m, 0x8012901C), 0u);
    EXPECT_NE(read_u32(m, page + 56), 0u);
    // What the menu driver does once the view is flat: close frees the rest.
    h.call(fe_scene_close);
    expect_closed();
}

}  // namespace
