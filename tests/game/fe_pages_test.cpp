// The menu page lists' images: every kind loaded and freed, the alpha rule,
// the page adjustments, the music page's title, the shared page images and
// the walk's end after 255 entries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "game/fe_pages.hpp"
#include "game/fe_scene.hpp"
#include "game/frame.hpp"
#include "game/rom_archive.hpp"
#include "game/si_manager.hpp"
#include "support/function_patch.hpp"
#include "support/game_data_planter.hpp"

using namespace game;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using Entry = test_support::GameDataPlanter::PageEntryDesc;

namespace {

// Guest addresses for the planted data. Lists and records are reached by fixed offsets from these
// bases, so a larger list can run into the next area.
constexpr uint32_t scene = FrontEndScene::address;
constexpr uint32_t list_a = 0x800F0000, list_b = 0x800F2000;
constexpr uint32_t composite = 0x800F3000, composite_entries = 0x800F3400;
constexpr uint32_t empty_composite = 0x800F3800, empty_composite_entries = 0x800F3C00;
constexpr uint32_t image_set = 0x800F4000, set_items = 0x800F4040, set_pairs = 0x800F40C0;
constexpr uint32_t data_block = 0x800F4100;

// The doubles are plain functions without access to the fixture, so they record into these
// globals, and SetUp must reset them for each test.
std::vector<uint32_t> loaded;  // entries, in load order
uint32_t pak_status = 0;
int pak_requests = 0, status_queries = 0;

// Every entry number gives a different size, so a block's size also tells which entry it was
// allocated for: entry 11 takes 0x40 + 176 = 240 bytes.
uint32_t entry_size(uint32_t entry) { return 0x40 + 16 * entry; }
void size_double(uint8_t*, portrt::RegisterContext* ctx) {
    portrt::set_result(ctx, entry_size(portrt::arg_u32(ctx, 1)));
}
// Every loaded block starts with its entry number.
void load_double(uint8_t* rdram, portrt::RegisterContext* ctx) {
    portrt::write_u32(rdram, portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2));
    loaded.push_back(portrt::arg_u32(ctx, 2));
}
void query_double(uint8_t*, portrt::RegisterContext*) { ++status_queries; }
void status_double(uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result(ctx, pak_status); }
// Counts the request and returns 0xDEAD, a value that no check here expects.
void pak_double(uint8_t*, portrt::RegisterContext* ctx) {
    ++pak_requests;
    portrt::set_result(ctx, 0xDEAD);
}

// Runs the loader and the heap against doubles for the archive, the controllers and the frame
// wait. Data planted through rom or plant has to be in place before start(), which boots; words
// written through h.rdram() come after it.
class FePages : public engine_test::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        loaded.clear();
        pak_status = 0;
        pak_requests = status_queries = 0;
        patches.add(game::archive_entry_size, size_double);
        patches.add(game::archive_load_entry, load_double);
        patches.add(game::si_controllers_query, query_double);
        patches.add(game::si_controller_status, status_double);
        patches.add(game::si_pak_request_type0, pak_double);
    }
    // The free total is taken after the boot, so a later comparison with heap_start counts just
    // what the page loads and frees did.
    void start() {
        boot();
        heap_start = h.call(heap_free_total).v0;
    }
    // The block in `word` holds `entry` and has that entry's size.
    void expect_loaded(uint32_t word, uint32_t entry) {
        uint8_t* m = h.rdram();
        const uint32_t block = read_u32(m, word);
        // Stops this helper before it reads through a null word. ASSERT leaves only the helper,
        // and the calling test goes on.
        ASSERT_NE(block, 0u) << std::hex << word;
        EXPECT_EQ(read_u32(m, block), entry) << std::hex << word;
        // The expected size is rounded up to 16 bytes; the sizes from entry_size are already
        // multiples of 16, so they pass through unchanged.
        EXPECT_EQ(engine_test::block_size(m, block), (entry_size(entry) + 15) & ~15u) << std::hex << word;
    }
    // A list entry is 56 bytes. The tests use its image word at +0, palette word at +4, alpha at
    // +0x1C and 16-bit flags at +0x24. The terminator has alpha 255 and holds the saved cursor at
    // +8.
    uint32_t entry(uint32_t list, uint32_t i) const { return list + 56 * i; }

    test_support::GameDataPlanter plant{rom};
    test_support::FunctionPatches patches;
    test_support::FunctionPatches waits = game_test::install_wait_frame_double();
    uint32_t heap_start = 0;
};

TEST_F(FePages, EveryKindLoadsItsImagesAndTheFreeReturnsTheHeap) {
    // Flag 0x2 takes the entry's own images from the pair with the same index; 0x1000, 0x400 and
    // 0x200 follow the kind address to a composite, an image set or a data block. Flag 0x8
    // preserves the planted alpha, which is otherwise set to 160.
    const Entry entries[] = {
        {.alpha = 99, .flags = 0x2},                           // own image and palette
        {.palette = 0x5A5A, .alpha = 77, .flags = 0x2 | 0x8},  // own image only; alpha kept
        {.alpha = 1, .flags = 0x1000, .kind = composite},
        {.alpha = 2, .flags = 0x400, .kind = image_set},
        {.alpha = 3, .flags = 0x200, .kind = data_block},
        {.alpha = 4, .flags = 0x1000 | 0x2, .kind = empty_composite},  // entry A 0; pair image 0
    };
    plant.page_list(list_a, entries, 2);
    // The 99s belong to entries without flag 0x2, so a 99 in the load order would mean a pair was
    // read wrongly. In the last pair the image number 0 also keeps palette 51 from being loaded.
    const std::pair<uint32_t, uint32_t> pairs[] = {{11, 12}, {13, 0}, {99, 99}, {99, 99}, {99, 99}, {0, 51}};
    plant.page_pairs(list_b, pairs);
    // Byte 0 is the number of parts, and +0x3AC points to the archive entries. The first word
    // there (21) loads into +0x04 and the third (22) into +0x28; the 77 between them must not be
    // loaded.
    rom.u8(composite, 3);
    rom.u32(composite + 0x3AC, composite_entries);
    rom.u32(composite_entries + 0, 21);
    rom.u32(composite_entries + 4, 77);
    rom.u32(composite_entries + 8, 22);
    rom.u8(empty_composite, 2);
    rom.u32(empty_composite + 0x28, 0x1234);
    rom.u32(empty_composite + 0x3AC, empty_composite_entries);
    rom.u32(empty_composite_entries + 8, 23);
    rom.u8(image_set, 3);
    rom.u32(image_set + 4, set_items);
    rom.u32(image_set + 8, set_pairs);
    // The first number decides about the whole item: with {0, 33} nothing is loaded, not even 33,
    // while {34, 0} loads the image and leaves the second word 0.
    const std::pair<uint32_t, uint32_t> item_pairs[] = {{31, 32}, {0, 33}, {34, 0}};
    plant.page_pairs(set_pairs, item_pairs);
    rom.u32(set_items + 36 + 0, 0xAAAA);  // item 1 keeps both words
    rom.u32(set_items + 36 + 4, 0xBBBB);
    rom.u32(data_block, 41);
    start();
    uint8_t* m = h.rdram();

    h.call(fe_scene_load_assets, scene, list_a, list_b);
    EXPECT_EQ(read_u32(m, scene + 0x124), list_a);
    EXPECT_EQ(game_test::wait_frame_calls(), 1);
    // The order follows the list and, inside an entry, its parts. The numbers that must stay out
    // are 23, 33, 51, 77 and 99.
    EXPECT_EQ(loaded, (std::vector<uint32_t>{11, 12, 13, 21, 22, 31, 32, 34, 41}));
    expect_loaded(entry(list_a, 0) + 0, 11);
    expect_loaded(entry(list_a, 0) + 4, 12);
    expect_loaded(entry(list_a, 1) + 0, 13);
    EXPECT_EQ(read_u32(m, entry(list_a, 1) + 4), 0x5A5Au);
    const uint32_t alphas[] = {160, 77, 160, 160, 160, 160};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(read_u32(m, entry(list_a, i) + 0x1C), alphas[i]) << i;
    expect_loaded(composite + 0x04, 21);
    expect_loaded(composite + 0x28, 22);
    // The parts, 36 bytes apart, share one block: its address is copied to each of the three, and
    // the word where a fourth would be stays 0.
    for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(read_u32(m, composite + 0x28 + 36 * j), read_u32(m, composite + 0x28));
    EXPECT_EQ(read_u32(m, composite + 0x28 + 36 * 3), 0u);
    // Image A entry 0: nothing loaded, the value at +0x28 still copied on.
    EXPECT_EQ(read_u32(m, empty_composite + 0x04), 0u);
    // With two parts, the planted 0x1234 reaches the second one and goes no further.
    EXPECT_EQ(read_u32(m, empty_composite + 0x28 + 36), 0x1234u);
    EXPECT_EQ(read_u32(m, empty_composite + 0x28 + 72), 0u);
    EXPECT_EQ(read_u32(m, entry(list_a, 5)), 0u);
    EXPECT_EQ(read_u32(m, entry(list_a, 5) + 4), 0u);
    expect_loaded(set_items + 0, 31);
    expect_loaded(set_items + 4, 32);
    EXPECT_EQ(read_u32(m, set_items + 36), 0xAAAAu);
    EXPECT_EQ(read_u32(m, set_items + 40), 0xBBBBu);
    expect_loaded(set_items + 72, 34);
    EXPECT_EQ(read_u32(m, set_items + 76), 0u);
    expect_loaded(data_block + 0x14, 41);

    // Remembered before the free, to show that these two words still hold their old addresses
    // afterwards. A nonzero word there does not mean that the block is still allocated.
    const uint32_t composite_a = read_u32(m, composite + 0x04), block = read_u32(m, data_block + 0x14);
    h.call(fe_scene_free_assets, scene);
    EXPECT_EQ(game_test::wait_frame_calls(), 2);
    // Equal totals mean that nothing leaked, including the block shared by the composite's parts.
    EXPECT_EQ(h.call(heap_free_total).v0, heap_start);
    for (uint32_t word :
         {entry(list_a, 0), entry(list_a, 0) + 4, entry(list_a, 1), set_items, set_items + 4, set_items + 72})
        EXPECT_EQ(read_u32(m, word), 0u) << std::hex << word;
    EXPECT_EQ(read_u32(m, entry(list_a, 1) + 4), 0u);  // cleared though the loader never set it
    EXPECT_EQ(read_u32(m, set_items + 36), 0xAAAAu);
    EXPECT_EQ(read_u32(m, composite + 0x04), composite_a);  // these words keep their values
    EXPECT_EQ(read_u32(m, data_block + 0x14), block);
    // Loaded again, then freed again: the heap is back once more.
    h.call(fe_scene_load_assets, scene, list_a, list_b);
    h.call(fe_scene_free_assets, scene);
    // The second round starts with the old addresses still in the composite and the data block,
    // and must balance all the same.
    EXPECT_EQ(h.call(heap_free_total).v0, heap_start);
}

TEST_F(FePages, AListStartingWithItsTerminatorLoadsNothingAndStillBecomesThePage) {
    plant.page_list(list_a, {}, 7);
    start();
    h.call(fe_scene_load_assets, scene, list_a, list_b);
    EXPECT_EQ(read_u32(h.rdram(), scene + 0x124), list_a);
    EXPECT_TRUE(loaded.empty());
    // The terminator's own alpha stays 255. Were it set to 160 like an ordinary entry's, the list
    // would lose its end.
    EXPECT_EQ(read_u32(h.rdram(), list_a + 0x1C), 255u);
}

TEST_F(FePages, TheWalkEndsAfter255EntriesWithoutATerminator) {
    start();
    uint8_t* m = h.rdram();
    // 300 entries of 56 bytes reach up to 0x800F41A0, across list_b and the composite areas, so
    // this test plants nothing there.
    for (uint32_t i = 0; i < 300; ++i) {
        write_u32(m, entry(list_a, i) + 0x1C, 7);
        portrt::write_u16(m, entry(list_a, i) + 0x24, 0);
    }
    h.call(fe_scene_load_assets, scene, list_a, list_b);
    // Entry 254 is the 255th and last one visited, so its alpha becomes 160, while entry 255 keeps
    // its 7.
    EXPECT_EQ(read_u32(m, entry(list_a, 254) + 0x1C), 160u);
    EXPECT_EQ(read_u32(m, entry(list_a, 255) + 0x1C), 7u);
    // The free gets the same list without a terminator, so its walk has to end by itself too.
    h.call(fe_scene_free_assets, scene);
    EXPECT_EQ(h.call(heap_free_total).v0, heap_start);
}

TEST_F(FePages, FixedPagesSetTheirCursors) {
    struct Case {
        uint32_t page;
        uint32_t cursors[4], previous[4];
    };
    // 9 is the value written before each load, so a 9 here means that the page leaves that cursor
    // alone. The last row is an ordinary page and changes none of them.
    const Case cases[] = {
        {fe_pages::page_d5d48, {3, 4, 5, 6}, {3, 4, 5, 6}},
        {fe_pages::page_d5850, {3, 0, 0, 0}, {3, 0, 0, 0}},
        {fe_pages::page_d5180, {5, 9, 9, 9}, {5, 9, 9, 9}},
        {0x800F5000, {9, 9, 9, 9}, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) plant.page_list(c.page, std::vector<Entry>(10, Entry{.flags = 0x8}), 1);
    start();
    uint8_t* m = h.rdram();
    for (const Case& c : cases) {
        for (uint32_t k = 0; k < 4; ++k) {
            write_u32(m, 0x800D3D00 + 4 * k, 9);
            write_u32(m, 0x800D3D10 + 4 * k, 9);
        }
        // Set again for each page, since page_d5180 clears this byte and the others must leave it
        // at 1.
        portrt::write_u8(m, 0x800D517C, 1);
        h.call(fe_scene_load_assets, scene, c.page, list_b);
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(read_u32(m, 0x800D3D00 + 4 * k), c.cursors[k]) << std::hex << c.page << " " << k;
            EXPECT_EQ(read_u32(m, 0x800D3D10 + 4 * k), c.previous[k]) << std::hex << c.page << " " << k;
        }
        if (c.page == fe_pages::page_d5180) {
            EXPECT_EQ(read_u8(m, 0x800D517C), 0u);
            // 0x1C8 is 56 * 8 + 8, the word at +8 of entry 8.
            EXPECT_EQ(read_u32(m, 0x800D5180 + 0x1C8), 5u);
        } else {
            EXPECT_EQ(read_u8(m, 0x800D517C), 1u);
        }
        h.call(fe_scene_free_assets, scene);
    }
    EXPECT_EQ(h.call(heap_free_total).v0, heap_start);
}

TEST_F(FePages, PakPageHidesEntriesWithoutAPakAndMovesTheCursorOffEntry8) {
    struct Case {
        uint32_t status, saved, want_saved;
        uint16_t want_flags3;
        int want_requests;
    };
    // Flags 0x0008 mean that entries 3 and 4 were hidden, and 0x1002 that they kept what was
    // planted. With a pak, a saved cursor of 8 moves to 5 because entry 8 is hidden, while 2
    // stays.
    const Case cases[] = {
        {0, 8, 5, 0x0008, 0},  // no pak: 5 anyway
        {0, 2, 5, 0x0008, 0},
        {1, 8, 5, 0x1002, 1},  // a pak: only entry 8 goes
        {1, 2, 2, 0x1002, 1},
    };
    for (const Case& c : cases) {
        std::vector<Entry> entries(10, Entry{.flags = 0x8});
        for (uint32_t i : {3u, 4u, 8u}) entries[i] = Entry{.flags = 0x1002, .kind = empty_composite};
        plant.page_list(fe_pages::pak_page, entries, static_cast<int32_t>(c.saved));
        rom.u32(empty_composite + 0x3AC, empty_composite_entries);
        // Each case plants its list anew and so needs its own boot, which also takes a new
        // heap_start.
        start();
        uint8_t* m = h.rdram();
        write_u32(m, 0x800D3D00, 6);
        write_u32(m, 0x800D3D10, 1);
        pak_status = c.status;
        pak_requests = status_queries = 0;
        h.call(fe_scene_load_assets, scene, fe_pages::pak_page, list_b);
        // The status is queried once whether or not there is a pak; the request follows only when
        // there is one.
        EXPECT_EQ(status_queries, 1);
        EXPECT_EQ(pak_requests, c.want_requests);
        EXPECT_EQ(read_u32(m, fe_pages::pak_page + 56 * 10 + 8), c.want_saved) << c.status << " " << c.saved;
        EXPECT_EQ(read_u16(m, fe_pages::pak_page + 56 * 3 + 0x24), c.want_flags3);
        EXPECT_EQ(read_u16(m, fe_pages::pak_page + 56 * 4 + 0x24), c.want_flags3);
        EXPECT_EQ(read_u16(m, fe_pages::pak_page + 56 * 8 + 0x24), 0x0008);
        // The page change copies the current cursor, 6, over the previous one, which was 1.
        EXPECT_EQ(read_u32(m, 0x800D3D10), 6u);
        h.call(fe_scene_free_assets, scene);
        EXPECT_EQ(h.call(heap_free_total).v0, heap_start);
    }
}

TEST_F(FePages, MusicPageCopiesTheSongTitleUpToItsFullStop) {
    struct Case {
        uint32_t song;
        std::string title;
        uint32_t slot;
        std::string want;
    };
    const std::string long_title(300, 'q');
    // Song n uses slot n - 1 of the sixteen title pointers, and song 0 wraps round to slot 15, the
    // same as song 16.
    const Case cases[] = {
        {0, "abc.x", 15, "abc"},
        {2, "tune.mod", 1, "tune"},
        {16, "last.", 15, "last"},
        {3, "no stop", 2, "no stop"},                   // the 0 ends it
        {4, long_title, 3, long_title.substr(0, 255)},  // neither: 255 bytes
    };
    plant.page_list(fe_pages::music_page, std::vector<Entry>(4, Entry{.flags = 0x8}), 1);
    constexpr uint32_t save_block = 0x800F6000, strings = 0x800F7000;
    rom.u32(fe_pages::save_block_pointer, save_block);
    start();
    uint8_t* m = h.rdram();
    for (const Case& c : cases) {
        const uint32_t text = strings + 0x200 * c.slot;
        // All sixteen pointers lead to different buffers, 0x200 bytes apart, so a wrong slot does
        // not find this case's title.
        for (uint32_t k = 0; k < 16; ++k) write_u32(m, 0x800D3D48 + 4 * k, strings + 0x200 * k);
        for (uint32_t k = 0; k < 0x200; ++k) portrt::write_u8(m, text + k, k < c.title.size() ? c.title[k] : 0);
        // The 0xEE filling shows where the copy ended: right after the title there must be one 0,
        // and the byte after that must be untouched.
        for (uint32_t k = 0; k < 0x200; ++k) portrt::write_u8(m, 0x800D2DC8 + k, 0xEE);
        write_u32(m, save_block + 0x18EC, c.song);
        write_u32(m, 0x800D3D00, 6);
        h.call(fe_scene_load_assets, scene, fe_pages::music_page, list_b);
        EXPECT_EQ(h.read_string(0x800D2DC8), c.want) << c.song;
        EXPECT_EQ(read_u8(m, 0x800D2DC8 + uint32_t(c.want.size())), 0u);
        EXPECT_EQ(read_u8(m, 0x800D2DC8 + uint32_t(c.want.size()) + 1), 0xEEu);
        // The list has four entries, so the terminator is entry 4; its saved cursor goes from 1 to
        // 3.
        EXPECT_EQ(read_u32(m, fe_pages::music_page + 56 * 4 + 8), 3u);
        EXPECT_EQ(read_u32(m, 0x800D3D10), 6u);
        h.call(fe_scene_free_assets, scene);
    }
    // While the music page reloads itself the adjustment is skipped.
    portrt::write_u8(m, 0x800D3D88, 1);
    // The cursor goes back to 1 and the title gets a 'z', so that an adjustment made by mistake
    // would change at least one of them.
    write_u32(m, fe_pages::music_page + 56 * 4 + 8, 1);
    portrt::write_u8(m, 0x800D2DC8, 'z');
    h.call(fe_scene_load_assets, scene, fe_pages::music_page, list_b);
    EXPECT_EQ(read_u32(m, fe_pages::music_page + 56 * 4 + 8), 1u);
    EXPECT_EQ(read_u8(m, 0x800D2DC8), 'z');
}

// The terminator is entry 0 here. The title is copied, but the saved cursor stays 1 and the
// previous cursor stays 2, unlike on the page with four entries.
TEST_F(FePages, MusicPageWithoutTerminatorCursorStillCopiesTheTitle) {
    plant.page_list(fe_pages::music_page, {}, 1);
    constexpr uint32_t save_block = 0x800F6000, strings = 0x800F7000;
    rom.u32(fe_pages::save_block_pointer, save_block);
    rom.u32(save_block + 0x18EC, 1);
    rom.u32(0x800D3D48, strings);
    rom.string(strings, "one.two");
    start();
    uint8_t* m = h.rdram();
    write_u32(m, 0x800D3D00, 6);
    write_u32(m, 0x800D3D10, 2);
    h.call(fe_scene_load_assets, scene, fe_pages::music_page, list_b);
    EXPECT_EQ(h.read_string(0x800D2DC8), "one");
    EXPECT_EQ(read_u32(m, fe_pages::music_page + 8), 1u);
    EXPECT_EQ(read_u32(m, 0x800D3D10), 2u);
}

TEST_F(FePages, TheFourPagesShareThreeImagesLoadedOnceAndFreedTogether) {
    const uint32_t pages[] = {fe_pages::page_d5850, fe_pages::page_d5d48, fe_pages::pak_page, fe_pages::page_d5180};
    // Entries with flag 0x8 alone have no images of their own, so the load order shows just the
    // shared three.
    for (uint32_t page : pages) plant.page_list(page, std::vector<Entry>(10, Entry{.flags = 0x8}), 1);
    plant.page_list(list_a, {}, 1);
    start();
    uint8_t* m = h.rdram();
    for (uint32_t page : pages) {
        loaded.clear();
        h.call(fe_scene_load_assets, scene, page, list_b);
        // The load order is not the order of the words in memory: 157 goes to 0x80129024, 158 to
        // 0x80129020 and 156 to 0x80129028.
        EXPECT_EQ(loaded, (std::vector<uint32_t>{157, 158, 156})) << std::hex << page;
        expect_loaded(0x80129024, 157);
        expect_loaded(0x80129020, 158);
        expect_loaded(0x80129028, 156);
        // A second page while they are loaded loads none of them again.
        const uint32_t kept = read_u32(m, 0x80129020);
        loaded.clear();
        h.call(fe_scene_load_assets, scene, page, list_b);
        EXPECT_TRUE(loaded.empty());
        EXPECT_EQ(read_u32(m, 0x80129020), kept);
        // One free is enough after two loads: the images are not counted per page, and all three
        // words are cleared together.
        h.call(fe_scene_free_assets, scene);
        for (uint32_t word : {0x80129024u, 0x80129020u, 0x80129028u}) EXPECT_EQ(read_u32(m, word), 0u);
        EXPECT_EQ(h.call(heap_free_total).v0, heap_start);
    }
    // 0x1111 is not the address of a block. list_a is not one of the four pages, so loading and
    // freeing it must leave this word alone and load no shared image.
    write_u32(m, 0x80129020, 0x1111);
    h.call(fe_scene_load_assets, scene, list_a, list_b);
    h.call(fe_scene_free_assets, scene);
    EXPECT_EQ(read_u32(m, 0x80129024), 0u);
    EXPECT_EQ(read_u32(m, 0x80129020), 0x1111u);
}

}  // namespace
