// The game's guest records held to their byte layout: raw bytes at the
// documented offsets read through the game code and its record views, and
// what the code writes read back as raw bytes.

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "game/boot.hpp"
#include "game/format.hpp"
#include "game/heap.hpp"
#include "game/input_ring.hpp"
#include "game/key_repeat.hpp"
#include "game/math_fixed.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/play_clock.hpp"
#include "game/rom_archive.hpp"
#include "game/scheduler.hpp"
#include "game/si_internals.hpp"
#include "game/si_manager.hpp"
#include "game/video.hpp"
#include "game/warp_object.hpp"
#include "support/guest_harness.hpp"
#include "support/guest_layout.hpp"

using test_support::expect_layout;
using test_support::LayoutField;
using test_support::peek_be;
using test_support::poke_be;

namespace {

// Guest address where these tests place their scratch heaps and records. It is a cached KSEG0
// address, physical 0x500000, and lies above the game globals the tests touch, such as 0x80129370,
// so a heap of 0x100 bytes or a record written here does not overlap them.
constexpr uint32_t record = 0x80500000;

// A field of a GuestRecord view: its getter and setter, at the offset typed
// from the layout table.
#define VIEW_FIELD(View, name, offset, width)                                                              \
    LayoutField {                                                                                          \
        #name, offset, width,                                                                              \
            [mem = rdram](uint32_t r) {                                                                    \
                using T = decltype(View(mem, r).name());                                                   \
                return static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(View(mem, r).name()));   \
            },                                                                                             \
            [mem = rdram](uint32_t r, uint64_t v) {                                                        \
                using T = decltype(View(mem, r).name());                                                   \
                View(mem, r).set_##name(static_cast<T>(v));                                                \
            }                                                                                              \
    }

// The four members stand in the same order as the header words in guest memory. The tests build
// blocks with positional braces, so swapping two members would silently change what each expected
// value means.
struct Block {
    uint32_t owner, size, next, prev;
    // The defaulted comparison covers all four words, so one EXPECT_EQ on a block checks its links
    // as well as its owner and size.
    bool operator==(const Block&) const = default;
};
// GoogleTest finds this operator by argument-dependent lookup and uses it to print a mismatch. Hex
// output makes the links readable as guest addresses, and the stream is left in hex afterwards.
std::ostream& operator<<(std::ostream& os, const Block& b) {
    return os << std::hex << "{owner " << b.owner << ", size " << b.size << ", next " << b.next << ", prev " << b.prev
              << "}";
}

// A heap header as raw words: owner +0x0, size +0x4, next +0x8, prev +0xC.
Block raw_block(uint8_t* rdram, uint32_t header) {
    // Each word is peeked as four big-endian bytes and cast to 32 bits, because brace
    // initialisation does not accept an implicit narrowing conversion.
    return {static_cast<uint32_t>(peek_be(rdram, header + 0x0, 4)), static_cast<uint32_t>(peek_be(rdram, header + 0x4, 4)),
            static_cast<uint32_t>(peek_be(rdram, header + 0x8, 4)), static_cast<uint32_t>(peek_be(rdram, header + 0xC, 4))};
}
// Writes one header and nothing else. The caller must keep the neighbouring next and prev links
// consistent, and must set the list head itself.
void poke_block(uint8_t* rdram, uint32_t header, const Block& b) {
    poke_be(rdram, header + 0x0, 4, b.owner);
    poke_be(rdram, header + 0x4, 4, b.size);
    poke_be(rdram, header + 0x8, 4, b.next);
    poke_be(rdram, header + 0xC, 4, b.prev);
}

// Fixture for the record tests. GoogleTest constructs a new instance for each test, so the harness
// is built again each time, and SetUp then loads the translated sections before the test body
// runs.
class GameRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // This runs after the harness member has been constructed. Test bodies can therefore pass
        // game functions to h.call without any loading of their own.
        test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
    }
    // Must stay declared before rdram: members are initialised in declaration order, and the
    // pointer below is taken from this harness.
    test_support::GuestHarness h;
    // VIEW_FIELD captures this name in its lambdas as mem, so the macro compiles only where
    // something called rdram is in scope. The pointer is valid only as long as h lives.
    uint8_t* rdram = h.rdram();
};

}  // namespace

// Checks the allocator's output as raw words. It starts from one free block over 0x100 bytes,
// carves two blocks from the bottom and then one from the top, and compares the whole header chain
// after each stage.
TEST_F(GameRecords, HeapHeadersAreWrittenAtTheirOffsets) {
    constexpr uint32_t s = record;
    h.call(game::heap_init, s, 0x100);
    EXPECT_EQ(peek_be(rdram, 0x800D3190, 4), s);  // list head
    EXPECT_EQ(peek_be(rdram, 0x801201D0, 4), s);  // start as passed
    EXPECT_EQ(peek_be(rdram, 0x801201D4, 4), s + 0x100);  // end
    // A fresh heap is a single free block. Owner 0 marks it free, and its size leaves out the
    // 0x10-byte header: 0x100 - 0x10 = 0xF0.
    EXPECT_EQ(raw_block(rdram, s), (Block{0, 0xF0, 0, 0}));

    // The allocator returns the payload address, which is the header address plus 0x10. With 0x20
    // bytes of payload, the next header falls at s + 0x10 + 0x20 = s + 0x30.
    EXPECT_EQ(h.call(game::heap_alloc, 0x20).v0, s + 0x10);
    // The request of 0x18 is rounded up to 0x20, as the size word checked below shows. Its header
    // is at s + 0x30, so the payload starts at s + 0x40.
    EXPECT_EQ(h.call(game::heap_alloc, 0x18).v0, s + 0x40);
    // A used block stores its own payload address as owner, which is what tells it apart from a
    // free block with owner 0.
    EXPECT_EQ(raw_block(rdram, s), (Block{s + 0x10, 0x20, s + 0x30, 0}));
    EXPECT_EQ(raw_block(rdram, s + 0x30), (Block{s + 0x40, 0x20, s + 0x60, s}));
    // The rest stays as one free block at the end of the chain. Its header is at offset 0x60, so
    // its size is 0x100 - 0x60 - 0x10 = 0x90.
    EXPECT_EQ(raw_block(rdram, s + 0x60), (Block{0, 0x90, 0, s + 0x30}));
    // The total counts rounded payload sizes without headers: 0x20 + 0x20 = 0x40. Unrounded
    // requests would have given 0x38.
    EXPECT_EQ(peek_be(rdram, 0x800D3198, 4), 0x40u);  // request total

    // The top block carved by heap_alloc_top links back to the old last one.
    EXPECT_EQ(h.call(game::heap_alloc_top, 0x20).v0, s + 0x100 - 0x20);
    // The free block gives up 0x20 bytes of payload and 0x10 for the new header, so it shrinks
    // from 0x90 to 0x60. Its end, s + 0x60 + 0x10 + 0x60, is the new header at s + 0xD0.
    EXPECT_EQ(raw_block(rdram, s + 0x60), (Block{0, 0x60, s + 0xD0, s + 0x30}));
    // The top block's payload runs from s + 0xE0 to the heap's end at s + 0x100. It is now the
    // last block, so its next is 0.
    EXPECT_EQ(raw_block(rdram, s + 0xD0), (Block{s + 0xE0, 0x20, 0, s + 0x60}));
}

// Works the other way round from the test above: the chain is written by hand, so the walking and
// freeing routines are checked against known words and do not depend on heap_init or heap_alloc.
TEST_F(GameRecords, HeapRoutinesWalkRawHeaders) {
    // Three blocks written as raw words: used, free, used.
    constexpr uint32_t s = record;
    // The list head, start and end globals are set here because heap_init is not called. They must
    // agree with the blocks below.
    poke_be(rdram, 0x800D3190, 4, s);
    poke_be(rdram, 0x801201D0, 4, s);
    poke_be(rdram, 0x801201D4, 4, s + 0x100);
    // The three blocks tile the region exactly. With headers they take 0x30, 0x30 and 0xA0 bytes,
    // which add up to the 0x100 between start and end.
    poke_block(rdram, s, {s + 0x10, 0x20, s + 0x30, 0});
    poke_block(rdram, s + 0x30, {0, 0x20, s + 0x60, s});
    poke_block(rdram, s + 0x60, {s + 0x70, 0x90, 0, s + 0x30});

    // Used and free blocks are both counted, whereas the hole count on the next line sees only the
    // block with owner 0.
    EXPECT_EQ(h.call(game::heap_block_count).v0, 3u);
    EXPECT_EQ(h.call(game::heap_free_hole_count).v0, 1u);
    // The free block's size word is 0x20, yet both the total and the largest free size come back
    // as 0x10, which is 0x10 less than the stored size.
    EXPECT_EQ(h.call(game::heap_free_total).v0, 0x10u);
    EXPECT_EQ(h.call(game::heap_largest_free).v0, 0x10u);
    // The whole span from start to end, headers included, so it does not change with how the heap
    // is divided.
    EXPECT_EQ(h.call(game::heap_total_size).v0, 0x100u);

    // Freeing the last block merges it into the free one before it, found
    // through the last block's prev.
    h.call(game::heap_free, s + 0x70);
    // A merge also recovers the header of the absorbed block, which is why 0x10 is added between
    // the two sizes: 0x20 + 0x10 + 0x90 = 0xC0. The merged block becomes the last one, with next
    // 0.
    EXPECT_EQ(raw_block(rdram, s + 0x30), (Block{0, 0x20 + 0x10 + 0x90, 0, s}));
    // The first block is in use, so the merge stops short of it, and its next still points at the
    // surviving header at s + 0x30.
    EXPECT_EQ(raw_block(rdram, s), (Block{s + 0x10, 0x20, s + 0x30, 0}));
    // Freeing the first then merges the following block into it.
    h.call(game::heap_free, s + 0x10);
    // Here 0x20 + 0x10 + 0xC0 = 0xF0, the same single free block that heap_init writes for a
    // region of 0x100 bytes.
    EXPECT_EQ(raw_block(rdram, s), (Block{0, 0xF0, 0, 0}));
}

// Covers the task, client, scheduler and message records. Stored fields are exercised through
// their views, while embedded queues, slots and messages are checked as computed addresses.
TEST_F(GameRecords, SchedulerRecords) {
    using game::GameScheduler;
    using game::SchedulerClient;
    using game::SchedulerTask;
    // The record is 104 bytes, or 0x68: the last field starts at 0x60 and is eight bytes wide. The
    // two 64-bit times sit on eight-byte boundaries.
    expect_layout(rdram, record, 104,
                  {
                      VIEW_FIELD(SchedulerTask, next, 0x00, 4),
                      VIEW_FIELD(SchedulerTask, state, 0x04, 4),
                      VIEW_FIELD(SchedulerTask, flags, 0x08, 4),
                      VIEW_FIELD(SchedulerTask, framebuffer, 0x0C, 4),
                      VIEW_FIELD(SchedulerTask, task_type, 0x10, 4),
                      VIEW_FIELD(SchedulerTask, task_flags, 0x14, 4),
                      VIEW_FIELD(SchedulerTask, boot, 0x18, 4),
                      VIEW_FIELD(SchedulerTask, boot_size, 0x1C, 4),
                      VIEW_FIELD(SchedulerTask, microcode, 0x20, 4),
                      VIEW_FIELD(SchedulerTask, microcode_size, 0x24, 4),
                      VIEW_FIELD(SchedulerTask, microcode_data, 0x28, 4),
                      VIEW_FIELD(SchedulerTask, microcode_data_size, 0x2C, 4),
                      VIEW_FIELD(SchedulerTask, stack, 0x30, 4),
                      VIEW_FIELD(SchedulerTask, stack_size, 0x34, 4),
                      VIEW_FIELD(SchedulerTask, output, 0x38, 4),
                      VIEW_FIELD(SchedulerTask, output_end, 0x3C, 4),
                      VIEW_FIELD(SchedulerTask, data, 0x40, 4),
                      VIEW_FIELD(SchedulerTask, data_size, 0x44, 4),
                      VIEW_FIELD(SchedulerTask, yield_buffer, 0x48, 4),
                      VIEW_FIELD(SchedulerTask, yield_buffer_size, 0x4C, 4),
                      VIEW_FIELD(SchedulerTask, reply_queue, 0x50, 4),
                      VIEW_FIELD(SchedulerTask, reply_message, 0x54, 4),
                      VIEW_FIELD(SchedulerTask, start_time, 0x58, 8),  // u64, high word first
                      VIEW_FIELD(SchedulerTask, total_time, 0x60, 8),
                  });
    // The words from task_type at 0x10 to yield_buffer_size at 0x4C form one 64-byte block, the
    // size of a libultra OSTask. This offset is where that embedded block begins.
    EXPECT_EQ(SchedulerTask::os_task_offset, 0x10u);
    expect_layout(rdram, record, 8, {VIEW_FIELD(SchedulerClient, next, 0x0, 4), VIEW_FIELD(SchedulerClient, queue, 0x4, 4)});
    // The listed fields start at 0x260. The space before them holds the messages, queues, slots
    // and thread that are checked by address below.
    expect_layout(rdram, record, 0x284,
                  {
                      VIEW_FIELD(GameScheduler, clients, 0x260, 4),
                      VIEW_FIELD(GameScheduler, audio_head, 0x264, 4),
                      VIEW_FIELD(GameScheduler, graphics_head, 0x268, 4),
                      VIEW_FIELD(GameScheduler, audio_tail, 0x26C, 4),
                      VIEW_FIELD(GameScheduler, graphics_tail, 0x270, 4),
                      VIEW_FIELD(GameScheduler, sp_task, 0x274, 4),
                      VIEW_FIELD(GameScheduler, dp_task, 0x278, 4),
                      VIEW_FIELD(GameScheduler, retrace_count, 0x27C, 4),
                      VIEW_FIELD(GameScheduler, audio_pending, 0x280, 4),
                  });
    // A view at the scheduler's address in the game, used here only to compute addresses from a
    // base. Thus 0x8010BBA0 + 0xB0 gives the thread at 0x8010BC50.
    const GameScheduler sched(rdram, 0x8010BBA0);
    EXPECT_EQ(sched.interrupt_queue(), 0x8010BBA0u + 0x040);
    EXPECT_EQ(sched.command_queue(), 0x8010BBA0u + 0x078);
    EXPECT_EQ(sched.at(GameScheduler::thread_offset), 0x8010BC50u);
    // The slots follow their queue directly: 0x40 plus a 0x18-byte message queue is 0x58. The
    // command pair repeats this at 0x78 and 0x90.
    EXPECT_EQ(sched.at(GameScheduler::interrupt_slots_offset), 0x8010BBA0u + 0x058);
    EXPECT_EQ(sched.at(GameScheduler::command_slots_offset), 0x8010BBA0u + 0x090);
    // The reset message sits 0x20 bytes after the retrace message at offset 0, which matches the
    // 32-byte message record checked below.
    EXPECT_EQ(sched.at(GameScheduler::reset_message_offset), 0x8010BBA0u + 0x020);
    EXPECT_EQ(sched.at(GameScheduler::retrace_message_offset), 0x8010BBA0u);
    expect_layout(rdram, record, 32, {VIEW_FIELD(game::GameLoopMessage, kind, 0x0, 2)});
}

// Covers the samples, the ring that carries them and the pad state. The pad state's field list is
// built in two steps, because its hold counters are reached by index and not by name.
TEST_F(GameRecords, InputRecords) {
    using game::InputRing;
    using game::InputSample;
    using game::PadState;
    expect_layout(rdram, record, 8,
                  {VIEW_FIELD(InputSample, buttons, 0x0, 4), VIEW_FIELD(InputSample, stick_x, 0x4, 2),
                   VIEW_FIELD(InputSample, stick_y, 0x6, 2)});
    // Here the stick axes are single bytes, unlike the halfwords of InputSample, so the two
    // records cannot be copied onto each other. The sixth byte has no named field.
    expect_layout(rdram, record, 6,
                  {VIEW_FIELD(game::ControllerSample, buttons, 0x0, 2), VIEW_FIELD(game::ControllerSample, stick_x, 0x2, 1),
                   VIEW_FIELD(game::ControllerSample, stick_y, 0x3, 1), VIEW_FIELD(game::ControllerSample, error, 0x4, 1)});
    // Three halfwords end at 0x06, and the next word field needs four-byte alignment, so two bytes
    // are skipped before written at 0x08.
    expect_layout(rdram, record, 24,
                  {
                      VIEW_FIELD(InputRing, write_index, 0x00, 2),
                      VIEW_FIELD(InputRing, read_index, 0x02, 2),
                      VIEW_FIELD(InputRing, sample_size, 0x04, 2),
                      VIEW_FIELD(InputRing, written, 0x08, 4),
                      VIEW_FIELD(InputRing, read, 0x0C, 4),
                      VIEW_FIELD(InputRing, buffer, 0x10, 4),
                      VIEW_FIELD(InputRing, pad_state, 0x14, 4),
                  });

    // The gap between pressed and dead_zone_x is left for the hold counters that the loop appends:
    // 15 words from 0x0C end at 0x0C + 60 = 0x48.
    std::vector<LayoutField> pad = {
        VIEW_FIELD(PadState, buttons, 0x00, 4),
        VIEW_FIELD(PadState, previous, 0x04, 4),
        VIEW_FIELD(PadState, pressed, 0x08, 4),
        VIEW_FIELD(PadState, dead_zone_x, 0x48, 2),
        VIEW_FIELD(PadState, dead_zone_y, 0x4A, 2),
        VIEW_FIELD(PadState, stick_x, 0x4C, 2),
        VIEW_FIELD(PadState, stick_y, 0x4E, 2),
        VIEW_FIELD(PadState, scaled_x, 0x50, 2),
        VIEW_FIELD(PadState, scaled_y, 0x52, 2),
    };
    // The hold counters from +0x0C, one word each, and the button each follows.
    const uint32_t hold_masks[] = {0x0800, 0x0400, 0x0100, 0x0200, 0x0008, 0x0004, 0x0001, 0x0002,
                                   0x0020, 0x0010, 0x2000, 0x1000, 0x1000, 0x8000, 0x4000};
    // An ASSERT, since the loop below indexes the game's tables by this count and should not run
    // if the sizes differ.
    ASSERT_EQ(PadState::hold_counters, std::size(hold_masks));
    for (uint32_t i = 0; i < std::size(hold_masks); ++i) {
        // The mask order is part of the layout, as it ties each counter to its button. Counters 11
        // and 12 both follow 0x1000, so a button does not identify a single counter.
        EXPECT_EQ(game::hold_buttons[i], hold_masks[i]) << "hold counter at +0x" << std::hex << 0x0C + 4 * i;
        // The lambdas capture i by value because they run inside expect_layout, after the loop has
        // ended. VIEW_FIELD cannot be used, as hold and set_hold take an index.
        pad.push_back({"hold " + std::to_string(i), 0x0C + 4 * i, 4,
                       [mem = rdram, i](uint32_t r) { return static_cast<uint64_t>(PadState(mem, r).hold(i)); },
                       [mem = rdram, i](uint32_t r, uint64_t v) { PadState(mem, r).set_hold(i, static_cast<uint32_t>(v)); }});
    }
    expect_layout(rdram, record, 84, pad);
}

// Checks two unrelated records: the formatter's working field, placed at the scratch address, and
// the play clock, placed at its real address in the game.
TEST_F(GameRecords, FormatFieldAndPlayClock) {
    using game::FormatField;
    // The one-byte qualifier at 0x34 is the last field, and the size of 56 includes three bytes
    // after it. That keeps the record a multiple of eight, to suit its 64-bit first field.
    expect_layout(rdram, record, 56,
                  {
                      VIEW_FIELD(FormatField, value, 0x00, 8),
                      VIEW_FIELD(FormatField, text, 0x08, 4),
                      VIEW_FIELD(FormatField, prefix_count, 0x0C, 4),
                      VIEW_FIELD(FormatField, zeros1, 0x10, 4),
                      VIEW_FIELD(FormatField, text_count, 0x14, 4),
                      VIEW_FIELD(FormatField, zeros2, 0x18, 4),
                      VIEW_FIELD(FormatField, tail_count, 0x1C, 4),
                      VIEW_FIELD(FormatField, zeros3, 0x20, 4),
                      VIEW_FIELD(FormatField, precision, 0x24, 4),
                      VIEW_FIELD(FormatField, width, 0x28, 4),
                      VIEW_FIELD(FormatField, output_count, 0x2C, 4),
                      VIEW_FIELD(FormatField, flags, 0x30, 4),
                      VIEW_FIELD(FormatField, qualifier, 0x34, 1),
                  });

    // The play clock's six words from 0x80129370.
    using game::PlayClock;
    // Checked first and fatally, because the layout check that follows uses this constant as its
    // base address.
    ASSERT_EQ(PlayClock::address, 0x80129370u);
    expect_layout(rdram, PlayClock::address, 0x18,
                  {
                      VIEW_FIELD(PlayClock, total_frames, 0x00, 4),
                      VIEW_FIELD(PlayClock, last_frames, 0x04, 4),
                      VIEW_FIELD(PlayClock, frame_in_second, 0x08, 4),
                      VIEW_FIELD(PlayClock, seconds, 0x0C, 4),
                      VIEW_FIELD(PlayClock, minutes, 0x10, 4),
                      VIEW_FIELD(PlayClock, hours, 0x14, 4),
                  });
}

TEST_F(GameRecords, KeyRepeatRecords) {
    using game::ButtonRepeatSet;
    using game::RepeatCounter;
    expect_layout(rdram, record, 4,
                  {VIEW_FIELD(RepeatCounter, held, 0, 1), VIEW_FIELD(RepeatCounter, since, 1, 1),
                   VIEW_FIELD(RepeatCounter, delay, 2, 1), VIEW_FIELD(RepeatCounter, rate, 3, 1)});
    // Thirty-two counters of four bytes fill 0x00 to 0x7F, so the named words begin at 0x80. Four
    // of them bring the size to 0x90, or 144.
    expect_layout(rdram, record, 144,
                  {VIEW_FIELD(ButtonRepeatSet, enabled, 0x80, 4), VIEW_FIELD(ButtonRepeatSet, fired, 0x84, 4),
                   VIEW_FIELD(ButtonRepeatSet, held_word, 0x88, 4), VIEW_FIELD(ButtonRepeatSet, pad_word, 0x8C, 4)});
    const ButtonRepeatSet set(rdram, record);
    // counter gives the guest address of a RepeatCounter, not its contents. Bit 31, for example,
    // is at record + 0x7C, the last word before enabled.
    for (uint32_t bit = 0; bit < 32; ++bit) EXPECT_EQ(set.counter(bit), record + 4 * bit) << "counter of bit " << bit;
}

// Covers the records behind cartridge transfers: the DMA request, the bus handle for SRAM, and the
// entry headers for stored resources and archives.
TEST_F(GameRecords, DmaArchiveAndResourceRecords) {
    using game::PiDmaRequest;
    using game::ResourceEntry;
    using game::SramBusHandle;
    // kind takes one byte at 0x0C, and the reply queue address waits for the next word boundary at
    // 0x10, so three bytes between them belong to no field.
    expect_layout(rdram, record, 20,
                  {VIEW_FIELD(PiDmaRequest, first, 0x00, 4), VIEW_FIELD(PiDmaRequest, second, 0x04, 4),
                   VIEW_FIELD(PiDmaRequest, count, 0x08, 4), VIEW_FIELD(PiDmaRequest, kind, 0x0C, 1),
                   VIEW_FIELD(PiDmaRequest, reply_queue, 0x10, 4)});
    expect_layout(rdram, record, 116,
                  {
                      VIEW_FIELD(SramBusHandle, next, 0x00, 4),
                      VIEW_FIELD(SramBusHandle, device_type, 0x04, 1),
                      VIEW_FIELD(SramBusHandle, latency, 0x05, 1),
                      VIEW_FIELD(SramBusHandle, page_size, 0x06, 1),
                      VIEW_FIELD(SramBusHandle, release_duration, 0x07, 1),
                      VIEW_FIELD(SramBusHandle, pulse_width, 0x08, 1),
                      VIEW_FIELD(SramBusHandle, domain, 0x09, 1),
                      VIEW_FIELD(SramBusHandle, base, 0x0C, 4),
                      VIEW_FIELD(SramBusHandle, speed, 0x10, 4),
                  });
    // The transfer area fills the rest of the handle. From 0x14 to the record's end at 116, or
    // 0x74, is 0x60 bytes.
    EXPECT_EQ(SramBusHandle::transfer_area_offset, 0x14u);
    expect_layout(rdram, record, 16,
                  {VIEW_FIELD(ResourceEntry, kind, 0x0, 2), VIEW_FIELD(ResourceEntry, storage, 0x2, 2),
                   VIEW_FIELD(ResourceEntry, stored_length, 0x4, 4), VIEW_FIELD(ResourceEntry, unpacked_length, 0x8, 4),
                   VIEW_FIELD(ResourceEntry, data_offset, 0xC, 4)});
    expect_layout(rdram, record, 8,
                  {VIEW_FIELD(game::ArchiveEntryHeader, flags, 0x0, 4),
                   VIEW_FIELD(game::ArchiveEntryHeader, unpacked_size, 0x4, 4)});
}

// Checks the four request records first, then the offsets inside the manager that holds them. The
// record sizes used above explain several of the distances in the offset table.
TEST_F(GameRecords, SerialManagerRecords) {
    using game::SiAdapterRequest;
    using game::SiControllerRequest;
    using game::SiPakRequest;
    using game::SiRumbleRequest;
    expect_layout(rdram, record, 0x14,
                  {VIEW_FIELD(SiRumbleRequest, kind, 0x00, 2), VIEW_FIELD(SiRumbleRequest, channel, 0x04, 4),
                   VIEW_FIELD(SiRumbleRequest, steps, 0x08, 4), VIEW_FIELD(SiRumbleRequest, pattern, 0x0C, 4),
                   VIEW_FIELD(SiRumbleRequest, reply_queue, 0x10, 4)});
    // Unlike the other three requests, this one starts with its reply queue and has its kind at
    // 0x04, so code cannot read the first halfword of an arbitrary request as its kind.
    expect_layout(rdram, record, 0x0C,
                  {VIEW_FIELD(SiControllerRequest, reply_queue, 0x00, 4), VIEW_FIELD(SiControllerRequest, kind, 0x04, 2),
                   VIEW_FIELD(SiControllerRequest, status_array, 0x08, 4)});
    expect_layout(rdram, record, 0x1C,
                  {
                      VIEW_FIELD(SiPakRequest, channel, 0x00, 1),
                      VIEW_FIELD(SiPakRequest, file, 0x01, 1),
                      VIEW_FIELD(SiPakRequest, buffer, 0x04, 4),
                      VIEW_FIELD(SiPakRequest, type, 0x08, 2),
                      VIEW_FIELD(SiPakRequest, offset, 0x0C, 4),
                      VIEW_FIELD(SiPakRequest, result, 0x10, 4),
                      VIEW_FIELD(SiPakRequest, reply_queue, 0x14, 4),
                      VIEW_FIELD(SiPakRequest, pointer, 0x18, 4),
                  });
    expect_layout(rdram, record, 0x18,
                  {
                      VIEW_FIELD(SiAdapterRequest, type, 0x00, 2),
                      VIEW_FIELD(SiAdapterRequest, channel, 0x02, 1),
                      VIEW_FIELD(SiAdapterRequest, result, 0x04, 4),
                      VIEW_FIELD(SiAdapterRequest, address, 0x08, 4),
                      VIEW_FIELD(SiAdapterRequest, buffer, 0x0C, 4),
                      VIEW_FIELD(SiAdapterRequest, write, 0x10, 1),
                      VIEW_FIELD(SiAdapterRequest, reply_queue, 0x14, 4),
                  });

    // The SiManager's own layout, offsets from its start.
    namespace si = game::si;
    // Queues are 0x18 bytes apart from 0x01B0, and their slot arrays 0x20 apart from 0x0270, room
    // for eight four-byte messages. The reply queue has one slot, so the serial slots follow it at
    // 0x0334. The stack top equals the presence offset because the stack grows down from that
    // address.
    const struct {
        const char* name;
        // The value the game code uses. It is compared with a literal typed separately in the
        // layout column, so changing the constant alone makes the row fail.
        uint32_t code;
        uint32_t layout;
    } offsets[] = {
        {"thread", si::thread, 0x0000},
        {"client queue", si::client_queue, 0x01B0},         {"client slots", si::client_slots, 0x0270},
        {"EEPROM queue", si::eeprom_queue, 0x01C8},         {"EEPROM slots", si::eeprom_slots, 0x0290},
        {"rumble queue", si::rumble_queue, 0x01E0},         {"rumble slots", si::rumble_slots, 0x02B0},
        {"memory-pak queue", si::pak_queue, 0x01F8},        {"memory-pak slots", si::pak_slots, 0x02D0},
        {"controller queue", si::controller_queue, 0x0210}, {"controller slots", si::controller_slots, 0x02F0},
        {"adapter queue", si::adapter_queue, 0x0228},       {"adapter slots", si::adapter_slots, 0x0310},
        {"reply queue", si::reply_queue, 0x0240},           {"reply slot", si::reply_slot, 0x0330},
        {"serial queue", si::serial_queue, 0x0258},         {"serial slots", si::serial_slots, 0x0334},
        {"scheduler client", si::scheduler_client, 0x0354}, {"stack top", si::stack_top, 0x2360},
        {"presence", si::presence, 0x2360},                 {"status records", si::status_records, 0x2362},
        {"read records", si::read_records, 0x2372},         {"accessory records", si::accessory_records, 0x238C},
        {"init marker", si::init_marker, 0x252C},           {"rumble request", si::rumble_request, 0x254C},
        {"EEPROM request kind", si::eeprom_request, 0x2560}, {"controller request", si::controller_request, 0x2564},
        {"memory-pak request", si::pak_request, 0x2570},    {"adapter request", si::adapter_request, 0x2590},
        {"scheduler", si::scheduler, 0x25A8},               {"port count", si::port_count, 0x25AC},
        {"status bits", si::status_bits, 0x25AE},           {"EEPROM cache", si::eeprom_cache, 0x25B0},
        {"EEPROM dirty", si::eeprom_dirty, 0x25B4},         {"EEPROM read busy", si::eeprom_read_busy, 0x25B8},
        {"EEPROM write busy", si::eeprom_write_busy, 0x25B9}, {"EEPROM buffer", si::eeprom_buffer, 0x25BC},
        {"header buffer", si::header_buffer, 0x25C0},       {"ring table", si::ring_table, 0x2610},
        {"record size", si::record_size, 0x2614},           {"status record size", si::status_record_size, 4},
        {"read record size", si::read_record_size, 6},      {"accessory record size", si::accessory_record_size, 104},
    };
    // Record sizes explain the gaps: status records at 0x2362 plus four of 4 bytes reach 0x2372,
    // and accessory records at 0x238C plus four of 104 bytes reach 0x252C. EXPECT lets the loop go
    // on, so one run names every row that differs.
    for (const auto& o : offsets) EXPECT_EQ(o.code, o.layout) << o.name;
    EXPECT_EQ(si::manager, 0x8010DE40u);
}

// Records the game code reaches only through named offsets rather than a
// view: each offset as the layout gives it.
TEST_F(GameRecords, OffsetsOfRecordsWithoutAView) {
    namespace pr = game::pad_record;
    namespace vm = game::vi_mode;
    namespace wo = game::warp_object;
    // Four PadRecords of 184 bytes take 0x2E0, so the current one at 0x8011F210 comes right after
    // the array. Within a record, the repeat set at 0x28 plus its 144 bytes gives 184. Warp
    // corners follow 0x38 + 8 * point + 4 * part, so corner(2, 1) is 0x4C.
    const struct {
        const char* name;
        uint32_t code;
        uint32_t layout;
    } offsets[] = {
        // PadRecord: 184 bytes, four from 0x8011EF30, the current one named
        // at 0x8011F210.
        {"PadRecord base", pr::base, 0x8011EF30},
        {"PadRecord size", pr::size, 184},
        {"PadRecord current", pr::current, 0x8011F210},
        {"PadRecord channel", pr::channel, 0x00},
        {"PadRecord ring", pr::ring, 0x04},
        {"PadRecord PadState copy", pr::pad_state, 0x1C},
        {"PadRecord previous buttons", pr::last_buttons, 0x20},
        {"PadRecord new buttons", pr::new_buttons, 0x24},
        {"PadRecord repeat set", pr::repeat_set, 0x28},
        {"ring pointer table", game::input_ring_table, 0x8010DE30},
        // VI mode record fields the game touches.
        {"mode size", vm::size, 0x50},
        {"mode width", vm::width, 0x08},
        {"mode x scale", vm::x_scale, 0x20},
        {"field 0 origin", vm::field0_origin, 0x28},
        {"field 0 y scale", vm::field0_y_scale, 0x2C},
        {"field 0 v start", vm::field0_v_start, 0x30},
        {"field 1 origin", vm::field1_origin, 0x3C},
        {"field 1 y scale", vm::field1_y_scale, 0x40},
        {"field 1 v start", vm::field1_v_start, 0x44},
        {"reset save", game::video_reset_save::address, 0x8000031C},
        // WarpObject.
        {"warp source", wo::source_image, 0x00},
        {"warp lut16 table", wo::lut16_table, 0x08},
        {"warp displacement", wo::displacement, 0x14},
        {"warp output", wo::output, 0x18},
        {"warp lut16 bytes", wo::lut16_column, 0x1C},
        {"warp columns", wo::columns, 0x20},
        {"warp cell texels", wo::cell_texels, 0x2C},
        {"warp column factor", wo::column_factor, 0x30},
        {"warp row factor", wo::row_factor, 0x34},
        {"warp P0", wo::corner(0, 0), 0x38},
        {"warp P0 second", wo::corner(0, 1), 0x3C},
        {"warp P1", wo::corner(1, 0), 0x40},
        {"warp P1 second", wo::corner(1, 1), 0x44},
        {"warp P2", wo::corner(2, 0), 0x48},
        {"warp P2 second", wo::corner(2, 1), 0x4C},
        {"warp P3", wo::corner(3, 0), 0x50},
        {"warp P3 second", wo::corner(3, 1), 0x54},
        // Accessory pak record fields the header check writes.
        {"pak type value", game::pak_header::record_type_value, 0x4C},
        {"pak size byte", game::pak_header::record_size_byte, 0x50},
        // FixedMatrix4 and LookAtRecord.
        {"fixed integer block", game::fixed_matrix4::integer_block, 0},
        {"fixed fraction block", game::fixed_matrix4::fraction_block, 32},
        {"look-at size", game::look_at_record::size, 32},
        {"look-at entry", game::look_at_record::entry_size, 16},
        {"look-at colour", game::look_at_record::colour, 0},
        {"look-at colour copy", game::look_at_record::colour_copy, 4},
        {"look-at direction", game::look_at_record::direction, 8},
    };
    // The rows mix absolute addresses, sizes and offsets. The comparison treats them alike, and
    // the name in the message says which one failed.
    for (const auto& o : offsets) EXPECT_EQ(o.code, o.layout) << o.name;

    // VideoResetSave: the eight words from 0x8000031C copy, in order, the
    // mode record's width, x scale, v starts, origins and y scales.
    const uint32_t reset_fields[8] = {0x08, 0x20, 0x30, 0x44, 0x28, 0x3C, 0x2C, 0x40};
    // The order matters as much as the set of values, because word i is stored at 0x8000031C + 4 *
    // i. It is not the mode record's own order: the v starts at 0x30 and 0x44 come before the
    // origins at 0x28 and 0x3C.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(game::video_reset_save::fields[i], reset_fields[i]) << "word " << i;
}
