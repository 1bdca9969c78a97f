// Hand-over costs of the console-OS layer: every blocking message call and
// every preemption passes the processor from one host thread to another.
//
// Two game threads of equal priority, A and B, live for the whole run. A runs
// the benchmark loop whenever the benchmark thread hands it a state; B only
// answers.

#include <benchmark/benchmark.h>

#include <concurrentqueue.h>
#include <lightweightsemaphore.h>

#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "portrt/functions.hpp"
#include "portrt/memory.hpp"
#include "support/guest_space.hpp"

namespace {

constexpr uint32_t record_a = 0x80100000;
constexpr uint32_t record_b = 0x801001B0;
constexpr uint32_t queue_a = 0x80300000;  // B -> A
constexpr uint32_t queue_b = 0x80300100;  // A -> B
constexpr uint32_t queue_c = 0x80300200;  // A's own send/receive pairs
constexpr uint32_t message_out = 0x80380000;

enum class Mode { yield, ping_pong, local_pair };

struct World {
    test_support::GuestSpace space;
    moodycamel::LightweightSemaphore go;
    moodycamel::LightweightSemaphore done;
    benchmark::State* state = nullptr;
    Mode mode = Mode::yield;
};

World* g_world = nullptr;

void make_queue(uint8_t* rdram, uint32_t queue, int32_t capacity) {
    portrt::RegisterContext ctx;
    portrt::reset_context(&ctx);
    ctx.gpr[portrt::reg::a0] = portrt::sign_extend32(queue);
    ctx.gpr[portrt::reg::a1] = portrt::sign_extend32(queue + 0x20);
    ctx.gpr[portrt::reg::a2] = static_cast<uint64_t>(capacity);
    hostos::create_message_queue_portrt(rdram, &ctx);
}

// Gives the processor to the running queue's head, which has the caller's
// priority, and waits until it comes back.
void yield_to_equal(uint8_t* rdram) {
    uint32_t next = hostos::thread_queue_pop(rdram, hostos::running_queue);
    hostos::schedule_thread(rdram, hostos::get_current_thread());
    hostos::yield_to_thread(rdram, next);
}

void body_b(uint8_t* rdram, portrt::RegisterContext*) {
    for (;;) {
        if (g_world->mode == Mode::ping_pong) {
            hostos::receive_message(rdram, queue_b, message_out, 1);
            hostos::send_message(rdram, queue_a, 2, 1);
        } else {
            yield_to_equal(rdram);
        }
    }
}

void body_a(uint8_t* rdram, portrt::RegisterContext*) {
    hostos::start_thread(rdram, record_b);  // equal priority: B waits in the running queue
    for (;;) {
        g_world->go.wait();
        benchmark::State& state = *g_world->state;
        switch (g_world->mode) {
            case Mode::yield:
                for (auto _ : state) yield_to_equal(rdram);
                break;
            case Mode::ping_pong:
                // B is in the running queue: let it block on its queue first.
                yield_to_equal(rdram);
                for (auto _ : state) {
                    hostos::send_message(rdram, queue_b, 1, 1);
                    hostos::receive_message(rdram, queue_a, message_out, 1);
                }
                g_world->mode = Mode::yield;
                hostos::send_message(rdram, queue_b, 1, 1);  // B answers, then yields back to us
                hostos::receive_message(rdram, queue_a, message_out, 1);
                yield_to_equal(rdram);
                break;
            case Mode::local_pair:
                for (auto _ : state) {
                    hostos::send_message(rdram, queue_c, 3, 0);
                    hostos::receive_message(rdram, queue_c, message_out, 0);
                }
                break;
        }
        g_world->done.signal();
    }
}

World& world() {
    if (g_world == nullptr) {
        g_world = new World;
        uint8_t* rdram = g_world->space.rdram();
        portrt::set_function_at_vram(0x80010000, body_a);
        portrt::set_function_at_vram(0x80010020, body_b);
        make_queue(rdram, queue_a, 8);
        make_queue(rdram, queue_b, 8);
        make_queue(rdram, queue_c, 8);
        hostos::set_is_game_thread();
        hostos::create_thread(rdram, record_a, 1, 0x80010000, 0, 0x80201000, 10);
        hostos::create_thread(rdram, record_b, 2, 0x80010020, 0, 0x80202000, 10);
        hostos::start_thread(rdram, record_a);
    }
    return *g_world;
}

void run_on_game_thread(benchmark::State& state, Mode mode) {
    World& w = world();
    w.state = &state;
    w.mode = mode;
    w.go.signal();
    w.done.wait();
}

// A yields to B, B yields straight back: two hand-overs per iteration.
void BM_YieldToEqualPriorityAndBack(benchmark::State& state) { run_on_game_thread(state, Mode::yield); }
BENCHMARK(BM_YieldToEqualPriorityAndBack)->UseRealTime();

// A sends to B and waits for B's answer: two blocking send/receive pairs and
// two hand-overs per iteration.
void BM_SendReceivePingPong(benchmark::State& state) { run_on_game_thread(state, Mode::ping_pong); }
BENCHMARK(BM_SendReceivePingPong)->UseRealTime();

// One non-blocking send and receive on the same queue, no hand-over.
void BM_SendReceivePair(benchmark::State& state) { run_on_game_thread(state, Mode::local_pair); }
BENCHMARK(BM_SendReceivePair)->UseRealTime();

}  // namespace
