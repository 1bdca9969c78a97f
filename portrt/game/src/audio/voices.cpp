// The synthesizer's library entry points, client attachment, the hard-voice
// claim with stealing, the four event posts and the node constructors.

#include "audio_internal.hpp"

namespace game {

using namespace audio_detail;

namespace {

// Stolen voices fade out over the samples before their end event.
constexpr int32_t steal_offset = 512;
// The fade is 448 samples long, so it is over 64 samples before the end event at 512.
constexpr int32_t steal_fade = steal_offset - 64;

// Takes an event and fills its head for `voice`'s hard voice; 0 when the voice
// has none or the pool is empty, and then nothing is posted.
uint32_t begin_post(uint8_t* rdram, portrt::RegisterContext* ctx, const SynthDriver& drv, uint32_t voice,
                    int16_t type) {
    const uint32_t hard = SynthVoice{rdram, voice}.hard_voice();
    if (hard == 0) return 0;
    const uint32_t e = call(rdram, ctx, alSynthTakeEvent).v0;
    if (e == 0) return 0;
    const ParamEvent ev{rdram, e};
    ev.set_type(type);
    ev.set_next(0);
    // The time is the event base time plus the hard voice's offset. After a steal that offset is
    // 512, so with a base time of 1000 the new owner's events carry 1512, the time of the old
    // sound's end event, and none of them lands inside the fade.
    ev.set_delta(time_add(drv.event_base_time(), HardVoice{rdram, hard}.offset()));
    return e;
}

// The hard voice is looked up again without a test for 0, so this may only follow a begin_post
// that returned an event for the same voice.
void deliver(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t voice, uint32_t e) {
    const uint32_t target = HardVoice{rdram, SynthVoice{rdram, voice}.hard_voice()}.event_target();
    param(rdram, ctx, target, node_command::add_event, e);
}

// Posts an event straight to a hard voice's target, at `delta`.
void post_to_hard_voice(uint8_t* rdram, portrt::RegisterContext* ctx, const HardVoice& hard, int16_t type,
                        int32_t delta, uint32_t data, uint32_t data2) {
    // Unlike begin_post, this adds no offset to the time, so the claim can place events for the
    // old sound although the hard voice's offset is already set. With an empty pool the event is
    // dropped and the caller is not told.
    const uint32_t e = call(rdram, ctx, alSynthTakeEvent).v0;
    if (e == 0) return;
    const ParamEvent ev{rdram, e};
    ev.set_type(type);
    ev.set_next(0);
    ev.set_delta(delta);
    ev.set_data(data);
    ev.set_data2(data2);
    param(rdram, ctx, hard.event_target(), node_command::add_event, e);
}

}  // namespace

SKF_GAME_FUNCTION(alLibOpen, 0x800B876C, 0x34) {
    // A second open while a driver is registered does nothing: the first driver stays in use and
    // is not built again.
    if (library_driver(rdram) != 0) return;
    write_u32(rdram, audio_data::library_pointer, arg_u32(ctx, 0));
    call(rdram, ctx, alSynthBuild, arg_u32(ctx, 0), arg_u32(ctx, 1));
}

SKF_GAME_FUNCTION(alLibClose, 0x800B8734, 0x38) {
    const uint32_t drv = library_driver(rdram);
    if (drv == 0) return;
    // The drop runs while the driver is still registered. The pointer is cleared afterwards, which
    // lets alLibOpen accept a driver again.
    call(rdram, ctx, alSynthDrop, drv);
    write_u32(rdram, audio_data::library_pointer, 0);
}

// Only the clients are forgotten: voices, events and arena blocks stay.
SKF_GAME_FUNCTION(alSynthDrop, 0x800C0050, 0x100) { SynthDriver{rdram, arg_u32(ctx, 0)}.set_first_client(0); }

SKF_GAME_FUNCTION(alSynthAttachClient, 0x800B88E0, 0x50) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    const SynthClient client{rdram, arg_u32(ctx, 1)};
    call(rdram, ctx, portrt::shared_empty_function);
    // The due time is the driver's current sample time, so a new client is due at once.
    client.set_due_time(drv.sample_time());
    // The client goes in at the head, and its link is set before the head moves so that the rest
    // of the list stays reachable. A client must not be attached twice: attaching the current head
    // again would link it to itself.
    client.set_next(drv.first_client());
    drv.set_first_client(client.addr());
    call(rdram, ctx, portrt::shared_empty_function);
}

// Tries the released list, then the free list, and only then looks for a voice to steal. The
// result is 1 only for a steal; 0 covers both an unused voice and no voice at all. The out word is
// written only when a voice was found, so the caller must zero it first to tell those two apart.
SKF_GAME_FUNCTION(alSynthTakeHardVoice, 0x800B8930, 0xE8) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    const uint32_t out = arg_u32(ctx, 1);
    const int16_t priority = static_cast<int16_t>(arg_u32(ctx, 2));

    uint32_t hard = AudioLink{rdram, drv.released_list()}.next();
    if (hard == 0) hard = AudioLink{rdram, drv.free_list()}.next();
    if (hard != 0) {
        call(rdram, ctx, alLinkRemove, hard);
        // Inserting right behind the list head keeps the allocated list newest first, the order
        // the stealing walk below relies on.
        call(rdram, ctx, alLinkInsertAfter, hard, drv.allocated_list());
        write_u32(rdram, out, hard);
        set_result(ctx, 0);
        return;
    }

    // Newest first, so the walk ends on the oldest of the lowest priorities.
    int32_t threshold = priority;
    // For a request of priority 5 and owners of 6, 5, 3, 4 and 3 from newest to oldest, the walk
    // skips 6, takes 5, takes 3, skips 4 and ends on the last 3. If all owners rank above the
    // request, nothing is chosen.
    uint32_t chosen = 0;
    for (uint32_t v = AudioLink{rdram, drv.allocated_list()}.next(); v != 0; v = AudioLink{rdram, v}.next()) {
        const HardVoice candidate{rdram, v};
        // A hard voice without an owner has no priority to compare; the game
        // would read guest address 0x16 here.
        if (candidate.owner() == 0) continue;
        const int32_t owner_priority = SynthVoice{rdram, candidate.owner()}.priority();
        // The `<=` lets an older voice of equal priority replace a newer choice. A non-zero offset
        // marks a hard voice that was itself claimed by stealing, and such a voice is not stolen
        // again while the offset stands.
        if (owner_priority <= threshold && candidate.offset() == 0) {
            chosen = v;
            threshold = owner_priority;
        }
    }
    if (chosen == 0) {
        set_result(ctx, 0);
        return;
    }
    // A stolen voice is already in the allocated list and keeps its place there, so no links
    // change.
    write_u32(rdram, out, chosen);
    set_result(ctx, 1);
}

// Resets the voice from its setup, then tries to bind a hard voice to it. The result is 1 when one
// was bound. On 0 the voice is still initialised but has no hard voice, so the event posts for it
// do nothing.
SKF_GAME_FUNCTION(alSynthClaimVoice, 0x800B8A18, 0x148) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    const SynthVoice voice{rdram, arg_u32(ctx, 1)};
    const VoiceSetup setup{rdram, arg_u32(ctx, 2)};

    voice.set_priority(setup.priority());
    voice.set_word_0c(0);
    voice.set_unity_pitch(setup.unity_pitch());
    voice.set_half_14(0);
    voice.set_hard_voice(0);
    voice.set_setup_word(setup.second_word());

    // The callee returns the hard voice through a guest address, so the out word has to live on
    // the guest stack and not in a C++ local.
    GuestFrame frame(ctx, 8);
    const uint32_t found_word = frame.addr(0);
    // alSynthTakeHardVoice leaves this word alone when it finds nothing, so the zero is what makes
    // the test below work.
    write_u32(rdram, found_word, 0);
    const uint32_t stolen = call(rdram, ctx, alSynthTakeHardVoice, drv.addr(), found_word,
                                 static_cast<int32_t>(setup.priority())).v0;
    const uint32_t found = read_u32(rdram, found_word);
    if (found == 0) {
        set_result(ctx, 0);
        return;
    }
    const HardVoice hard{rdram, found};
    if (stolen != 0) {
        hard.set_offset(steal_offset);
        // The previous owner is cut loose before set_owner overwrites the only link to it. From
        // then on its posts find no hard voice and cannot disturb the new sound. The owner is
        // never 0 here, because the walk skips hard voices without one.
        SynthVoice{rdram, hard.owner()}.set_hard_voice(0);
        // With a base time of 1000, the volume event goes out at 1000 with 448 as its second data
        // word, and the end event follows at 1512.
        post_to_hard_voice(rdram, ctx, hard, event_type::volume, drv.event_base_time(), 0, steal_fade);
        post_to_hard_voice(rdram, ctx, hard, event_type::end, time_add(drv.event_base_time(), steal_offset), 0, 0);
    } else {
        // An offset left by an earlier steal would delay the new owner's events and bar the voice
        // from being stolen.
        hard.set_offset(0);
    }
    hard.set_owner(voice.addr());
    voice.set_hard_voice(found);
    set_result(ctx, 1);
}

SKF_GAME_FUNCTION(alSynthEndVoice, 0x800B8B60, 0x80) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    const uint32_t voice = arg_u32(ctx, 1);
    const uint32_t e = begin_post(rdram, ctx, drv, voice, event_type::end);
    if (e != 0) deliver(rdram, ctx, voice, e);
}

SKF_GAME_FUNCTION(alSynthSetVoicePan, 0x800B8D30, 0x90) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    // Only the low byte of the pan argument counts.
    const uint32_t voice = arg_u32(ctx, 1), pan = arg_u32(ctx, 2) & 0xFF;
    const uint32_t e = begin_post(rdram, ctx, drv, voice, event_type::pan);
    if (e == 0) return;
    ParamEvent{rdram, e}.set_data(pan);
    deliver(rdram, ctx, voice, e);
}

SKF_GAME_FUNCTION(alSynthStartVoiceFull, 0x800B8DC0, 0xF0) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    // The pitch ratio travels as raw float bits and goes into the event unconverted.
    const uint32_t voice = arg_u32(ctx, 1), wave = arg_u32(ctx, 2), ratio_bits = arg_u32(ctx, 3);
    const auto volume = static_cast<int16_t>(stack_arg_u32(rdram, ctx, 4));
    const auto pan = static_cast<uint8_t>(stack_arg_u32(rdram, ctx, 5));
    const auto mix = static_cast<uint8_t>(stack_arg_u32(rdram, ctx, 6));
    const int32_t ramp_time = static_cast<int32_t>(stack_arg_u32(rdram, ctx, 7));
    const uint32_t e = begin_post(rdram, ctx, drv, voice, event_type::start_full);
    if (e == 0) return;
    const ParamEvent ev{rdram, e};
    ev.set_unity_pitch(SynthVoice{rdram, voice}.unity_pitch());
    ev.set_data(ratio_bits);
    ev.set_start_volume(volume);
    ev.set_start_pan(pan);
    ev.set_start_mix(mix);
    // The ramp time is converted to samples here, so the event holds a sample count and not the
    // caller's time unit.
    ev.set_start_ramp(static_cast<int32_t>(call(rdram, ctx, alSynthTimeToSamples, drv.addr(), ramp_time).v0));
    ev.set_start_wave(wave);
    deliver(rdram, ctx, voice, e);
}

SKF_GAME_FUNCTION(alSynthSetVoicePitch, 0x800B8EB0, 0x90) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    const uint32_t voice = arg_u32(ctx, 1), ratio_bits = arg_u32(ctx, 2);
    const uint32_t e = begin_post(rdram, ctx, drv, voice, event_type::pitch);
    if (e == 0) return;
    ParamEvent{rdram, e}.set_data(ratio_bits);
    deliver(rdram, ctx, voice, e);
}

// Node constructors.

SKF_GAME_FUNCTION(alNodeInit, 0x800C0150, 0x20) {
    const ChainNode node{rdram, arg_u32(ctx, 0)};
    node.set_source(0);
    node.set_pull(arg_u32(ctx, 1));
    node.set_param(arg_u32(ctx, 2));
    node.set_in_buffer(0);
    node.set_out_buffer(0);
    node.set_kind(arg_u32(ctx, 3));
}

SKF_GAME_FUNCTION(alOutNodeInit, 0x800B8F40, 0x44) {
    const OutNode node{rdram, arg_u32(ctx, 0)};
    // The base constructor runs first in each node type and sets the handlers, the kind and the
    // empty links; the type's own fields follow.
    call(rdram, ctx, alNodeInit, node.addr(), node_handlers::out_pull, node_handlers::out_param, node_kind::output);
    node.set_output(0);
    node.set_word_18(1);
}

SKF_GAME_FUNCTION(alMixBusInit, 0x800B8F84, 0x54) {
    const AudioBus bus{rdram, arg_u32(ctx, 0)};
    // The arguments are read before the nested call, which works on the same register context.
    const uint32_t sources = arg_u32(ctx, 1);
    const int32_t capacity = arg_s32(ctx, 2);
    call(rdram, ctx, alNodeInit, bus.addr(), node_handlers::mix_bus_pull, node_handlers::mix_bus_param,
         node_kind::mix_bus);
    // The bus starts with no sources. The array and its capacity come from the caller, and only
    // the array's address is kept.
    bus.set_source_count(0);
    bus.set_capacity(capacity);
    bus.set_sources(sources);
}

SKF_GAME_FUNCTION(alSendBusInit, 0x800B8FD8, 0x54) {
    const AudioBus bus{rdram, arg_u32(ctx, 0)};
    const uint32_t sources = arg_u32(ctx, 1);
    const int32_t capacity = arg_s32(ctx, 2);
    call(rdram, ctx, alNodeInit, bus.addr(), node_handlers::send_bus_pull, node_handlers::send_bus_param,
         node_kind::send_bus);
    bus.set_source_count(0);
    bus.set_capacity(capacity);
    bus.set_sources(sources);
}

SKF_GAME_FUNCTION(alPitchNodeInit, 0x800B902C, 0x88) {
    const PitchNode node{rdram, arg_u32(ctx, 0)};
    const uint32_t arena = arg_u32(ctx, 1);
    call(rdram, ctx, alNodeInit, node.addr(), node_handlers::pitch_pull, node_handlers::pitch_param,
         node_kind::pitch);
    node.set_state(arena_take(rdram, ctx, arena, 1, 32));
    // A ratio of 1 with no fraction is the neutral starting point until a pitch event changes it.
    node.set_ratio(1.0f);
    node.set_unity(0);
    node.set_fraction(0.0f);
    node.set_first_block(1);
    node.set_word_28(0);
    node.set_word_2c(0);
    node.set_started(0);
}

SKF_GAME_FUNCTION(alFetchNodeInit, 0x800B90B4, 0xA8) {
    const FetchNode node{rdram, arg_u32(ctx, 0)};
    const uint32_t setup_callback = arg_u32(ctx, 1), arena = arg_u32(ctx, 2);
    call(rdram, ctx, alNodeInit, node.addr(), node_handlers::fetch_pull_adpcm, node_handlers::fetch_param,
         node_kind::fetch);
    node.set_decoder_state(arena_take(rdram, ctx, arena, 1, 32));
    node.set_loop_state(arena_take(rdram, ctx, arena, 1, 32));
    node.set_frame_done(0);
    node.set_first_block(1);
    node.set_data_address(0);
    // The setup callback is a guest function. It receives the address of the fetch state inside
    // this node and returns the routine to store, so it must be a callable guest address.
    node.set_fetch_routine(call_at(rdram, ctx, setup_callback, node.at(FetchNode::fetch_state_offset)).v0);
}

SKF_GAME_FUNCTION(alEnvNodeInit, 0x800B915C, 0xA4) {
    const EnvNode node{rdram, arg_u32(ctx, 0)};
    const uint32_t arena = arg_u32(ctx, 1);
    call(rdram, ctx, alNodeInit, node.addr(), node_handlers::env_pull, node_handlers::env_param,
         node_kind::envelope);
    node.set_state(arena_take(rdram, ctx, arena, 1, 80));
    node.set_pan(0);
    // Volume, current levels, targets and left rate start at 1 and not at 0, while the dry and wet
    // amounts start at 0.
    node.set_volume(1);
    node.set_current_left(1);
    node.set_current_right(1);
    node.set_dry(0);
    node.set_wet(0);
    node.set_left_rate_fraction(0);
    node.set_left_rate(1);
    node.set_left_target(1);
    node.set_right_target(1);
    node.set_ramp_done(0);
    node.set_ramp_length(0);
    node.set_first_block(1);
    // Both ends of the event list are cleared together; the pair of zeros is the empty list.
    node.set_first_event(0);
    node.set_last_event(0);
    node.set_word_44(0);
    node.set_playing(0);
}

}  // namespace game
