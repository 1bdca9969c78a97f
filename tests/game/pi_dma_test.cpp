/*
 * Tests how data gets from the cartridge to memory: ROM and SRAM transfers through a DMA thread,
 * the bus handle for SRAM, and the resource directory built on top of them. Tests write their ROM
 * contents first, then call boot, then run guest code inside a game thread, where waiting for a
 * reply is possible. The DMA thread has to be started before a transfer is waited for, and the
 * SRAM handle set up before SRAM is used. Doubles stand in for the cartridge and log each
 * transfer, which lets tests check what was read as well as what arrived.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/si_internals.hpp"
#include "game_threads.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "portrt/game.hpp"
#include "portrt/pi.hpp"
#include "portrt/rom.hpp"
#include "portrt/saving.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"
#include "support/scratch_dir.hpp"

using namespace game;
using game_test::Transfer;
using portrt::read_u32;
using portrt::read_u8;

namespace {

constexpr uint32_t buf = 0x80500000;
constexpr uint32_t buf2 = 0x80510000;

// Copies guest memory into host order, so results can be compared directly with the vectors that
// were put into ROM or SRAM.
std::vector<uint8_t> guest_bytes(const uint8_t* rdram, uint32_t addr, std::size_t n) {
    std::vector<uint8_t> out(n);
    portrt::copy_from_guest(rdram, addr, out.data(), n);
    return out;
}

// i * 7 alone repeats every 256 bytes; adding i >> 8 makes neighbouring blocks differ. With seed
// 3, byte 0 is 3 and byte 256 is 4, so data that is off by a whole block is noticed.
std::vector<uint8_t> pattern(std::size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

class PiDma : public ::testing::Test {
protected:
    // The doubles go in after the guest sections are booted. A test that wants the runtime's own
    // transfers clears them again.
    void SetUp() override {
        test_support::GuestHarness::boot_sections(translated_sections().desc, translated_sections().extra);
        cart_doubles = game_test::install_cart_doubles();
    }
    // Puts the fixture ROM in place and readies the heap; call before running.
    void boot() {
        rom.load_boot_copy(h.rdram());
        portrt::set_rom_contents(rom.image());
        h.call(heap_init, game_heap_start, game_heap_size);
    }
    test_support::GuestHarness h;
    test_support::RomFixture rom{0x200000};
    // Declared last and therefore destroyed first, while the harness and the ROM still exist.
    test_support::FunctionPatches cart_doubles;
};

TEST_F(PiDma, RomAndSramTransfersGoThroughTheThread) {
    const std::vector<uint8_t> data = pattern(0x40, 3);
    rom.rom_bytes(0x123456, data);
    boot();
    game_test::sram() = pattern(0x8000, 11);
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, pi_dma_start, 20u, 5u);
        const hostos::ThreadRecord thread{rdram, pi_dma::thread_record};
        EXPECT_EQ(thread.id(), 20);
        EXPECT_EQ(thread.priority(), 5);

        // The ROM read takes source, destination, size; the SRAM calls below take the memory
        // address first and the cartridge address second, for both directions.
        portrt::call(rdram, ctx, dma_rom_read_wait, 0x123456u, buf, 0x40u);
        EXPECT_EQ(guest_bytes(rdram, buf, 0x40), data);
        portrt::call(rdram, ctx, dma_rom_read_wait, 0x123456u, buf2, 0u);  // nothing to move, still answered

        portrt::call(rdram, ctx, pi_sram_handle_setup);
        EXPECT_EQ(portrt::call(rdram, ctx, dma_sram_read_wait, buf, 0x08000000u, 6400u).v0, 0u);
        EXPECT_EQ(guest_bytes(rdram, buf, 6400),
                  std::vector<uint8_t>(game_test::sram().begin(), game_test::sram().begin() + 6400));
        const std::vector<uint8_t> block = pattern(100, 200);
        portrt::copy_to_guest(rdram, buf2, block.data(), block.size());
        // 0x1900 is 6400, so this block begins right behind the part read above; it ends at 6400 +
        // 100 = 0x1964.
        EXPECT_EQ(portrt::call(rdram, ctx, dma_sram_write_wait, buf2, 0x08001900u, 100u).v0, 0u);
        EXPECT_EQ(std::vector<uint8_t>(game_test::sram().begin() + 0x1900, game_test::sram().begin() + 0x1964), block);
        // ROM offsets show up with 0x10000000 added, while SRAM addresses were passed complete.
        // The last number is the direction: 0 reads from the cartridge, 1 writes to it. The empty
        // read is logged too.
        const std::vector<Transfer> expected = {{0x10123456, buf, 0x40, 0},
                                                {0x10123456, buf2, 0, 0},
                                                {0x08000000, buf, 6400, 0},
                                                {0x08001900, buf2, 100, 1}};
        EXPECT_EQ(game_test::transfers(), expected);
    });
}

// The same road through the runtime's own replacements and a save file.
TEST_F(PiDma, SaveBlockSizedSramReadThroughTheRuntime) {
    const std::vector<uint8_t> rom_data = pattern(0x300, 9);
    rom.rom_bytes(0x1A0000, rom_data);
    boot();
    test_support::ScratchDir scratch;
    const std::vector<uint8_t> save = pattern(0x8000, 21);
    std::filesystem::create_directories(scratch.path() / "saves");
    // The name must be the id given to start_game below with .bin added, inside the saves folder,
    // for the runtime to find it.
    std::ofstream(scratch.path() / "saves" / "skf.test.cartio.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(save.data()), static_cast<std::streamsize>(save.size()));
    // Without the doubles, the transfers reach the runtime's replacements and the save file.
    cart_doubles.clear();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        // Folder, game and save type are set before init_saving, and saving is ready before the
        // first SRAM read.
        portrt::set_config_folder(scratch.path());
        portrt::start_game("skf.test.cartio", "");
        portrt::set_running_save_type(portrt::SaveType::All);
        portrt::init_saving(rdram);
        portrt::call(rdram, ctx, pi_dma_start, 20u, 5u);
        portrt::call(rdram, ctx, pi_sram_handle_setup);
        // Fills four bytes more than the read will cover; they must still be 0xAA afterwards,
        // which shows that the transfer stops at 6400.
        portrt::fill_guest(rdram, buf, 0xAA, 6404);
        EXPECT_EQ(portrt::call(rdram, ctx, dma_sram_read_wait, buf, 0x08001900u, 6400u).v0, 0u);
        EXPECT_EQ(guest_bytes(rdram, buf, 6400), std::vector<uint8_t>(save.begin() + 0x1900, save.begin() + 0x1900 + 6400));
        EXPECT_EQ(guest_bytes(rdram, buf + 6400, 4), std::vector<uint8_t>(4, 0xAA));
        portrt::call(rdram, ctx, dma_rom_read_wait, 0x1A0000u, buf2, 0x300u);
        EXPECT_EQ(guest_bytes(rdram, buf2, 0x300), rom_data);
    });
}

TEST_F(PiDma, SramHandleAndTheHandleList) {
    // Linking pushes to the front: each new handle points to the old head and becomes the head
    // itself. After two calls the chain runs 0x80400200, 0x80400100, 0x80400000.
    portrt::write_u32(h.rdram(), pi_handles::head, 0x80400000);
    h.call(pi_handle_link, 0x80400100u);
    EXPECT_EQ(h.call(pi_handle_link, 0x80400200u).v0, 0u);
    EXPECT_EQ(read_u32(h.rdram(), pi_handles::head), 0x80400200u);
    EXPECT_EQ(read_u32(h.rdram(), 0x80400200), 0x80400100u);
    EXPECT_EQ(read_u32(h.rdram(), 0x80400100), 0x80400000u);

    // Dirt in the record proves that the setup writes the zero fields itself and does not rely on
    // cleared memory.
    portrt::fill_guest(h.rdram(), pi_dma::sram_handle, 0xEE, SramBusHandle::record_size);
    h.call(pi_sram_handle_setup);
    const SramBusHandle handle{h.rdram(), pi_dma::sram_handle};
    EXPECT_EQ(handle.next(), 0x80400200u);
    EXPECT_EQ(read_u32(h.rdram(), pi_handles::head), pi_dma::sram_handle);
    EXPECT_EQ(read_u32(h.rdram(), pi_dma::sram_handle_word), pi_dma::sram_handle);
    EXPECT_EQ((std::vector<int>{handle.device_type(), handle.latency(), handle.page_size(), handle.release_duration(),
                                handle.pulse_width(), handle.domain()}),
              (std::vector<int>{3, 5, 13, 2, 12, 1}));
    // This is the uncached address of 0x08000000, the place where the SRAM reads above begin.
    EXPECT_EQ(handle.base(), 0xA8000000u);
    EXPECT_EQ(handle.speed(), 0u);
    EXPECT_EQ(guest_bytes(h.rdram(), handle.at(0x14), 96), std::vector<uint8_t>(96, 0));

    // Once set up, a second call only names the handle again.
    portrt::write_u32(h.rdram(), pi_dma::sram_handle_word, 0);
    h.call(pi_sram_handle_setup);
    EXPECT_EQ(read_u32(h.rdram(), pi_dma::sram_handle_word), pi_dma::sram_handle);
    EXPECT_EQ(read_u32(h.rdram(), pi_handles::head), pi_dma::sram_handle);
    EXPECT_EQ(handle.next(), 0x80400200u);
}

// A directory of three entries and their data, as the boot passes them.
class Resources : public PiDma {
protected:
    // An 8-byte header holds the count and a second word, here a marker that must not affect the
    // lookups. Each 16-byte entry follows with the kind in the upper half of its first word, then
    // stored length, unpacked length and data offset. Kind 0xFF80 is there to come back
    // sign-extended as -128.
    void write_directory() {
        rom.rom_u32(resources::game_directory, 3);
        rom.rom_u32(resources::game_directory + 4, 0xDEADBEEF);
        const uint32_t kinds[3] = {0x0102, 0xFF80, 7};
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t e = resources::game_directory + 8 + 16 * i;
            rom.rom_u32(e, kinds[i] << 16 | (i == 2 ? 1 : 0));
            rom.rom_u32(e + 4, 0x100 * (i + 1));
            rom.rom_u32(e + 8, 0x200 * (i + 1));
            rom.rom_u32(e + 12, 0x40 * i);
        }
    }
};

TEST_F(Resources, DirectoryLookupsAnswerTheirBounds) {
    write_directory();
    boot();
    portrt::fill_guest(h.rdram(), buf, 0x55, 16);
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, pi_dma_start, 20u, 5u);
        portrt::call(rdram, ctx, resource_table_init, resources::game_directory, resources::game_data_base);
        EXPECT_EQ(read_u32(rdram, resources::directory_rom), resources::game_directory);
        EXPECT_EQ(read_u32(rdram, resources::data_base_rom), resources::game_data_base);
        EXPECT_EQ(portrt::call(rdram, ctx, resource_count).v0, 3u);
        const uint32_t table = read_u32(rdram, resources::table);
        // The table has 8 bytes per resource and has to start out as zeros.
        EXPECT_EQ(guest_bytes(rdram, table, 24), std::vector<uint8_t>(24, 0));
        EXPECT_EQ(HeapBlockHeader(rdram, table - 16).size(), 32u);  // 3 x 8, in 16-byte granules

        struct Case {
            int32_t number;
            int32_t kind;
        };
        // Covers both sides of the bounds: -1 and 3 are just outside, 0 and 2 are the first and
        // last valid numbers. No entry has the kind -1, so that answer can only mean a refused
        // number.
        for (const Case c : {Case{-1, -1}, Case{3, -1}, Case{0x7FFFFFFF, -1}, Case{0, 0x0102}, Case{1, -128},
                             Case{2, 7}}) {
            const std::size_t before = game_test::transfers().size();
            EXPECT_EQ(static_cast<int32_t>(portrt::call(rdram, ctx, resource_kind_of, c.number).v0), c.kind) << c.number;
            // The header is read every time; an entry only for a number inside it.
            const std::size_t reads = game_test::transfers().size() - before;
            EXPECT_EQ(reads, c.kind == -1 ? 1u : 2u) << c.number;
            EXPECT_EQ(game_test::transfers()[before].size, 8u);
        }
        // A refused number leaves the caller's buffer untouched, as the 0x55 bytes show.
        EXPECT_EQ(static_cast<int32_t>(portrt::call(rdram, ctx, resource_entry_read, buf, 3u).v0), -1);
        EXPECT_EQ(guest_bytes(rdram, buf, 16), std::vector<uint8_t>(16, 0x55));
        // The answer is the kind again, and the entry is left in buf: for number 1 that means
        // 0x100 x 2, 0x200 x 2 and 0x40 x 1.
        EXPECT_EQ(static_cast<int32_t>(portrt::call(rdram, ctx, resource_entry_read, buf, 1u).v0), -128);
        const ResourceEntry entry{rdram, buf};
        EXPECT_EQ(entry.stored_length(), 0x200u);
        EXPECT_EQ(entry.unpacked_length(), 0x400u);
        EXPECT_EQ(entry.data_offset(), 0x40u);
    });
}

// Nothing starts the background loader; started, it takes one message and ends.
TEST_F(Resources, BackgroundLoaderTakesOneMessageAndEnds) {
    boot();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, resource_loader_start);  // priority 11: it runs at once and waits
        const hostos::ThreadRecord loader{rdram, resources::loader_thread_record};
        EXPECT_EQ(loader.id(), 17);
        EXPECT_EQ(loader.priority(), 11);
        EXPECT_EQ(read_u32(rdram, resources::loader_queue), loader.address());  // waiting to receive
        // The first message wakes the waiting loader, which takes it and ends. The second then
        // finds no receiver and remains in the queue.
        portrt::call(rdram, ctx, hostos::send_message_portrt, resources::loader_queue, 5u, 0u);
        portrt::call(rdram, ctx, hostos::send_message_portrt, resources::loader_queue, 6u, 0u);
        EXPECT_EQ(read_u32(rdram, resources::loader_queue), 0u);
        EXPECT_EQ(hostos::MessageQueueRecord(rdram, resources::loader_queue).valid(), 1);  // the second stays
        EXPECT_EQ(hostos::MessageQueueRecord(rdram, resources::loader_queue).capacity(), 1024);
    });
}

TEST_F(Resources, ChunksPlainPackedOrNothing) {
    const std::vector<uint8_t> plain = pattern(300, 1);
    std::vector<uint8_t> text(5000);
    // The phrase is 20 characters long and repeats 250 times, which gives the packer long matches
    // to work with.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = "stackfall resources "[i % 20];
    const std::vector<uint8_t> packed = test_support::RomFixture::lzo_pack(text);
    rom.rom_bytes(0x150000, plain);
    rom.rom_bytes(0x160000, packed);
    boot();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, pi_dma_start, 20u, 5u);
        const uint32_t free_before = portrt::call(rdram, ctx, heap_free_total).v0;
        // Refills the destination with 0xCC before each read, so bytes left from the previous one
        // cannot pass for a result and a write past the end shows.
        auto chunk = [&](uint32_t rom_offset, uint32_t stored, uint32_t dest, uint32_t unpacked, uint32_t mode) {
            portrt::fill_guest(rdram, dest, 0xCC, 0x2000);
            portrt::call(rdram, ctx, resource_read_chunk, rom_offset, stored, dest, unpacked, mode);
        };
        // Mode 0 copies the stored bytes as they are; the unpacked length of 0 plays no part.
        chunk(0x150000, 300, buf, 0, 0);
        EXPECT_EQ(guest_bytes(rdram, buf, 300), plain);
        EXPECT_EQ(read_u8(rdram, buf + 300), 0xCC);

        // Mode 1 needs a heap block for the packed data while it unpacks, hence the check of the
        // free total afterwards.
        chunk(0x160000, static_cast<uint32_t>(packed.size()), buf, 5000, 1);
        EXPECT_EQ(guest_bytes(rdram, buf, 5000), text);
        EXPECT_EQ(read_u8(rdram, buf + 5000), 0xCC);
        EXPECT_EQ(portrt::call(rdram, ctx, heap_free_total).v0, free_before);  // the packed copy is freed

        // The unpacked length bounds what is written.
        chunk(0x160000, static_cast<uint32_t>(packed.size()), buf, 1000, 1);
        EXPECT_EQ(guest_bytes(rdram, buf, 1000), std::vector<uint8_t>(text.begin(), text.begin() + 1000));
        EXPECT_EQ(guest_bytes(rdram, buf + 1000, 0x1000), std::vector<uint8_t>(0x1000, 0xCC));

        const std::size_t before = game_test::transfers().size();
        // Any transfer would be logged, so an equal count together with an untouched destination
        // shows that mode 2 does nothing.
        chunk(0x150000, 300, buf, 300, 2);
        EXPECT_EQ(game_test::transfers().size(), before);
        EXPECT_EQ(guest_bytes(rdram, buf, 0x2000), std::vector<uint8_t>(0x2000, 0xCC));
    });
}

}  // namespace
