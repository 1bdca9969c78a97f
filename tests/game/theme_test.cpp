// The background themes: every theme for one to four players loaded and
// freed with its assets in the game's order and the heap and slots back;
// paletted and empty slots; the particle block; the in-game song pick.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "game/anim_set.hpp"
#include "game/game_audio.hpp"
#include "game/particles.hpp"
#include "game/random.hpp"
#include "game/rom_archive.hpp"
#include "game/theme.hpp"
#include "support/function_patch.hpp"
#include "support/game_data_planter.hpp"

using namespace game;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using Desc = test_support::GameDataPlanter::ThemeImageDesc;

namespace {

// The boundary splits the planted images in two: load_double tags a loaded block with 3 from this
// entry on and with 2 below it, and expect_slot expects a loaded palette from it on. The planted
// entries 10 to 67 stay below it, while 200 to 207 and 250 to 257 lie above.
constexpr uint32_t paletted_first = 200;  // entries from here load as paletted images
// SetUp plants this address behind theme::save_block_pointer, and the song test writes the music
// setting at offset 0x18F0 from it.
constexpr uint32_t save_block = 0x800F6000;

// The doubles are plain functions that can't capture the fixture, so what they log and replay
// lives at namespace scope. It outlasts a single test, and SetUp has to clear it.
std::vector<std::string> steps;
std::map<uint32_t, uint32_t> asset_blocks;  // descriptor -> its heap block
std::vector<uint32_t> particle_params;
// Results that range_double hands out in order, whatever bounds it is asked for. A test must queue
// at least as many as the code under test draws, since front() on an empty deque is undefined.
std::deque<uint32_t> draws;
std::vector<std::pair<int32_t, int32_t>> ranges;
std::vector<std::string> music;

// Turns a guest address into its table index, so that the logs read like "model 5" for models +
// 240 (240 / 48). The division rounds down, so an address inside an entry gets that entry's
// number.
std::string name_of(const char* what, uint32_t address, uint32_t base, uint32_t size) {
    return std::string(what) + " " + std::to_string((address - base) / size);
}
std::string set_name(uint32_t a) { return name_of("set", a, theme::anim_sets, theme::anim_set_size); }
std::string model_name(uint32_t a) { return name_of("model", a, theme::models, 48); }

// The size grows with the entry number, so different entries take different amounts of heap: entry
// 10 asks for 0x40 + 160 = 224 bytes. The base of 0x40 leaves room for the six bytes load_double
// writes, even for entry 0.
void size_double(uint8_t*, portrt::RegisterContext* ctx) {
    portrt::set_result(ctx, 0x40 + 16 * portrt::arg_u32(ctx, 1));
}
void load_double(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t block = portrt::arg_u32(ctx, 1), entry = portrt::arg_u32(ctx, 2);
    // The block's first word keeps the entry number, which lets expect_slot tell which entry a
    // pointer in a slot came from.
    portrt::write_u32(rdram, block, entry);
    portrt::write_u16(rdram, block + 4, entry >= paletted_first ? 3 : 2);
}
// Asset doubles hold one heap block per loaded asset, so that a missing free shows in the heap.
void hold(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t key, const std::string& step) {
    steps.push_back(step);
    // The block comes from the guest heap under test, so heap_free_total sees it. Loading the same
    // key twice would overwrite the first address here, and that block would stay missing from the
    // total.
    asset_blocks[key] = portrt::call(rdram, ctx, game::heap_alloc, 0x80u).v0;
}
void release(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t key, const std::string& step) {
    steps.push_back(step);
    auto it = asset_blocks.find(key);
    // A free without a matching load is still logged, so the comparison of steps shows it, but
    // there is no block to give back and the iterator must not be used.
    if (it == asset_blocks.end()) return;
    portrt::call(rdram, ctx, game::heap_free, it->second);
    asset_blocks.erase(it);
}
void set_load(uint8_t* m, portrt::RegisterContext* c) {
    hold(m, c, portrt::arg_u32(c, 0), "load " + set_name(portrt::arg_u32(c, 0)));
}
// Sharing allocates nothing here, which matches the expected frees: they name the source set and
// none of the sets that share from it.
void set_share(uint8_t*, portrt::RegisterContext* c) {
    steps.push_back("share " + set_name(portrt::arg_u32(c, 0)) + " from " + set_name(portrt::arg_u32(c, 1)));
}
void set_free(uint8_t* m, portrt::RegisterContext* c) {
    release(m, c, portrt::arg_u32(c, 0), "free " + set_name(portrt::arg_u32(c, 0)));
}
void model_create_double(uint8_t* m, portrt::RegisterContext* c) {
    // The second argument must be 1 for each model a theme creates.
    EXPECT_EQ(portrt::arg_u32(c, 1), 1u);
    hold(m, c, portrt::arg_u32(c, 0), "create " + model_name(portrt::arg_u32(c, 0)));
}
void model_free_double(uint8_t* m, portrt::RegisterContext* c) {
    release(m, c, portrt::arg_u32(c, 0), "free " + model_name(portrt::arg_u32(c, 0)));
}
void particles_create(uint8_t* m, portrt::RegisterContext* c) {
    const uint32_t params = portrt::arg_u32(c, 1);
    // The parameters are copied out during the call because they sit in the caller's stack block
    // and may be overwritten once it returns. The vector holds the system's address, then two
    // bytes, then three halfwords.
    particle_params = {portrt::arg_u32(c, 0),   read_u8(m, params),      read_u8(m, params + 1),
                       read_u16(m, params + 2), read_u16(m, params + 4), read_u16(m, params + 6)};
    hold(m, c, portrt::arg_u32(c, 0), "create particles");
    portrt::set_result(c, 1);
}
void particles_free(uint8_t* m, portrt::RegisterContext* c) { release(m, c, portrt::arg_u32(c, 0), "free particles"); }

void range_double(uint8_t*, portrt::RegisterContext* c) {
    // Logging the bounds is how the song test checks which range was asked for, as the result
    // comes from the script and ignores them.
    ranges.emplace_back(portrt::arg_s32(c, 0), portrt::arg_s32(c, 1));
    const uint32_t v = draws.front();
    draws.pop_front();
    portrt::set_result(c, v);
}
void load_song(uint8_t*, portrt::RegisterContext* c) {
    // Numbers are logged in decimal, addresses included, so the expected strings must be built
    // with std::to_string as well.
    music.push_back("load " + std::to_string(portrt::arg_u32(c, 0)) + " " + std::to_string(portrt::arg_u32(c, 1)) +
                    " " + std::to_string(portrt::arg_u32(c, 2)));
}
void play_song(uint8_t*, portrt::RegisterContext* c) {
    music.push_back("play " + std::to_string(portrt::arg_u32(c, 0)));
}

// Fixture that boots the engine with planted theme tables and with the asset, random and music
// calls replaced by the doubles above. The heap itself is not replaced here, so comparing its free
// total with heap_start after a load and a free shows whether each block came back.
class Theme : public engine_test::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        // These logs still hold the previous test's entries when tests run in one process.
        steps.clear();
        asset_blocks.clear();
        particle_params.clear();
        draws.clear();
        ranges.clear();
        music.clear();
        patches.add(game::archive_entry_size, size_double);
        patches.add(game::archive_load_entry, load_double);
        patches.add(game::anim_set_load, set_load);
        patches.add(game::anim_set_share, set_share);
        patches.add(game::anim_set_free, set_free);
        patches.add(game::model_create, model_create_double);
        patches.add(game::model_free, model_free_double);
        patches.add(game::particle_system_create, particles_create);
        patches.add(game::particle_system_free, particles_free);
        patches.add(game::rand_range, range_double);
        patches.add(game::music_load_song, load_song);
        patches.add(game::music_play, play_song);
        for (uint32_t t = 0; t < 8; ++t) {
            // A one-player row is 96 bytes, three descriptors of 32 bytes for slots A, B and C.
            // For theme 2 the middle one names image entry 202 and palette entry 102.
            const uint32_t one = theme::one_player_table + 96 * t;
            // This image is not paletted yet has a palette entry, so that expect_slot can check
            // that the 7 is copied as a number and not replaced by a pointer.
            plant.theme_image(one + 0x00, {.image_entry = 10 + t, .x = 1, .y = 2, .red = 3, .palette_entry = 7});
            plant.theme_image(one + 0x20, {.image_entry = paletted_first + t, .x = 5, .palette_entry = 100 + t});
            plant.theme_image(one + 0x40, {.image_entry = 30 + t, .alpha = 9});
            plant.theme_image(theme::two_player_table + 64 * t, {.image_entry = 40 + t, .y = 4});
            plant.theme_image(theme::two_player_table + 64 * t + 0x20,
                              {.image_entry = paletted_first + 50 + t, .palette_entry = 150 + t});
            // Rows for three and four players are also 64 bytes apart, but just the first
            // descriptor is planted, since these counts are expected to fill slot A alone.
            plant.theme_image(theme::more_player_table + 64 * t, {.image_entry = 60 + t, .blue = 6});
        }
        rom.u32(theme::save_block_pointer, save_block);
        boot();
        // Taken after boot, so that what boot itself allocates is not counted against a theme.
        heap_start = h.call(heap_free_total).v0;
    }
    // The cast keeps the bit pattern, so a count of -1 is stored as 0xFFFF and can be read back as
    // a negative halfword.
    void players(int16_t n) { portrt::write_u16(h.rdram(), 0x800CFED4, static_cast<uint16_t>(n)); }
    // Slots are 32 bytes apart, so 'C' gives 0x8011FAE0 + 64 = 0x8011FB20.
    uint32_t slot(char which) const { return 0x8011FAE0 + 32 * uint32_t(which - 'A'); }
    // The slot holds a loaded copy of the table's descriptor.
    void expect_slot(char which, uint32_t descriptor) {
        uint8_t* m = h.rdram();
        const uint32_t s = slot(which);
        const uint32_t image = read_u32(m, s);
        // The fatal check leaves this helper before a null image pointer is followed. It doesn't
        // end the calling test, which goes on with its next slot.
        ASSERT_NE(image, 0u) << which;
        EXPECT_EQ(read_u32(m, image), read_u32(m, descriptor)) << which;
        // The six words from 0x04 to 0x18 must equal the table's. The first and last words are
        // left out because loading can replace them with pointers.
        for (uint32_t off = 4; off < 0x1C; off += 4)
            EXPECT_EQ(read_u32(m, s + off), read_u32(m, descriptor + off)) << which << " +" << off;
        const uint32_t palette_entry = read_u32(m, descriptor + 0x1C);
        if (read_u32(m, descriptor) >= paletted_first) {
            // For a paletted image the last word has become a pointer to a second loaded block,
            // whose first word is the palette's entry number.
            EXPECT_EQ(read_u32(m, read_u32(m, s + 0x1C)), palette_entry) << which;
        } else {
            EXPECT_EQ(read_u32(m, s + 0x1C), palette_entry) << which;  // the table's value stays
        }
    }
    // Both words that can hold a pointer must be zero after a free. That includes the palette word
    // of an image without a loaded palette, where the table's number stood.
    void expect_slots_empty() {
        for (uint32_t off = 0; off < 0x60; off += 0x20) {
            EXPECT_EQ(read_u32(h.rdram(), 0x8011FAE0 + off), 0u) << off;
            EXPECT_EQ(read_u32(h.rdram(), 0x8011FAE0 + off + 0x1C), 0u) << off;
        }
    }
    // Zeroes all three slots before a load, so that a zero found afterwards in an unused slot
    // can't depend on what an earlier theme left there.
    void clear_slots() {
        for (uint32_t off = 0; off < 0x60; off += 4) write_u32(h.rdram(), 0x8011FAE0 + off, 0);
    }

    test_support::GameDataPlanter plant{rom};
    test_support::FunctionPatches patches;
    // Replaces the frame wait for as long as the fixture lives. Its call counter keeps running, so
    // the tests compare it with a value read just before the load.
    test_support::FunctionPatches waits = game_test::install_wait_frame_double();
    uint32_t heap_start = 0;
};

// The one-player assets of each theme, loaded and freed, in order.
const std::vector<std::string> theme_loads[8] = {
    {"load set 0", "share set 1 from set 0", "share set 2 from set 0", "share set 3 from set 0",
     "share set 4 from set 0", "share set 5 from set 0", "share set 6 from set 0", "share set 7 from set 0",
     "create model 0", "create particles"},
    {"load set 40", "create model 5", "create model 9"},
    {"load set 41", "load set 42", "load set 43"},
    {"load set 26", "create model 2", "create model 7"},
    {"load set 46", "create model 4"},
    {"load set 8", "share set 9 from set 8", "share set 10 from set 8", "share set 11 from set 8",
     "share set 12 from set 8", "load set 13", "create model 1", "create model 6"},
    {"load set 27", "share set 28 from set 27", "share set 29 from set 27", "share set 30 from set 27",
     "share set 31 from set 27", "share set 32 from set 27", "share set 33 from set 27", "share set 34 from set 27",
     "share set 35 from set 27", "share set 36 from set 27", "share set 37 from set 27", "share set 38 from set 27",
     "share set 39 from set 27", "create model 3", "create model 8"},
    {"load set 14", "share set 15 from set 14", "share set 16 from set 14", "load set 17", "share set 18 from set 17",
     "share set 19 from set 17", "share set 20 from set 17", "share set 21 from set 17", "share set 22 from set 17",
     "share set 23 from set 17", "share set 24 from set 17", "load set 25"},
};
// Models and sets go in the reverse order of their loading, as in theme 5: models 6 and 1, then
// sets 13 and 8. Theme 0 differs, as its particles were created last and are also freed last.
const std::vector<std::string> theme_frees[8] = {
    {"free model 0", "free set 0", "free particles"},
    {"free model 9", "free model 5", "free set 40"},
    {"free set 43", "free set 42", "free set 41"},
    {"free model 7", "free model 2", "free set 26"},
    {"free model 4", "free set 46"},
    {"free model 6", "free model 1", "free set 13", "free set 8"},
    {"free model 8", "free model 3", "free set 27"},
    {"free set 25", "free set 17", "free set 14"},
};

TEST_F(Theme, EveryThemeForEveryPlayerCountLoadsThenFreesBackToTheStart) {
    uint8_t* m = h.rdram();
    // Counts 3 and 4 share the last branch below and the same table; counts 1 and 2 have a table
    // each.
    for (int16_t n = 1; n <= 4; ++n) {
        for (uint32_t t = 0; t < 8; ++t) {
            SCOPED_TRACE("players " + std::to_string(n) + " theme " + std::to_string(t));
            players(n);
            clear_slots();
            steps.clear();
            const int waits_before = game_test::wait_frame_calls();
            h.call(func_80062788, t);
            EXPECT_EQ(read_u8(m, 0x8011FB5C), t);
            if (n == 1) {
                // The load for one player waits two frames and the load for two players waits one.
                // For three and four the number is not checked.
                EXPECT_EQ(game_test::wait_frame_calls(), waits_before + 2);
                EXPECT_EQ(steps, theme_loads[t]);
                const uint32_t entry = theme::one_player_table + 96 * t;
                expect_slot('A', entry);
                expect_slot('B', entry + 0x20);
                expect_slot('C', entry + 0x40);
            } else if (n == 2) {
                EXPECT_EQ(game_test::wait_frame_calls(), waits_before + 1);
                // With two players just the images are loaded: no sets, models or particles.
                EXPECT_TRUE(steps.empty());
                expect_slot('A', theme::two_player_table + 64 * t);
                expect_slot('B', theme::two_player_table + 64 * t + 0x20);
                EXPECT_EQ(read_u32(m, slot('C')), 0u);
            } else {
                EXPECT_TRUE(steps.empty());
                expect_slot('A', theme::more_player_table + 64 * t);
                EXPECT_EQ(read_u32(m, slot('B')), 0u);
            }
            // The load's steps are dropped so that the next comparison sees the frees alone.
            steps.clear();
            // The argument is 0xFF for each theme, yet the frees must be those of the loaded
            // theme, so the choice can't come from the argument.
            h.call(func_800630EC, 0xFFu);
            EXPECT_EQ(steps, n == 1 ? theme_frees[t] : std::vector<std::string>{});
            EXPECT_EQ(h.call(heap_free_total).v0, heap_start);
            EXPECT_TRUE(asset_blocks.empty());
            expect_slots_empty();
        }
    }
}

TEST_F(Theme, ThemeZeroBuildsItsParticlesFromTheStackBlock) {
    players(1);
    h.call(func_80062788, 0u);
    // The system's address, 0x8011FB40, is directly behind the three slots: 0x8011FAE0 + 0x60.
    EXPECT_EQ(particle_params, (std::vector<uint32_t>{0x8011FB40, 17, 64, 74, 208, 128}));
    h.call(func_800630EC, 0u);
}

TEST_F(Theme, AnEmptyDescriptorLeavesItsSlotEmptyAndOddCountsLoadNothing) {
    uint8_t* m = h.rdram();
    const uint32_t entry = theme::one_player_table + 96 * 2;
    // Written to guest memory after boot, so it changes the table the load reads and not the
    // planted ROM data.
    write_u32(m, entry + 0x20, 0);  // slot B: no image, palette entry still in the table
    players(1);
    clear_slots();
    h.call(func_80062788, 2u);
    EXPECT_EQ(read_u32(m, slot('B')), 0u);
    // The descriptor is copied even without an image: 102 is 100 + theme 2. The free that follows
    // meets a palette word that is a number, not a pointer, and must clear it without giving
    // anything to the heap.
    EXPECT_EQ(read_u32(m, slot('B') + 0x1C), 102u);
    h.call(func_800630EC, 0u);
    EXPECT_EQ(h.call(heap_free_total).v0, heap_start);
    expect_slots_empty();

    for (int16_t n : {int16_t{0}, int16_t{-1}}) {
        players(n);
        clear_slots();
        steps.clear();
        h.call(func_80062788, 5u);
        EXPECT_EQ(read_u8(m, 0x8011FB5C), 5u);
        EXPECT_TRUE(steps.empty());
        // Checked before the free, so it shows that the load itself took no heap.
        EXPECT_EQ(h.call(heap_free_total).v0, heap_start);
        h.call(func_800630EC, 0u);
        EXPECT_TRUE(steps.empty());
    }
    // A theme past the tables: no images, no assets, the number still kept.
    players(1);
    // The tables have rows 0 to 7, so 8 is the first number past them. The slots are still zero
    // from the loop above, which makes the empty check meaningful.
    h.call(func_80062788, 8u);
    EXPECT_EQ(read_u8(m, 0x8011FB5C), 8u);
    EXPECT_TRUE(steps.empty());
    expect_slots_empty();
    h.call(func_800630EC, 0u);
    EXPECT_EQ(h.call(heap_free_total).v0, heap_start);
}

// With setting 0 a first draw from 0 to 50 decides: below 30 the theme's own song plays, 9 + theme
// up to song 15, so themes 6 and 7 share it. From 30 on, a second draw from 1 to 9 + theme picks
// the song. Settings 2 and -3 go straight to that draw, and setting 1 starts nothing.
TEST_F(Theme, SongPickFollowsScreenSettingAndTheme) {
    struct Case {
        const char* name;
        uint8_t screen;
        int32_t setting;
        int16_t players;
        uint32_t theme;
        // The count must match the draws the case makes: one too many is left over and fails the
        // check after the call, and one too few makes range_double read an empty deque.
        std::deque<uint32_t> draws;
        std::vector<std::pair<int32_t, int32_t>> ranges;
        int32_t song;  // 0: none started
    };
    using R = std::vector<std::pair<int32_t, int32_t>>;
    const Case cases[] = {
        {"demonstration", 12, 0, 1, 3, {}, {}, 0},
        {"keep the music", 4, 1, 1, 3, {}, {}, 0},
        {"theme song 0", 4, 0, 1, 0, {29}, R{{0, 50}}, 9},
        {"theme song 6", 4, 0, 2, 6, {0}, R{{0, 50}}, 15},
        {"theme song 7", 4, 0, 4, 7, {10}, R{{0, 50}}, 15},
        {"setting 0, second draw", 4, 0, 1, 0, {30, 9}, R{{0, 50}, {1, 9}}, 9},
        {"setting 0, another song", 4, 0, 1, 3, {50, 4}, R{{0, 50}, {1, 12}}, 4},
        {"random", 4, 2, 1, 7, {15}, R{{1, 16}}, 15},
        {"random 16", 4, -3, 1, 7, {16}, R{{1, 16}}, 0},
        {"no players", 4, 0, 0, 0, {29}, R{{0, 50}}, 0},
        {"theme 8", 4, 2, 1, 8, {3}, R{{1, 17}}, 0},
    };
    uint8_t* m = h.rdram();
    // The engine is not booted again between cases, so each pass rewrites the screen, the setting,
    // the player count and the logs.
    for (const Case& c : cases) {
        portrt::write_u8(m, 0x800CFEE8, c.screen);
        write_u32(m, save_block + 0x18F0, static_cast<uint32_t>(c.setting));
        players(c.players);
        draws = c.draws;
        ranges.clear();
        music.clear();
        h.call(func_80061B18, c.theme);
        EXPECT_EQ(ranges, c.ranges) << c.name;
        EXPECT_TRUE(draws.empty()) << c.name;
        // No song also means no load. A draw of 16 for theme 7 ends here although it lies within
        // the range asked for, and so does theme 8 with a draw of 3.
        if (c.song == 0) {
            EXPECT_TRUE(music.empty()) << c.name;
        } else {
            // The song is loaded to a fixed address, and the same address is then passed to the
            // play call, so the order of the two entries matters.
            const std::vector<std::string> want = {
                "load " + std::to_string(c.song) + " " + std::to_string(0x80120A70) + " 1",
                "play " + std::to_string(0x80120A70)};
            EXPECT_EQ(music, want) << c.name;
        }
    }
}

}  // namespace
