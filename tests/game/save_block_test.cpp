/*
 * Runs the guest's save code against fake SRAM and compares the resulting bytes, the cartridge
 * transfers and the volume calls. The SRAM tests go through on_game_thread, which starts the
 * transfer thread and empties the logs before the body runs, so a body's expectations cover its
 * own calls alone. Blocks are 0x1900 bytes, kept three times in a row in SRAM, and a load either
 * accepts one copy or builds a fresh block and writes it to all three. The EEPROM tests need no
 * thread: they call the flag and settings functions directly on a buffer in guest memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/game_audio.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/save_data.hpp"
#include "game/si_manager.hpp"
#include "game_threads.hpp"
#include "save_fixture.hpp"

using namespace game;
using namespace save_test;
using game_test::Transfer;
using portrt::read_u32;
using portrt::read_u8;

namespace {

constexpr uint32_t data_addr = 0x80500000;

// Volume calls as the audio neighbours received them.
struct VolumeCall {
    char which;  // 'm' music, 's' effects
    // The effects call carries no player, so its fake records 0 here and the defaulted comparison
    // still works on whole calls.
    uint32_t volume, player;
    bool operator==(const VolumeCall&) const = default;
};
// The fakes are plain functions with no place for captured state, so the log is a function-local
// static. It outlives a single test, which is why on_game_thread clears it.
std::vector<VolumeCall>& volume_calls() {
    static std::vector<VolumeCall> calls;
    return calls;
}
void music_volume_fake(uint8_t*, portrt::RegisterContext* ctx) {
    volume_calls().push_back({'m', portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1)});
}
void sfx_volume_fake(uint8_t*, portrt::RegisterContext* ctx) {
    volume_calls().push_back({'s', portrt::arg_u32(ctx, 0), 0});
}

// Low word of the fixture clock in nanoseconds, with an offset added to the count.
uint32_t stamp_ns(int64_t offset = 0) {
    // One count lasts 64/3 ns, so 3 counts give 64. The product is formed in 64 bits and cut to
    // its low word only after the division. A negative offset wraps when cast, and the unsigned
    // addition brings it back to the intended count.
    return static_cast<uint32_t>((clock_count() + static_cast<uint64_t>(offset)) * 64 / 3);
}

class SaveBlockTest : public SaveData {
protected:
    SaveBlockTest() {
        cart_doubles = game_test::install_cart_doubles();
        // The fake SRAM is shared between tests, so it is zeroed here; otherwise a block left by
        // an earlier test could be accepted as a good copy.
        std::fill(game_test::sram().begin(), game_test::sram().end(), 0);
        volume_doubles.add(music_set_volume, music_volume_fake);
        volume_doubles.add(sfx_set_volume, sfx_volume_fake);
    }

    // Runs `body` on a game thread with the cartridge transfer thread up.
    void on_game_thread(const game_test::GameBody& body) {
        game_test::run_game_thread(rdram(), [&](uint8_t* rd, portrt::RegisterContext* ctx) {
            // The transfer thread and the SRAM handle come first because the bodies load and store
            // blocks through them. Both logs are emptied afterwards, so set-up traffic can't show
            // up in a comparison.
            portrt::call(rd, ctx, pi_dma_start, 20u, 5u);
            portrt::call(rd, ctx, pi_sram_handle_setup);
            game_test::transfers().clear();
            volume_calls().clear();
            body(rd, ctx);
        });
    }

    static std::vector<uint8_t> sram_copy(int k) {
        // Copy k starts at 0x1900 * k: 0, 0x1900 and 0x3200, matching cartridge addresses
        // 0x08000000, 0x08001900 and 0x08003200.
        const auto begin = game_test::sram().begin() + 0x1900 * k;
        return {begin, begin + 0x1900};
    }
    static void set_sram_copy(int k, const std::vector<uint8_t>& block) {
        std::copy(block.begin(), block.end(), game_test::sram().begin() + 0x1900 * k);
    }
    // Builds the expected log for a load that ends in a fresh block, or for a store. The last
    // member is the direction, 0 for a read and 1 for a write; all three writes take their data
    // from the same guest block.
    static std::vector<Transfer> reads_then_writes(std::vector<uint32_t> reads, uint32_t block) {
        std::vector<Transfer> out;
        for (uint32_t cart : reads) out.push_back({cart, block, 0x1900, 0});
        for (uint32_t cart : {0x08000000u, 0x08001900u, 0x08003200u}) out.push_back({cart, block, 0x1900, 1});
        return out;
    }
    test_support::FunctionPatches cart_doubles;
    test_support::FunctionPatches volume_doubles;
};

// Every field of a fresh block, read from its bytes.
void expect_fresh_block(const std::vector<uint8_t>& b, uint32_t stamp) {
    ASSERT_EQ(b.size(), 6400u);
    EXPECT_EQ(be32(&b[0]), 0u);
    // The two halves of the points counter are ORed so that one comparison shows both are zero.
    EXPECT_EQ(be32(&b[0xF04]) | be32(&b[0xF08]), 0u);
    EXPECT_EQ(be32(&b[0x18E4]), 0x5B68u);
    EXPECT_EQ(be32(&b[0x18E8]), 0x7000u);
    EXPECT_EQ(be32(&b[0x18EC]), 0u);
    EXPECT_EQ(be32(&b[0x18F0]), 0u);
    EXPECT_EQ(be32(&b[0x18F4]), stamp);
    EXPECT_EQ((std::vector<uint8_t>(b.begin() + 0x18F8, b.begin() + 0x18FC)),
              (std::vector<uint8_t>{0x30, 0x2E, 0x30, 0x62}));
    EXPECT_EQ(be32(&b[0x18FC]), block_checksum(b.data()));
    for (uint32_t t = 0; t < 3; ++t) {
        for (uint32_t i = 0; i < 5; ++i) {
            // Three tables of five 24-byte rows follow each other from 0xF0C, 120 bytes to a
            // table. Table 2, row 4 is at 0xF0C + 240 + 96 = 0x105C and ends just before 0x1074.
            const uint8_t* row = &b[0xF0C + 120 * t + 24 * i];
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(row)), default_name(t, i));
            EXPECT_EQ(row[0x0A], 0);
            EXPECT_EQ(row[0x0B], 0);
            EXPECT_EQ(be32(row + 0x0C), default_score(t, i)) << t << " " << i;
            EXPECT_EQ(be32(row + 0x10), default_seconds(t, i));
            EXPECT_EQ(be32(row + 0x14), 0u);
        }
    }
}

TEST_F(SaveBlockTest, ChecksumTakesWholeGroupsOfFour) {
    const std::vector<uint8_t> bytes = {0x12, 0x34, 0x56, 0x78, 0xFF, 0x00, 0x01, 0x80, 0x10, 0x20, 0, 0};
    portrt::copy_to_guest(rdram(), data_addr, bytes.data(), bytes.size());
    struct Case {
        uint32_t count, expected;
    };
    // The sum is unsigned and may wrap: the four-byte case is 2 + 20 - 86 - 240 = -304, which is
    // 0xFFFFFED0. A count of 0 reads nothing and gives 0, and a count of 5 is taken as 8.
    const Case cases[] = {
        {0, 0},
        {4, 0x02u + 0x14u - 0x56u - 2u * 0x78u},
        {5, block_checksum(bytes.data(), 8)},  // a partial group counts whole
        {12, block_checksum(bytes.data(), 12)},
    };
    for (const Case& c : cases) EXPECT_EQ(h.call(save_block_checksum, data_addr, c.count).v0, c.expected) << c.count;

    std::vector<uint8_t> block(6400);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37 + (i >> 7));
    portrt::copy_to_guest(rdram(), data_addr, block.data(), block.size());
    // 6396 is 0x18FC, the offset of the checksum word, so the sum covers the whole block except
    // the word that stores it.
    EXPECT_EQ(h.call(save_block_checksum, data_addr, 6396u).v0, block_checksum(block.data()));
}

TEST_F(SaveBlockTest, PointsCounterIsSplitIntoOddAndEvenBits) {
    // The word at 0xF04 gets the value masked with 0xAAAAAAAA and the word at 0xF08 gets it masked
    // with 0x55555555. The top byte 0x12 thus splits into 0x02 and 0x10.
    h.call(points_counter_set, data_addr, 0x12345678u);
    EXPECT_EQ(read_u32(rdram(), data_addr + 0xF04), 0x02200228u);
    EXPECT_EQ(read_u32(rdram(), data_addr + 0xF08), 0x10145450u);
    EXPECT_EQ(h.call(points_counter_get, data_addr).v0, 0x12345678u);
    // These halves hold bits that the setter would not put there. The getter merges the words as
    // they are; if it masked them first, the result would be 0xAAAA0055.
    portrt::write_u32(rdram(), data_addr + 0xF04, 0xFFFF0000);
    portrt::write_u32(rdram(), data_addr + 0xF08, 0x000000FF);
    EXPECT_EQ(h.call(points_counter_get, data_addr).v0, 0xFFFF00FFu);
}

TEST_F(SaveBlockTest, HighScoreDefaultsWriteNamesScoresAndTimesOnly) {
    // The 0xEE fill makes untouched bytes visible, so the test can tell a field written as zero
    // from one the function leaves alone.
    portrt::fill_guest(rdram(), data_addr, 0xEE, 6400);
    h.call(high_score_defaults, data_addr);
    const std::vector<uint8_t> b = guest_bytes(rdram(), data_addr, 6400);
    for (uint32_t t = 0; t < 3; ++t) {
        for (uint32_t i = 0; i < 5; ++i) {
            const uint8_t* row = &b[0xF0C + 120 * t + 24 * i];
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(row)), default_name(t, i));
            EXPECT_EQ(row[5], 0xEE);  // past the formatted name and its NUL
            EXPECT_EQ(row[0x08], 0xEE);
            EXPECT_EQ(row[0x09], 0xEE);
            EXPECT_EQ(row[0x0A], 0);
            EXPECT_EQ(row[0x0B], 0);
            EXPECT_EQ(be32(row + 0x0C), default_score(t, i));
            EXPECT_EQ(be32(row + 0x10), default_seconds(t, i));
            EXPECT_EQ(be32(row + 0x14), 0xEEEEEEEEu);
        }
    }
    // The tables take 360 bytes, 0xF0C to 0x1073; these are the bytes just before and just after
    // them.
    EXPECT_EQ(b[0xF0B], 0xEE);
    EXPECT_EQ(b[0x1074], 0xEE);
}

TEST_F(SaveBlockTest, EmptySramGetsFreshBlockAInAllThreeCopiesThenCopyOneIsAccepted) {
    on_game_thread([&](uint8_t* rd, portrt::RegisterContext* ctx) {
        portrt::write_u8(rd, save_globals::music_setting, 7);
        portrt::write_u8(rd, progress_globals::stage_index, 3);
        portrt::call(rd, ctx, save_block_load, 0u);
        const uint32_t block = read_u32(rd, save_globals::save_block_ptr);
        EXPECT_NE(block, 0u);
        // Zeroed SRAM is decided on the first copy: one read, then three writes, with copies 2 and
        // 3 never read.
        EXPECT_EQ(game_test::transfers(), reads_then_writes({0x08000000}, block));
        for (int k = 0; k < 3; ++k) expect_fresh_block(sram_copy(k), stamp_ns());
        // Building a fresh block sets the effect volume before the music volume. Applying a loaded
        // block's settings calls them the other way round, so the order in the log tells the two
        // paths apart.
        EXPECT_EQ(volume_calls(), (std::vector<VolumeCall>{{'s', 0x7000, 0}, {'m', 23400, 0x80120A70}}));
        // Fresh block A skips the settings: the music setting and the stage stay as they were.
        EXPECT_EQ(read_u8(rd, save_globals::music_setting), 7);
        EXPECT_EQ(read_u8(rd, save_globals::music_volume_step), 10);
        EXPECT_EQ(read_u8(rd, save_globals::effect_volume_step), 12);
        // The theme follows the stage index, here the 3 written before the load.
        EXPECT_EQ(read_u8(rd, save_globals::theme), 3);

        // The next start finds copy 1 good and applies its settings.
        set_sram_copy(0, valid_block(stage_target(1), 5));
        // Clearing the pointer imitates a new start, so the address read back after the load must
        // have been set by that load.
        portrt::write_u32(rd, save_globals::save_block_ptr, 0);
        game_test::transfers().clear();
        volume_calls().clear();
        portrt::call(rd, ctx, save_block_load, 0u);
        const uint32_t second = read_u32(rd, save_globals::save_block_ptr);
        EXPECT_EQ(game_test::transfers(), (std::vector<Transfer>{{0x08000000, second, 0x1900, 0}}));
        EXPECT_EQ(guest_bytes(rd, second, 6400), valid_block(stage_target(1), 5));
        // Both volumes fit steps of 2340 with the rest dropped: 11700 gives 5, 4680 gives 2, and
        // the fresh block's 0x7000 (28672) gives 12.
        EXPECT_EQ(volume_calls(), (std::vector<VolumeCall>{{'m', 11700, 0x80120A70}, {'s', 4680, 0}}));
        EXPECT_EQ(read_u8(rd, save_globals::music_setting), 5);
        EXPECT_EQ(portrt::read_s8(rd, progress_globals::stage_index), 2);
        EXPECT_EQ(portrt::read_s8(rd, progress_globals::step_index), 13);
        EXPECT_EQ(read_u8(rd, save_globals::music_volume_step), 5);
        EXPECT_EQ(read_u8(rd, save_globals::effect_volume_step), 2);
        EXPECT_EQ(read_u8(rd, save_globals::theme), 2);
    });
}

TEST_F(SaveBlockTest, DamagedCopiesFallThroughToTheNextAndNothingIsRepaired) {
    std::vector<uint8_t> damaged = valid_block(700, 1);
    // A flipped bit inside the summed range, with the stored checksum left alone, makes the copy
    // fail.
    damaged[0x100] ^= 0x40;
    set_sram_copy(0, damaged);
    set_sram_copy(1, valid_block(1500, 2));
    set_sram_copy(2, valid_block(2500, 3));
    on_game_thread([&](uint8_t* rd, portrt::RegisterContext* ctx) {
        portrt::call(rd, ctx, save_block_load, 0u);
        const uint32_t block = read_u32(rd, save_globals::save_block_ptr);
        EXPECT_EQ(guest_bytes(rd, block, 6400), valid_block(1500, 2));
        EXPECT_EQ(sram_copy(0), damaged);
        // Two reads and no write: the load stops at the first good copy and leaves the damaged one
        // in SRAM.
        EXPECT_EQ(game_test::transfers(),
                  (std::vector<Transfer>{{0x08000000, block, 0x1900, 0}, {0x08001900, block, 0x1900, 0}}));
        EXPECT_EQ(read_u8(rd, save_globals::music_setting), 2);

        // Copy 2 damaged as well: copy 3.
        std::vector<uint8_t> second = valid_block(1500, 2);
        second[0x18F0] ^= 1;
        set_sram_copy(1, second);
        portrt::call(rd, ctx, save_block_load, 2u);  // neither start-up nor reset: works on the block in RAM
        portrt::call(rd, ctx, save_block_load, 0u);
        // The pointer is read again here because the later load may have placed the block at
        // another address than `block`.
        EXPECT_EQ(guest_bytes(rd, read_u32(rd, save_globals::save_block_ptr), 6400), valid_block(2500, 3));
    });
}

TEST_F(SaveBlockTest, ThreeBadChecksumsWithTheSignatureGiveFreshBlockBAndApplyIt) {
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> b = valid_block(900, 4);
        // Each copy gets a different byte of its checksum word changed, while its contents stay
        // intact, so all three are read and refused.
        b[0x18FC + k] ^= 0x11;
        set_sram_copy(k, b);
    }
    on_game_thread([&](uint8_t* rd, portrt::RegisterContext* ctx) {
        portrt::write_u32(rd, save_globals::boot_word_tv_type, 1);
        portrt::write_u32(rd, save_globals::boot_word_reset, 0xFFFFFFF0);  // -16
        portrt::write_u8(rd, save_globals::music_setting, 7);
        portrt::write_u8(rd, progress_globals::stage_index, 5);
        portrt::call(rd, ctx, save_block_load, 0u);
        const uint32_t block = read_u32(rd, save_globals::save_block_ptr);
        EXPECT_EQ(game_test::transfers(), reads_then_writes({0x08000000, 0x08001900, 0x08003200}, block));
        // Fresh block B adds the two boot words to the clock before converting it, with the second
        // taken as signed: 1 - 16 is 15 counts back, or 320 ns less. Fresh block A uses the clock
        // alone.
        for (int k = 0; k < 3; ++k) expect_fresh_block(sram_copy(k), stamp_ns(1 - 16));
        // The first pair comes from building the block and the second from applying it, a step
        // that fresh block A leaves out. It is also why the music setting and stage written above
        // end up as 0.
        EXPECT_EQ(volume_calls(), (std::vector<VolumeCall>{{'s', 0x7000, 0},
                                                           {'m', 23400, 0x80120A70},
                                                           {'m', 23400, 0x80120A70},
                                                           {'s', 0x7000, 0}}));
        EXPECT_EQ(read_u8(rd, save_globals::music_setting), 0);
        EXPECT_EQ(portrt::read_s8(rd, progress_globals::stage_index), 0);
        EXPECT_EQ(portrt::read_s8(rd, progress_globals::step_index), -1);
        EXPECT_EQ(read_u8(rd, save_globals::theme), 0);
    });
}

TEST_F(SaveBlockTest, ResetIgnoresAGoodBlockAndStoreStampsTheRawClock) {
    set_sram_copy(0, valid_block(4000, 6));
    on_game_thread([&](uint8_t* rd, portrt::RegisterContext* ctx) {
        portrt::call(rd, ctx, save_block_load, 0u);
        const uint32_t block = read_u32(rd, save_globals::save_block_ptr);
        game_test::transfers().clear();
        portrt::call(rd, ctx, save_block_load, 1u);
        EXPECT_EQ(read_u32(rd, save_globals::save_block_ptr), block);
        // A reset load reads no copy at all, although copy 1 is good; it rebuilds the block at its
        // existing address and writes it three times.
        EXPECT_EQ(game_test::transfers(), reads_then_writes({}, block));
        expect_fresh_block(guest_bytes(rd, block, 6400), stamp_ns());

        portrt::call(rd, ctx, points_counter_set, block, 321u);
        // The count is wider than 32 bits to show that the store keeps its low word, 0xABCDEF01,
        // without converting it to nanoseconds as a fresh block does.
        clock_count() = 0x00000007ABCDEF01ull;
        game_test::transfers().clear();
        portrt::call(rd, ctx, save_block_store, block);
        EXPECT_EQ(game_test::transfers(), reads_then_writes({}, block));
        const std::vector<uint8_t> stored = sram_copy(0);
        EXPECT_EQ(be32(&stored[0x18F4]), 0xABCDEF01u);
        EXPECT_EQ(be32(&stored[0x18FC]), block_checksum(stored.data()));
        // The halves share no bits, so ORing them gives the counter back.
        EXPECT_EQ(be32(&stored[0xF04]) | be32(&stored[0xF08]), 321u);
        EXPECT_EQ(sram_copy(1), stored);
        EXPECT_EQ(sram_copy(2), stored);
    });
}

class EepromBlock : public SaveData {
protected:
    static constexpr uint32_t buffer = 0x80500000, cache = 0x80510000, dirty = 0x80520000;
    static constexpr uint32_t manager = si::manager;

    void set_size(uint32_t n) { portrt::write_u32(rdram(), si_globals::eeprom_capacity, n); }
    // With an image size of 2048 the flags are in byte 2047, one bit to a flag.
    uint8_t flags() const { return read_u8(rdram(), buffer + 2047); }
};

TEST_F(EepromBlock, FlagOperationsWorkOnTheLastByte) {
    set_size(2048);
    struct Case {
        uint8_t flags;
        uint32_t first_clear, count;
    };
    // A full byte reports 8 as its first clear flag, one past the last index. 0xFB lacks only bit
    // 2, so the first clear flag is 2 and seven are set.
    const Case cases[] = {{0xFF, 8, 8}, {0xFB, 2, 7}, {0x00, 0, 0}, {0x7F, 7, 7}, {0x01, 1, 1}};
    for (const Case& c : cases) {
        portrt::write_u8(rdram(), buffer + 2047, c.flags);
        EXPECT_EQ(h.call(eeprom_flag_first_clear, buffer).v0, c.first_clear) << int{c.flags};
        EXPECT_EQ(h.call(eeprom_flag_count, buffer).v0, c.count) << int{c.flags};
    }
    portrt::write_u8(rdram(), buffer + 2047, 0);
    // Index 0x103 is cut to 3, which sets 0x08; index 6 adds 0x40, giving 0x48.
    h.call(eeprom_flag_set, buffer, 0x103u);  // only the low byte of the index counts
    h.call(eeprom_flag_set, buffer, 6u);
    EXPECT_EQ(flags(), 0x48);
    h.call(eeprom_flag_clear, buffer, 3u);
    EXPECT_EQ(flags(), 0x40);
    EXPECT_EQ(read_u8(rdram(), buffer + 2046), 0);
}

// Before the manager's set-up the image size is 0: nothing before the buffer is touched.
TEST_F(EepromBlock, WithoutAnImageSizeTheOperationsLeaveMemoryAlone) {
    set_size(0);
    // The fill starts 16 bytes early because with size 0 the last byte of the image would be at
    // buffer - 1 and the mark at buffer - 2.
    portrt::fill_guest(rdram(), buffer - 16, 0x5A, 32);
    h.call(eeprom_flag_set, buffer, 1u);
    h.call(eeprom_flag_clear, buffer, 1u);
    EXPECT_EQ(h.call(eeprom_flag_count, buffer).v0, 0u);
    EXPECT_EQ(h.call(eeprom_flag_first_clear, buffer).v0, 0u);
    h.call(eeprom_settings_init, buffer, manager);
    h.call(eeprom_settings_load, buffer, manager);
    EXPECT_EQ(guest_bytes(rdram(), buffer - 16, 32), std::vector<uint8_t>(32, 0x5A));
}

TEST_F(EepromBlock, LoadSetsUpAnUnmarkedImageAndWritesEveryBlock) {
    set_size(2048);
    portrt::write_u32(rdram(), manager + si::eeprom_cache, cache);
    portrt::write_u32(rdram(), manager + si::eeprom_dirty, dirty);
    portrt::write_u16(rdram(), manager + si::status_bits, 0);  // no EEPROM answers: nothing is posted
    portrt::fill_guest(rdram(), buffer, 0x33, 2048);
    portrt::fill_guest(rdram(), cache, 0x00, 2048);
    portrt::fill_guest(rdram(), dirty, 0, 256);
    h.call(eeprom_settings_load, buffer, manager);
    std::vector<uint8_t> expected(2048, 0);
    // Byte 2046 holds the mark that tells a set-up image from an unknown one; the 0x33 fill
    // doesn't match it, so the image is cleared and marked.
    expected[2046] = 'i';
    EXPECT_EQ(guest_bytes(rdram(), buffer, 2048), expected);
    EXPECT_EQ(guest_bytes(rdram(), cache, 2048), expected);
    // There is one dirty byte for each 8-byte block, 2048 / 8 = 256. The zeroed cache already
    // equals most of the new image, yet all the blocks are flagged, so this path does not skip
    // equal ones.
    EXPECT_EQ(guest_bytes(rdram(), dirty, 256), std::vector<uint8_t>(256, 1));

    // A marked image is kept as it is and written back.
    portrt::write_u8(rdram(), buffer + 2047, 0x05);
    portrt::write_u8(rdram(), buffer + 10, 0x77);
    portrt::fill_guest(rdram(), dirty, 0, 256);
    h.call(eeprom_settings_load, buffer, manager);
    EXPECT_EQ(read_u8(rdram(), buffer + 2047), 0x05);
    EXPECT_EQ(read_u8(rdram(), buffer + 10), 0x77);
    // With a marked image only blocks that differ from the cache are flagged: byte 10 is in block
    // 10 / 8 = 1 and byte 2047 in block 255.
    std::vector<uint8_t> dirty_blocks(256, 0);
    dirty_blocks[1] = 1;
    dirty_blocks[255] = 1;
    EXPECT_EQ(guest_bytes(rdram(), dirty, 256), dirty_blocks);
}

}  // namespace
