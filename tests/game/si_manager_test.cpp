/*
 * Runs the serial interface manager in guest memory against fake controller ports and checks what
 * it leaves in its records, queues and input rings. A case that uses the manager sets the ports
 * up, starts it on a game thread and then posts requests to it. Queued work is carried out when a
 * retrace reaches the manager, so a case either steps retraces by hand or makes a blocking call
 * and reads its result. Some cases patch in doubles for the EEPROM and pak calls; these log to
 * globals that outlive a case, so the logs are cleared before the step to be checked.
 */
#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "game/boot.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/save_data.hpp"
#include "game/scheduler.hpp"
#include "game/si_manager.hpp"
#include "game_threads.hpp"
#include "hostos/messages.hpp"
#include "portrt/eep.hpp"
#include "portrt/saving.hpp"
#include "support/function_patch.hpp"
#include "support/guest_harness.hpp"

using namespace game;
using game_test::FakePads;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;

namespace {

// Guest address of the manager's record. The si:: constants added to it below are byte offsets,
// whereas the si_globals:: ones are used as full addresses.
constexpr uint32_t m = si::manager;
// Scratch places in guest memory, 0x10000 apart, so a whole 2048-byte EEPROM image at buffer stays
// clear of the pattern and of the menu item at 0x80520000.
constexpr uint32_t pattern_addr = 0x80500000;
constexpr uint32_t buffer = 0x80510000;

using Rumble = std::vector<std::pair<int, bool>>;

// Counts the messages waiting in the queue at this offset in the manager. The const_cast is there
// because the record type takes a non-const pointer; only the count is read here.
int32_t queued(const uint8_t* rdram, uint32_t queue) {
    return hostos::MessageQueueRecord(const_cast<uint8_t*>(rdram), m + queue).valid();
}

// The ring lies inside its channel's pad record, so its address is the record's address plus a
// fixed offset.
InputRing ring(uint8_t* rdram, uint32_t channel) { return InputRing{rdram, pad_record::of(channel) + pad_record::ring}; }

// The write index names the slot for the next sample, so the newest sample is one slot behind it.
// Adding slots before the modulo keeps index 0 from going negative: there the result is slots - 1.
// The count is not looked at, so a ring without samples still yields whatever that slot holds.
InputSample last_sample(uint8_t* rdram, uint32_t channel) {
    const InputRing r = ring(rdram, channel);
    const int32_t w = (r.write_index() + InputRing::slots - 1) % InputRing::slots;
    return InputSample{rdram, r.buffer() + InputSample::record_size * static_cast<uint32_t>(w)};
}

// A pak init that finds a rumble motor's accessory, so the start-up probe
// sets the rumble bits.
void pak_init_finds_rumble(uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result(ctx, 10); }

// Cases that start the manager call pads() first, because start-up already records which ports are
// present and which have an accessory.
class SerialManager : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::GuestHarness::boot_sections(translated_sections().desc, translated_sections().extra);
    }
    // Two standard controllers with an accessory kind each, the others absent.
    FakePads& pads(uint32_t pak0 = 0, uint32_t pak1 = 0) {
        FakePads& p = game_test::install_fake_pads();
        // Device and accessory kind come first, then whether reads are answered; the zeros leave
        // buttons and stick at rest. Cases change these fields later through the returned
        // reference.
        p.ports[0] = {1, pak0, true, 0, 0, 0};
        p.ports[1] = {1, pak1, true, 0, 0, 0};
        return p;
    }
    test_support::GuestHarness h;
};

// Port 2 is absent and port 3 is present but silent, so the first retrace has to add a sample to a
// ring whether or not its port answered.
TEST_F(SerialManager, EveryRetraceReadsAllFourPortsIntoTheirRings) {
    FakePads& p = pads();
    p.ports[3] = {1, 0, false};  // present, but its reads go unanswered
    p.ports[0].buttons = button::a;
    p.ports[0].x = 1.0f;
    p.ports[1].buttons = button::right | button::start;
    p.ports[1].y = -1.0f;
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        game_test::start_serial_manager(rdram, ctx);
        EXPECT_EQ(read_u32(rdram, si_globals::manager), m);
        // The scheduler's client word points at the record inside the manager, and that record's
        // word at +4 names the client queue. This is the link by which the scheduler reaches the
        // manager.
        EXPECT_EQ(read_u32(rdram, 0x8010BBA0 + 0x260), m + si::scheduler_client);
        EXPECT_EQ(read_u32(rdram, m + si::scheduler_client + 4), m + si::client_queue);
        EXPECT_EQ(read_u16(rdram, m + si::init_marker), 5u);
        EXPECT_EQ(read_u8(rdram, m + si::port_count), 4u);
        // One bit per port: 0x0B is binary 1011, so ports 0, 1 and 3. Port 3 counts as present
        // although its reads go unanswered.
        EXPECT_EQ(read_u8(rdram, m + si::presence), 0x0Bu);
        EXPECT_EQ(read_u16(rdram, m + si::status_records), 5u);          // port 0: a standard controller
        // Status records are 4 bytes each, with the type in the first two and the error number in
        // the last. Port 2's record starts at 8, which puts its error byte at 11.
        EXPECT_EQ(read_u8(rdram, m + si::status_records + 4 * 2 + 3), 8u);  // port 2: no answer
        EXPECT_EQ(read_u16(rdram, m + si::status_bits), 0u);  // the runtime's pak answer sets no rumble bit

        game_test::retrace(rdram);
        EXPECT_EQ(p.polls, 1);
        for (uint32_t c = 0; c < 4; ++c) {
            EXPECT_EQ(static_cast<int32_t>(portrt::call(rdram, ctx, input_ring_count, ring(rdram, c).addr()).v0), 1)
                << c;
        }
        EXPECT_EQ(last_sample(rdram, 0).buttons(), button::a);
        // Full deflection of 1.0 arrives as 82 and -1.0 as -82, not as the limits of a signed
        // byte.
        EXPECT_EQ(last_sample(rdram, 0).stick_x(), 82);
        EXPECT_EQ(last_sample(rdram, 1).buttons(), button::right | button::start);
        EXPECT_EQ(last_sample(rdram, 1).stick_y(), -82);
        EXPECT_EQ(last_sample(rdram, 2).buttons(), 0u);  // the read records as they were

        // Two more retraces with B held bring the count from 1 to 3: a held button gives one
        // sample per retrace, not one per press.
        p.ports[0].buttons = button::b;
        game_test::retrace(rdram);
        game_test::retrace(rdram);
        EXPECT_EQ(static_cast<int32_t>(portrt::call(rdram, ctx, input_ring_count, ring(rdram, 0).addr()).v0), 3);
        EXPECT_EQ(last_sample(rdram, 0).buttons(), button::b);
        EXPECT_EQ(last_sample(rdram, 3).buttons(), 0u);
    });
}

// The body steps no retrace itself. Each blocking call waits for the manager, and the retraces
// that serve it arrive while the thread waits.
TEST_F(SerialManager, BlockingRequestsAreServedAtTheNextRetrace) {
    FakePads& p = pads(0, 0);
    game_test::run_game_thread(
        h.rdram(),
        [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
            game_test::start_serial_manager(rdram, ctx);
            // Start-up found no accessory in port 1, hence status 0. After the ports change below,
            // the query refreshes the records before they are read again.
            EXPECT_EQ(portrt::call(rdram, ctx, si_controller_status, m, 1u).v0, 0u);
            p.ports[1].pak = 2;  // an accessory goes in
            p.ports[2].device = 1;
            portrt::call(rdram, ctx, si_controllers_query, m);
            EXPECT_EQ(portrt::call(rdram, ctx, si_controller_status, m, 1u).v0, 1u);
            EXPECT_EQ(portrt::call(rdram, ctx, si_controller_type, m, 2u).v0, 5u);
            EXPECT_EQ(portrt::call(rdram, ctx, si_controller_errno, m, 0x102u).v0, 0u);  // the channel is a byte
            // Port 2 now answers as a controller, yet the mask still shows just ports 0 and 1 from
            // start-up, so it cannot be used to notice a controller plugged in later.
            EXPECT_EQ(read_u8(rdram, m + si::presence), 0x03u);  // only controller init writes the pattern

            // Every accessory call fails with the runtime's answer 1.
            EXPECT_EQ(portrt::call(rdram, ctx, si_pak_request_type0, m, 1u).v0, 0x1Fu);
            // A failed result carries the pak answer above a low 0xF: 1 gives 0x1F, 2 gives 0x2F
            // and 11 gives 0xBF.
            EXPECT_EQ(portrt::call(rdram, ctx, si_pak_request_type6, m, 1u).v0, 0x1Fu);
            EXPECT_EQ(portrt::call(rdram, ctx, si_pak_request_type1, m, 3u, 16u, 0u, buffer, 1u).v0, 0x1Fu);
            EXPECT_EQ(portrt::call(rdram, ctx, si_pak_request_type3, m, buffer, 1u).v0, 0x1Fu);
            EXPECT_EQ(portrt::call(rdram, ctx, si_pak_request_type7, m, buffer, 2u, 1u).v0, 0x1Fu);
            // Free space keeps whatever the result word held: nothing writes it.
            portrt::write_u32(rdram, m + si::pak_request + SiPakRequest::result_offset, 0x1234);
            // The planted 0x1234 coming back shows that the return value is read from the result
            // word in the manager's pak request, not taken from the pak answer.
            EXPECT_EQ(portrt::call(rdram, ctx, si_pak_request_type9, m, 0u, 1u).v0, 0x1234u);
            EXPECT_EQ(portrt::call(rdram, ctx, si_adapter_init_request, m, 1u).v0, 0x1Fu);
            EXPECT_EQ(portrt::call(rdram, ctx, si_adapter_request_type1, m, 1u).v0, 0x1Fu);
            EXPECT_EQ(portrt::call(rdram, ctx, si_rumble_init_request, m, 1u).v0, 0xBFu);  // motor: wrong accessory (11)
            // Each blocking request has taken its own reply. One left behind could be picked up by
            // a later request as its answer.
            EXPECT_EQ(queued(rdram, si::reply_queue), 0);
        },
        std::chrono::seconds(20), true);
}

TEST_F(SerialManager, RumblePatternsTickOncePerRetrace) {
    FakePads& p = pads(1, 0);
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        // Patched before the manager starts, because the rumble bits come from the start-up probe.
        // Patched afterwards, the bit would still be clear and the requests below would be
        // dropped.
        test_support::patch_for_process(portrt::pak_stub_portrt, pak_init_finds_rumble);
        game_test::start_serial_manager(rdram, ctx);
        // The replacement answers 10 whichever channel asks, so the clear bit 1 comes from the
        // empty port and not from the answer.
        ASSERT_EQ(read_u16(rdram, m + si::status_bits), 0x0001u);  // channel 1 has no accessory
        // Steps the retraces and returns one entry for each. The log is cleared before every step,
        // so entry i holds just the motor calls of that retrace, and an empty entry means the
        // motor was left as it was.
        auto run = [&](int retraces) {
            std::vector<Rumble> seen;
            for (int i = 0; i < retraces; ++i) {
                p.rumble.clear();
                game_test::retrace(rdram);
                seen.push_back(p.rumble);
            }
            return seen;
        };
        // A switch of the motor is sent twice within one retrace, while the end of a pattern sends
        // a single off, so the two kinds of off can be told apart.
        const Rumble on = {{0, true}, {0, true}}, off = {{0, false}, {0, false}}, off_once = {{0, false}}, none;

        // Start and stop with no pattern given: the motor follows them alone.
        portrt::call(rdram, ctx, si_rumble_start_request, m, 0u);
        EXPECT_EQ(run(3), (std::vector<Rumble>{on, none, none}));
        portrt::call(rdram, ctx, si_rumble_stop_request, m, 0u);
        EXPECT_EQ(run(2), (std::vector<Rumble>{off, none}));

        // On for 3 retraces, off for 2, then the double zero switches the motor off and ends it.
        const uint8_t ends[4] = {3, 2, 0, 0};
        portrt::copy_to_guest(rdram, pattern_addr, ends, 4);
        // Count 0 makes the entries run up to a zero instead of a given length. Entries are
        // durations in retraces, on and off by turns, starting with on.
        portrt::call(rdram, ctx, si_rumble_pattern_request, m, 0u, 0u, pattern_addr);
        // On at step 0, off at step 3 and the closing off at step 5, which is 3 + 2. The three
        // empty steps after it show that the pattern does not start over.
        EXPECT_EQ(run(9), (std::vector<Rumble>{on, none, none, off, none, off_once, none, none, none}));
        EXPECT_EQ(read_u8(rdram, si_globals::rumble_running), 0u);

        // A single zero repeats the pattern.
        const uint8_t repeats[4] = {2, 1, 0, 1};
        portrt::copy_to_guest(rdram, pattern_addr, repeats, 4);
        portrt::call(rdram, ctx, si_rumble_pattern_request, m, 0u, 0u, pattern_addr);
        // One round lasts 2 + 1 = 3 retraces, so on falls at steps 0, 3 and 6 and off at 2 and 5.
        // The 1 after the zero keeps it from reading as the double zero that ends a pattern.
        EXPECT_EQ(run(7), (std::vector<Rumble>{on, none, off, on, none, off, on}));

        // A counted pattern of two entries alternates until a stop.
        const uint8_t counted[2] = {4, 4};
        portrt::copy_to_guest(rdram, pattern_addr, counted, 2);
        portrt::call(rdram, ctx, si_rumble_pattern_request, m, 0u, 2u, pattern_addr);
        // With a count of 2 no closing zero is needed. Each entry lasts 4 retraces, so on falls at
        // steps 0 and 8 and off at 4 and 12.
        EXPECT_EQ(run(13), (std::vector<Rumble>{on, none, none, none, off, none, none, none, on, none, none, none, off}));
        portrt::call(rdram, ctx, si_rumble_stop_request, m, 0u);
        // The motor was already off since the last step above, and the stop still sends its off.
        // Left running, the pattern would switch on again at the fourth of these six steps, so the
        // empty ones show that the stop ended it.
        EXPECT_EQ(run(6), (std::vector<Rumble>{off, none, none, none, none, none}));
    });
}

// An accessory in the port is not enough: the requests depend on the rumble bit that the start-up
// probe sets. With the bit clear they are dropped before they reach the queue.
TEST_F(SerialManager, RumbleRequestsNeedAMotor) {
    FakePads& p = pads(1, 0);  // the runtime's pak answer: the probe finds nothing
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        game_test::start_serial_manager(rdram, ctx);
        const uint8_t pattern[2] = {2, 2};
        portrt::copy_to_guest(rdram, pattern_addr, pattern, 2);
        portrt::call(rdram, ctx, si_rumble_pattern_request, m, 0u, 2u, pattern_addr);
        portrt::call(rdram, ctx, si_rumble_start_request, m, 0u);
        EXPECT_EQ(queued(rdram, si::rumble_queue), 0);
        // Five retraces outlast both entries of the pattern, 2 + 2, so a switch on or off would
        // have shown up by then.
        for (int i = 0; i < 5; ++i) game_test::retrace(rdram);
        EXPECT_TRUE(p.rumble.empty());
    });
}

// A blocking request that could not be posted is never served: it returns
// a failed result at once instead of waiting for a reply that never comes.
TEST_F(SerialManager, DroppedBlockingRequestDoesNotWait) {
    pads(1, 0);
    game_test::run_game_thread(
        h.rdram(),
        [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
            test_support::patch_for_process(portrt::pak_stub_portrt, pak_init_finds_rumble);
            game_test::start_serial_manager(rdram, ctx);
            // No retrace is stepped in this case, so the manager takes nothing off the queue.
            // Eight starts fill it, and the request after them finds no room.
            for (int i = 0; i < 8; ++i) portrt::call(rdram, ctx, si_rumble_start_request, m, 0u);
            EXPECT_EQ(queued(rdram, si::rumble_queue), 8);
            // This is the same value that a pak answer of 1 gives, so a caller cannot tell a
            // dropped request from a failed pak call by the result.
            EXPECT_EQ(portrt::call(rdram, ctx, si_rumble_init_request, m, 0u).v0, 0x1Fu);
            EXPECT_EQ(queued(rdram, si::rumble_queue), 8);
        },
        std::chrono::seconds(10));
}

TEST_F(SerialManager, EepromRequestsWithoutSetUpDoNothing) {
    pads();
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        game_test::start_serial_manager(rdram, ctx);
        portrt::fill_guest(rdram, buffer, 0x5A, 64);
        portrt::call(rdram, ctx, si_eeprom_write_request, m, buffer);
        portrt::call(rdram, ctx, si_eeprom_read_request, m, buffer);
        // Without the set-up the cache pointer stays 0, and both requests return before they post
        // a message or raise a busy flag. With nothing queued, no later retrace would clear a flag
        // raised here.
        EXPECT_EQ(queued(rdram, si::eeprom_queue), 0);
        EXPECT_EQ(read_u8(rdram, m + si::eeprom_read_busy), 0u);
        EXPECT_EQ(read_u8(rdram, m + si::eeprom_write_busy), 0u);
        EXPECT_EQ(read_u32(rdram, m + si::eeprom_cache), 0u);
    });
}

// One EEPROM transfer as the doubles log it, by its 8-byte block number. The defaulted comparison
// lets whole logs be compared, so order and count matter as well.
struct EepromCall {
    bool write;
    uint32_t block;
    bool operator==(const EepromCall&) const = default;
};
// Shared by both doubles, so that reads and writes keep their common order.
std::vector<EepromCall> g_eeprom;
// Logs the block from argument 1 and reports success. The data is dropped, so a later read does
// not return what was written.
void eeprom_write_double(uint8_t*, portrt::RegisterContext* ctx) {
    g_eeprom.push_back({true, portrt::arg_u32(ctx, 1)});
    portrt::set_result(ctx, 0);
}
// Fills the 8 bytes at the destination with the block's own number, so that a byte tells which
// block it came from. The cast loses nothing for blocks 0 to 255, the range used here.
void eeprom_read_double(uint8_t* rdram, portrt::RegisterContext* ctx) {
    g_eeprom.push_back({false, portrt::arg_u32(ctx, 1)});
    portrt::fill_guest(rdram, portrt::arg_u32(ctx, 2), static_cast<uint8_t>(portrt::arg_u32(ctx, 1)), 8);
    portrt::set_result(ctx, 0);
}

// Nothing in the game sets the EEPROM up; when something does, its
// transfers finish without a serial message and the manager goes on.
TEST_F(SerialManager, EepromSetUpWritesDirtyBlocksAndReadsAll) {
    pads();
    // Chosen before the set-up runs, which then records a capacity of 2048 bytes: 256 blocks of 8.
    portrt::set_running_save_type(portrt::SaveType::All);
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        game_test::start_serial_manager(rdram, ctx);
        test_support::patch_for_process(portrt::osEepromWrite_portrt, eeprom_write_double);
        test_support::patch_for_process(portrt::osEepromRead_portrt, eeprom_read_double);
        portrt::call(rdram, ctx, si_eeprom_setup, m);
        ASSERT_EQ(read_u32(rdram, si_globals::eeprom_capacity), 2048u);
        EXPECT_EQ(read_u16(rdram, m + si::status_bits) & si::eeprom_bit, si::eeprom_bit);

        portrt::fill_guest(rdram, buffer, 0, 2048);
        // One changed byte is enough to make a block dirty, wherever it lies: byte 31 is the last
        // of block 3 and byte 1600 the first of block 200. The other blocks stay zero, match the
        // cache and are not written.
        portrt::write_u8(rdram, buffer + 8 * 3 + 7, 1);
        portrt::write_u8(rdram, buffer + 8 * 200, 1);
        portrt::call(rdram, ctx, si_eeprom_write_request, m, buffer);
        // The request only queues the work; the flag stays up until a retrace has carried it out.
        EXPECT_EQ(read_u8(rdram, m + si::eeprom_write_busy), 1u);
        game_test::retrace(rdram);
        // The log has not been cleared since the set-up, so this also shows that the set-up makes
        // no transfer of its own.
        EXPECT_EQ(g_eeprom, (std::vector<EepromCall>{{true, 3}, {true, 200}}));
        EXPECT_EQ(read_u8(rdram, m + si::eeprom_write_busy), 0u);

        g_eeprom.clear();
        portrt::call(rdram, ctx, si_eeprom_read_request, m, buffer);
        game_test::retrace(rdram);
        EXPECT_EQ(g_eeprom.size(), 256u);
        EXPECT_EQ(read_u8(rdram, m + si::eeprom_read_busy), 0u);
        const uint32_t cache = read_u32(rdram, m + si::eeprom_cache);
        // The data lands in the cache as well as in the caller's buffer. Byte 8 * 77 + 5 = 621
        // belongs to block 77 and so reads 77; block 255 starts at byte 2040 of the buffer.
        EXPECT_EQ(read_u8(rdram, cache + 8 * 77 + 5), 77u);
        EXPECT_EQ(read_u8(rdram, buffer + 8 * 255), 255u);
    });
}

// The settings block's load waits for the manager through the game loop's
// queue, so the retraces that reach the manager while the game thread waits
// carry out the read and then the write of every block.
TEST_F(SerialManager, EepromSettingsLoadWaitsWhileTheManagerServesItsRequests) {
    pads();
    portrt::set_running_save_type(portrt::SaveType::All);
    game_test::run_game_thread(
        h.rdram(),
        [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
            game_test::start_serial_manager(rdram, ctx);
            test_support::patch_for_process(portrt::osEepromWrite_portrt, eeprom_write_double);
            test_support::patch_for_process(portrt::osEepromRead_portrt, eeprom_read_double);
            portrt::call(rdram, ctx, si_eeprom_setup, m);
            ASSERT_EQ(read_u32(rdram, si_globals::eeprom_capacity), 2048u);
            // No game loop runs here, so its queue is created and registered with the scheduler by
            // hand. The load below waits on that queue and needs both steps done first.
            portrt::call(rdram, ctx, hostos::create_message_queue_portrt, boot_memory::game_queue,
                         boot_memory::game_queue_messages, boot_memory::game_queue_capacity);
            portrt::call(rdram, ctx, sched_add_client, 0x8010BBA0u, boot_memory::game_client, boot_memory::game_queue);
            g_eeprom.clear();

            // 0x5A occurs nowhere in the image expected at the end, so a byte that the load left
            // untouched would show.
            portrt::fill_guest(rdram, buffer, 0x5A, 2048);
            portrt::call(rdram, ctx, eeprom_settings_load, buffer, m);

            // Block k reads as k, so the marker is missing: the block is set up afresh and written whole.
            std::vector<EepromCall> expected;
            // The reads all come before the first write. Block 0 reads as zeros and is zero in the
            // fresh image too, yet its write is expected, so this write is not narrowed to blocks
            // whose bytes changed.
            for (uint32_t k = 0; k < 256; ++k) expected.push_back({false, k});
            for (uint32_t k = 0; k < 256; ++k) expected.push_back({true, k});
            EXPECT_EQ(g_eeprom, expected);
            EXPECT_EQ(read_u8(rdram, m + si::eeprom_read_busy), 0u);
            EXPECT_EQ(read_u8(rdram, m + si::eeprom_write_busy), 0u);
            std::vector<uint8_t> image(2048);
            portrt::copy_from_guest(rdram, buffer, image.data(), image.size());
            std::vector<uint8_t> fresh(2048, 0);
            // The marker is the letter i at byte 2046, in the last block, 2040 to 2047. The read
            // double fills that block with 255, so the load does not find it.
            fresh[2046] = 'i';
            EXPECT_EQ(image, fresh);
        },
        std::chrono::seconds(20), true);
}

// The adapter pak: a pak whose status, bank writes and transfers succeed
// unless told otherwise.
struct AdapterCall {
    uint32_t kind;  // 0 raw write, 1 transfer
    // For a raw write, value is the first data byte; for a transfer it is the guest address of the
    // buffer.
    uint32_t address, size, value;
    bool operator==(const AdapterCall&) const = default;
};
std::vector<AdapterCall> g_adapter;
// Index in g_adapter of the call to refuse; -1 refuses none.
int g_fail_at = -1;
// Called after the double has logged its call, so the current index is size - 1. With g_fail_at at
// 1 the second logged call gets 2; with -1 the size would have to be 0, which cannot be after a
// push.
uint32_t adapter_answer() { return static_cast<int>(g_adapter.size()) == g_fail_at + 1 ? 2 : 0; }
void adapter_raw_write_double(uint8_t* rdram, portrt::RegisterContext* ctx) {
    g_adapter.push_back({0, portrt::arg_u32(ctx, 2), portrt::stack_arg_u32(rdram, ctx, 4),
                         read_u8(rdram, portrt::arg_u32(ctx, 3))});
    portrt::set_result(ctx, adapter_answer());
}
// Logs the buffer address rather than any data, so that a split transfer can be checked for moving
// on by the right amount. No bytes are copied.
void adapter_transfer_double(uint8_t* rdram, portrt::RegisterContext* ctx) {
    g_adapter.push_back({1, portrt::arg_u32(ctx, 2), portrt::stack_arg_u32(rdram, ctx, 4), portrt::arg_u32(ctx, 3)});
    portrt::set_result(ctx, adapter_answer());
}
// Every pak call of the game reaches the one shared replacement, so the
// adapter answers its calls in the order a request makes them: power-on
// (answer ignored), status (0), register writes and transfers (logged).
enum class AdapterOp { power, status, raw_write, transfer };
// Answers still to be given, in call order. A case fills it before a request and expects it to be
// empty afterwards, so a missing pak call is noticed as well as a surplus one.
std::deque<AdapterOp> g_adapter_ops;
void adapter_call(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // Taking the front of an empty deque is undefined, so a surplus call is reported and answered
    // with a failure instead.
    if (g_adapter_ops.empty()) {
        ADD_FAILURE() << "a pak call after the expected ones";
        portrt::set_result(ctx, 1);
        return;
    }
    const AdapterOp op = g_adapter_ops.front();
    g_adapter_ops.pop_front();
    switch (op) {
        case AdapterOp::power: portrt::set_result(ctx, 1); break;
        case AdapterOp::status: portrt::set_result(ctx, 0); break;
        case AdapterOp::raw_write: adapter_raw_write_double(rdram, ctx); break;
        case AdapterOp::transfer: adapter_transfer_double(rdram, ctx); break;
    }
}

TEST_F(SerialManager, AdapterTransfersSplitAtBankEnds) {
    pads();
    game_test::run_game_thread(
        h.rdram(),
        [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
            game_test::start_serial_manager(rdram, ctx);
            test_support::patch_for_process(portrt::pak_stub_portrt, adapter_call);
            // 255 matches no bank used by the cases, so the first one has to select its bank
            // before it transfers.
            portrt::fill_guest(rdram, si_globals::adapter_bank, 0xFF, 4);
            struct Case {
                const char* what;
                uint32_t address, size;
                int fail_at;
                uint32_t result;
                std::vector<AdapterCall> calls;
            };
            // The order of the cases matters: each starts with the bank that the one before left
            // selected.
            const Case cases[] = {
                {"split", 2 * 0x2000 + 0x1F00, 0x300, -1, 0,
                 {{0, 0x4000, 32, 2}, {1, 0xBF00, 0x100, buffer}, {0, 0x4000, 32, 3}, {1, 0xA000, 0x200, buffer + 0x100}}},
                {"same bank again", 3 * 0x2000 + 0x10, 0x20, -1, 0, {{1, 0xA010, 0x20, buffer}}},
                {"second bank refused", 3 * 0x2000 + 0x1FF0, 0x20, 1, 0x2F,
                 {{1, 0xBFF0, 0x10, buffer}, {0, 0x4000, 32, 4}}},
            };
            // An address is split into banks of 0x2000, reached through a window at 0xA000. In the
            // first case 0x5F00 is bank 2, offset 0x1F00: 0x100 bytes from 0xBF00 reach the bank's
            // end, and the other 0x200 start at 0xA000 in bank 3. The second case is in bank 3
            // already and selects nothing. The third moves 0x10 bytes, then is refused bank 4 and
            // returns 0x2F.
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                g_adapter.clear();
                g_fail_at = c.fail_at;
                // One status check opens each request and the logged calls follow in order. The
                // status check is not logged, so this queue is what accounts for it.
                g_adapter_ops = {AdapterOp::status};
                for (const AdapterCall& call : c.calls) {
                    g_adapter_ops.push_back(call.kind == 0 ? AdapterOp::raw_write : AdapterOp::transfer);
                }
                EXPECT_EQ(portrt::call(rdram, ctx, si_adapter_read_request, m, 0u, c.address, buffer, c.size).v0,
                          c.result);
                EXPECT_EQ(g_adapter, c.calls);
                EXPECT_TRUE(g_adapter_ops.empty()) << g_adapter_ops.size() << " expected pak calls not made";
                EXPECT_EQ(queued(rdram, si::reply_queue), 0);  // one reply, taken
            }
            EXPECT_EQ(read_u8(rdram, si_globals::adapter_bank), 3u);  // the refused bank was not kept

            // Start-up of the adapter: enable, power-up bytes, no bank selected.
            const std::deque<AdapterOp> start_up = {AdapterOp::power, AdapterOp::status, AdapterOp::raw_write,
                                                    AdapterOp::raw_write, AdapterOp::status};
            g_adapter.clear();
            g_fail_at = -1;
            g_adapter_ops = start_up;
            EXPECT_EQ(portrt::call(rdram, ctx, si_adapter_request_type2, m, 0u).v0, 0u);
            EXPECT_EQ(g_adapter, (std::vector<AdapterCall>{{0, 0x6000, 32, 1}, {0, 0x0000, 32, 0x0A}}));
            EXPECT_TRUE(g_adapter_ops.empty());
            // The bank goes from 3 back to 255, so a later transfer has to select its bank again,
            // even bank 3.
            EXPECT_EQ(read_u8(rdram, si_globals::adapter_bank), 255u);
            g_adapter.clear();
            g_adapter_ops = start_up;
            EXPECT_EQ(portrt::call(rdram, ctx, si_adapter_request_type4, m, 0u).v0, 0u);
            // The steps are those of type 2 except for the first write, which puts 0 at 0x5000
            // instead of 1 at 0x6000.
            EXPECT_EQ(g_adapter, (std::vector<AdapterCall>{{0, 0x5000, 32, 0}, {0, 0x0000, 32, 0x0A}}));
            EXPECT_TRUE(g_adapter_ops.empty());
        },
        std::chrono::seconds(20), true);
}

TEST_F(SerialManager, AccessoryMenuChecks) {
    struct Case {
        const char* what;
        uint32_t pak;
        bool alt;
        uint8_t icon;
        bool return_page;
    };
    // No accessory and a rumble pak both give icon 240; what separates them is whether page 3 is
    // kept as the page to return to. In these rows the second form changes only the byte at 0x60.
    const Case cases[] = {
        {"no accessory", 0, false, 240, false},  {"rumble pak", 1, false, 240, true},
        {"other accessory", 2, false, 237, true}, {"rumble pak, second form", 1, true, 240, true},
        {"none, second form", 0, true, 240, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pads(c.pak, 0);
        game_test::run_game_thread(
            h.rdram(),
            [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
                game_test::start_serial_manager(rdram, ctx);
                constexpr uint32_t item = 0x80520000;
                portrt::write_u32(rdram, 0x800D3D00, 3);
                // Cleared first, so that a 3 found here afterwards can only have been put there by
                // the check.
                portrt::write_u32(rdram, 0x800D3D10, 0);
                portrt::call(rdram, ctx, c.alt ? accessory_menu_check_alt : accessory_menu_check, item);
                EXPECT_EQ(read_u8(rdram, item + 0x5D), c.icon);
                EXPECT_EQ(read_u8(rdram, item + 0x60), c.alt ? 251u : 254u);
                EXPECT_EQ(read_u32(rdram, 0x800D3D00), 8u);
                EXPECT_EQ(read_u32(rdram, 0x800D3D10), c.return_page ? 3u : 0u);
                EXPECT_EQ(read_u16(rdram, 0x800D4498), 0x0201u);
            },
            std::chrono::seconds(20), true);
    }
}

// These functions need no manager or game thread, so the harness calls them directly.
TEST_F(SerialManager, MenuActionsAndItemResets) {
    constexpr uint32_t item = 0x80520000;
    h.call(accessory_menu_action_2, item);
    EXPECT_EQ(read_u8(h.rdram(), 0x800D3CF0), 2u);
    h.call(accessory_menu_action_5, item);
    EXPECT_EQ(read_u8(h.rdram(), 0x800D3CF0), 5u);
    for (const bool b : {false, true}) {
        // Set anew in both rounds, because the reset copies the old page, 6, to 0x800D3D10 and
        // leaves 8 here.
        portrt::write_u32(h.rdram(), 0x800D3D00, 6);
        h.call(b ? accessory_item_reset_b : accessory_item_reset_a, item);
        EXPECT_EQ(read_u8(h.rdram(), item + 0x60), b ? 255u : 250u);
        EXPECT_EQ(read_u8(h.rdram(), item + 0x5D), b ? 254u : 253u);
        EXPECT_EQ(read_u32(h.rdram(), 0x800D3D10), 6u);
        EXPECT_EQ(read_u32(h.rdram(), 0x800D3D00), 8u);
        EXPECT_EQ(read_u16(h.rdram(), 0x800D4498), 0x0201u);
    }
}

}  // namespace
