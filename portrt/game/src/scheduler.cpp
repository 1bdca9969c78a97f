// The task scheduler thread and its steps.
//
// The game masks interrupts around its client-list changes; masking is empty
// here and the runtime runs one game thread at a time, so those calls are
// left out, like the empty display-buffer set-up and yield calls.

#include "game/scheduler.hpp"

#include "game/boot.hpp"
#include "game/kit.hpp"
#include "game/play_clock.hpp"
#include "game/video.hpp"
#include "hostos/messages.hpp"
#include "hostos/sp_task.hpp"
#include "hostos/threads.hpp"
#include "hostos/timers.hpp"
#include "hostos/vi.hpp"

namespace game {

namespace {
// Shares the SP and DP between queued audio and graphics tasks. One thread blocks on an interrupt
// queue and handles one event at a time, so the handlers change the lists and the processor
// holders without a lock. A retrace moves posted tasks from the command queue to the audio or
// graphics list; a done event clears the holder, and the task is answered once both its processor
// bits are clear. Handlers then choose tasks for the free processors and start them. Tasks and
// clients are linked through their own records, so a record has to stay valid while it is listed.
constexpr uint32_t sp_event = 4;
constexpr uint32_t dp_event = 9;
constexpr int32_t no_block = 0;
constexpr int32_t block = 1;

// The 64-bit time comes back in two registers, v0 and v1, which are joined here.
uint64_t os_time(uint8_t* rdram, portrt::RegisterContext* ctx) {
    return call(rdram, ctx, hostos::get_time_portrt).v0v1();
}

// Sends one message to every client's queue without blocking; a full queue
// loses it.
void notify_clients(uint8_t* rdram, portrt::RegisterContext* ctx, GameScheduler sc, uint32_t message) {
    for (uint32_t c = sc.clients(); c != 0;) {
        SchedulerClient client{rdram, c};
        // The send's result is ignored, so a client that is slow to read its queue cannot hold up
        // the scheduler thread.
        call(rdram, ctx, hostos::send_message_portrt, client.queue(), message, no_block);
        c = client.next();
    }
}

// Chooses tasks for the free processors and starts them when any was taken.
void dispatch(uint8_t* rdram, portrt::RegisterContext* ctx, GameScheduler sc, uint32_t free) {
    GuestFrame frame(ctx, 8);
    const uint32_t sp_var = frame.addr(0), dp_var = frame.addr(4);
    // Both slots start at 0 because func_8005F6F8 writes only the ones it fills, and func_8005F598
    // takes 0 as no task. They sit in a guest stack frame because the chooser is handed guest
    // addresses.
    write_u32(rdram, sp_var, 0);
    write_u32(rdram, dp_var, 0);
    const uint32_t left = call(rdram, ctx, func_8005F6F8, sc.addr(), sp_var, dp_var, free).v0;
    // An unchanged set means no task was taken. If both processors were free and a task took just
    // the SP, left is the DP bit alone, and the start runs with dp_var still 0.
    if (left != free) call(rdram, ctx, func_8005F598, sc.addr(), read_u32(rdram, sp_var), read_u32(rdram, dp_var));
}

// The graphics head leaves its list.
void pop_graphics(GameScheduler sc, SchedulerTask head) {
    // The new head is taken from the task's own link, so the pop has to come before anything
    // relinks that record.
    sc.set_graphics_head(head.next());
    // func_8005F510 looks at the tail to decide between appending and starting a new list. A stale
    // tail would hang the next task on a record that has already left, and the head would stay 0.
    if (sc.graphics_head() == 0) sc.set_graphics_tail(0);
}

}  // namespace

// Takes the scheduler record, the stack top and the priority in registers and the retrace interval
// as the fifth argument, of which the low byte counts. The queues are created before the events
// are pointed at them, and the thread starts after both.
SKF_GAME_FUNCTION(sched_create, 0x8005EC10, 0x148) {
    GameScheduler sc{rdram, arg_u32(ctx, 0)};
    const uint32_t stack_top = arg_u32(ctx, 1);
    const int32_t priority = arg_s32(ctx, 2);
    const uint32_t retraces = stack_arg_u32(rdram, ctx, 4) & 0xFF;

    sc.set_sp_task(0);
    sc.set_dp_task(0);
    sc.set_clients(0);
    sc.set_retrace_count(0);
    sc.set_audio_head(0);
    sc.set_graphics_head(0);
    sc.set_audio_tail(0);
    sc.set_graphics_tail(0);
    // Clients are sent the address of one of these two halfwords, not its value, so they must keep
    // their contents for as long as the scheduler runs.
    write_u16(rdram, sc.at(GameScheduler::retrace_message_offset), game_loop_kind::retrace);
    write_u16(rdram, sc.at(GameScheduler::reset_message_offset), game_loop_kind::reset);
    call(rdram, ctx, hostos::create_message_queue_portrt, sc.interrupt_queue(),
         sc.at(GameScheduler::interrupt_slots_offset), GameScheduler::queue_capacity);
    call(rdram, ctx, hostos::create_message_queue_portrt, sc.command_queue(),
         sc.at(GameScheduler::command_slots_offset), GameScheduler::queue_capacity);
    // SP, DP and retrace events all go to one queue, so the thread has a single place to wait and
    // tells them apart by the message value.
    call(rdram, ctx, hostos::set_event_message_portrt, sp_event, sc.interrupt_queue(), scheduler_event::sp_done);
    call(rdram, ctx, hostos::set_event_message_portrt, dp_event, sc.interrupt_queue(), scheduler_event::dp_done);
    call(rdram, ctx, hostos::set_vi_event_portrt, sc.interrupt_queue(), scheduler_event::retrace, retraces);
    call(rdram, ctx, hostos::create_thread_portrt, sc.at(GameScheduler::thread_offset), thread_id::scheduler,
         sched_thread_vram, sc.addr(), stack_top, priority);
    call(rdram, ctx, hostos::start_thread_portrt, sc.at(GameScheduler::thread_offset));
    call(rdram, ctx, play_clock_reset);
    // sched_thread drops what it receives while this flag is 0, so events are acted on from here
    // onwards.
    write_u8(rdram, scheduler_active_address, 1);
}

// Puts the caller's record at the front of the list, so the newest client is notified first:
// adding B to a list holding A gives B, A. The record is linked in place and must not be in the
// list already.
SKF_GAME_FUNCTION(sched_add_client, 0x8005ED58, 0x6C) {
    GameScheduler sc{rdram, arg_u32(ctx, 0)};
    SchedulerClient client{rdram, arg_u32(ctx, 1)};
    client.set_queue(arg_u32(ctx, 2));
    client.set_next(sc.clients());
    sc.set_clients(client.addr());
}

// Unlinks a client. The list has single links, so the head is handled apart and any other client
// is found through the record before it. The removed record keeps its old link.
SKF_GAME_FUNCTION(func_8005EDC4, 0x8005EDC4, 0xC0) {
    GameScheduler sc{rdram, arg_u32(ctx, 0)};
    const uint32_t client = arg_u32(ctx, 1);
    if (sc.clients() == client) {
        sc.set_clients(SchedulerClient{rdram, client}.next());
        return;
    }
    // The walk stops at the end of the list when the client is not in it.
    for (uint32_t p = sc.clients(); p != 0;) {
        SchedulerClient prev{rdram, p};
        if (prev.next() == client) {
            // With A, B, C in the list, removing B makes A point to C.
            prev.set_next(SchedulerClient{rdram, client}.next());
            return;
        }
        p = prev.next();
    }
}

// Tasks are posted to this queue as record addresses. They wait there until the next retrace, when
// func_8005EFC0 takes them out.
SKF_GAME_FUNCTION(sched_command_queue, 0x8005EE84, 0x8) {
    set_result(ctx, GameScheduler{rdram, arg_u32(ctx, 0)}.command_queue());
}

SKF_GAME_FUNCTION(sched_thread, 0x8005EE8C, 0x134) {
    GameScheduler sc{rdram, arg_u32(ctx, 0)};
    GuestFrame frame(ctx, 8);
    const uint32_t message = frame.addr(0);
    for (;;) {
        call(rdram, ctx, hostos::receive_message_portrt, sc.interrupt_queue(), message, block);
        // The message has already been taken from the queue here, so events keep draining while
        // the scheduler is inactive instead of filling it.
        if (read_u8(rdram, scheduler_active_address) == 0) continue;
        switch (read_u32(rdram, message)) {
            case scheduler_event::retrace: call(rdram, ctx, func_8005EFC0, sc.addr()); break;
            case scheduler_event::sp_done: call(rdram, ctx, func_8005F118, sc.addr()); break;
            case scheduler_event::dp_done: call(rdram, ctx, func_8005F2D0, sc.addr()); break;
            case scheduler_event::reset:
                call(rdram, ctx, reset_request_handler);
                // Clients hear of the reset before the flag goes to 0. From then on later events
                // are dropped, including done events, so no further task is started or answered.
                notify_clients(rdram, ctx, sc, sc.at(GameScheduler::reset_message_offset));
                write_u8(rdram, scheduler_active_address, 0);
                break;
            default: break;
        }
    }
}

// Handles a retrace: it takes in the posted tasks first, so that they can be started in this same
// retrace, then asks for a yield or dispatches, and tells the clients last.
SKF_GAME_FUNCTION(func_8005EFC0, 0x8005EFC0, 0x158) {
    GameScheduler sc{rdram, arg_u32(ctx, 0)};
    sc.set_retrace_count(sc.retrace_count() + 1);
    {
        GuestFrame frame(ctx, 8);
        const uint32_t task = frame.addr(0);
        // A receive that does not block returns 0 when it got a message, so the first other result
        // means the command queue is empty.
        while (static_cast<int32_t>(
                   call(rdram, ctx, hostos::receive_message_portrt, sc.command_queue(), task, no_block).v0) == 0) {
            call(rdram, ctx, func_8005F510, sc.addr(), read_u32(rdram, task));
        }
    }
    // New audio work cannot start while the SP is held, so the holder is asked to yield and
    // nothing is dispatched. The next done event dispatches instead.
    if (sc.audio_pending() != 0 && sc.sp_task() != 0) {
        call(rdram, ctx, func_8005F6AC, sc.addr());
    } else {
        dispatch(rdram, ctx, sc, sc.free_set());
    }
    notify_clients(rdram, ctx, sc, sc.at(GameScheduler::retrace_message_offset));
}

// Handles an SP done event. The holder is read and cleared first, so the scheduler no longer names
// the finished task when dispatch asks for the free set.
SKF_GAME_FUNCTION(func_8005F118, 0x8005F118, 0x1B8) {
    GameScheduler sc{rdram, arg_u32(ctx, 0)};
    const uint32_t t = sc.sp_task();
    sc.set_sp_task(0);
    // A done event with no holder has nothing to complete.
    if (t != 0) {
        SchedulerTask task{rdram, t};
        // A yield was asked for (state 0x10): whether the task yielded is
        // always answered no here, so it runs to completion either way.
        task.set_state(task.state() & ~processor::sp);
        call(rdram, ctx, func_8005F3F0, sc.addr(), t);
    }
    dispatch(rdram, ctx, sc, sc.free_set());
}

// Does for the DP what func_8005F118 does for the SP. For a task that uses both, whichever event
// arrives second sends the reply.
SKF_GAME_FUNCTION(func_8005F2D0, 0x8005F2D0, 0xB8) {
    GameScheduler sc{rdram, arg_u32(ctx, 0)};
    const uint32_t t = sc.dp_task();
    sc.set_dp_task(0);
    if (t != 0) {
        SchedulerTask task{rdram, t};
        task.set_state(task.state() & ~processor::dp);
        call(rdram, ctx, func_8005F3F0, sc.addr(), t);
    }
    dispatch(rdram, ctx, sc, sc.free_set());
}

// Tells whether graphics work may start: there must be a task, and the framebuffer on show must be
// the one set to come next, so no swap is waiting. An empty list gives 0, which lets the chooser
// pass its head unchecked.
SKF_GAME_FUNCTION(func_8005F388, 0x8005F388, 0x68) {
    const uint32_t t = arg_u32(ctx, 0);
    bool ready = false;
    if (t != 0) {
        const uint32_t current = call(rdram, ctx, hostos::vi_get_current_framebuffer_portrt).v0;
        const uint32_t next = call(rdram, ctx, hostos::vi_get_next_framebuffer_portrt).v0;
        ready = current == next;
    }
    set_result(ctx, ready ? 1 : 0);
}

// Completes a task once neither processor has work left on it and returns 1, or returns 0 and
// leaves it alone.
SKF_GAME_FUNCTION(func_8005F3F0, 0x8005F3F0, 0x120) {
    SchedulerTask task{rdram, arg_u32(ctx, 1)};
    if ((task.state() & (processor::sp | processor::dp)) != 0) {
        set_result(ctx, 0);
        return;
    }
    // The start time is set when the SP part starts, so a task whose DP part runs later is charged
    // for the whole span.
    task.set_total_time(task.total_time() + (os_time(rdram, ctx) - task.start_time()));
    // This send blocks, so a full reply queue stops the scheduler thread until its owner reads a
    // message.
    call(rdram, ctx, hostos::send_message_portrt, task.reply_queue(), task.reply_message(), block);
    constexpr uint32_t swap_when_done = SchedulerTask::flag_swap | SchedulerTask::flag_last_of_frame;
    // Both flags have to be set; a task with just one of them is answered but does not swap.
    if (task.task_type() == 1 && (task.flags() & swap_when_done) == swap_when_done) {
        call(rdram, ctx, hostos::vi_swap_buffer_portrt, task.framebuffer());
    }
    set_result(ctx, 1);
}

// Appends a posted task to the audio list (task type 2) or to the graphics list (any other type).
// A tail of 0 stands for an empty list.
SKF_GAME_FUNCTION(func_8005F510, 0x8005F510, 0x88) {
    GameScheduler sc{rdram, arg_u32(ctx, 0)};
    SchedulerTask task{rdram, arg_u32(ctx, 1)};
    if (task.task_type() == 2) {
        if (sc.audio_tail() != 0) {
            SchedulerTask{rdram, sc.audio_tail()}.set_next(task.addr());
        } else {
            sc.set_audio_head(task.addr());
        }
        sc.set_audio_tail(task.addr());
        sc.set_audio_pending(1);
    } else {
        if (sc.graphics_tail() != 0) {
            SchedulerTask{rdram, sc.graphics_tail()}.set_next(task.addr());
        } else {
            sc.set_graphics_head(task.addr());
        }
        sc.set_graphics_tail(task.addr());
    }
    // The record may hold a link from earlier use, so it is cleared to make this task the end of
    // its list.
    task.set_next(0);
    // The state starts as the set of processors the task needs. Each done event removes one bit,
    // and the task is finished when none is left.
    task.set_state(task.flags() & (processor::sp | processor::dp));
}

// Marks a graphics task holding the SP as asked to yield; an audio task is left alone. The caller
// must have checked that the SP has a holder.
SKF_GAME_FUNCTION(func_8005F6AC, 0x8005F6AC, 0x4C) {
    GameScheduler sc{rdram, arg_u32(ctx, 0)};
    SchedulerTask task{rdram, sc.sp_task()};
    if (task.task_type() == 1) task.set_state(task.state() | SchedulerTask::state_yield_requested);
}

// Fills the SP and DP slots and returns the processors still free. A further pass runs only after
// one that took a processor, so the loop must end.
SKF_GAME_FUNCTION(func_8005F6F8, 0x8005F6F8, 0x388) {
    GameScheduler sc{rdram, arg_u32(ctx, 0)};
    const uint32_t sp_var = arg_u32(ctx, 1), dp_var = arg_u32(ctx, 2);
    uint32_t free = arg_u32(ctx, 3);
    for (;;) {
        const uint32_t before = free;
        const uint32_t gfx = sc.graphics_head();
        if (sc.audio_pending() != 0 && (free & processor::sp) != 0) {
            // A graphics head with this flag goes ahead of the waiting audio, which stays pending
            // for a later dispatch.
            if (gfx != 0 && (SchedulerTask{rdram, gfx}.flags() & SchedulerTask::flag_sp_during_audio) != 0) {
                write_u32(rdram, sp_var, gfx);
            } else {
                const uint32_t audio = sc.audio_head();
                write_u32(rdram, sp_var, audio);
                sc.set_audio_pending(0);
                // A pending flag always comes with a queued audio task.
                if (audio != 0) {
                    sc.set_audio_head(SchedulerTask{rdram, audio}.next());
                    if (sc.audio_head() == 0) sc.set_audio_tail(0);
                }
            }
            free &= ~processor::sp;
        } else if (call(rdram, ctx, func_8005F388, gfx).v0 != 0) {
            SchedulerTask task{rdram, gfx};
            switch (task.type()) {
                case 3:
                    // A yielded task can resume with the SP alone; it claims the DP again only if
                    // its state still shows DP work.
                    if ((task.state() & SchedulerTask::state_yielded) != 0) {
                        if ((free & processor::sp) != 0) {
                            write_u32(rdram, sp_var, gfx);
                            free &= ~processor::sp;
                            if ((task.state() & processor::dp) != 0) {
                                write_u32(rdram, dp_var, gfx);
                                free &= ~processor::dp;
                            }
                            pop_graphics(sc, task);
                        }
                    } else if (free == (processor::sp | processor::dp)) {
                        write_u32(rdram, sp_var, gfx);
                        write_u32(rdram, dp_var, gfx);
                        free = 0;
                        pop_graphics(sc, task);
                    }
                    break;
                case 2:
                case 6:
                case 7:
                    // These types run in two steps. With both processors free, the first pass
                    // takes the SP and leaves the task at the head. The next pass still sees its
                    // SP bit but no free SP, so the loop ends. Once the SP done event clears that
                    // bit, the DP branch takes the task and pops it.
                    if ((task.state() & processor::sp) != 0) {
                        if ((free & processor::sp) != 0) {
                            write_u32(rdram, sp_var, gfx);
                            free &= ~processor::sp;
                        }
                    } else if ((task.state() & processor::dp) != 0 && (free & processor::dp) != 0) {
                        write_u32(rdram, dp_var, gfx);
                        free &= ~processor::dp;
                        pop_graphics(sc, task);
                    }
                    break;
                default: break;  // types 0, 1, 4 and 5 never start
            }
        }
        if (free == before) break;
    }
    set_result(ctx, free);
}

// Records the chosen tasks as holders and starts the SP one. A task that takes both slots is
// started once.
SKF_GAME_FUNCTION(func_8005F598, 0x8005F598, 0x114) {
    GameScheduler sc{rdram, arg_u32(ctx, 0)};
    const uint32_t sp_task = arg_u32(ctx, 1), dp_task = arg_u32(ctx, 2);
    if (sp_task != 0) {
        SchedulerTask task{rdram, sp_task};
        task.set_state(task.state() & ~(SchedulerTask::state_yield_requested | SchedulerTask::state_yielded));
        task.set_start_time(os_time(rdram, ctx));
        call(rdram, ctx, hostos::sp_task_start_portrt, task.at(SchedulerTask::os_task_offset));
        // The holder can be set after the start because the done message is handled by this same
        // thread, which gets to it later.
        sc.set_sp_task(sp_task);
        if (dp_task == sp_task) sc.set_dp_task(dp_task);
    }
    // A DP step on its own makes no start call here. The holder is recorded so that the DP done
    // event finds its task.
    if (dp_task != 0 && dp_task != sp_task) sc.set_dp_task(dp_task);
}

}  // namespace game
