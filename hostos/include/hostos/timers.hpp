#pragma once
// The console clock (46.875 MHz count-register ticks derived from the host's
// monotonic clock) and the game's timers, all run by the one Timer Thread,
// which posts expiries as external messages.

#include <cstdint>
#include <cstring>
#include <variant>

#include "portrt/context.hpp"
#include "portrt/memory.hpp"

namespace hostos {

inline constexpr uint64_t count_rate_hz = 46875000;

// Tick conversions, integer arithmetic in exactly this order.
constexpr uint64_t ns_to_ticks(uint64_t ns) { return ((ns / 1000) * 46875) / 1000; }
constexpr uint64_t ticks_to_ns(uint64_t ticks) { return ((ticks * 1000) / 46875) * 1000; }

// The game's timer record. The two u64 fields are host-order 64-bit values
// (low word first); only the runtime reads them.
class TimerRecord {
public:
    static constexpr uint32_t interval_offset = 0x08;  // u64 ticks, 0 = one-shot
    static constexpr uint32_t expiry_offset = 0x10;    // u64 ticks since start
    static constexpr uint32_t queue_offset = 0x18;     // u32
    static constexpr uint32_t message_offset = 0x1C;   // u32

    TimerRecord(uint8_t* rdram, uint32_t address) : rdram_(rdram), address_(address) {}

    uint64_t interval() const { return load64(interval_offset); }
    void set_interval(uint64_t v) const { store64(interval_offset, v); }
    uint64_t expiry() const { return load64(expiry_offset); }
    void set_expiry(uint64_t v) const { store64(expiry_offset, v); }
    uint32_t queue() const { return portrt::read_u32(rdram_, address_ + queue_offset); }
    void set_queue(uint32_t v) const { portrt::write_u32(rdram_, address_ + queue_offset, v); }
    uint32_t message() const { return portrt::read_u32(rdram_, address_ + message_offset); }
    void set_message(uint32_t v) const { portrt::write_u32(rdram_, address_ + message_offset, v); }

private:
    uint64_t load64(uint32_t offset) const {
        uint64_t v;
        std::memcpy(&v, portrt::guest_ptr(rdram_, address_ + offset), 8);
        return v;
    }
    void store64(uint32_t offset, uint64_t v) const { std::memcpy(portrt::guest_ptr(rdram_, address_ + offset), &v, 8); }

    uint8_t* rdram_;
    uint32_t address_;
};

struct AddTimerAction {
    uint32_t timer;
};
struct RemoveTimerAction {
    uint32_t timer;
};
using TimerAction = std::variant<AddTimerAction, RemoveTimerAction>;

// The clock.
uint64_t now_ns();                 // host monotonic clock
uint64_t get_start_time_ns();
uint64_t time_since_start_ns();
uint64_t get_count();                // ticks since start
uint64_t get_time();                 // ticks since start minus the time offset
void set_time(uint64_t ticks);       // get_time continues from `ticks`

// Arms a timer; countdown 0 takes the interval. Always 0.
int32_t set_timer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t queue,
                  uint32_t message);

// Hands an action to the Timer Thread (set_timer posts the additions).
void post_timer_action(const TimerAction& action);

void start_timer_thread(uint8_t* rdram);
// Stops the Timer Thread and waits for it, so that it no longer touches guest
// memory once the guest space is released at shutdown.
void join_timer_thread();
void timer_thread_func(uint8_t* rdram);

// Sleeps whole milliseconds (rounded up) until the deadline, a host monotonic
// time in nanoseconds (the clock of get_start_time_ns); returns at once when it
// has passed.
void sleep_until(uint64_t deadline_ns);

// Console-library replacements.
void get_count_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);
void get_time_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);
void set_time_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);
void set_timer_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);

}  // namespace hostos
