// The runtime's own guest records held to their byte layout: the game's DMA
// request block and cartridge handle, and the mods' heap with its control
// area and block headers, written and read as raw bytes at their offsets.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostos/messages.hpp"
#include "portrt/game.hpp"
#include "portrt/memory.hpp"
#include "portrt/mod_heap.hpp"
#include "portrt/pi.hpp"
#include "portrt/rom.hpp"
#include "portrt/saving.hpp"
#include "support/guest_layout.hpp"
#include "support/guest_space.hpp"
#include "support/isolated.hpp"
#include "support/rom_image_files.hpp"
#include "support/scratch_dir.hpp"

using test_support::guest_byte;
using test_support::peek_be;
using test_support::poke_be;

TEST(RuntimeRecords, HandleDmaReadsTheBlockAndTheHandleAtTheirOffsets) {
    // Starting a game is process-wide state: keep it out of the other tests.
    test_support::run_isolated([] {
        test_support::GuestSpace space;
        test_support::ScratchDir scratch;
        uint8_t* rdram = space.rdram();
        portrt::set_config_folder(scratch.path());
        portrt::start_game("skf.test.records", "");
        const std::vector<uint8_t> rom = test_support::synthetic_rom(0x4000, "RECORDS");
        portrt::set_rom_contents(rom);

        constexpr uint32_t queue = 0x80300000, slots = 0x80300100, block = 0x80300200, handle = 0x80300300;
        constexpr uint32_t dram = 0x80310000;
        // A queue of 4: +0x10 capacity, +0x14 slots, the rest zero.
        for (uint32_t off = 0; off < 0x18; off += 4) poke_be(rdram, queue + off, 4, 0);
        poke_be(rdram, queue + 0x10, 4, 4);
        poke_be(rdram, queue + 0x14, 4, slots);

        // The message block: +4 completion queue, +8 RAM address, +0xC device
        // address, +0x10 size; the handle's base address at +0xC.
        for (uint32_t off = 0; off < 0x18; off += 4) poke_be(rdram, block + off, 4, 0xEEEEEEEE);
        for (uint32_t off = 0; off < 0x74; off += 4) poke_be(rdram, handle + off, 4, 0xEEEEEEEE);
        poke_be(rdram, block + 0x4, 4, queue);
        poke_be(rdram, block + 0x8, 4, dram);
        poke_be(rdram, block + 0xC, 4, 0x123);
        poke_be(rdram, block + 0x10, 4, 7);
        poke_be(rdram, handle + 0xC, 4, 0xB0000000);

        portrt::RegisterContext ctx;
        portrt::reset_context(&ctx);
        ctx.gpr[portrt::reg::a0] = portrt::sign_extend32(handle);
        ctx.gpr[portrt::reg::a1] = portrt::sign_extend32(block);
        ctx.gpr[portrt::reg::a2] = 0;
        portrt::pi_handle_start_dma_portrt(rdram, &ctx);

        for (uint32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(guest_byte(rdram, dram + i), i < 7 ? rom[0x123 + i] : 0) << "byte " << i;
        }
        hostos::dequeue_external_messages(rdram);
        EXPECT_EQ(peek_be(rdram, queue + 0x08, 4), 1u) << "one completion message on the block's queue";

        // The views name the same words.
        const portrt::PiMessageBlock b(rdram, block);
        EXPECT_EQ(b.completion_queue(), queue);
        EXPECT_EQ(b.dram_address(), dram);
        EXPECT_EQ(b.device_address(), 0x123u);
        EXPECT_EQ(b.size(), 7u);
        EXPECT_EQ(portrt::PiHandle(rdram, handle).base_address(), 0xB0000000u);
        portrt::join_saving_thread();
    });
}

namespace {

// The heap lives in host memory inside the guest space: plain host words.
uint32_t u32_at(const void* heap, uint32_t off) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(heap) + off, 4);
    return v;
}
uint64_t u64_at(const void* heap, uint32_t off) {
    uint64_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(heap) + off, 8);
    return v;
}
uint8_t u8_at(const void* heap, uint32_t off) { return static_cast<const uint8_t*>(heap)[off]; }

struct Block {
    uint32_t next, prev, size;
    uint8_t in_use;
    bool operator==(const Block&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Block& b) {
    return os << "{next " << b.next << ", prev " << b.prev << ", size " << b.size << ", in use " << int(b.in_use) << "}";
}
// Block header: +0 next, +4 prev, +8 size, +12 in-use byte.
Block block_at(const void* heap, uint32_t b) { return {u32_at(heap, b), u32_at(heap, b + 4), u32_at(heap, b + 8), u8_at(heap, b + 12)}; }

}  // namespace

TEST(RuntimeRecords, ModHeapControlAreaAndHeadersSitAtTheirOffsets) {
    alignas(16) static uint8_t storage[1024];
    std::memset(storage, 0xEE, sizeof storage);
    void* heap = portrt::rdram_heap_init(storage, sizeof storage);
    ASSERT_EQ(heap, storage);

    // Control area: bins 32 x u32 at 0, nonempty +128, capacity +132,
    // allocated +136, peak +140, largest request +144, failed u64 +152; the
    // first block at 160.
    EXPECT_EQ(u32_at(heap, 132), 1024u - 160);
    EXPECT_EQ(block_at(heap, 160), (Block{0, 0, 864, 0}));
    EXPECT_EQ(u32_at(heap, 128), 1u << 4) << "864 bytes: bin floor(log2 864) - 5 = 4";
    for (uint32_t bin = 0; bin < 32; ++bin) EXPECT_EQ(u32_at(heap, 4 * bin), bin == 4 ? 160u : 0u) << "bin " << bin;
    EXPECT_EQ(u32_at(heap, 136), 0u);
    EXPECT_EQ(u64_at(heap, 152), 0u);

    // One byte takes a 32-byte block; the rest stays free in bin 4 with no
    // free neighbours in the list links at +16 and +20.
    void* p = portrt::rdram_heap_alloc(heap, 1);
    ASSERT_EQ(p, storage + 160 + 16);
    EXPECT_EQ(block_at(heap, 160), (Block{192, 0, 32, 1}));
    EXPECT_EQ(block_at(heap, 192), (Block{0, 160, 832, 0}));
    EXPECT_EQ(u32_at(heap, 192 + 16), 0u);
    EXPECT_EQ(u32_at(heap, 192 + 20), 0u);
    EXPECT_EQ(u32_at(heap, 4 * 4), 192u);
    EXPECT_EQ(u32_at(heap, 136), 32u);
    EXPECT_EQ(u32_at(heap, 140), 32u);
    EXPECT_EQ(u32_at(heap, 144), 1u);

    // Two free blocks of one bin are linked through +16 (next) and +20
    // (prev), the one freed last at the head of the bin.
    void* x = portrt::rdram_heap_alloc(heap, 1);  // 32 bytes at 192
    void* y = portrt::rdram_heap_alloc(heap, 1);  // at 224
    void* z = portrt::rdram_heap_alloc(heap, 1);  // at 256
    ASSERT_EQ(x, storage + 192 + 16);
    ASSERT_EQ(y, storage + 224 + 16);
    ASSERT_EQ(z, storage + 256 + 16);
    portrt::rdram_heap_free(heap, p);
    portrt::rdram_heap_free(heap, y);
    EXPECT_EQ(u32_at(heap, 0), 224u) << "bin 0";
    EXPECT_EQ(u32_at(heap, 224 + 16), 160u);
    EXPECT_EQ(u32_at(heap, 224 + 20), 0u);
    EXPECT_EQ(u32_at(heap, 160 + 16), 0u);
    EXPECT_EQ(u32_at(heap, 160 + 20), 224u);
    EXPECT_EQ(u8_at(heap, 160 + 12), 0);
    EXPECT_EQ(u8_at(heap, 224 + 12), 0);
    EXPECT_EQ(u32_at(heap, 128), 1u | (1u << 4));

    EXPECT_EQ(portrt::rdram_heap_alloc(heap, 4000), nullptr);
    EXPECT_EQ(u64_at(heap, 152), 1u);
    EXPECT_EQ(u32_at(heap, 144), 4000u);
}
