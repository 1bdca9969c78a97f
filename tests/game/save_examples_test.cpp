// The worked examples of the save, packing and profile code, as one table.

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <functional>
#include <string>

#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/profiles.hpp"
#include "game/save_data.hpp"
#include "game_threads.hpp"
#include "save_fixture.hpp"

using namespace game;
using namespace save_test;
using portrt::read_u32;
using portrt::read_u8;

namespace {

// Three separate guest areas: unpacked input, packed slot and unpacked result. Unpacking into
// `back` keeps the input from passing for the result.
constexpr uint32_t scratch = 0x80700000, slot_base = 0x80710000, back = 0x80720000;

class SaveExamples : public SaveData {
protected:
    SaveExamples() {
        cart_doubles = game_test::install_cart_doubles();
        std::fill(game_test::sram().begin(), game_test::sram().end(), 0);  // no block from an earlier test
        // The list is circular, so an empty one is a head whose next and previous links point to
        // itself. profile_create is later given this head and needs it in that state.
        const ProfileNode head{rdram(), profile_globals::profile_list_head};
        head.set_kind(15);
        head.set_next(head.addr());
        head.set_prev(head.addr());
    }
    test_support::FunctionPatches cart_doubles;
};

// The examples run in table order on one game thread and share guest memory, so several rely on
// what an earlier one left behind. Moving or removing an entry can break those after it.
TEST_F(SaveExamples, TheWorkedExamples) {
    game_test::run_game_thread(rdram(), [&](uint8_t* rd, portrt::RegisterContext* ctx) {
        portrt::call(rd, ctx, pi_dma_start, 20u, 5u);
        portrt::call(rd, ctx, pi_sram_handle_setup);
        portrt::call(rd, ctx, save_block_load, 0u);
        const uint32_t block = read_u32(rd, save_globals::save_block_ptr);
        auto put_name = [&](uint32_t at, const char* name) {
            // The zero fill removes the previous example's data and also ends the name, since the
            // copy below leaves out the NUL.
            portrt::fill_guest(rd, at, 0, 216);
            portrt::copy_to_guest(rd, at, reinterpret_cast<const uint8_t*>(name), std::char_traits<char>::length(name));
        };
        // Set by the profile_create example and used by the two after it; the lambdas capture it
        // by reference, so they see the new value.
        uint32_t new_node = 0;
        struct Example {
            const char* what;
            std::function<uint32_t()> actual;
            uint32_t expected;
        };
        // Building the table runs nothing: each lambda is called in the loop at the end, one after
        // the other.
        const Example examples[] = {
            {"counter 0x12345678, odd half",
             [&] {
                 // Both halves are written by this call; the next example only reads the second
                 // one.
                 portrt::call(rd, ctx, points_counter_set, scratch, 0x12345678u);
                 return read_u32(rd, scratch + 0xF04);
             },
             0x02200228},
            {"counter 0x12345678, even half", [&] { return read_u32(rd, scratch + 0xF08); }, 0x10145450},
            {"effect volume 0x7000 gives step 12",
             [&] { return uint32_t{read_u8(rd, save_globals::effect_volume_step)}; }, 12},
            {"music volume 23400 gives step 10",
             [&] { return uint32_t{read_u8(rd, save_globals::music_volume_step)}; }, 10},
            {"profile checksum of 0x41 and eleven zeros",
             [&] {
                 put_name(scratch, "A");
                 return portrt::call(rd, ctx, profile_checksum, scratch, 11u).v0;
             },
             0xD1},
            {"ABC packs as codes 0x21 0x22 0x23 (bytes 0-3)",
             [&] {
                 put_name(scratch, "ABC");
                 portrt::call(rd, ctx, profile_pack, scratch, slot_base, 0u);
                 // Each character takes 6 bits from the top down, and 'A' (0x41) becomes 0x21. The
                 // three codes make 0x8628C000, and eight characters fill bytes 0 to 5.
                 return read_u32(rd, slot_base);
             },
             0x21u << 26 | 0x22u << 20 | 0x23u << 14},
            {"and five zero codes (bytes 4-5)",
             [&] { return uint32_t{read_u8(rd, slot_base + 4)} << 8 | read_u8(rd, slot_base + 5); }, 0},
            {"ABC unpacks as ABC and five spaces",
             [&] {
                 portrt::call(rd, ctx, profile_unpack, back, slot_base, 0u);
                 std::string name(9, '?');
                 for (uint32_t k = 0; k < 9; ++k) name[k] = static_cast<char>(read_u8(rd, back + k));
                 // Code 0 stands for both padding and a space, so a short name comes back filled
                 // up to eight characters, with the NUL in the ninth byte.
                 return name == std::string("ABC     ") + '\0' ? 1u : 0u;
             },
             1},
            {"time accumulator 1100 comes back as 76",
             [&] {
                 PlayerProfile{rd, scratch}.set_time_total(1100);
                 portrt::call(rd, ctx, profile_pack, scratch, slot_base, 0u);
                 portrt::call(rd, ctx, profile_unpack, back, slot_base, 0u);
                 // The packed field keeps the low 10 bits: 1100 - 1024 = 76.
                 return uint32_t{PlayerProfile{rd, back}.time_total()};
             },
             76},
            {"player 2's new profile has kind 0x4B",
             [&] {
                 // Bits 0 and 2 mark slots 0 and 2 as taken, which leaves slot 1 as the lowest
                 // free one.
                 portrt::write_u32(rd, block, 0x00000005);
                 new_node = portrt::call(rd, ctx, profile_create, profile_globals::profile_list_head, 2u).v0;
                 return uint32_t{ProfileNode{rd, new_node}.kind()};
             },
             0x4B},
            {"picked, 0x4D",
             [&] {
                 portrt::call(rd, ctx, profile_pick, new_node, 2u);
                 return uint32_t{ProfileNode{rd, new_node}.kind()};
             },
             0x4D},
            {"in the lowest free slot (1)",
             [&] {
                 const uint8_t a = ProfileNode{rd, new_node}.identity_a(), b = ProfileNode{rd, new_node}.identity_b();
                 // Slots are 120 bytes each and follow the 4-byte mask at the start of the block,
                 // so slot 1 is at block + 4 + 120.
                 const bool in_slot_1 = portrt::call(rd, ctx, profile_slot_matches, block + 4 + 120, uint32_t{a},
                                                     uint32_t{b}).v0 == 1;
                 // One number covers two checks: the mask, 5 with bit 1 added, is returned only if
                 // the slot matches the new profile's identity; a mismatch gives 0.
                 return in_slot_1 ? read_u32(rd, block) : 0u;
             },
             0x00000007},
            {"mask_first_clear of 0xFFFFFFFF",
             [&] {
                 portrt::write_u32(rd, scratch, 0xFFFFFFFF);
                 // With no clear bit to report, the result is 0xFFFFFFFF, not an index.
                 return portrt::call(rd, ctx, mask_first_clear, scratch).v0;
             },
             0xFFFFFFFF},
        };
        for (const Example& e : examples) EXPECT_EQ(e.actual(), e.expected) << e.what;
    });
}

}  // namespace
