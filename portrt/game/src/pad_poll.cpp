// The frame builder's per-controller poll: drains the controller's input ring
// into its pad state, computes the buttons newly pressed since the last poll,
// and, while the accessory-pak screen has its watch running, checks the
// controller and its accessory and switches the screen accordingly.

#include "game/game_audio.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/si_manager.hpp"
#include "game/video.hpp"

namespace game {
namespace {

namespace watch {
// Any nonzero value makes pad_poll_frame call run_watch. run_watch writes all_inspected here once
// no channel is left to inspect, and confirm may then count it down by one so that nothing_to_do
// no longer matches it.
inline constexpr uint32_t state = 0x800CFE54;        // word: 0 off
// Bit c stands for channel c. run_watch clears the bit as soon as it takes the channel up, so each
// set bit buys one inspection.
inline constexpr uint32_t to_inspect = 0x800CFE5C;   // u8: channels whose accessory is still to be inspected
// Low byte of the last accessory request, whose high nibble is the accessory code. While it is
// nonzero, confirm goes ahead without START.
inline constexpr uint32_t identification = 0x800CFE50;  // u8
inline constexpr uint32_t start_flag = 0x800CFE58;   // u8
inline constexpr uint32_t channel = 0x80110584;      // word: channel under check
inline constexpr uint32_t status = 0x80110588;       // word: its controller status, later the accessory code
inline constexpr uint32_t all_inspected = 5;
}  // namespace watch

inline constexpr uint32_t screen_state = 0x800CFEE8;  // u8
inline constexpr uint32_t pads_in_use = 0x800CFED4;   // s16

namespace screen {
inline constexpr uint8_t restart = 0, done = 2, accessory = 14, no_tv = 15;
}

namespace status_bit {
inline constexpr uint32_t accessory = 0x01, changed = 0x02;
}

// The music player that plays the lost-controller song.
inline constexpr uint32_t music_player = 0x80120A70;
inline constexpr uint32_t lost_controller_song = 8;

// Keeps nothing between polls: every flag lives in guest memory, so a check spread over several
// polls picks up from the watch words.
struct Poll {
    uint8_t* rdram;
    portrt::RegisterContext* ctx;
    uint32_t m = si::manager;

    void set_screen(uint8_t s) const { write_u8(rdram, screen_state, s); }
    void set_pads(int16_t n) const { write_u16(rdram, pads_in_use, static_cast<uint16_t>(n)); }
    void set_watch(uint32_t w) const { write_u32(rdram, watch::state, w); }
    uint32_t newly_pressed(uint32_t c) const { return read_u32(rdram, pad_record::of(c) + pad_record::new_buttons); }
    bool rumble_on(uint32_t c) const { return ((read_u16(rdram, m + si::status_bits) >> c) & 1) != 0; }
    uint32_t status() const { return read_u32(rdram, watch::status); }
    // Only the low byte of the answer is kept; callers take the code from its upper four bits.
    uint8_t pak_init(uint32_t c) const { return static_cast<uint8_t>(call(rdram, ctx, si_pak_request_type0, m, c).v0); }

    // Turning the watch off here means the next poll stops after the button update, until the
    // watch word is set again.
    void open_accessory_screen() const {
        set_screen(screen::accessory);
        set_watch(0);
        set_pads(4);
    }

    // Ends the screen only when the watch stands at exactly 5. At 4, after confirm has counted it
    // down, only the start flag is cleared and the watch goes on.
    void nothing_to_do() const {
        write_u8(rdram, watch::start_flag, 0);
        if (read_u32(rdram, watch::state) == watch::all_inspected) {
            set_watch(0);
            set_screen(screen::done);
        }
    }

    // START pressed (without B) on a controller that carries an accessory,
    // or an accessory the check could not name.
    void confirm(uint32_t c) const {
        // Either a fresh START or a nonzero identification gets past this test. run_watch zeroes
        // the identification before its calls that follow an accessory check, so START decides
        // there; on the path without an accessory the byte still holds what an earlier check left.
        if ((newly_pressed(c) & button::start) == 0 && read_u8(rdram, watch::identification) == 0) {
            nothing_to_do();
            return;
        }
        // B pressed in the same poll cancels before the start flag or the channel is written, and
        // the watch keeps running.
        if ((newly_pressed(c) & button::b) != 0) return;
        write_u8(rdram, watch::start_flag, 1);
        write_u32(rdram, watch::channel, c);
        if (read_u32(rdram, tv_type::address) == 0) {
            set_screen(screen::no_tv);
            set_pads(0);
            return;
        }
        // This still tests the controller status that run_watch stored, so it has to come before
        // the next step replaces that word with the accessory code.
        if ((status() & status_bit::accessory) == 0) {
            set_pads(4);
            return;
        }
        // From here the status word holds a code, not status bits. An answer of 0xA3 becomes 0xA
        // and goes on to the adapter request; 0x0F becomes 0 and opens the accessory screen.
        write_u32(rdram, watch::status, call(rdram, ctx, si_pak_request_type0, m, c).v0 >> 4);
        if ((status() & 0xF) == 0) {
            open_accessory_screen();
            return;
        }
        // The rumble bit is looked at only when the request returned nonzero, so it is read after
        // the request has run. Counting 5 down to 4 keeps nothing_to_do from closing the screen on
        // the next poll.
        if (call(rdram, ctx, si_adapter_init_request, m, c).v0 == 0 || rumble_on(c)) {
            set_watch(read_u32(rdram, watch::state) - 1);
        }
    }

    // Handles one channel per call, the one of the record being polled, and leaves by one of three
    // ways: nothing_to_do, confirm, or opening the accessory screen. A status that still reads as
    // changed just ends the call.
    void run_watch(uint32_t record) const {
        if ((read_u8(rdram, m + si::presence) & 1) == 0) {
            // Controller 1 is gone: back to the start with its song.
            call(rdram, ctx, func_80061124);
            // Blanking goes on before the song change and comes off only after both the watch is
            // off and the framebuffers are cleared.
            call(rdram, ctx, video_set_blank, 1u);
            call(rdram, ctx, music_load_song, lost_controller_song, music_player, 1u);
            call(rdram, ctx, music_play, music_player);
            set_screen(screen::restart);
            set_watch(0);
            call(rdram, ctx, framebuffers_clear, 400u, 300u);
            call(rdram, ctx, video_set_blank, 0u);
            return;
        }
        const int16_t channel = read_s16(rdram, record + pad_record::channel);
        const auto c = static_cast<uint32_t>(channel);
        const uint8_t inspect = read_u8(rdram, watch::to_inspect);
        // The masked shift stays defined for a negative channel: -1 gives bit 31, which an 8-bit
        // mask never has set, so the call ends in nothing_to_do.
        if (((inspect >> (c & 31)) & 1) == 0) {
            nothing_to_do();
            return;
        }
        write_u32(rdram, watch::channel, c);
        write_u32(rdram, watch::status, call(rdram, ctx, si_controller_status, m, c).v0);
        // With channels 0 and 2 waiting (binary 101), polling channel 2 leaves 001; polling
        // channel 0 next leaves 0 and moves the watch to all_inspected. The bit goes before the
        // checks below, so every way out of them counts as an inspection.
        const auto left = static_cast<uint8_t>(inspect & ~(1u << (c & 31)));
        write_u8(rdram, watch::to_inspect, left);
        if (left == 0) set_watch(watch::all_inspected);

        // Three queries give the status a chance to settle before it is read again.
        if ((status() & status_bit::changed) != 0) {
            for (int i = 0; i < 3; ++i) call(rdram, ctx, si_controllers_query, m);
            write_u32(rdram, watch::status, call(rdram, ctx, si_controller_status, m, c).v0);
            if ((status() & status_bit::changed) != 0) return;
        }
        if ((status() & status_bit::accessory) == 0) {
            confirm(c);
            return;
        }
        write_u8(rdram, watch::identification, 0);
        write_u8(rdram, watch::identification, pak_init(c));
        // An identification of 0xA1 gives code 10.
        const uint8_t code = read_u8(rdram, watch::identification) >> 4;
        if (code == 10 || code == 3 || code == 4) {
            if (rumble_on(c)) {
                write_u8(rdram, watch::identification, 0);
                confirm(c);
                return;
            }
            if (call(rdram, ctx, si_adapter_init_request, m, c).v0 == 0) {
                write_u8(rdram, watch::identification, 0);
                confirm(c);
                return;
            }
            write_u8(rdram, watch::identification, pak_init(c));
            open_accessory_screen();
            return;
        }
        // A low byte of 16 or more settles the matter without the second request. The second
        // answer is compared as signed, so a negative one counts as below 256 and also leads to
        // the accessory screen.
        const uint8_t used = static_cast<uint8_t>(call(rdram, ctx, si_pak_request_type6, m, c).v0);
        if (used < 16 && static_cast<int32_t>(call(rdram, ctx, si_pak_request_type9, m, 0u, c).v0) >= 256) {
            write_u8(rdram, watch::identification, 0);
            confirm(c);
            return;
        }
        write_u8(rdram, watch::start_flag, (newly_pressed(c) & button::start) != 0 ? 1 : 0);
        open_accessory_screen();
    }
};

}  // namespace

// With a TV type of 0 the poll returns before draining, so the input ring and the stored buttons
// stay as they were.
SKF_GAME_FUNCTION(pad_poll_frame, 0x8004A5F0, 0x5F8) {
    const Poll poll{rdram, ctx};
    if (read_u32(rdram, tv_type::address) == 0) {
        poll.set_screen(screen::no_tv);
        poll.set_pads(0);
        poll.set_watch(0);
        return;
    }
    const uint32_t record = read_u32(rdram, pad_record::current);
    const uint32_t ring = record + pad_record::ring;
    while (call(rdram, ctx, input_ring_count, ring).v0 != 0) call(rdram, ctx, input_ring_pop, ring);
    const uint32_t pad_state = read_u32(rdram, ring + InputRing::pad_state_offset);
    write_u32(rdram, record + pad_record::pad_state, pad_state);
    const uint32_t buttons = read_u32(rdram, pad_state);
    // Must run before last_buttons is overwritten. With 0110 held before and 0011 now, only 0001
    // is new: a held button reports once, and a released one not at all.
    write_u32(rdram, record + pad_record::new_buttons, buttons & ~read_u32(rdram, record + pad_record::last_buttons));
    write_u32(rdram, record + pad_record::last_buttons, buttons);
    if (read_u32(rdram, watch::state) == 0) return;
    poll.run_watch(record);
}

}  // namespace game
