#pragma once
// Game-thread scenarios for the game's system services. The test body runs
// as a game thread at the game thread's priority (10), with an idle thread
// below it, in a child process of its own; doubles stand in for the runtime's
// cartridge DMA and for the neighbours the services call.

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "portrt/context.hpp"
#include "support/function_patch.hpp"

namespace game_test {

using GameBody = std::function<void(uint8_t* rdram, portrt::RegisterContext* ctx)>;

// Runs `body` on a game thread and fails the test when it has not returned
// within `timeout`. Expectations inside the body are the test's own.
//
// With `idle_retraces`, the idle thread stands in for the scheduler's retrace
// whenever every game thread waits: it sends the retrace record to the serial
// manager's client queue, so a blocking serial request is served at the first
// retrace after it was made.
void run_game_thread(uint8_t* rdram, const GameBody& body,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20), bool idle_retraces = false);

// One cartridge transfer as the doubles saw it.
struct Transfer {
    uint32_t cart;       // cartridge address
    uint32_t ram;        // guest address
    uint32_t size;
    uint32_t direction;  // 0 read, 1 write
    bool operator==(const Transfer&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Transfer& t);

// Doubles of the PI start-DMA and handle-DMA replacements: ROM reads from
// portrt::get_rom, SRAM from sram(), each transfer logged, then message 0 to
// the completion queue from the PI source. In place while the result lives.
[[nodiscard]] test_support::FunctionPatches install_cart_doubles();
std::vector<uint8_t>& sram();
std::vector<Transfer>& transfers();

// The port's input callbacks, scripted: the device each port reports, what
// get_input answers, and the rumble calls received.
struct FakePads {
    struct Port {
        uint32_t device = 0, pak = 0;  // get_connected_device_info
        bool answers = false;          // get_input
        uint16_t buttons = 0;
        float x = 0, y = 0;
    };
    Port ports[4];
    std::vector<std::pair<int, bool>> rumble;  // set_rumble(port, on)
    int polls = 0;
};
// Installs the doubles of the input callbacks and returns their script.
FakePads& install_fake_pads();

// The game's serial manager as system start-up sets it up: the heap, the four
// PadRecords' input rings and their table, then init, rumble probe and start
// (id 5, priority 11). A double of the scheduler's client registration links
// the manager's client record. Call on a game thread of priority 10.
void start_serial_manager(uint8_t* rdram, portrt::RegisterContext* ctx);
// The scheduler's retrace message, sent without blocking from the running
// game thread: the manager (priority 11) serves it before this returns. Every
// other client linked into the scheduler's list gets it too.
void retrace(uint8_t* rdram);

// A double of wait_frame that counts its calls.
[[nodiscard]] test_support::FunctionPatches install_wait_frame_double();
int wait_frame_calls();

}  // namespace game_test
