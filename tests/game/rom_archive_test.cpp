/*
 * Builds archives in a ROM image, loads their entries with the game's archive reader and compares
 * sizes, data and cart transfers with what was put in. An archive is a 2-byte count, a table of
 * 4-byte offsets relative to its base, and entries with an 8-byte header before the data. Tests
 * write the archive first, then boot, then start the DMA side on a game thread before the first
 * archive call. Beyond the data, they check the busy word, the done flag and the memory around the
 * destination. The last test calls the unpacker directly, without an archive.
 */
#include <gtest/gtest.h>

#include <lzo/lzo1x.h>

#include <random>
#include <vector>

#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/rom_archive.hpp"
#include "game_threads.hpp"
#include "portrt/rom.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"

using namespace game;
using game_test::Transfer;
using portrt::read_u32;
using portrt::read_u8;
using test_support::RomFixture;

namespace {

constexpr uint32_t base = rom_archive::images;
constexpr uint32_t dest = 0x80500000;
constexpr uint32_t guard_size = 0x100;

std::vector<uint8_t> guest_bytes(const uint8_t* rdram, uint32_t addr, std::size_t n) {
    std::vector<uint8_t> out(n);
    portrt::copy_from_guest(rdram, addr, out.data(), n);
    return out;
}

// Makes text from seven repeated words, so that it packs well. The fixed seed gives the same bytes
// each time, and a shorter text is the beginning of a longer one.
std::vector<uint8_t> words(std::size_t n) {
    static const char* const w[] = {"block ", "line ", "clear ", "stack ", "fall ", "piece ", "drop "};
    std::vector<uint8_t> out;
    std::mt19937 rng(7);
    while (out.size() < n) {
        for (const char* p = w[rng() % 7]; *p && out.size() < n; ++p) out.push_back(static_cast<uint8_t>(*p));
    }
    return out;
}

// Makes bytes with no repetition for the packer to use, so the packed form does not shrink
// noticeably.
std::vector<uint8_t> noise(std::size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    std::mt19937 rng(seed);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Reads a big-endian word, the byte order of the ROM image.
uint32_t rom_u32(const std::vector<uint8_t>& image, uint32_t at) {
    return uint32_t{image[at]} << 24 | uint32_t{image[at + 1]} << 16 | uint32_t{image[at + 2]} << 8 | image[at + 3];
}

class RomArchives : public ::testing::Test {
protected:
    RomArchives() : rom(0x400000) {}
    void SetUp() override {
        test_support::GuestHarness::boot_sections(translated_sections().desc, translated_sections().extra);
        cart_doubles = game_test::install_cart_doubles();
        wait_frame_double = game_test::install_wait_frame_double();
    }
    // Hands the image over as it stands, so the archive must be written before this call. A test
    // that edits the image later has to call set_rom_contents again.
    void boot() {
        rom.load_boot_copy(h.rdram());
        portrt::set_rom_contents(rom.image());
        h.call(heap_init, game_heap_start, game_heap_size);
    }
    // Offsets count from the archive's base, and the table follows the 2-byte count. The entry
    // after the last one is valid too: it marks where the last entry ends.
    uint32_t entry_offset(uint32_t index) const { return rom_u32(rom.image(), base + 2 + 4 * index); }

    test_support::GuestHarness h;
    RomFixture rom;
    test_support::FunctionPatches cart_doubles, wait_frame_double;
};

struct Entry {
    const char* what;
    RomFixture::ArchiveEntry e;
};

TEST_F(RomArchives, PackedAndRawEntriesLoadByteIdentically) {
    const std::vector<Entry> entries = {
        {"packed text", {words(20000), true}},
        {"raw", {noise(3001, 1), false, 0x12345600}},
        {"raw marked with a lower-case s", {noise(64, 2), false, 0x00000073}},
        {"packed noise", {noise(1000, 3), true, 0xABCDEF00}},
        {"packed, empty", {{}, true}},
        {"raw, empty", {{}, false}},
    };
    std::vector<RomFixture::ArchiveEntry> archive;
    for (const Entry& e : entries) archive.push_back(e.e);
    rom.archive(base, archive);
    boot();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, pi_dma_start, 20u, 5u);
        for (uint32_t i = 0; i < entries.size(); ++i) {
            const std::vector<uint8_t>& data = entries[i].e.data;
            SCOPED_TRACE(entries[i].what);
            const uint32_t size = portrt::call(rdram, ctx, archive_entry_size, base, i).v0;
            EXPECT_EQ(size, data.size());
            // The stored length is the distance to the next offset, so it includes the header and,
            // for a packed entry, counts packed bytes. The size above counts unpacked ones.
            const uint32_t stored = portrt::call(rdram, ctx, archive_entry_length, base, i).v0;
            EXPECT_EQ(stored, entry_offset(i + 1) - entry_offset(i));

            // The fill reaches 256 bytes past the entry, so a load that writes too far shows up in
            // the guard. For the empty entries the guard is all there is to check.
            portrt::fill_guest(rdram, dest, 0xCC, size + guard_size);
            const int frames = game_test::wait_frame_calls();
            portrt::call(rdram, ctx, archive_load_entry, base, dest, i);
            EXPECT_EQ(guest_bytes(rdram, dest, size), data);
            EXPECT_EQ(guest_bytes(rdram, dest + size, guard_size), std::vector<uint8_t>(guard_size, 0xCC));
            EXPECT_EQ(read_u8(rdram, rom_archive::load_done), 1u);
            // A load waits for exactly one frame, whatever the entry's size, even when it is
            // empty.
            EXPECT_EQ(game_test::wait_frame_calls(), frames + 1);
            EXPECT_EQ(read_u32(rdram, rom_archive::busy), 0u);

            // The raw load copies the entry as stored, header included.
            portrt::call(rdram, ctx, archive_load_entry_raw, base, dest, i);
            EXPECT_EQ(guest_bytes(rdram, dest, stored),
                      std::vector<uint8_t>(rom.image().begin() + base + entry_offset(i),
                                           rom.image().begin() + base + entry_offset(i) + stored));
        }

        // The caller's pattern: heap block of the entry's size.
        const uint32_t size = portrt::call(rdram, ctx, archive_entry_size, base, 0u).v0;
        const uint32_t block = portrt::call(rdram, ctx, heap_alloc, size).v0;
        portrt::call(rdram, ctx, archive_load_entry, base, block, 0u);
        EXPECT_EQ(guest_bytes(rdram, block, size), entries[0].e.data);
    });
}

TEST_F(RomArchives, EveryFieldIsItsOwnRead) {
    rom.archive(base, {{words(100), true}, {noise(40, 4), false}});
    boot();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, pi_dma_start, 20u, 5u);
        game_test::transfers().clear();
        portrt::call(rdram, ctx, archive_entry_size, base, 1u);
        const uint32_t entry = 0x10000000 + base + entry_offset(1);
        ASSERT_EQ(game_test::transfers().size(), 5u);
        // The count, offsets[1] at base + 6 (the table starts at base + 2), offsets[2], then header words +4 and +0.
        const uint32_t carts[5] = {0x10000000 + base, 0x10000000 + base + 6, 0x10000000 + base + 10, entry + 4, entry};
        const uint32_t sizes[5] = {2, 4, 4, 4, 4};
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(game_test::transfers()[k].cart, carts[k]) << k;
            EXPECT_EQ(game_test::transfers()[k].size, sizes[k]) << k;
        }
        game_test::transfers().clear();
        portrt::call(rdram, ctx, archive_load_entry, base, dest, 0u);
        // Five field reads come first, as for the size, then one transfer brings the whole packed
        // entry, header included, into the scratch area to be unpacked from there.
        ASSERT_EQ(game_test::transfers().size(), 6u);
        const Transfer scratch = game_test::transfers()[5];
        EXPECT_EQ(scratch.cart, 0x10000000 + base + entry_offset(0));
        EXPECT_EQ(scratch.ram, rom_archive::scratch);
        EXPECT_EQ(scratch.size, entry_offset(1) - entry_offset(0));
    });
}

TEST_F(RomArchives, BusyGuardWaitsThirtyPassesThenTakesTheWord) {
    rom.archive(base, {{words(10), false}});
    boot();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, pi_dma_start, 20u, 5u);
        struct Case {
            portrt::GuestFunction* fn;
            uint32_t counter;
        };
        // Each function counts its waiting passes in a word of its own, so each is paired with its
        // counter. Nothing here clears the busy word during the wait, so a set word runs the count
        // to its limit of 30 and the call then goes ahead.
        for (const Case c : {Case{archive_entry_size, rom_archive::wait_size},
                             Case{archive_entry_length, rom_archive::wait_length},
                             Case{archive_load_entry, rom_archive::wait_load},
                             Case{archive_load_entry_raw, rom_archive::wait_raw}}) {
            for (uint32_t busy : {0u, 1u}) {
                portrt::write_u32(rdram, rom_archive::busy, busy);
                // The odd starting value shows that the function resets the counter itself:
                // without a wait it must read 0, not 0x55.
                portrt::write_u32(rdram, c.counter, 0x55);
                if (c.fn == archive_load_entry || c.fn == archive_load_entry_raw) {
                    portrt::call(rdram, ctx, c.fn, base, dest, 0u);
                } else {
                    portrt::call(rdram, ctx, c.fn, base, 0u);
                }
                EXPECT_EQ(read_u32(rdram, c.counter), busy ? 30u : 0u);
                EXPECT_EQ(read_u32(rdram, rom_archive::busy), 0u);
            }
        }
    });
}

// Entries the game's reader would have let run wild.
TEST_F(RomArchives, OversizedAndLyingEntriesStayInBounds) {
    const std::vector<uint8_t> text = words(5000);
    const std::vector<uint8_t> big = noise(250000, 5);  // packs to more than the scratch area holds
    rom.archive(base, {{text, true}, {big, true}, {text, false}});
    // Entry 0 claims 1000 bytes, entry 2 (raw) claims 100.
    rom.rom_u32(base + entry_offset(0) + 4, 1000);
    rom.rom_u32(base + entry_offset(2) + 4, 100);
    // The refusal below means something only if the packed entry is really larger than the scratch
    // area.
    ASSERT_GT(entry_offset(2) - entry_offset(1), rom_archive::scratch_size);
    boot();
    // This copy of the memory just behind the scratch area is taken before any load, so that a
    // spill over its end can be detected later.
    const std::vector<uint8_t> code = guest_bytes(h.rdram(), rom_archive::scratch_end, 0x1000);
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, pi_dma_start, 20u, 5u);
        portrt::fill_guest(rdram, dest, 0xCC, 0x2000);
        portrt::call(rdram, ctx, archive_load_entry, base, dest, 0u);
        EXPECT_EQ(guest_bytes(rdram, dest, 1000), std::vector<uint8_t>(text.begin(), text.begin() + 1000));
        EXPECT_EQ(guest_bytes(rdram, dest + 1000, 0x1000), std::vector<uint8_t>(0x1000, 0xCC));

        // Entry 0 was unpacked by way of the scratch area, so the marker goes in only now. If it
        // survives the next load, the oversized entry was turned away before any of its data was
        // transferred.
        portrt::fill_guest(rdram, rom_archive::scratch, 0xDD, 16);
        game_test::transfers().clear();
        portrt::call(rdram, ctx, archive_load_entry, base, dest, 1u);
        EXPECT_EQ(game_test::transfers().size(), 5u);  // the fields only, no data
        EXPECT_EQ(guest_bytes(rdram, rom_archive::scratch, 16), std::vector<uint8_t>(16, 0xDD));
        EXPECT_EQ(guest_bytes(rdram, rom_archive::scratch_end, 0x1000), code);
        // The destination still holds the data of entry 0, as the refused load writes nothing
        // there.
        EXPECT_EQ(guest_bytes(rdram, dest, 1000), std::vector<uint8_t>(text.begin(), text.begin() + 1000));
        // A refused load still sets the done flag and releases the busy word, so later calls need
        // not sit through the 30 passes.
        EXPECT_EQ(read_u8(rdram, rom_archive::load_done), 1u);
        EXPECT_EQ(read_u32(rdram, rom_archive::busy), 0u);

        // A raw entry is copied as stored: its stored length decides.
        portrt::call(rdram, ctx, archive_load_entry, base, dest, 2u);
        EXPECT_EQ(guest_bytes(rdram, dest, text.size()), text);
    });
}

// A raw entry shorter than its 8-byte header has no data: its length less the
// header would wrap into a copy of nearly 4 GiB. It is refused like a short
// packed entry, and the destination stays as it was.
TEST_F(RomArchives, RawEntriesShorterThanTheirHeaderAreNotLoaded) {
    const std::vector<uint8_t> text = words(64);
    rom.archive(base, {{text, false}, {text, false}});
    boot();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, pi_dma_start, 20u, 5u);
        for (uint32_t stored : {0u, 4u, 7u}) {
            // Entry 0 ends `stored` bytes after it starts.
            rom.rom_u32(base + 2 + 4, entry_offset(0) + stored);
            portrt::set_rom_contents(rom.image());
            portrt::fill_guest(rdram, dest, 0xCC, 0x2000);
            game_test::transfers().clear();
            portrt::call(rdram, ctx, archive_load_entry, base, dest, 0u);
            EXPECT_EQ(guest_bytes(rdram, dest, 0x2000), std::vector<uint8_t>(0x2000, 0xCC)) << stored;
            EXPECT_EQ(game_test::transfers().size(), 5u) << stored;  // the fields only, no data
            EXPECT_EQ(read_u8(rdram, rom_archive::load_done), 1u) << stored;
            EXPECT_EQ(read_u32(rdram, rom_archive::busy), 0u) << stored;
        }
    });
}

TEST_F(RomArchives, UnpackReportsTheDecoderStatus) {
    const std::vector<uint8_t> text = words(3000);
    const std::vector<uint8_t> packed = RomFixture::lzo_pack(text);
    // Both addresses lie beyond the 0x4000 bytes filled at dest, so the fill in each pass leaves
    // the packed stream and the length word intact.
    constexpr uint32_t source = 0x80520000, length = 0x80530000;
    portrt::copy_to_guest(h.rdram(), source, packed.data(), packed.size());
    struct Case {
        const char* what;
        uint32_t capacity, source_length;
        int status;
        uint32_t written;
    };
    // The length word carries the capacity in and the number of bytes written out. A destination
    // that is too short still reports success, with 2000 of the 3000 bytes written, whereas a
    // stream cut in half reports an input overrun.
    const Case cases[] = {
        {"exact", 3000, static_cast<uint32_t>(packed.size()), LZO_E_OK, 3000},
        {"room to spare", 8000, static_cast<uint32_t>(packed.size()), LZO_E_OK, 3000},
        {"short destination", 2000, static_cast<uint32_t>(packed.size()), LZO_E_OK, 2000},
        {"cut stream", 3000, static_cast<uint32_t>(packed.size() / 2), LZO_E_INPUT_OVERRUN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portrt::fill_guest(h.rdram(), dest, 0xCC, 0x4000);
        portrt::write_u32(h.rdram(), length, c.capacity);
        const int status = static_cast<int32_t>(h.call(lzo_unpack, dest, length, source, c.source_length).v0);
        EXPECT_EQ(status, c.status);
        const uint32_t written = read_u32(h.rdram(), length);
        // After an error the exact count is left open. The checks below still demand that it stays
        // within the capacity, that the bytes written match the start of the text and that
        // everything behind them is untouched.
        if (c.status == LZO_E_OK) {
            EXPECT_EQ(written, c.written);
        }
        EXPECT_LE(written, c.capacity);
        EXPECT_EQ(guest_bytes(h.rdram(), dest, written), std::vector<uint8_t>(text.begin(), text.begin() + written));
        EXPECT_EQ(guest_bytes(h.rdram(), dest + written, 0x4000 - written), std::vector<uint8_t>(0x4000 - written, 0xCC));
    }
    EXPECT_EQ(h.call(lzo_init_check).v0, static_cast<uint32_t>(LZO_E_OK));
}

}  // namespace
