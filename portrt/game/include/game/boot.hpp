#pragma once
// The game's start: the ROM entry, the boot routine, the init thread that
// creates the system threads, the reset thread, the game thread's start-up,
// the one-time system set-up and the assertion report; the fixed guest memory
// they use, the game's threads and the game loop's messages.

#include <cstdint>
#include <string_view>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// Fixed guest memory of the boot and frame code.
namespace boot_memory {
inline constexpr uint32_t z_buffer = 0x80000400;  // 400 x 300 x 16 bits, up to the code
inline constexpr uint32_t zeroed_start = 0x800E1F10;  // zeroed by the entry, up to the heap
inline constexpr uint32_t zeroed_end = 0x8012F7D0;
inline constexpr uint32_t frame_tasks = 0x800E1FA0;           // 2 SchedulerTasks
inline constexpr uint32_t frame_done_messages = 0x800E2070;   // 2 GameLoopMessages of 32 bytes
inline constexpr uint32_t rsp_stack = 0x800E21C0;             // 0x400
inline constexpr uint32_t rsp_stack_size = 0x400;
inline constexpr uint32_t rsp_yield_buffer = 0x800E25C0;      // 0xC00
inline constexpr uint32_t rsp_yield_buffer_size = 0xC00;
inline constexpr uint32_t rdp_output = 0x800E31C0;            // 0x20000
inline constexpr uint32_t rdp_output_end = 0x801031C0;
inline constexpr uint32_t game_thread_record = 0x801031C0;
inline constexpr uint32_t init_thread_record = 0x80103370;
inline constexpr uint32_t reset_thread_record = 0x80103520;
inline constexpr uint32_t boot_stack_top = 0x801056D0;
inline constexpr uint32_t game_thread_stack_top = 0x801076D0;
inline constexpr uint32_t init_thread_stack_top = 0x801096D0;
inline constexpr uint32_t reset_thread_stack_top = 0x8010B6D0;
inline constexpr uint32_t cart_dma_messages = 0x8010B6D0;     // 256 messages, for the cartridge-DMA manager
inline constexpr uint32_t cart_dma_queue = 0x8010BAD0;
inline constexpr uint32_t game_queue = 0x8010BB08;
inline constexpr uint32_t game_queue_messages = 0x8010BB20;
inline constexpr uint32_t game_queue_capacity = 32;
inline constexpr uint32_t scheduler = 0x8010BBA0;             // GameScheduler
inline constexpr uint32_t scheduler_stack_top = 0x8010DE28;
inline constexpr uint32_t game_client = 0x8010DE28;           // the game thread's SchedulerClient
inline constexpr uint32_t si_manager = 0x8010DE40;            // SiManager
inline constexpr uint32_t boot_queue_messages = 0x80110458;
inline constexpr uint32_t boot_queue = 0x80110558;
inline constexpr uint32_t boot_queue_capacity = 64;
inline constexpr uint32_t heap_start = 0x8012F7D0;
inline constexpr uint32_t heap_size = 0x21B530;               // up to the audio heap at 0x8034AD00
}  // namespace boot_memory

// `GameThreadId`: the ids of the game's threads.
namespace thread_id {
inline constexpr int32_t init = 1;
inline constexpr int32_t fault = 2;
inline constexpr int32_t audio = 3;
inline constexpr int32_t scheduler = 4;
inline constexpr int32_t serial = 5;
inline constexpr int32_t game = 6;
inline constexpr int32_t resource_loader = 17;  // never started
inline constexpr int32_t pi_dma = 20;
inline constexpr int32_t reset = 50;
}  // namespace thread_id

// Entries of the threads this code creates.
inline constexpr uint32_t init_thread_vram = 0x80049D78;
inline constexpr uint32_t reset_thread_vram = 0x80049C70;
inline constexpr uint32_t game_thread_vram = 0x8004A0A0;
inline constexpr uint32_t sched_thread_vram = 0x8005EE8C;
inline constexpr uint32_t game_boot_vram = 0x80049CE0;

// The reset-button event and the message the boot queue is registered with.
inline constexpr uint32_t reset_button_event = 14;
inline constexpr uint32_t reset_button_message = 777;

// `GameLoopMessage`: a game-queue message is the address of a record whose
// first halfword is its kind.
struct GameLoopMessage : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 32;
    GUEST_FIELD(int16_t, kind, 0x0)
};
namespace game_loop_kind {
inline constexpr int16_t retrace = 1;
inline constexpr int16_t frame_done = 2;
inline constexpr int16_t reset = 4;
}  // namespace game_loop_kind

// Controllers: one PadRecord and one input ring each.
inline constexpr uint32_t pad_channels = 4;

// Screen geometry words.
inline constexpr uint32_t screen_width = 0x800CFD50;
inline constexpr uint32_t screen_height = 0x800CFD54;
// `screen_rect`: the scissor's left, top, right and bottom words.
namespace screen_rect {
inline constexpr uint32_t left = 0x800CFD60;
inline constexpr uint32_t top = 0x800CFD64;
inline constexpr uint32_t right = 0x800CFD68;
inline constexpr uint32_t bottom = 0x800CFD6C;
}  // namespace screen_rect

// The detail line of the assertion report (game data): "file, line".
inline constexpr uint32_t assert_detail_format = 0x800DC090;

portrt::GuestFunction game_rom_entry;  // the runtime's entry; a0 passed on to game_boot
portrt::GuestFunction game_boot;       // a0 the entry argument
portrt::GuestFunction init_thread;     // thread bodies; none returns
portrt::GuestFunction reset_thread;
portrt::GuestFunction game_thread;
portrt::GuestFunction system_init;
portrt::GuestFunction assert_report;   // a0 expression text, a1 file name, a2 line

// Calls `assert_report` for a check whose expression and file texts have no known
// place in the game's data: both are copied into a guest frame first, so the report
// reads real guest text and the game's fatal report is the one that appears.
void assert_report_with_texts(uint8_t* rdram, portrt::RegisterContext* ctx, std::string_view expression,
                              std::string_view file, uint32_t line);

}  // namespace game
