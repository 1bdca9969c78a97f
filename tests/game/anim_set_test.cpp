// Animation sets: the descriptor read at its offsets, the hold, pause and
// pulse timing call by call, the draw in its own sprite-mode bracket, shared
// frames, the idle and over-long counts, and loading and freeing through the
// animation archive on a game thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/anim_set.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/pi_dma.hpp"
#include "game_threads.hpp"
#include "image_draw_fixture.hpp"
#include "portrt/rom.hpp"
#include "support/function_patch.hpp"

namespace {

using namespace draw_test;
using game::AnimSet;
using portrt::read_f32;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_f32;
using portrt::write_u32;
using portrt::write_u8;
using test_support::GameDataPlanter;
using test_support::same_display_list;

// Runs the draw, share, load and free calls of animation sets on descriptors in guest memory and
// checks what is drawn and what is left in the descriptor. For timing, record_draw takes the place
// of game::image_draw and appends its arguments to the global drawn, which frames_drawn() turns
// into one frame index per call. AnimSets writes the frame and palette arrays by hand, so
// put_frames() and put_set() come before a draw; AnimSetLoad has them loaded from a planted
// archive instead. Progress is kept in the descriptor, so each expected list depends on the calls
// made before it.
constexpr uint32_t set_at = 0x800D1030;  // where the themes keep their descriptors
constexpr uint32_t frames_at = 0x80560000, palettes_at = 0x80560100;

// Arguments 1 to 8 of one image_draw call, in the order record_draw fills them.
struct Drawn {
    uint32_t frame, palette, x, y, r, g, b, a;
    bool operator==(const Drawn&) const = default;
};
// Googletest prints a failed comparison through this operator; addresses are in hex, place and
// colour in decimal.
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
    return os << std::hex << "frame " << d.frame << " palette " << d.palette << std::dec << " at (" << d.x << ", "
              << d.y << ") colour " << d.r << " " << d.g << " " << d.b << " " << d.a;
}
// Global because record_draw is a plain function with no state of its own. It only grows by
// itself, so it is cleared for each test and before each call in frames_drawn().
std::vector<Drawn> drawn;
// Arguments 1 to 3 come from registers and 4 to 8 from the guest stack, so they have to be read
// during the call.
void record_draw(uint8_t* rdram, portrt::RegisterContext* ctx) {
    auto stack = [&](uint32_t n) { return portrt::stack_arg_u32(rdram, ctx, n); };
    drawn.push_back({portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2), portrt::arg_u32(ctx, 3), stack(4), stack(5),
                     stack(6), stack(7), stack(8)});
}

class AnimSets : public Drawing {
protected:
    AnimSets() { drawn.clear(); }
    // A descriptor with frames already in place: frame i at frames_at + 0x1000 i.
    void put_set(uint32_t at, uint8_t count, GameDataPlanter::AnimSetDesc desc = {}) {
        // desc is a copy: a test sets only its timing fields and can reuse its descriptor, while
        // count, place and colour are overwritten here.
        desc.count = count;
        desc.x = 40;
        desc.y = 50;
        desc.red = 10, desc.green = 20, desc.blue = 30, desc.alpha = 200;
        plant.anim_set(at, desc);
        reload();
        // The array pointers go in after reload(), which refreshes the descriptor from the planted
        // data.
        write_u32(h.rdram(), at + 0x80, frames_at);
        write_u32(h.rdram(), at + 0x84, palettes_at);
    }
    // Address of image i, so frame(2) is 0x80572000. The array at frames_at holds these addresses.
    static uint32_t frame(uint32_t i) { return 0x80570000 + 0x1000 * i; }
    void put_frames(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            write_u32(h.rdram(), frames_at + 4 * i, frame(i));
            // Odd frames get a distinct palette address and even ones 0, so a draw that pairs a
            // frame with the wrong palette shows up.
            write_u32(h.rdram(), palettes_at + 4 * i, i % 2 ? 0x80580000 + i : 0);
            put_image(frame(i), 4, 2, game::image_format::ia8);
        }
    }
    // Frame index of each call's draw, -1 for a call that drew nothing.
    std::vector<int> frames_drawn(uint32_t at, int calls, std::vector<uint32_t>* alphas = nullptr) {
        std::vector<int> out;
        test_support::FunctionPatch patch(game::image_draw, record_draw);
        for (int k = 0; k < calls; ++k) {
            drawn.clear();
            h.call(game::anim_set_draw, at);
            if (drawn.empty()) {
                out.push_back(-1);
                continue;
            }
            // Turns the address back into an index: 0x80573000 gives 3.
            out.push_back(static_cast<int>((drawn[0].frame - frame(0)) / 0x1000));
            // Calls that drew nothing add no alpha, so this list can be shorter than the returned
            // one.
            if (alphas) alphas->push_back(drawn[0].a);
        }
        return out;
    }
};

TEST_F(AnimSets, EachCallAdvancesOneFrame) {
    put_frames(6);
    put_set(set_at, 6);
    // The index moves before the draw, so a set starting at 0 shows frame 1 first and wraps to 0
    // on the sixth call.
    EXPECT_EQ(frames_drawn(set_at, 7), (std::vector<int>{1, 2, 3, 4, 5, 0, 1}));
    EXPECT_EQ(read_u8(h.rdram(), set_at + 0x79), 1u);
}

TEST_F(AnimSets, HoldAdvancesEveryThirdCall) {
    put_frames(6);
    GameDataPlanter::AnimSetDesc d;
    d.hold = 2;
    put_set(set_at, 6, d);
    std::vector<int> seen = frames_drawn(set_at, 7);
    // The first call finds the countdown at 0, advances and sets it to 2; calls two and three
    // count it down, and the fourth advances again.
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 2, 2, 2, 3}));
    EXPECT_EQ(read_u8(h.rdram(), set_at + 0x89), 2u);  // countdown 2, 1, 0, then 2 again
}

TEST_F(AnimSets, PauseAndPulseShapeACycle) {
    put_frames(4);
    GameDataPlanter::AnimSetDesc d;
    d.pause = 2;
    d.pulse = 1;
    put_set(set_at, 4, d);
    write_f32(h.rdram(), set_at + 0x90, 0.5f);
    write_f32(h.rdram(), set_at + 0x94, 0.0f);
    std::vector<uint32_t> alphas;
    // The pattern repeats every eight calls: call 12 shows frame 1 again, as call 4 did, and the
    // counter at 0x8B reads 4 both times.
    EXPECT_EQ(frames_drawn(set_at, 12, &alphas), (std::vector<int>{-1, -1, -1, 1, 2, 3, 0, -1, -1, -1, -1, 1}));
    // The pulse replaces the descriptor's alpha of 200 with 255 times the level at 0x94, cut to an
    // integer: levels 0.5, 1, 0.5, 0, 0.5 give these values.
    EXPECT_EQ(alphas, (std::vector<uint32_t>{127, 255, 127, 0, 127}));
    EXPECT_EQ(read_u8(h.rdram(), set_at + 0x8B), 4u);
    EXPECT_EQ(read_f32(h.rdram(), set_at + 0x94), 0.5f);
    // The level has risen to 1, fallen to 0 and is rising again, so the step is positive here.
    EXPECT_EQ(read_f32(h.rdram(), set_at + 0x90), 0.5f);

    // With a hold the pulse moves only when the frame advances. The counter
    // counts advances, so the cycle's last frame is shown once: the call after
    // it finds the counter past the cycle and resets it.
    GameDataPlanter::AnimSetDesc held = d;
    held.hold = 1;
    put_set(set_at, 4, held);
    // put_set() planted the descriptor afresh, so the step has to be written again.
    write_f32(h.rdram(), set_at + 0x90, 0.5f);
    alphas.clear();
    EXPECT_EQ(frames_drawn(set_at, 12, &alphas), (std::vector<int>{-1, -1, -1, 1, 1, 2, 2, 3, 3, 0, -1, -1}));
    EXPECT_EQ(alphas, (std::vector<uint32_t>{127, 127, 255, 255, 127, 127, 0}));
}

TEST_F(AnimSets, PulseWithoutPauseKeepsTheAlpha) {
    put_frames(4);
    GameDataPlanter::AnimSetDesc d;
    d.pulse = 1;
    put_set(set_at, 4, d);
    write_f32(h.rdram(), set_at + 0x90, 0.5f);
    std::vector<uint32_t> alphas;
    EXPECT_EQ(frames_drawn(set_at, 3, &alphas), (std::vector<int>{1, 2, 3}));
    // Without a pause the pulse does not run: the planted alpha is used and the level stays 0
    // despite a step of 0.5.
    EXPECT_EQ(alphas, (std::vector<uint32_t>{200, 200, 200}));
    EXPECT_EQ(read_f32(h.rdram(), set_at + 0x94), 0.0f);
}

TEST_F(AnimSets, DrawIsTheImageInItsOwnBracket) {
    put_frames(2);
    put_set(set_at, 2);
    h.call(game::anim_set_draw, set_at);
    // The set's own commands are taken out before the expected ones are built, so the two lists do
    // not mix.
    const DlCommands actual = take();
    begin();
    draw(frame(1), 40, 50, {10, 20, 30, 200}, 0x80580001);
    end();
    EXPECT_TRUE(same_display_list(take(), actual));

    // A shared set draws the loaded set's frames at its own place and colour.
    constexpr uint32_t other = set_at + 156;
    // Every value differs from the loaded set's, so a draw using the wrong descriptor's place or
    // colour fails.
    GameDataPlanter::AnimSetDesc d;
    d.count = 2;
    d.x = 300;
    d.y = 7;
    d.red = 1, d.green = 2, d.blue = 3, d.alpha = 4;
    plant.anim_set(other, d);
    reload();
    put_frames(2);
    write_u32(h.rdram(), set_at + 0x80, frames_at);
    write_u32(h.rdram(), set_at + 0x84, palettes_at);
    // The receiving set comes first, the loaded one second. Only the array addresses are shared;
    // each set keeps its own place and colour.
    h.call(game::anim_set_share, other, set_at);
    EXPECT_EQ(read_u32(h.rdram(), other + 0x80), frames_at);
    EXPECT_EQ(read_u32(h.rdram(), other + 0x84), palettes_at);
    test_support::FunctionPatch patch(game::image_draw, record_draw);
    h.call(game::anim_set_draw, other);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], (Drawn{frame(1), 0x80580001, 300, 7, 1, 2, 3, 4}));
}

TEST_F(AnimSets, CountsOutsideOneToThirtyStayInsideTheTables) {
    put_frames(30);
    put_set(set_at, 0);
    EXPECT_EQ(frames_drawn(set_at, 2), (std::vector<int>{-1, -1}));  // idle: no division by 0
    EXPECT_EQ(read_u8(h.rdram(), set_at + 0x79), 0u);
    // image_draw was patched out above, so an empty list means that not even the sprite-mode
    // bracket was emitted.
    EXPECT_TRUE(take().empty());

    GameDataPlanter::AnimSetDesc d;
    d.current = 28;
    put_set(set_at, 200, d);  // held to the 30 the id tables hold
    // Starting at 28, the index goes to 29 and then wraps to 0, which a count of 200 would not do.
    EXPECT_EQ(frames_drawn(set_at, 3), (std::vector<int>{29, 0, 1}));
}

// Runs loading against a ROM image and a real game heap, with doubles for the cart and for the
// frame wait.
class AnimSetLoad : public ::testing::Test {
protected:
    AnimSetLoad() : rom(0x600000) {}
    void SetUp() override {
        test_support::GuestHarness::boot_sections(game::translated_sections().desc,
                                                  game::translated_sections().extra);
        cart_doubles = game_test::install_cart_doubles();
        wait_frame_double = game_test::install_wait_frame_double();
    }
    // Kept as members so that the doubles last beyond SetUp() through the whole test body.
    test_support::FunctionPatches cart_doubles, wait_frame_double;
    test_support::GuestHarness h;
    test_support::RomFixture rom;
    GameDataPlanter plant{rom};
};

TEST_F(AnimSetLoad, LoadsFramesAndPalettesAndFreesThem) {
    // Seven frames at entries 10-16, the odd ones with palettes at 30 + i.
    const auto entries = GameDataPlanter::anim_frames(10, 7, 30, 8, 4);
    plant.animation_archive(entries);
    GameDataPlanter::AnimSetDesc d;
    for (uint16_t i = 0; i < 7; ++i) {
        d.frame_ids.push_back(static_cast<uint16_t>(10 + i));
        // Palette id 0 means no palette.
        d.palette_ids.push_back(i % 2 ? static_cast<uint16_t>(30 + i) : 0);
    }
    d.count = 7;
    d.pulse = 1;
    plant.anim_set(set_at, d);
    // The descriptor reaches guest memory through this copy, so planting has to be finished by
    // now.
    rom.load_boot_copy(h.rdram());
    portrt::set_rom_contents(rom.image());
    h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    // A level other than 0, so that the reset done by the load can be seen below.
    write_f32(h.rdram(), set_at + 0x94, 0.75f);

    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
        // Measured after pi_dma_start, so the comparison at the end covers only the load and the
        // free.
        const uint32_t free_before = portrt::call(rdram, ctx, game::heap_free_total).v0;
        const int frames = game_test::wait_frame_calls();
        portrt::call(rdram, ctx, game::anim_set_load, set_at);
        // The load waits for at least one frame before it returns.
        EXPECT_GT(game_test::wait_frame_calls(), frames);

        const uint32_t frame_array = read_u32(rdram, set_at + 0x80), palette_array = read_u32(rdram, set_at + 0x84);
        for (uint32_t i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            const std::vector<uint8_t>& image = entries.at(10 + i).data;
            std::vector<uint8_t> loaded(image.size());
            portrt::copy_from_guest(rdram, read_u32(rdram, frame_array + 4 * i), loaded.data(), loaded.size());
            EXPECT_EQ(loaded, image);
            const uint32_t palette = read_u32(rdram, palette_array + 4 * i);
            if (i % 2 == 0) {
                EXPECT_EQ(palette, 0u);
                continue;
            }
            const std::vector<uint8_t>& colours = entries.at(30 + i).data;
            std::vector<uint8_t> loaded_palette(colours.size());
            portrt::copy_from_guest(rdram, palette, loaded_palette.data(), loaded_palette.size());
            EXPECT_EQ(loaded_palette, colours);
        }
        // The pulse step of 7 frames: 1 / (7 >> 1) in double, stored single.
        EXPECT_EQ(read_f32(rdram, set_at + 0x90), static_cast<float>(1.0 / 3.0));
        EXPECT_EQ(read_f32(rdram, set_at + 0x94), 0.0f);

        portrt::call(rdram, ctx, game::anim_set_free, set_at);
        // Equal totals show that everything the load took from the heap was given back.
        EXPECT_EQ(portrt::call(rdram, ctx, game::heap_free_total).v0, free_before);
        EXPECT_EQ(read_u32(rdram, set_at + 0x80), frame_array);  // the pointers keep their values
    });
}

}  // namespace
