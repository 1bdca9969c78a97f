// The save block through the runtime's real save file: each run is a fresh
// process that boots the saving machinery, loads (and maybe stores) the block
// and flushes the file; the test reads and edits the file between runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/save_data.hpp"
#include "game_threads.hpp"
#include "portrt/game.hpp"
#include "portrt/saving.hpp"
#include "save_fixture.hpp"
#include "support/scratch_dir.hpp"

using namespace game;
using namespace save_test;
using portrt::read_u32;

namespace {

constexpr char game_id[] = "skf.test.saveblock";

// Gives each test its own scratch folder and works on the save file as a whole image. A test
// chains calls to run(), and what one run leaves for the next passes through that file.
class SaveFile : public SaveData {
protected:
    std::filesystem::path file() const { return scratch.path() / "saves" / (std::string(game_id) + ".bin"); }

    std::vector<uint8_t> read_file() const {
        // A missing file gives an empty vector, which the size check in expect_fresh_copies then
        // reports.
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write_file(const std::vector<uint8_t>& bytes) const {
        // Truncating replaces the old image completely, so no bytes of an earlier, longer file can
        // remain.
        std::ofstream(file(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> copy_of(const std::vector<uint8_t>& image, int k) {
        // The file uses the SRAM layout, with copy k at 0x1900 * k.
        return {image.begin() + 0x1900 * k, image.begin() + 0x1900 * (k + 1)};
    }
    static void set_copy(std::vector<uint8_t>& image, int k, const std::vector<uint8_t>& block) {
        std::copy(block.begin(), block.end(), image.begin() + 0x1900 * k);
    }

    // One start of the game: the save file is read, the block loaded, `then`
    // runs, and the file is written before the process ends.
    void run(const std::function<void(uint8_t*, portrt::RegisterContext*, uint32_t block)>& then = nullptr) {
        game_test::run_game_thread(rdram(), [&](uint8_t* rd, portrt::RegisterContext* ctx) {
            // The folder, the game id and the save type are set before init_saving, because
            // together they decide which file is opened and how large its image is.
            portrt::set_config_folder(scratch.path());
            portrt::start_game(game_id, "");
            portrt::set_running_save_type(portrt::SaveType::Sram);
            portrt::init_saving(rd);
            portrt::call(rd, ctx, pi_dma_start, 20u, 5u);
            portrt::call(rd, ctx, pi_sram_handle_setup);
            // These two words enter the time stamp of fresh block B only: 1 + 0x100 adds 257
            // counts. The first-boot test expects a stamp without them, although they are set
            // there too.
            portrt::write_u32(rd, save_globals::boot_word_tv_type, 1);
            portrt::write_u32(rd, save_globals::boot_word_reset, 0x100);
            portrt::call(rd, ctx, save_block_load, 0u);
            if (then) then(rd, ctx, read_u32(rd, save_globals::save_block_ptr));
            // Joining comes last, after `then`, so that writes made by the load and by `then` are
            // in the file when the test reads it.
            portrt::join_saving_thread();
        });
    }

    test_support::ScratchDir scratch;
};

void expect_fresh_copies(const std::vector<uint8_t>& image, uint32_t stamp) {
    // The file holds the full 0x8000 bytes of SRAM, not just the 0x4B00 that the three copies use.
    ASSERT_EQ(image.size(), 0x8000u);
    // Once copies 2 and 3 are known to equal the first, the checks below need to look at the first
    // one only.
    const std::vector<uint8_t> first(image.begin(), image.begin() + 0x1900);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x1900, image.begin() + 0x3200), first);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x3200, image.begin() + 0x4B00), first);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x18F8, image.begin() + 0x18FC),
              (std::vector<uint8_t>{0x30, 0x2E, 0x30, 0x62}));
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x18E4, image.begin() + 0x18E8),
              (std::vector<uint8_t>{0x00, 0x00, 0x5B, 0x68}));
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x18E8, image.begin() + 0x18EC),
              (std::vector<uint8_t>{0x00, 0x00, 0x70, 0x00}));
    EXPECT_EQ(be32(&image[0x18F4]), stamp);
    EXPECT_EQ(be32(&image[0x18FC]), block_checksum(image.data()));
    EXPECT_EQ(be32(&image[0xF0C + 0x0C]), default_score(0, 0));
    // 0xFFC is 0xF0C + 240, the start of table 2, so this is the last row of the last table; the
    // score above belongs to the very first row.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[0xFFC + 24 * 4])), default_name(2, 4));
    // The remaining 0x8000 - 0x4B00 = 0x3500 bytes must stay zero, which shows that no write ran
    // past the third copy.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x4B00, image.end()), std::vector<uint8_t>(0x3500, 0));
}

TEST_F(SaveFile, FirstBootWritesFreshBlockAAndAStoredBlockLoadsUnchangedInTheNextRun) {
    ASSERT_FALSE(std::filesystem::exists(file()));
    run();
    const std::vector<uint8_t> fresh = read_file();
    expect_fresh_copies(fresh, static_cast<uint32_t>(clock_count() * 64 / 3));

    // The next run accepts copy 1 as it is, changes the counter and stores.
    run([&](uint8_t* rd, portrt::RegisterContext* ctx, uint32_t block) {
        EXPECT_EQ(guest_bytes(rd, block, 6400), copy_of(fresh, 0));
        // The load has written nothing, so this change and the store after it account for all that
        // differs from `fresh`.
        portrt::call(rd, ctx, points_counter_set, block, 0x12345678u);
        portrt::call(rd, ctx, save_block_store, block);
    });
    const std::vector<uint8_t> stored = read_file();
    const std::vector<uint8_t> block = copy_of(stored, 0);
    EXPECT_EQ(be32(&block[0xF04]), 0x02200228u);
    EXPECT_EQ(be32(&block[0xF08]), 0x10145450u);
    EXPECT_EQ(be32(&block[0x18F4]), static_cast<uint32_t>(clock_count()));  // the raw count
    EXPECT_EQ(be32(&block[0x18FC]), block_checksum(block.data()));
    EXPECT_EQ(copy_of(stored, 1), block);
    EXPECT_EQ(copy_of(stored, 2), block);

    run([&](uint8_t* rd, portrt::RegisterContext*, uint32_t b) { EXPECT_EQ(guest_bytes(rd, b, 6400), block); });
    // A run that only loads a good block must leave the file byte for byte the same, time stamp
    // included.
    EXPECT_EQ(read_file(), stored);
}

TEST_F(SaveFile, ADamagedCopyOneGivesCopyTwoAndThreeDamagedCopiesGiveFreshBlockB) {
    std::vector<uint8_t> image(0x8000, 0);
    std::vector<uint8_t> damaged = valid_block(5000, 1);
    // The checksum was computed before this bit is flipped, so copy 1 no longer matches it.
    damaged[0x200] ^= 0x01;
    set_copy(image, 0, damaged);
    set_copy(image, 1, valid_block(6000, 2));
    set_copy(image, 2, valid_block(7000, 3));
    // No run has created the saves folder yet, and opening an output stream doesn't create
    // directories.
    std::filesystem::create_directories(file().parent_path());
    write_file(image);
    run([&](uint8_t* rd, portrt::RegisterContext*, uint32_t block) {
        EXPECT_EQ(guest_bytes(rd, block, 6400), valid_block(6000, 2));
    });
    EXPECT_EQ(read_file(), image);  // nothing repaired

    // Changes the last byte of each stored checksum. Copies 2 and 3 were good until now, and copy
    // 1 keeps its earlier damage as well.
    for (int k = 0; k < 3; ++k) image[0x1900 * k + 0x18FF] ^= 0x80;
    write_file(image);
    run();
    // The 257 added counts show that this is fresh block B; block A would carry the plain clock.
    expect_fresh_copies(read_file(), static_cast<uint32_t>((clock_count() + 1 + 0x100) * 64 / 3));
}

}  // namespace
