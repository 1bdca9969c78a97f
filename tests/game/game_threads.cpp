/*
 * Runs a test body as a guest thread in a child process and supplies doubles for cartridge DMA,
 * pad input, scheduler registration and the frame wait. run_game_thread hands the body and a
 * semaphore through globals to the root thread, which starts an idle thread at priority 0, calls
 * the body and signals the waiting host. The DMA doubles copy at once, log a Transfer and post the
 * completion message before they return. start_serial_manager sets up the scheduler record and
 * client list that retrace uses, so it has to run before the first retrace.
 */
#include "game_threads.hpp"

#include <gtest/gtest.h>

#include <concurrentqueue.h>
#include <lightweightsemaphore.h>

#include <thread>

#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/input_ring.hpp"
#include "game/scheduler.hpp"
#include "game/si_manager.hpp"
#include "hostos/callbacks.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "portrt/functions.hpp"
#include "portrt/guest_call.hpp"
#include "portrt/memory.hpp"
#include "portrt/pi.hpp"
#include "portrt/rom.hpp"
#include "support/function_patch.hpp"
#include "support/isolated.hpp"

namespace game_test {

namespace {

constexpr uint32_t root_entry = 0x80010000, idle_entry = 0x80010020;
constexpr uint32_t root_record = 0x80400000, idle_record = 0x80400200;
constexpr uint32_t root_stack = 0x80418000, idle_stack = 0x80420000;

constexpr uint32_t scheduler = 0x8010BBA0;  // its first s16 is the retrace kind, 1
// The same word that add_client_double reaches as sc + 0x260; the two offsets must stay equal or
// retrace walks the wrong list.
constexpr uint32_t client_list = scheduler + 0x260;

// Both point at objects owned by the run_game_thread call, and are set before the root thread is
// started because its entry receives only rdram and a context.
const GameBody* g_body = nullptr;
moodycamel::LightweightSemaphore* g_done = nullptr;

void idle_thread(uint8_t* rdram, portrt::RegisterContext*) { hostos::idle_loop(rdram); }

// At priority 0 this gets its turn when the game threads wait. Each pass sends a retrace, takes in
// externally posted messages such as DMA completions, then lets a thread that has become ready
// run.
void retrace_idle_thread(uint8_t* rdram, portrt::RegisterContext*) {
    for (;;) {
        retrace(rdram);
        hostos::dequeue_external_messages(rdram);
        hostos::check_running_queue(rdram);
        std::this_thread::yield();
    }
}
bool g_idle_retraces = false;

void root_thread(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // Both idle variants share one guest entry address, so the choice has to be registered before
    // the idle thread is created.
    portrt::set_function_at_vram(idle_entry, g_idle_retraces ? retrace_idle_thread : idle_thread);
    hostos::create_thread(rdram, idle_record, 99, idle_entry, 0, idle_stack, 0);
    hostos::start_thread(rdram, idle_record);
    (*g_body)(rdram, ctx);
    g_done->signal();
    hostos::idle_loop(rdram);
}


FakePads g_pads;
void pads_poll() { ++g_pads.polls; }
// A port that does not answer leaves the three outputs untouched. The port indexes the array
// directly, so it must be 0 to 3.
bool pads_get_input(int port, uint16_t* buttons, float* x, float* y) {
    const FakePads::Port& p = g_pads.ports[port];
    if (!p.answers) return false;
    *buttons = p.buttons;
    *x = p.x;
    *y = p.y;
    return true;
}
void pads_set_rumble(int port, bool on) { g_pads.rumble.emplace_back(port, on); }
hostos::ConnectedDeviceInfo pads_info(int port) { return {g_pads.ports[port].device, g_pads.ports[port].pak}; }

// a0 scheduler, a1 client record, a2 queue: linked at the head of the list.
void add_client_double(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t sc = portrt::arg_u32(ctx, 0), client = portrt::arg_u32(ctx, 1);
    portrt::write_u32(rdram, client + 4, portrt::arg_u32(ctx, 2));
    // The old head is saved in the new record before the head word is overwritten; in the other
    // order the rest of the list would be lost.
    portrt::write_u32(rdram, client, portrt::read_u32(rdram, sc + 0x260));
    portrt::write_u32(rdram, sc + 0x260, client);
}

std::vector<uint8_t> g_sram(0x8000);
std::vector<Transfer> g_transfers;
int g_wait_frames = 0;

void finish_transfer(uint32_t queue) { hostos::enqueue_external_message(queue, 0, false, hostos::MessageSource::pi_dma); }

void sram_transfer(uint8_t* rdram, uint32_t cart, uint32_t ram, uint32_t size, uint32_t direction) {
    const uint32_t offset = cart - 0x08000000;
    // Stops at the end of the SRAM image: 4 bytes at cartridge address 0x08007FFE move only two,
    // while the log still shows size 4.
    for (uint32_t i = 0; i < size && offset + i < g_sram.size(); ++i) {
        if (direction == 0) {
            portrt::write_u8(rdram, ram + i, g_sram[offset + i]);
        } else {
            g_sram[offset + i] = portrt::read_u8(rdram, ram + i);
        }
    }
}

// a0 block, a1 priority, a2 direction, a3 cartridge address, +0x10 RAM, +0x14 size, +0x18 queue.
void start_dma_double(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // Replaces the top four address bits with the ROM base: both 0x00012340 and 0xB0012340 become
    // 0x10012340.
    const uint32_t cart = (portrt::arg_u32(ctx, 3) & 0x0FFFFFFF) | 0x10000000;
    const uint32_t ram = portrt::stack_arg_u32(rdram, ctx, 4), size = portrt::stack_arg_u32(rdram, ctx, 5);
    g_transfers.push_back({cart, ram, size, portrt::arg_u32(ctx, 2)});
    portrt::do_rom_read(rdram, ram, cart, size);
    finish_transfer(portrt::stack_arg_u32(rdram, ctx, 6));
    portrt::set_result(ctx, 0);
}

// a0 handle, a1 block {+4 queue, +8 RAM, +0xC device, +0x10 size}, a2 direction.
void handle_dma_double(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t handle = portrt::arg_u32(ctx, 0), block = portrt::arg_u32(ctx, 1);
    // The handle supplies the device base and the mask drops the segment bits: offset 0x100 with
    // base 0xA8000000 gives 0x08000100, which sram_transfer turns back into offset 0x100.
    const uint32_t cart = (portrt::read_u32(rdram, block + 0xC) | portrt::read_u32(rdram, handle + 0xC)) & 0x1FFFFFFF;
    const uint32_t ram = portrt::read_u32(rdram, block + 8), size = portrt::read_u32(rdram, block + 0x10);
    const uint32_t direction = portrt::arg_u32(ctx, 2);
    g_transfers.push_back({cart, ram, size, direction});
    sram_transfer(rdram, cart, ram, size, direction);
    finish_transfer(portrt::read_u32(rdram, block + 4));
    portrt::set_result(ctx, 0);
}

void wait_frame_double(uint8_t*, portrt::RegisterContext*) { ++g_wait_frames; }

}  // namespace

void run_game_thread(uint8_t* rdram, const GameBody& body, std::chrono::milliseconds timeout, bool idle_retraces) {
    // The outer limit is ten seconds longer than the semaphore wait, so a stuck body is first
    // reported by the message below: with the default, after 20 s rather than 30 s.
    test_support::run_isolated(
        [&] {
            moodycamel::LightweightSemaphore done;
            g_body = &body;
            g_done = &done;
            g_idle_retraces = idle_retraces;
            portrt::set_function_at_vram(root_entry, root_thread);
            hostos::set_is_game_thread();
            hostos::create_thread(rdram, root_record, 6, root_entry, 0, root_stack, 10);
            hostos::start_thread(rdram, root_record);
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
            if (!done.wait(us)) ADD_FAILURE() << "the game thread did not finish within " << timeout.count() << " ms";
        },
        timeout + std::chrono::seconds(10));
}

std::ostream& operator<<(std::ostream& os, const Transfer& t) {
    return os << std::hex << "{cart 0x" << t.cart << ", ram 0x" << t.ram << ", size 0x" << t.size << ", "
              << (t.direction == 0 ? "read" : "write") << "}" << std::dec;
}

test_support::FunctionPatches install_cart_doubles() {
    test_support::FunctionPatches patches;
    patches.add(portrt::pi_start_dma_portrt, start_dma_double);
    patches.add(portrt::pi_handle_start_dma_portrt, handle_dma_double);
    return patches;
}

std::vector<uint8_t>& sram() { return g_sram; }
std::vector<Transfer>& transfers() { return g_transfers; }

FakePads& install_fake_pads() {
    // Assigning a fresh script clears the counters and the rumble log in place, so references from
    // earlier calls stay valid and see the reset.
    g_pads = FakePads{};
    hostos::set_input_callbacks({pads_poll, pads_get_input, pads_set_rumble, pads_info});
    return g_pads;
}

void start_serial_manager(uint8_t* rdram, portrt::RegisterContext* ctx) {
    using namespace game;
    test_support::patch_for_process(game::sched_add_client, add_client_double);
    portrt::write_u16(rdram, scheduler, 1);
    // Zero ends the list, so retrace finds just the clients registered from here on.
    portrt::write_u32(rdram, client_list, 0);
    portrt::call(rdram, ctx, heap_init, game_heap_start, game_heap_size);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t record = pad_record::of(i);
        portrt::write_u16(rdram, record + pad_record::channel, static_cast<uint16_t>(i));
        portrt::call(rdram, ctx, input_ring_create, record + pad_record::ring);
        portrt::write_u32(rdram, input_ring_table + 4 * i, record + pad_record::ring);
    }
    portrt::call(rdram, ctx, si_manager_init, si::manager, scheduler, input_ring_table, 4u);
    portrt::call(rdram, ctx, si_rumble_probe, si::manager);
    portrt::call(rdram, ctx, si_manager_start, si::manager, 5u, 11u);
}

// The serial manager first, as before any client joined; then every other
// client that joined the scheduler, as the scheduler sends a retrace to all.
void retrace(uint8_t* rdram) {
    const uint32_t manager_client = game::si::manager + game::si::scheduler_client;
    hostos::send_message(rdram, game::si::manager + game::si::client_queue, scheduler, 0);
    // The manager already had its message above, so its own record is skipped; otherwise one
    // retrace would reach it twice.
    for (uint32_t c = portrt::read_u32(rdram, client_list); c != 0; c = portrt::read_u32(rdram, c)) {
        if (c != manager_client) hostos::send_message(rdram, portrt::read_u32(rdram, c + 4), scheduler, 0);
    }
}

test_support::FunctionPatches install_wait_frame_double() {
    test_support::FunctionPatches patches;
    patches.add(game::wait_frame, wait_frame_double);
    return patches;
}
int wait_frame_calls() { return g_wait_frames; }

}  // namespace game_test
