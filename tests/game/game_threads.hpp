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

namespace game_test {

using GameBody = std::function<void(uint8_t* rdram, portrt::RegisterContext* ctx)>;

// Runs `body` on a game thread and fails the test when it has not returned
// within `timeout`. Expectations inside the body are the test's own.
void run_game_thread(uint8_t* rdram, const GameBody& body,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));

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
// the completion queue from the PI source. Installed in the function map.
void install_cart_doubles();
std::vector<uint8_t>& sram();
std::vector<Transfer>& transfers();

// A double of wait_frame that counts its calls.
void install_wait_frame_double();
int wait_frame_calls();

}  // namespace game_test
