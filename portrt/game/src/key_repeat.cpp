// Key repeat counters and sets. All counter arithmetic is on bytes.

#include "game/key_repeat.hpp"

#include "game/kit.hpp"

namespace game {

// Turns held buttons into repeated presses: one on the first step, one when the delay has passed,
// then one per rate interval. button_repeat_configure sets up and enables counters by mask;
// button_repeat_update steps the counters of held, enabled buttons and gathers their results in
// the fired word. Bit i of each mask belongs to counter i.
SKF_GAME_FUNCTION(button_repeat_counter_init, 0x80060A00, 0x1C) {
    const RepeatCounter c{rdram, arg_u32(ctx, 0)};
    c.set_held(0);
    c.set_since(0);
    c.set_delay(static_cast<uint8_t>(arg_u32(ctx, 1)));
    c.set_rate(static_cast<uint8_t>(arg_u32(ctx, 2)));
}

SKF_GAME_FUNCTION(button_repeat_counter_clear, 0x80060A1C, 0xC) {
    const RepeatCounter c{rdram, arg_u32(ctx, 0)};
    c.set_held(0);
    c.set_since(0);
}

// With delay 10, rate 3 and elapsed 1, steps 1, 11, 14 and 17 return 1. held stops growing once it
// is over the delay, and since takes over the timing.
SKF_GAME_FUNCTION(button_repeat_counter_step, 0x80060A28, 0xAC) {
    const RepeatCounter c{rdram, arg_u32(ctx, 0)};
    const auto elapsed = static_cast<uint8_t>(arg_u32(ctx, 1));
    if (c.held() == 0) {
        c.set_held(elapsed);
        set_result(ctx, 1);
        return;
    }
    if (c.held() > c.delay()) {
        c.set_since(static_cast<uint8_t>(c.since() + elapsed));
    } else {
        c.set_held(static_cast<uint8_t>(c.held() + elapsed));
        if (c.held() > c.delay()) {
            set_result(ctx, 1);
            return;
        }
    }
    if (c.since() >= c.rate()) {
        // Subtracting the rate instead of zeroing carries surplus time into the next interval.
        c.set_since(static_cast<uint8_t>(c.since() - c.rate()));
        set_result(ctx, 1);
        return;
    }
    set_result(ctx, 0);
}

SKF_GAME_FUNCTION(button_repeat_reset_all, 0x80060AD4, 0x30) {
    call(rdram, ctx, button_repeat_configure, arg_u32(ctx, 0), 0xFFFFFFFFu, 0u, 0u);
}

SKF_GAME_FUNCTION(button_repeat_configure, 0x80060B04, 0xD0) {
    const ButtonRepeatSet set{rdram, arg_u32(ctx, 0)};
    const uint32_t mask = arg_u32(ctx, 1);
    const uint32_t delay = arg_u32(ctx, 2);
    const uint32_t rate = arg_u32(ctx, 3);
    for (uint32_t i = 0; i < ButtonRepeatSet::buttons; ++i) {
        if ((mask >> i) & 1) call(rdram, ctx, button_repeat_counter_init, set.counter(i), delay, rate);
    }
    // The counter keeps the rate as a byte, so the low byte decides. A rate of 0 switches the
    // masked buttons off, which is how button_repeat_reset_all disables them all.
    set.set_enabled((rate & 0xFF) != 0 ? set.enabled() | mask : set.enabled() & ~mask);
}

SKF_GAME_FUNCTION(button_repeat_update, 0x80060BD4, 0xCC) {
    const ButtonRepeatSet set{rdram, arg_u32(ctx, 0)};
    const uint32_t held = arg_u32(ctx, 1) & set.enabled();
    const uint32_t elapsed = arg_u32(ctx, 2);
    uint32_t fired = 0;
    for (uint32_t i = 0; i < ButtonRepeatSet::buttons; ++i) {
        if ((held >> i) & 1) {
            if (call(rdram, ctx, button_repeat_counter_step, set.counter(i), elapsed).v0 == 1) fired |= 1u << i;
        } else {
            // A released or disabled button starts over, so its next press fires at once.
            call(rdram, ctx, button_repeat_counter_clear, set.counter(i));
        }
    }
    set.set_fired(fired);
}

SKF_GAME_FUNCTION(button_repeat_clear, 0x80060CA0, 0x70) {
    const ButtonRepeatSet set{rdram, arg_u32(ctx, 0)};
    set.set_fired(0);
    for (uint32_t i = 0; i < ButtonRepeatSet::buttons; ++i) call(rdram, ctx, button_repeat_counter_clear, set.counter(i));
    set.set_held_word(0);
    set.set_pad_word(0);
}

}  // namespace game
