#pragma once
// Message queues, external messages and hardware events. Game queues live in
// guest memory and are touched only by the running game thread; every other
// host thread posts through the one external queue, which the game side
// delivers at its next queue call or in the idle loop.

#include <array>
#include <cstdint>
#include <mutex>

#include "portrt/context.hpp"
#include "portrt/memory.hpp"

namespace hostos {

// The game's message queue record.
class MessageQueueRecord {
public:
    static constexpr uint32_t receivers_offset = 0x00;  // u32 thread queue word: blocked receivers
    static constexpr uint32_t senders_offset = 0x04;    // u32 thread queue word: blocked senders
    static constexpr uint32_t valid_offset = 0x08;      // s32 number of valid messages
    static constexpr uint32_t first_offset = 0x0C;      // s32 index of the first message
    static constexpr uint32_t capacity_offset = 0x10;   // s32 number of slots
    static constexpr uint32_t messages_offset = 0x14;   // u32 guest address of the slots

    MessageQueueRecord(uint8_t* rdram, uint32_t address) : rdram_(rdram), address_(address) {}

    uint32_t receivers() const { return address_ + receivers_offset; }  // queue word addresses
    uint32_t senders() const { return address_ + senders_offset; }
    int32_t valid() const { return portrt::read_s32(rdram_, address_ + valid_offset); }
    void set_valid(int32_t v) const { portrt::write_u32(rdram_, address_ + valid_offset, static_cast<uint32_t>(v)); }
    int32_t first() const { return portrt::read_s32(rdram_, address_ + first_offset); }
    void set_first(int32_t v) const { portrt::write_u32(rdram_, address_ + first_offset, static_cast<uint32_t>(v)); }
    int32_t capacity() const { return portrt::read_s32(rdram_, address_ + capacity_offset); }
    uint32_t messages() const { return portrt::read_u32(rdram_, address_ + messages_offset); }
    uint32_t slot(int32_t index) const { return portrt::read_u32(rdram_, messages() + 4 * static_cast<uint32_t>(index)); }
    void set_slot(int32_t index, uint32_t message) const {
        portrt::write_u32(rdram_, messages() + 4 * static_cast<uint32_t>(index), message);
    }

private:
    uint8_t* rdram_;
    uint32_t address_;
};

// The sender of an external message; selects its keep-when-full flag.
enum class MessageSource : uint32_t {
    timer = 0,     // an expired timer
    sp_task = 1,   // SP task done, one-shot task messages
    si = 2,        // SI done
    retrace = 3,   // the event-6 message of every retrace
    vi_event = 4,  // the VI event message
    pi_dma = 5,    // PI DMA done
    dp = 6,        // DP done
};
inline constexpr std::size_t message_source_count = 7;

struct QueuedMessage {
    uint32_t queue;
    uint32_t message;
    bool jam;
    bool keep_when_full;
};

// Queue operations, game threads only. `block` waits until the operation can
// complete.
bool mesg_queue_insert(uint8_t* rdram, uint32_t queue, uint32_t message, bool jam, bool block);
bool mesg_queue_remove(uint8_t* rdram, uint32_t queue, uint32_t message_address, bool block);

// Flags 1 blocks, anything else does not. Results 0 or -1 (full / empty).
int32_t send_message(uint8_t* rdram, uint32_t queue, uint32_t message, int32_t flags);
int32_t jam_message(uint8_t* rdram, uint32_t queue, uint32_t message, int32_t flags);
int32_t receive_message(uint8_t* rdram, uint32_t queue, uint32_t message_address, int32_t flags);

// External messages. Any thread may enqueue; game threads deliver.
void enqueue_external_message(uint32_t queue, uint32_t message, bool jam, MessageSource source);
void dequeue_external_messages(uint8_t* rdram);
void wait_for_external_message(uint8_t* rdram);
// Wakes a wait for an external message without delivering anything.
void wake_external_wait();
// Keep-when-full flags in source order.
void set_message_requeue_flags(const std::array<bool, message_source_count>& keep_when_full);

// Hardware events routed to game queues (events 4 SP, 5 SI, 6 retrace, 9 DP).
// The event and VI mutex guards the registrations and the VI state.
std::mutex& event_vi_mutex();
void set_event_message(uint32_t event, uint32_t queue, uint32_t message);  // other events are ignored
// Posts an event's registered message, if any; the caller holds event_vi_mutex().
void post_event_message_locked(uint32_t event, MessageSource source);
void send_sp_complete();
void send_dp_complete();
void send_si_complete();

// Console-library replacements.
void create_message_queue_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);
void receive_message_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);
void send_message_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);
void jam_message_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);
void set_event_message_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);

}  // namespace hostos
