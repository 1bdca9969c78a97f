#pragma once
// The game's task scheduler: one game thread that owns the signal and display
// processors, queues the tasks other threads send it, starts them through the
// runtime when the processors they need are free, tells their senders when
// they are done, sends every client a retrace message on each retrace and
// swaps the display to a frame's framebuffer once its task completes.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// Values on the scheduler's interrupt queue (`SchedulerEventMessage`).
namespace scheduler_event {
inline constexpr uint32_t retrace = 666;
inline constexpr uint32_t sp_done = 667;
inline constexpr uint32_t dp_done = 668;
inline constexpr uint32_t reset = 669;
}  // namespace scheduler_event

// The active byte: 1 from sched_create until a reset message; while it is 0
// the scheduler thread ignores every message.
inline constexpr uint32_t scheduler_active_address = 0x800D0180;

// Processor bits of a free set and of a task's state.
namespace processor {
inline constexpr uint32_t dp = 0x01;
inline constexpr uint32_t sp = 0x02;
}  // namespace processor

struct GameScheduler : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t address = 0x8010BBA0;
    static constexpr uint32_t record_size = 0x284;
    static constexpr uint32_t retrace_message_offset = 0x000;  // GameLoopMessage, kind 1
    static constexpr uint32_t reset_message_offset = 0x020;    // GameLoopMessage, kind 4
    static constexpr uint32_t interrupt_queue_offset = 0x040;
    static constexpr uint32_t interrupt_slots_offset = 0x058;
    static constexpr uint32_t command_queue_offset = 0x078;
    static constexpr uint32_t command_slots_offset = 0x090;
    static constexpr uint32_t queue_capacity = 8;
    static constexpr uint32_t thread_offset = 0x0B0;
    GUEST_FIELD(uint32_t, clients, 0x260)      // first SchedulerClient, 0 = none
    GUEST_FIELD(uint32_t, audio_head, 0x264)
    GUEST_FIELD(uint32_t, graphics_head, 0x268)
    GUEST_FIELD(uint32_t, audio_tail, 0x26C)
    GUEST_FIELD(uint32_t, graphics_tail, 0x270)
    GUEST_FIELD(uint32_t, sp_task, 0x274)      // task holding the signal processor, 0 = free
    GUEST_FIELD(uint32_t, dp_task, 0x278)      // task holding the display processor, 0 = free
    GUEST_FIELD(uint32_t, retrace_count, 0x27C)
    GUEST_FIELD(int32_t, audio_pending, 0x280)
    uint32_t interrupt_queue() const { return at(interrupt_queue_offset); }
    uint32_t command_queue() const { return at(command_queue_offset); }
    // The free set: sp when no task holds the signal processor, dp likewise.
    uint32_t free_set() const { return (sp_task() == 0 ? processor::sp : 0) | (dp_task() == 0 ? processor::dp : 0); }
};

// A client of the retrace and reset messages, in the client's memory.
struct SchedulerClient : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 8;
    GUEST_FIELD(uint32_t, next, 0x0)
    GUEST_FIELD(uint32_t, queue, 0x4)
};

// A task record, in the sender's memory; the console's RSP task at +0x10.
struct SchedulerTask : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 104;
    static constexpr uint32_t os_task_offset = 0x10;
    // state bits (with processor::sp and processor::dp)
    static constexpr uint32_t state_yield_requested = 0x10;
    static constexpr uint32_t state_yielded = 0x20;
    // flags bits above the type (flags & 7)
    static constexpr uint32_t flag_sp_during_audio = 0x10;
    static constexpr uint32_t flag_last_of_frame = 0x20;
    static constexpr uint32_t flag_swap = 0x40;
    static constexpr uint32_t type_mask = 0x7;
    GUEST_FIELD(uint32_t, next, 0x00)
    GUEST_FIELD(uint32_t, state, 0x04)
    GUEST_FIELD(uint32_t, flags, 0x08)
    GUEST_FIELD(uint32_t, framebuffer, 0x0C)
    GUEST_FIELD(uint32_t, task_type, 0x10)     // the OSTask's type word: 1 graphics, 2 audio
    GUEST_FIELD(uint32_t, task_flags, 0x14)
    GUEST_FIELD(uint32_t, boot, 0x18)
    GUEST_FIELD(uint32_t, boot_size, 0x1C)
    GUEST_FIELD(uint32_t, microcode, 0x20)
    GUEST_FIELD(uint32_t, microcode_size, 0x24)
    GUEST_FIELD(uint32_t, microcode_data, 0x28)
    GUEST_FIELD(uint32_t, microcode_data_size, 0x2C)
    GUEST_FIELD(uint32_t, stack, 0x30)
    GUEST_FIELD(uint32_t, stack_size, 0x34)
    GUEST_FIELD(uint32_t, output, 0x38)
    GUEST_FIELD(uint32_t, output_end, 0x3C)
    GUEST_FIELD(uint32_t, data, 0x40)          // display list
    GUEST_FIELD(uint32_t, data_size, 0x44)
    GUEST_FIELD(uint32_t, yield_buffer, 0x48)
    GUEST_FIELD(uint32_t, yield_buffer_size, 0x4C)
    GUEST_FIELD(uint32_t, reply_queue, 0x50)
    GUEST_FIELD(uint32_t, reply_message, 0x54)
    GUEST_FIELD(uint64_t, start_time, 0x58)
    GUEST_FIELD(uint64_t, total_time, 0x60)
    uint32_t type() const { return flags() & type_mask; }
};

portrt::GuestFunction sched_create;         // a0 scheduler, a1 stack top, a2 priority, sp+0x10 retrace count
portrt::GuestFunction sched_add_client;     // a0 scheduler, a1 client, a2 queue
portrt::GuestFunction func_8005EDC4;        // a0 scheduler, a1 client: unlinks it
portrt::GuestFunction sched_command_queue;  // a0 scheduler -> v0 its command queue
portrt::GuestFunction sched_thread;         // a0 scheduler (thread entry)
portrt::GuestFunction func_8005EFC0;        // a0 scheduler: the retrace step
portrt::GuestFunction func_8005F118;        // a0 scheduler: signal processor done
portrt::GuestFunction func_8005F2D0;        // a0 scheduler: display processor done
portrt::GuestFunction func_8005F510;        // a0 scheduler, a1 task: append
portrt::GuestFunction func_8005F6AC;        // a0 scheduler: yield request
portrt::GuestFunction func_8005F6F8;        // a0 scheduler, a1 &sp task, a2 &dp task, a3 free -> v0 free
portrt::GuestFunction func_8005F598;        // a0 scheduler, a1 sp task, a2 dp task: start them
portrt::GuestFunction func_8005F3F0;        // a0 scheduler, a1 task: complete -> v0 1 when done
portrt::GuestFunction func_8005F388;        // a0 task -> v0 1 when it may start (no swap pending)

}  // namespace game
