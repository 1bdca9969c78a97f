/*
 * Moves bytes between guest memory and the cartridge's SRAM and ROM ranges through the
 * guest-facing DMA calls, and checks the data, the result register and the completion messages.
 * The fixture creates a message queue in guest memory; handle_dma fills a handle and a request
 * block there and makes the call, and delivered() then collects what was posted and empties the
 * queue. SRAM tests must choose the save type and call init_saving before the first transfer, and
 * ROM tests must set the ROM contents. Cases that end the process call do_dma directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hostos/messages.hpp"
#include "portrt/game.hpp"
#include "portrt/memory.hpp"
#include "portrt/pi.hpp"
#include "portrt/rom.hpp"
#include "portrt/saving.hpp"
#include "support/guest_space.hpp"
#include "support/no_game_started.hpp"
#include "support/rom_image_files.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt;

namespace {

// Guest addresses for the structures the tests build; they are spaced so that none overlaps the
// next.
constexpr uint32_t queue = 0x80300000;
constexpr uint32_t queue_slots = 0x80300100;
constexpr uint32_t block = 0x80300200;   // PiMessageBlock
constexpr uint32_t handle = 0x80300300;  // cartridge handle
constexpr uint32_t dram = 0x80310000;
constexpr uint32_t stack = 0x80320000;

class PiDma : public ::testing::Test {
protected:
    test_support::NoGameStarted no_game;
    test_support::GuestSpace space;
    test_support::ScratchDir scratch;
    uint8_t* rdram = space.rdram();
    RegisterContext ctx{};

    void SetUp() override {
        reset_context(&ctx);
        // Registers are 64 bits wide and hold 32-bit addresses sign-extended: 0x80320000 becomes
        // 0xFFFFFFFF80320000. The context is reused by later calls, so sp stays valid for those
        // that read arguments from the stack.
        ctx.gpr[reg::sp] = sign_extend32(stack);
        ctx.gpr[reg::a0] = sign_extend32(queue);
        ctx.gpr[reg::a1] = sign_extend32(queue_slots);
        ctx.gpr[reg::a2] = 8;
        hostos::create_message_queue_portrt(rdram, &ctx);
        set_config_folder(scratch.path());
        start_game("skf.test.pi", "");
    }
    // TearDown runs before the members are destroyed, so the saving thread has ended while the
    // scratch folder and guest memory still exist.
    void TearDown() override { join_saving_thread(); }

    // Messages that reached the queue since the last call.
    std::vector<uint32_t> delivered() {
        // Completions wait outside the guest queue until this call moves them in; without it the
        // queue would look empty.
        hostos::dequeue_external_messages(rdram);
        hostos::MessageQueueRecord q(rdram, queue);
        std::vector<uint32_t> got;
        // The queue is a ring, so reading wraps at the capacity: with 8 slots, first 6 and 3 valid
        // messages, the slots read are 6, 7 and 0.
        for (int32_t i = 0; i < q.valid(); ++i) got.push_back(q.slot((q.first() + i) % q.capacity()));
        // Setting the valid count to zero empties the ring. The first index may stay where it is,
        // since any start suits an empty ring.
        write_u32(rdram, queue + hostos::MessageQueueRecord::valid_offset, 0);
        return got;
    }

    // A transfer through the handle-based replacement.
    void handle_dma(uint32_t direction, uint32_t device_address, uint32_t size, uint32_t base = 0xA8000000) {
        PiHandle h{rdram, handle};
        h.set_base_address(base);
        PiMessageBlock b{rdram, block};
        b.set_completion_queue(queue);
        b.set_dram_address(dram);
        b.set_device_address(device_address);
        b.set_size(size);
        ctx.gpr[reg::a0] = sign_extend32(handle);
        ctx.gpr[reg::a1] = sign_extend32(block);
        ctx.gpr[reg::a2] = direction;
        // A value other than zero beforehand proves that the call itself sets v0 to 0.
        ctx.gpr[reg::v0] = 77;
        pi_handle_start_dma_portrt(rdram, &ctx);
        EXPECT_EQ(ctx.gpr[reg::v0], 0u);
    }

    std::vector<uint8_t> guest_bytes(uint32_t addr, std::size_t n) {
        std::vector<uint8_t> v(n);
        copy_from_guest(rdram, addr, v.data(), n);
        return v;
    }
};

std::vector<uint8_t> iota_bytes(std::size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
    return v;
}

}  // namespace

TEST_F(PiDma, SramReadAndWritePostOneCompletionMessageEach) {
    set_running_save_type(SaveType::Sram);
    init_saving(rdram);
    const std::vector<uint8_t> data = iota_bytes(48, 0x40);

    // Write 48 bytes at SRAM offset 0, then read 16 of them back from 0x08000010.
    copy_to_guest(rdram, dram, data.data(), data.size());
    handle_dma(1, 0x0, 48);
    EXPECT_EQ(delivered(), std::vector<uint32_t>{0});

    fill_guest(rdram, dram, 0, 64);
    handle_dma(0, 0x10, 16);
    EXPECT_EQ(delivered(), std::vector<uint32_t>{0});
    // Offset 0x10 is the 17th byte written, so the values 0x50 to 0x5F are expected.
    EXPECT_EQ(guest_bytes(dram, 16), std::vector<uint8_t>(data.begin() + 16, data.begin() + 32));
    EXPECT_EQ(guest_bytes(dram + 16, 4), std::vector<uint8_t>(4, 0)) << "no more than the size";

    // Beyond the 32 KiB image: zeros, and a write there changes nothing.
    fill_guest(rdram, dram, 0xEE, 16);
    // 0x7FF8 + 16 passes the end at 0x8000 by 8 bytes. The first 8 are stored and the rest
    // dropped, so the read gives eight 0xEE and then eight zeros. Both transfers still complete,
    // one message each.
    handle_dma(1, 0x7FF8, 16);
    handle_dma(0, 0x7FF8, 16);
    EXPECT_EQ(delivered(), (std::vector<uint32_t>{0, 0}));
    std::vector<uint8_t> expected(8, 0xEE);
    expected.resize(16, 0);
    EXPECT_EQ(guest_bytes(dram, 16), expected);
    // This offset lies wholly outside the image. Guest memory held 0xEE there, so the zeros must
    // come from the transfer.
    handle_dma(0, 0x01000000, 8);
    EXPECT_EQ(guest_bytes(dram, 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(delivered(), std::vector<uint32_t>{0});
}

TEST_F(PiDma, RomReadsAlwaysAddressTheRom) {
    const std::vector<uint8_t> rom = test_support::synthetic_rom(0x4000, "PIDMA");
    set_rom_contents(rom);
    // a3 with segment bits: masked into the ROM range.
    write_u32(rdram, stack + 0x10, dram);
    write_u32(rdram, stack + 0x14, 0x21);
    write_u32(rdram, stack + 0x18, queue);
    ctx.gpr[reg::a2] = 0;
    ctx.gpr[reg::a3] = sign_extend32(0xB0000403);
    pi_start_dma_portrt(rdram, &ctx);
    EXPECT_EQ(ctx.gpr[reg::v0], 0u);
    // Start and size are both odd, so the copy cannot work in whole words: 0x403 + 0x21 = 0x424.
    EXPECT_EQ(guest_bytes(dram, 0x21), std::vector<uint8_t>(rom.begin() + 0x403, rom.begin() + 0x424));
    EXPECT_EQ(delivered(), std::vector<uint32_t>{0});

    // The handle form reaches the ROM through its base address.
    handle_dma(0, 0x100, 8, 0xB0000000);
    EXPECT_EQ(guest_bytes(dram, 8), std::vector<uint8_t>(rom.begin() + 0x100, rom.begin() + 0x108));
    EXPECT_EQ(delivered(), std::vector<uint32_t>{0});
}

// Base 0 with 0x05000000 hits neither range. The call still returns 0, which handle_dma checks, so
// only the warning and the empty queue show that nothing was transferred.
TEST_F(PiDma, UnknownRegionsWarnAndPostNothing) {
    for (uint32_t direction : {0u, 1u}) {
        testing::internal::CaptureStderr();
        handle_dma(direction, 0x05000000, 4, 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string("[WARN] PI DMA ") + (direction ? "write to" : "read from") +
                           " unknown region, phys address 0x05000000\n");
        EXPECT_TRUE(delivered().empty());
    }
}

// EXPECT_EXIT runs its statement in a child process, so the exit does not end the test run. The
// ROM write fails whatever the save type is; the SRAM cases fail because an EEPROM type is set.
// Those two messages include a source position that differs between read and write, so they have
// to follow when that code moves.
TEST(PiDmaDeathTest, RomWritesAndWrongSaveTypesEndTheProcess) {
    test_support::GuestSpace space;
    set_running_save_type(SaveType::Eeprom16k);
    EXPECT_EXIT(do_dma(space.rdram(), queue, dram, 0x10000000, 4, 1), ::testing::ExitedWithCode(1),
                "ROM DMA write unimplemented");
    EXPECT_EXIT(do_dma(space.rdram(), queue, dram, 0x08000000, 4, 0), ::testing::ExitedWithCode(1),
                "Attempted to use SRAM saving with other save type\n"
                "Exiting with exit status '1'. Function do_dma, at file libportrt/src/pi:282");
    EXPECT_EXIT(do_dma(space.rdram(), queue, dram, 0x08000000, 4, 1), ::testing::ExitedWithCode(1),
                "Attempted to use SRAM saving with other save type\n"
                "Exiting with exit status '1'. Function do_dma, at file libportrt/src/pi:299");
}
