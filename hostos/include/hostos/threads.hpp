#pragma once
// Game threads and the run queue. Every game thread has a host thread of its
// own, but only one of them executes translated code at a time: all others
// wait on their own `running` semaphore. The queues are linked through the
// game's thread records in guest memory.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include <concurrentqueue.h>  // must precede the semaphore header
#include <lightweightsemaphore.h>

#include "platform/semaphore.hpp"
#include "portrt/context.hpp"
#include "portrt/memory.hpp"

namespace hostos {

// The queue address that names the running queue in every queue operation.
inline constexpr uint32_t running_queue = 0xFFFFFFFF;

// Host side of one game thread. Its semaphores spin for a bounded time
// before they park in the OS.
struct UltraThreadContext {
    std::thread host_thread;
    platform::HandOverSemaphore running;      // waited on while not the running thread
    platform::HandOverSemaphore initialized;  // signalled once the thread named itself
};

// The game's thread record: only these fields belong to the runtime.
class ThreadRecord {
public:
    static constexpr uint32_t next_offset = 0x00;      // u32: next thread in the queue it waits in
    static constexpr uint32_t priority_offset = 0x04;  // s32: larger runs first
    static constexpr uint32_t queue_offset = 0x08;     // u32: queue word last inserted into (0 once popped)
    static constexpr uint32_t state_offset = 0x10;     // u16: 0 created, 1 started
    static constexpr uint32_t id_offset = 0x14;        // s32
    static constexpr uint32_t context_offset = 0x20;   // host pointer, host order over +0x20/+0x24
    static constexpr uint32_t stack_offset = 0x28;     // u32: initial sp (stack top - 16)

    ThreadRecord(uint8_t* rdram, uint32_t address) : rdram_(rdram), address_(address) {}

    uint32_t address() const { return address_; }

    uint32_t next() const { return portrt::read_u32(rdram_, address_ + next_offset); }
    void set_next(uint32_t v) const { portrt::write_u32(rdram_, address_ + next_offset, v); }
    int32_t priority() const { return portrt::read_s32(rdram_, address_ + priority_offset); }
    void set_priority(int32_t v) const { portrt::write_u32(rdram_, address_ + priority_offset, static_cast<uint32_t>(v)); }
    uint32_t queue() const { return portrt::read_u32(rdram_, address_ + queue_offset); }
    void set_queue(uint32_t v) const { portrt::write_u32(rdram_, address_ + queue_offset, v); }
    uint16_t state() const { return portrt::read_u16(rdram_, address_ + state_offset); }
    void set_state(uint16_t v) const { portrt::write_u16(rdram_, address_ + state_offset, v); }
    int32_t id() const { return portrt::read_s32(rdram_, address_ + id_offset); }
    void set_id(int32_t v) const { portrt::write_u32(rdram_, address_ + id_offset, static_cast<uint32_t>(v)); }
    uint32_t stack() const { return portrt::read_u32(rdram_, address_ + stack_offset); }
    void set_stack(uint32_t v) const { portrt::write_u32(rdram_, address_ + stack_offset, v); }

    UltraThreadContext* context() const {
        UltraThreadContext* ctx;
        std::memcpy(&ctx, portrt::guest_ptr(rdram_, address_ + context_offset), sizeof(ctx));
        return ctx;
    }
    void set_context(UltraThreadContext* ctx) const {
        std::memcpy(portrt::guest_ptr(rdram_, address_ + context_offset), &ctx, sizeof(ctx));
    }

private:
    uint8_t* rdram_;
    uint32_t address_;
};

// Unwinds the translated code of a thread that was destroyed. Caught only by
// the thread's host body and by the Game Start Thread's boot step.
struct thread_terminated : std::exception {
    const char* what() const noexcept override { return "game thread terminated"; }
};

// Queue operations. `queue` is the guest address of a queue word, or
// running_queue.
void thread_queue_insert(uint8_t* rdram, uint32_t queue, uint32_t thread);  // ahead of equal priorities
uint32_t thread_queue_pop(uint8_t* rdram, uint32_t queue);                   // non-empty queues only
bool thread_queue_remove(uint8_t* rdram, uint32_t queue, uint32_t thread);
bool thread_queue_empty(uint8_t* rdram, uint32_t queue);
uint32_t thread_queue_peek(uint8_t* rdram, uint32_t queue);

// Scheduling.
void schedule_thread(uint8_t* rdram, uint32_t thread);
void check_running_queue(uint8_t* rdram);
void yield_to_thread(uint8_t* rdram, uint32_t thread);
void run_next_thread_and_wait(uint8_t* rdram);

// Thread operations. A thread argument of 0 means the current thread where
// noted.
void create_thread(uint8_t* rdram, uint32_t thread, int32_t id, uint32_t entry, uint64_t argument, uint32_t stack_top,
                   int32_t priority);
void start_thread(uint8_t* rdram, uint32_t thread);
void stop_thread(uint8_t* rdram, uint32_t thread);                             // 0 or current: block; else nothing
void destroy_thread(uint8_t* rdram, uint32_t thread);                          // 0 = current
void set_thread_priority(uint8_t* rdram, uint32_t thread, int32_t priority);   // 0 = current
int32_t get_thread_priority(uint8_t* rdram, uint32_t thread);                  // 0 = current
uint32_t get_current_thread();

void set_is_game_thread();
bool is_game_thread();

std::string get_game_thread_name(uint8_t* rdram, uint32_t thread);
void set_native_thread_name(const std::string& name);
// Levels 0 to 4; above 4 throws std::runtime_error("Invalid thread priority!").
void set_native_thread_priority(int level);

// The host body of every game thread.
void game_thread_func(uint8_t* rdram, uint32_t thread, uint32_t entry, uint64_t argument, UltraThreadContext* context);

// Stands in for the game's endless idle loops: delivers external messages and
// lets woken threads run, for ever.
[[noreturn]] void idle_loop(uint8_t* rdram);

// Shutdown: from now on a game thread parks for good at its next hand-over
// or message wait instead of passing the processor on, so guest memory can
// be released under no running game code. Returns true once the thread that
// held the processor has parked (at once when no game thread ever ran), false
// when it did not within `timeout`: the memory must then stay mapped.
bool stop_game_threads(std::chrono::milliseconds timeout);
// A new start in the same process lets game threads run again.
void allow_game_threads();
// True between stop_game_threads and allow_game_threads; a thread holding
// the processor that sees it calls park_for_shutdown.
bool game_threads_stopping();
[[noreturn]] void park_for_shutdown(bool holds_processor);

// The cleaner reaps the host threads of ended game threads until the exit flag
// is set.
void start_thread_cleaner();
void join_thread_cleaner();
void thread_cleaner_func();

// Console-library replacements.
void create_thread_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);
void start_thread_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);
void stop_thread_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);
void destroy_thread_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);
void set_thread_priority_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);
void get_thread_priority_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);

}  // namespace hostos
