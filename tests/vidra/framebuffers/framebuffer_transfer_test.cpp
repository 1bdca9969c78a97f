// Framebuffer records, changes, transfers and the framebuffer manager on the
// recording device: sizes, slot use, the words pushed and copied, RDRAM bytes
// written and read as raw host-order words.

#include <xxhash.h>

#include "framebuffer_fixture.hpp"

namespace framebuffer_test {
namespace {

constexpr uint32_t Address = 0x100000;

using FramebufferTransferTest = FramebufferFixture;

// A guest memory image of `size` bytes, read and written as host-order words.
struct Rdram {
    // The vector starts zero-filled, and several tests lean on that: a word that still reads 0
    // after a copy shows the copy never touched it.
    explicit Rdram(size_t size) : bytes(size) {}
    // Uses memcpy, so any byte address works whatever its alignment, but nothing checks bounds:
    // address + 4 must not exceed the image size.
    void setWord(uint32_t address, uint32_t value) { std::memcpy(bytes.data() + address, &value, 4); }
    uint32_t word(uint32_t address) const {
        uint32_t value;
        std::memcpy(&value, bytes.data() + address, 4);
        return value;
    }
    std::vector<uint8_t> bytes;
};

// Checks the arithmetic of a bare record, with no device involved, which is why it is a plain TEST
// and not a fixture test.
TEST(FramebufferRecordTest, RowBytesOverlapsDitherAndLastWrite) {
    Framebuffer fb;
    // Each step of siz doubles the bytes per pixel, starting from half a byte: 320 pixels take 160
    // bytes at siz 0 and 640 at siz 2, the size most tests here use.
    const uint32_t rowBytes[4] = {160, 320, 640, 1280};
    for (uint8_t siz = 0; siz < 4; siz++) {
        fb.siz = siz;
        EXPECT_EQ(fb.imageRowBytes(320), rowBytes[siz]) << "siz " << int(siz);
    }
    fb.addressStart = 1000;
    fb.addressEnd = 2000;
    // Ranges are half-open on both sides. With the record at [1000, 2000), a range ending at 1000
    // or starting at 2000 only touches it, while sharing the single byte 1999 or 1000 counts as an
    // overlap.
    EXPECT_FALSE(fb.overlaps(500, 1000));
    EXPECT_FALSE(fb.overlaps(2000, 2100));
    EXPECT_TRUE(fb.overlaps(1999, 2100));
    EXPECT_TRUE(fb.overlaps(0, 1001));

    // The pattern with the highest count wins and a tie goes to the lowest index: {3, 7, 7, 0}
    // gives 1 and {5, 1, 2, 5} gives 0. With no counts at all the answer is also 0.
    const struct {
        uint32_t counts[4];
        uint32_t pattern;
    } dithers[] = {{{3, 7, 7, 0}, 1}, {{0, 0, 0, 0}, 0}, {{0, 0, 0, 1}, 3}, {{5, 1, 2, 5}, 0}};
    for (const auto& d : dithers) {
        Framebuffer counted;
        counted.addDitherPatternCounts(d.counts);
        EXPECT_EQ(counted.mostUsedDitherPattern(), d.pattern);
    }

    // A lastWriteType of 0 stands for no write yet, so it never counts as different. clearModified
    // puts the record back in that state, along with a null modifiedRect.
    EXPECT_FALSE(fb.isLastWriteDifferent(1)) << "never written";
    fb.lastWriteType = 2;
    EXPECT_TRUE(fb.isLastWriteDifferent(1));
    EXPECT_FALSE(fb.isLastWriteDifferent(2));
    fb.modifiedRect = FixedRect(0, 0, 4, 4);
    fb.clearModified();
    EXPECT_EQ(fb.lastWriteType, 0u);
    EXPECT_TRUE(fb.modifiedRect.isNull());
}

TEST_F(FramebufferTransferTest, ChangePoolRoundsToThirtyTwoAndReusesFreeChanges) {
    FramebufferChangePool pool;
    // Both sides round up to a multiple of 32, and a zero side still gets 32. Thus 300x250 lands
    // on the same 320x256 allocation as 320x240. The rows run in order on one pool: the second
    // gets a new id because change 1 is still in use, while the third and fourth, after the reset,
    // take changes 1 and 2 again instead of allocating.
    const struct {
        bool depth;
        uint32_t width, height;
        uint64_t id;
        uint32_t allocatedWidth, allocatedHeight;
        bool resetFirst;
    } uses[] = {
        {false, 320, 240, 1, 320, 256, false},
        {false, 300, 250, 2, 320, 256, false},
        {false, 300, 250, 1, 320, 256, true},
        {false, 320, 240, 2, 320, 256, false},
        {false, 33, 1, 3, 64, 32, false},
        {true, 320, 240, 4, 320, 256, false},
        {false, 0, 0, 5, 32, 32, false},
    };
    for (const auto& u : uses) {
        if (u.resetFirst) {
            pool.reset();
        }
        FramebufferChange* change = pool.use(&worker, u.depth, u.width, u.height, false);
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(std::vector<uint64_t>({change->id, change->width, change->height}),
                  std::vector<uint64_t>({u.id, u.allocatedWidth, u.allocatedHeight}))
            << u.width << "x" << u.height;
        EXPECT_TRUE(change->used);
        // Looking a change up by its id has to give the same object, since operations refer to
        // changes by id and not by pointer.
        EXPECT_EQ(pool.find(u.id), change);
    }
    const FramebufferChange* depth = pool.find(4);
    EXPECT_EQ(recorded(depth->valueTexture.get())->desc.format, RenderFormat::R32_FLOAT);
    EXPECT_EQ(recorded(pool.find(1)->valueTexture.get())->desc.format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(recorded(depth->maskTexture.get())->desc.format, RenderFormat::R8_UINT);
    EXPECT_EQ(recorded(depth->maskTexture.get())->desc.flags,
              RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS);
    // Seven uses made only five changes, so the next id is 6; reusing a change does not consume an
    // id.
    EXPECT_EQ(pool.nextId, 6u);

    // The record's width is left unset, so there is no image to build. The call has to give up
    // before it takes a change from the pool, which the unchanged nextId confirms.
    Framebuffer empty;
    empty.siz = 2;
    const uint8_t bytes[16] = {};
    EXPECT_EQ(empty.createChangeFromData(&worker, pool, 1, 0, bytes, 4, &library), nullptr) << "zero width";
    EXPECT_EQ(pool.nextId, 6u);
}

TEST_F(FramebufferTransferTest, FirstUploadIsNeverComparedAndAComparedOneWaitsForItsCount) {
    Framebuffer fb;
    fb.siz = 2;
    fb.width = 320;
    FramebufferChangePool pool;
    Rdram rdram(320 * 240 * 2);
    FramebufferChange* change = pool.use(&worker, false, 320, 240, false);

    // With no earlier slot to compare against, every pixel is reported as changed: 320 * 240 =
    // 76800. The result is known without the GPU, so the command list need not be submitted.
    const uint32_t first = fb.copyRDRAMToChange(&worker, change, rdram.bytes.data(), 240, 0, false, &library);
    EXPECT_EQ(first, 76800u);
    EXPECT_EQ(log.count("end"), 0u) << "an uncompared upload only records";
    EXPECT_EQ(args("setPipeline").back(), pointer(library.rdramChange.pipeline.get()));
    // One thread group covers 8x8 pixels, so 320x240 needs 40x30 groups.
    EXPECT_EQ(args("dispatch"), std::vector<std::string>{"40 30 1"});
    // Words 2 and 3 are the width and row count, word 4 the format argument and word 5 siz. The
    // readback test below fills the row offset in word 1 and the two dither values in words 6 and
    // 7.
    EXPECT_EQ(pushedWords(0), (std::vector<uint32_t>{0, 0, 320, 240, 0, 2, 0, 0, 0}));
    const FramebufferTransfer& transfer = fb.transfer;
    EXPECT_EQ(recorded(transfer.counterBuffer.get())->desc.flags,
              RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
    EXPECT_EQ(recorded(transfer.counterBuffer.get())->desc.size, 4u);
    EXPECT_EQ(recorded(transfer.counterReadbackBuffer.get())->desc.heapType, RenderHeapType::READBACK);
    // The slot holds the whole image at two bytes per pixel: 320 * 240 * 2 = 153600.
    EXPECT_EQ(recorded(transfer.uploadSlots[0].gpuBuffer.get())->desc.size, 153600u);
    EXPECT_EQ(recorded(transfer.uploadSlots[0].gpuBuffer.get())->desc.flags,
              RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED | RenderBufferFlag::UNORDERED_ACCESS);

    // The GPU's count arrives in the readback buffer; the recording device holds what we put there.
    const uint32_t counted = 37;
    // The value is planted before the call because the count is read inside it, right after the
    // fence wait; no shader runs here to overwrite it.
    std::memcpy(recorded(transfer.counterReadbackBuffer.get())->memory.data(), &counted, 4);
    // Clearing both the log and the pushed constants leaves only the second upload's operations
    // for the checks below.
    log.clear();
    listOf().pushConstants.clear();
    const uint32_t second = fb.copyRDRAMToChange(&worker, change, rdram.bytes.data(), 240, 0, false, &library);
    EXPECT_EQ(second, 37u);
    std::vector<std::string> ops = log.ops();
    // The count can only be mapped once the GPU has written it, so the list is closed, executed
    // and waited on first. It is begun again before the map so that the caller can go on recording
    // into it. A submission in the middle of recording is the price of a compared upload.
    const std::vector<std::string> tail(ops.end() - 8, ops.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"barriers", "copyBuffer", "end", "executeCommandLists",
                                              "waitForCommandFence", "begin", "map", "unmap"}));
    // The counter is cleared by its own 1x1x1 dispatch before the compare pass. Without it, counts
    // from an earlier upload would be added to this one.
    EXPECT_EQ(args("setPipeline"), (std::vector<std::string>{pointer(library.uploadCountReset.pipeline.get()),
                                                             pointer(library.rdramChangeCompare.pipeline.get())}));
    EXPECT_EQ(args("dispatch"), (std::vector<std::string>{"1 1 1", "40 30 1"}));
    // Each upload takes a new slot, which leaves the previous image intact as the other side of
    // the comparison.
    EXPECT_EQ(transfer.uploadSlotsUsed, 2u);

    // noCompare skips the count even with a previous slot.
    log.clear();
    EXPECT_EQ(fb.copyRDRAMToChange(&worker, change, rdram.bytes.data(), 240, 0, true, &library), 76800u);
    EXPECT_EQ(log.count("end"), 0u);
}

TEST_F(FramebufferTransferTest, ResetSwapsTheFirstSlotWithTheVectorsLast) {
    Framebuffer fb;
    fb.siz = 2;
    fb.width = 16;
    FramebufferChangePool pool;
    Rdram rdram(16 * 16 * 2);
    FramebufferChange* change = pool.use(&worker, false, 16, 16, false);
    FramebufferTransfer& transfer = fb.transfer;
    // Each call uploads the same 16x16 image; only which slot's buffer it lands in matters in this
    // test.
    auto upload = [&] { fb.copyRDRAMToChange(&worker, change, rdram.bytes.data(), 16, 0, false, &library); };
    // Lists the GPU buffers in slot order, so a swap shows up as a changed order of pointers.
    auto buffers = [&] {
        std::vector<const RenderBuffer*> out;
        for (const auto& slot : transfer.uploadSlots) {
            out.push_back(slot.gpuBuffer.get());
        }
        return out;
    };

    upload();
    upload();
    const auto two = buffers();
    // Two slots were used, so the reset exchanges slots 0 and 1 and leaves one slot marked as
    // used. That puts the latest upload in slot 0, where the next upload, going to slot 1, finds
    // it as its predecessor.
    transfer.resetTransfers();
    EXPECT_EQ(buffers(), (std::vector<const RenderBuffer*>{two[1], two[0]})) << "0 and 1 swapped";
    EXPECT_EQ(transfer.uploadSlotsUsed, 1u);
    upload();
    const auto* set =
        static_cast<const test_support::RecordingDescriptorSet*>(transfer.uploadSlots[1].uploadDescriptorSet->get());
    EXPECT_EQ(set->descriptors.at(transfer.uploadSlots[1].uploadDescriptorSet->gCurInput).resource,
              static_cast<const void*>(two[1]))
        << "the next frame compares against the previous frame's last upload";

    upload();
    const auto three = buffers();
    ASSERT_EQ(three.size(), 3u);
    transfer.resetTransfers();
    upload();
    transfer.resetTransfers();
    const auto swapped = buffers();
    EXPECT_EQ(swapped[0], three[0]) << "frame with slots 0 and 1 used swaps 0 with the vector's last, slot 2";
    EXPECT_EQ(swapped[2], three[2]);

    // The readback counters are set by hand, without any slots behind them, to show that the reset
    // zeroes them independently of the upload slots. With uploadSlotsUsed at 1 the order of the
    // buffers must stay as it was.
    transfer.readbackSlotsUsed = 3;
    transfer.readbackCursor = 2;
    transfer.uploadSlotsUsed = 1;
    const auto before = buffers();
    transfer.resetTransfers();
    EXPECT_EQ(buffers(), before) << "one slot used: nothing to swap";
    EXPECT_EQ(transfer.readbackSlotsUsed, 0u);
    EXPECT_EQ(transfer.readbackCursor, 0u);
}

TEST_F(FramebufferTransferTest, ReadbackOfLaterRowsSizesTheSlotToTheEndRowAndCopiesOnlyItsRows) {
    RenderTarget target(Address, RenderTarget::UsageColor, RenderMultisampling(), false);
    target.setupColor(&worker, 320, 240);
    Framebuffer fb;
    fb.siz = 2;
    fb.width = 320;
    // Only pattern 1 has a count, so it is the most used one and turns up as word 6 of the pushed
    // constants.
    fb.ditherPatternCounts[1] = 4;
    log.clear();
    // Reads back rows 100 up to, but not including, 200, with format 0 and a dither seed argument
    // of 9.
    fb.recordReadback(&worker, &target, 320, 100, 200, 0, 9, &library);
    const FramebufferTransfer& transfer = fb.transfer;
    ASSERT_EQ(transfer.uploadSlots.size(), 1u);
    // The slot is sized for all rows up to the end row, 200 * 640 = 128000 bytes, and not just for
    // the 100 rows read. A row therefore sits at the same offset in the slot as in the
    // framebuffer.
    EXPECT_EQ(transfer.uploadSlots[0].size, 128000u);
    EXPECT_EQ(transfer.readbackSlots[0].size, 128000u);
    EXPECT_EQ(pushedWords(0), (std::vector<uint32_t>{0, 100, 320, 100, 0, 2, 1, 9, 0}));
    // 100 rows in groups of 8 make 12.5, rounded up to 13 so that the last four rows are covered.
    EXPECT_EQ(args("dispatch"), std::vector<std::string>{"40 13 1"});
    // The logged copy names the destination, then the source, then the byte count. Row 100 starts
    // at 100 * 640 = 64000, and the 100 rows copied take another 64000 bytes.
    EXPECT_EQ(args("copyBufferRegion").back(), pointer(transfer.readbackSlots[0].readbackBuffer.get()) + "+64000 " +
                                                   pointer(transfer.uploadSlots[0].gpuBuffer.get()) + "+64000 64000");
    EXPECT_EQ(args("setPipeline"), std::vector<std::string>{pointer(library.readbackColor.pipeline.get())});

    // A larger readback after an upload moves to a fresh slot that first takes the old image.
    Framebuffer uploaded;
    uploaded.siz = 2;
    uploaded.width = 320;
    FramebufferChangePool pool;
    Rdram rdram(320 * 10 * 2);
    uploaded.copyRDRAMToChange(&worker, pool.use(&worker, false, 320, 10, false), rdram.bytes.data(), 10, 0, true,
                               &library);
    log.clear();
    // The uploaded slot holds 10 rows, 6400 bytes, and 240 rows need 153600, so it cannot be used
    // again. Format 5 selects the depth pipeline where format 0 above selected the color one.
    uploaded.recordReadback(&worker, &target, 320, 0, 240, 5, 0, &library);
    const FramebufferTransfer& grown = uploaded.transfer;
    ASSERT_EQ(grown.uploadSlots.size(), 2u);
    EXPECT_EQ(grown.uploadSlotsUsed, 2u);
    EXPECT_EQ(grown.uploadSlots[1].size, 153600u);
    const auto copies = args("copyBufferRegion");
    ASSERT_EQ(copies.size(), 2u);
    // The first copy carries the 6400 old bytes to the start of the new slot, so the uploaded
    // image is not lost by the move. The second of the two copies is the readback itself.
    EXPECT_EQ(copies[0], pointer(grown.uploadSlots[1].gpuBuffer.get()) + "+0 " +
                             pointer(grown.uploadSlots[0].gpuBuffer.get()) + "+0 6400");
    EXPECT_EQ(args("setPipeline"), std::vector<std::string>{pointer(library.readbackDepth.pipeline.get())});
}

TEST_F(FramebufferTransferTest, RdramWordsAreSwappedOnTheWayInAndBackOnTheWayOut) {
    Framebuffer fb;
    fb.siz = 2;
    fb.width = 4;
    Rdram rdram(64);
    // Four distinct words fill two rows of four 2-byte pixels, and no two bytes are equal, so any
    // wrong byte order shows.
    const uint32_t words[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    for (uint32_t i = 0; i < 4; i++) {
        rdram.setWord(4 * i, words[i]);
    }
    FramebufferChangePool pool;
    FramebufferChange* change = pool.use(&worker, false, 4, 2, false);
    fb.copyRDRAMToChange(&worker, change, rdram.bytes.data(), 2, 0, true, &library);
    const std::vector<uint8_t>& uploaded = recorded(fb.transfer.uploadSlots[0].uploadBuffer.get())->memory;
    for (uint32_t i = 0; i < 4; i++) {
        uint32_t value;
        std::memcpy(&value, uploaded.data() + 4 * i, 4);
        // The upload reverses the bytes within each 32-bit word: 0x11223344 in guest memory is
        // 0x44332211 in the upload buffer.
        EXPECT_EQ(value, __builtin_bswap32(words[i])) << "word " << i;
    }

    RenderTarget target(Address, RenderTarget::UsageColor, RenderMultisampling(), false);
    target.setupColor(&worker, 4, 4);
    fb.transfer.resetTransfers();
    fb.recordReadback(&worker, &target, 4, 1, 3, 0, 0, &library);
    std::vector<uint8_t>& readback = recorded(fb.transfer.readbackSlots[0].readbackBuffer.get())->memory;
    // Plays the GPU's part by filling the readback buffer in swapped order. The data begins at
    // byte 8 because row 1 starts there: 4 pixels of 2 bytes make up the skipped row 0.
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t console = __builtin_bswap32(words[i]);
        std::memcpy(readback.data() + 8 + 4 * i, &console, 4);
    }
    Rdram out(64);
    fb.copyReadbackToRDRAM(out.bytes.data(), out.bytes.size(), 4, 1, 3);
    EXPECT_EQ(out.word(0), 0u) << "row 0 was not read back";
    EXPECT_EQ(out.word(4), 0u);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(out.word(8 + 4 * i), words[i]) << "word " << i;
    }
    // Each copy to RDRAM consumes one recorded readback, so the copies have to come in the same
    // order as the recordReadback calls.
    EXPECT_EQ(fb.transfer.readbackCursor, 1u);

    // Rows that would pass the end of guest memory are left alone.
    fb.transfer.readbackCursor = 0;
    Rdram shortMemory(12);
    fb.copyReadbackToRDRAM(shortMemory.bytes.data(), shortMemory.bytes.size(), 4, 1, 3);
    EXPECT_EQ(shortMemory.word(8), 0u);
}

TEST_F(FramebufferTransferTest, AReadbackThatRecordsNothingCopiesNothingAndKeepsTheRestPaired) {
    Framebuffer fb;
    fb.siz = 2;
    fb.width = 4;
    RenderTarget target(Address, RenderTarget::UsageColor, RenderMultisampling(), false);
    // This target never gets setupColor, so it has no color image to read from.
    RenderTarget empty(Address, RenderTarget::UsageColor, RenderMultisampling(), false);
    target.setupColor(&worker, 4, 4);
    fb.recordReadback(&worker, &target, 4, 0, 2, 0, 0, &library);
    std::vector<uint8_t>& stale = recorded(fb.transfer.readbackSlots[0].readbackBuffer.get())->memory;
    std::fill(stale.begin(), stale.end(), 0xAA);  // what the last frame read back

    fb.transfer.resetTransfers();
    // The readback from the empty target still takes slot 0, whose buffer holds the 0xAA bytes. If
    // it took none, the first copy below would receive the rows meant for the second.
    fb.recordReadback(&worker, &empty, 4, 0, 2, 0, 0, &library);
    fb.recordReadback(&worker, &target, 4, 0, 2, 0, 0, &library);
    ASSERT_EQ(fb.transfer.readbackSlots.size(), 2u);
    std::vector<uint8_t>& fresh = recorded(fb.transfer.readbackSlots[1].readbackBuffer.get())->memory;
    // A value with four equal bytes looks the same after the word swap, so the expected bytes can
    // be compared directly.
    std::fill(fresh.begin(), fresh.end(), 0x11);

    Rdram first(16), second(16);
    fb.copyReadbackToRDRAM(first.bytes.data(), first.bytes.size(), 4, 0, 2);
    fb.copyReadbackToRDRAM(second.bytes.data(), second.bytes.size(), 4, 0, 2);
    EXPECT_EQ(first.bytes, std::vector<uint8_t>(16, 0)) << "no older frame's rows reach RDRAM";
    EXPECT_EQ(second.bytes, std::vector<uint8_t>(16, 0x11));
    // Both recorded readbacks are consumed by now, so a further copy does nothing and the cursor
    // stays at 2.
    fb.copyReadbackToRDRAM(second.bytes.data(), second.bytes.size(), 4, 0, 2);
    EXPECT_EQ(fb.transfer.readbackCursor, 2u) << "no readback left";
}

TEST_F(FramebufferTransferTest, SnapshotsConvertOnlyTheWholeRowsTheyHold) {
    Framebuffer fb;
    fb.addressStart = Address;
    fb.siz = 2;
    fb.width = 320;
    RDRAMCopyStore store;
    FramebufferChangePool pool;
    // Three full rows of 640 bytes and 100 bytes of a fourth, stored below as if taken from row 2
    // onwards.
    std::vector<uint8_t> snapshot(640 * 3 + 100);
    store.add(1, Address + 640 * 2, snapshot.data(), uint32_t(snapshot.size()));

    EXPECT_EQ(fb.createChangeFromRDRAMCopy(&worker, store, pool, 1, 0, 1, 0, 240, &library), nullptr)
        << "no snapshot starts at row 0";
    EXPECT_EQ(fb.createChangeFromRDRAMCopy(&worker, store, pool, 1, 0, 0, 2, 240, &library), nullptr)
        << "the snapshot was taken after copy id 0";
    EXPECT_EQ(log.count("dispatch"), 0u);
    // A failed lookup returns before it takes a change, so the pool stays as empty as it was.
    EXPECT_TRUE(pool.changes.empty());

    // Copy id 3 accepts the snapshot taken at id 1, and row 2 matches its start address. Of its
    // 2020 bytes only 2020 / 640 = 3 rows are whole; the 100 left over are dropped. Format 5 makes
    // the change a depth one.
    FramebufferChange* change = fb.createChangeFromRDRAMCopy(&worker, store, pool, 2, 5, 3, 2, 240, &library);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->isDepth, 1u);
    EXPECT_EQ(pushedWords(0), (std::vector<uint32_t>{0, 0, 320, 3, 5, 2, 0, 0, 0}))
        << "3 whole rows of the 240 asked for";

    // The address and id match here, but 100 bytes do not fill one 640-byte row, so there is
    // nothing to convert.
    RDRAMCopyStore tiny;
    tiny.add(0, Address, snapshot.data(), 100);
    EXPECT_EQ(fb.createChangeFromRDRAMCopy(&worker, tiny, pool, 1, 0, 0, 0, 240, &library), nullptr);
}

TEST(RDRAMCopyStorePartTest, FindTakesTheLastAtOrBeforeAndStorageGrowsByHalf) {
    RDRAMCopyStore store;
    const uint8_t bytes[100] = {};
    // The ids are added out of order on purpose. A search for id 3 has to pass over 4 and settle
    // on 2, the third entry, while a search for id 0 finds nothing because each snapshot is later.
    store.add(1, 0x1000, bytes, 10);
    store.add(4, 0x1000, bytes, 10);
    store.add(2, 0x1000, bytes, 10);
    EXPECT_EQ(store.find(3, 0x1000), &store.entries[2]);
    EXPECT_EQ(store.find(0, 0x1000), nullptr);

    RDRAMCopyStore growing;
    growing.add(0, 0, bytes, 100);
    // Growth allocates half as much again as needed: 100 bytes give 150. The next 40 bring the
    // total to 140, which still fits, so the storage keeps its size.
    EXPECT_EQ(growing.bytes.size(), 150u);
    growing.add(0, 0, bytes, 40);
    EXPECT_EQ(growing.bytes.size(), 150u);
}

using FramebufferManagerTest = FramebufferFixture;

TEST_F(FramebufferManagerTest, GetGrowsWithinAFormatAndStartsOverOnAChange) {
    FramebufferManager manager;
    // The steps run in order on one address. With width and siz unchanged the height only grows:
    // 200 after 240 stays 240, and 220 after 200 becomes 220. A change of either one starts the
    // height again from the requested value, even if it is smaller.
    const struct {
        uint8_t siz;
        uint32_t width, height;
        uint32_t expectedHeight;
        bool widthChanged, sizChanged;
    } steps[] = {
        {2, 320, 240, 240, true, true},  // a new record starts at siz 0
        {2, 320, 200, 240, false, false},
        {2, 640, 200, 200, true, false},
        {3, 640, 200, 200, false, true},
        {3, 640, 220, 220, false, false},
    };
    for (const auto& s : steps) {
        Framebuffer& fb = manager.get(Address, s.siz, s.width, s.height);
        // A marker for the checks after the loop: the same format and width keep it, and a changed
        // siz sets it back to 0.
        fb.rowsFromRDRAM = 99;
        EXPECT_EQ(std::vector<uint32_t>({fb.height, fb.maxHeight, fb.widthChanged, fb.sizChanged}),
                  std::vector<uint32_t>({s.expectedHeight, s.expectedHeight, s.widthChanged, s.sizChanged}))
            << int(s.siz) << " " << s.width << "x" << s.height;
    }
    EXPECT_EQ(manager.get(Address, 3, 640, 10).rowsFromRDRAM, 99u);
    EXPECT_EQ(manager.get(Address, 2, 640, 10).rowsFromRDRAM, 0u);

    FramebufferManager fresh;
    const Framebuffer& fb = fresh.get(0x100000, 2, 320, 240);
    // The end is start plus row bytes times height: 1048576 + 640 * 240 = 1202176.
    EXPECT_EQ(fb.addressEnd, 1202176u);
    EXPECT_EQ(fresh.find(0x100000), &fb);
    // The lookup needs the exact start address; 0x100002 lies inside the framebuffer but is not
    // found.
    EXPECT_EQ(fresh.find(0x100002), nullptr);
    EXPECT_EQ(fresh.nextTimestamp(), 1u);
    EXPECT_EQ(fresh.nextTimestamp(), 2u);
}

TEST_F(FramebufferManagerTest, OverlapsFindTheLatestWriterAndMarkOthers) {
    FramebufferManager manager;
    // The reference to this record is used after the next get adds another one, so the manager
    // must not move its records when it grows.
    Framebuffer& a = manager.get(0x1000, 2, 16, 16);  // [0x1000, 0x1200)
    Framebuffer& b = manager.get(0x1100, 2, 16, 16);  // [0x1100, 0x1300)
    a.lastWriteTimestamp = manager.nextTimestamp();
    b.lastWriteTimestamp = manager.nextTimestamp();
    // Both framebuffers cover this range, so the higher write timestamp decides; writing a again
    // turns the answer round. At 0x1000 only a qualifies, and 0x1300 is already past b's exclusive
    // end.
    EXPECT_EQ(manager.findMostRecentOverlapping(0x1180, 0x1190), &b);
    a.lastWriteTimestamp = manager.nextTimestamp();
    EXPECT_EQ(manager.findMostRecentOverlapping(0x1180, 0x1190), &a);
    EXPECT_EQ(manager.findMostRecentOverlapping(0x1000, 0x1010), &a);
    EXPECT_EQ(manager.findMostRecentOverlapping(0x1300, 0x1400), nullptr);

    manager.markOverlapped(a, 0x1000, 0x1200);
    EXPECT_FALSE(a.overlapped) << "never the writer itself";
    EXPECT_TRUE(b.overlapped);
    b.clearFormatChangeFlags();
    EXPECT_FALSE(b.overlapped);

    a.ditherPatternCounts[2] = 5;
    a.maxHeight = 16;
    // Only the per-frame values are cleared. The height stays, because it describes the
    // framebuffer itself and not what was drawn in this frame.
    manager.resetFrameTracking();
    EXPECT_EQ(a.maxHeight, 0u);
    EXPECT_EQ(a.ditherPatternCounts[2], 0u);
    EXPECT_EQ(a.height, 16u);

    // Addresses without a framebuffer are ignored, alone or mixed with known ones.
    manager.discardFramebuffers({0x5000});
    EXPECT_EQ(manager.framebuffers.size(), 2u);
    manager.discardFramebuffers({0x1100, 0x5000});
    EXPECT_EQ(manager.find(0x1100), nullptr);
    EXPECT_NE(manager.find(0x1000), nullptr);
}

TEST_F(FramebufferManagerTest, HashesFindCpuWritesInTheDrawnBytesOnly) {
    FramebufferManager manager;
    manager.rdramSize = 0x4000;
    Rdram rdram(0x4000);
    Framebuffer& fb = manager.get(0x1000, 2, 16, 16);
    // maxBytes limits what is hashed and copied. Here it equals the full image, 16 * 16 * 2 = 512
    // bytes.
    fb.maxBytes = 512;
    Framebuffer& neverDrawn = manager.get(0x3000, 2, 16, 4);
    manager.hashFramebuffers(rdram.bytes.data());
    EXPECT_EQ(fb.rdramHash, XXH3_64bits(rdram.bytes.data() + 0x1000, 512));
    EXPECT_EQ(neverDrawn.rdramHash, 0u) << "no drawn bytes, not hashed";

    std::vector<Framebuffer*> modified;
    // The never-drawn record still holds hash 0, which differs from the hash of zero bytes, so it
    // is reported although no memory changed. This call stores the new hash, and the next one is
    // quiet.
    manager.findModifiedFramebuffers(rdram.bytes.data(), modified, true);
    EXPECT_EQ(modified, std::vector<Framebuffer*>{&neverDrawn}) << "reported once with the empty-input hash";
    EXPECT_EQ(neverDrawn.rdramHash, XXH3_64bits(nullptr, 0));
    manager.findModifiedFramebuffers(rdram.bytes.data(), modified, true);
    EXPECT_TRUE(modified.empty());

    rdram.setWord(0x1000 + 600, 0xFFFFFFFF);  // past maxBytes
    manager.findModifiedFramebuffers(rdram.bytes.data(), modified, true);
    EXPECT_TRUE(modified.empty());
    // Byte 508 starts the last word inside the 512 hashed bytes, whereas the write at 600 above
    // fell outside them.
    rdram.setWord(0x1000 + 508, 0xFFFFFFFF);
    // Without updating, the stored hash stays old and the same write is reported by the next call
    // too. Only after the call that updates does the list come back empty.
    manager.findModifiedFramebuffers(rdram.bytes.data(), modified, false);
    EXPECT_EQ(modified, std::vector<Framebuffer*>{&fb});
    manager.findModifiedFramebuffers(rdram.bytes.data(), modified, true);
    EXPECT_EQ(modified, std::vector<Framebuffer*>{&fb}) << "not stored without updateHashes";
    manager.findModifiedFramebuffers(rdram.bytes.data(), modified, true);
    EXPECT_TRUE(modified.empty());

    RDRAMCopyStore store;
    manager.storeRDRAMCopies(store, rdram.bytes.data(), 3);
    // The never-drawn framebuffer gets an entry as well, which makes two.
    ASSERT_EQ(store.entries.size(), 2u);
    const RDRAMCopyStore::Entry* entry = store.find(3, 0x1000);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, 512u);
    uint32_t copied;
    std::memcpy(&copied, store.data(*entry) + 508, 4);
    EXPECT_EQ(copied, 0xFFFFFFFFu);
}

TEST_F(FramebufferManagerTest, RangesPastGuestMemoryAreCutAtItsEnd) {
    FramebufferManager manager;
    manager.rdramSize = 0x1000;
    Rdram rdram(0x1000);  // exactly guest memory: ASan reports any read past it
    // Rows are 128 bytes, so the image would run far past the end at 0x1000. Only 0x1000 - 0xF00 =
    // 256 bytes remain, exactly two rows. The next framebuffer starts beyond the end and is left
    // with none.
    Framebuffer& edge = manager.get(0xF00, 2, 64, 16);
    edge.maxBytes = 2048;
    Framebuffer& outside = manager.get(0x2000, 2, 64, 16);
    outside.maxBytes = 2048;
    manager.hashFramebuffers(rdram.bytes.data());
    EXPECT_EQ(edge.rdramHash, XXH3_64bits(rdram.bytes.data() + 0xF00, 256));
    std::vector<Framebuffer*> modified;
    manager.findModifiedFramebuffers(rdram.bytes.data(), modified, true);
    RDRAMCopyStore store;
    manager.storeRDRAMCopies(store, rdram.bytes.data(), 0);
    EXPECT_EQ(store.find(0, 0xF00)->size, 256u);
    EXPECT_EQ(store.find(0, 0x2000)->size, 0u);

    FramebufferChangePool pool;
    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> discarded;
    // The null entry checks that gaps in the list are skipped.
    Framebuffer* list[] = {&edge, &outside, nullptr};
    manager.uploadRDRAMChanges(&worker, list, 3, pool, rdram.bytes.data(), false, operations, discarded, &library);
    ASSERT_EQ(operations.size(), 1u) << "the framebuffer outside has nothing to patch";
    EXPECT_EQ(operations[0].writeChanges.address, 0xF00u);
    EXPECT_EQ(pushedWords(0), (std::vector<uint32_t>{0, 0, 64, 2, 0, 2, 0, 0, 0})) << "the two rows inside";
    EXPECT_EQ(log.count("dispatch"), 1u) << "nothing uploaded for the framebuffer outside";
    // Without guest memory there is nothing to upload, and the operation left by the previous call
    // is cleared from the list.
    manager.uploadRDRAMChanges(&worker, list, 3, pool, nullptr, true, operations, discarded, &library);
    EXPECT_TRUE(operations.empty());
}

TEST_F(FramebufferManagerTest, QuarterOfTheDrawnBytesWrittenByTheCpuDiscards) {
    FramebufferManager manager;
    Rdram rdram(0x200000);
    Framebuffer& fb = manager.get(Address, 2, 320, 240);
    fb.maxBytes = 153600;
    FramebufferChangePool pool;
    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> discarded;
    Framebuffer* list[] = {&fb};
    // The first upload is never compared: it primes the comparison slot.
    manager.uploadRDRAMChanges(&worker, list, 1, pool, rdram.bytes.data(), false, operations, discarded, &library);
    // Zeroed so that the sums below start from nothing, whatever the priming upload added.
    fb.cpuWrittenBytes = 0;
    // The limit is 153600 / 4 = 38400 bytes, and the written bytes add up across calls at two per
    // pixel. 19199 pixels make 38398, just below it; one more pixel reaches 38400 and discards.
    // The last step adds 153600 to give 192000, but discarding is not allowed there, so the
    // changes are written instead.
    const struct {
        bool allowDiscard;
        uint32_t changedPixels;
        uint32_t cpuWrittenBytes;
        bool discard;
    } steps[] = {
        {true, 19199, 38398, false},
        {true, 1, 38400, true},
        {false, 76800, 192000, false},
    };
    for (const auto& s : steps) {
        std::memcpy(recorded(fb.transfer.counterReadbackBuffer.get())->memory.data(), &s.changedPixels, 4);
        discarded.clear();
        // Frees the change from the previous step so that it is reused, which is why the expected
        // changeId is 1 each time.
        pool.reset();
        manager.uploadRDRAMChanges(&worker, list, 1, pool, rdram.bytes.data(), s.allowDiscard, operations, discarded,
                                   &library);
        EXPECT_EQ(fb.cpuWrittenBytes, s.cpuWrittenBytes);
        if (s.discard) {
            EXPECT_EQ(discarded, std::vector<uint32_t>{Address});
            EXPECT_TRUE(operations.empty());
        } else {
            EXPECT_TRUE(discarded.empty());
            ASSERT_EQ(operations.size(), 1u);
            EXPECT_EQ(operations[0].type, FramebufferOperationType::WriteChanges);
            EXPECT_EQ(operations[0].writeChanges.address, Address);
            EXPECT_EQ(operations[0].writeChanges.changeId, 1u);
        }
    }
}

}  // namespace
}  // namespace framebuffer_test
