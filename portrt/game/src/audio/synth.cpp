// The synthesizer's construction, the frame driver that turns the clients'
// events into one audio command list per frame, the event pool, the hard-voice
// release and reclaim, the set-volume request and the time conversions.

#include "audio_internal.hpp"
#include "game/float_convert.hpp"

namespace game {

using namespace audio_detail;

namespace {
// A frame is rendered in passes of at most this many samples, so 400 samples become passes of 160,
// 160 and 80.
constexpr int32_t largest_pass = 160;
// The conversion of a time to samples works in steps of 16 samples.
constexpr int32_t min_client_step = 16;
constexpr uint32_t out_node_bytes = 28, send_block_bytes = 72, bus_bytes = 32, event_bytes = 28;
}  // namespace

// The nodes are linked so that a pull on the output node runs back through the mix bus, the reverb
// if there is one, and the send bus to each voice's envelope, pitch and fetch nodes. The buses
// come first because the effect and the voices attach to them.
SKF_GAME_FUNCTION(alSynthBuild, 0x8008E690, 0x41C) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    const SynthSetup setup{rdram, arg_u32(ctx, 1)};
    const uint32_t arena = setup.arena();
    const int32_t voices = setup.hard_voices();

    drv.set_first_client(0);
    drv.set_hard_voice_count(voices);
    drv.set_sample_time(0);
    drv.set_event_base_time(0);
    drv.set_output_rate(setup.output_rate());
    drv.set_largest_pass(largest_pass);
    drv.set_fetch_setup(setup.fetch_setup());

    const uint32_t out = arena_take(rdram, ctx, arena, 1, out_node_bytes);
    call(rdram, ctx, alOutNodeInit, out);
    drv.set_out_node(out);

    drv.set_send_bus(arena_take(rdram, ctx, arena, 1, send_block_bytes));
    drv.set_send_bus_count(1);
    // The send bus needs one 4-byte slot per voice, since the loop below adds each voice's
    // envelope node to it.
    const uint32_t send_sources = arena_take(rdram, ctx, arena, static_cast<uint32_t>(voices), 4);
    call(rdram, ctx, alSendBusInit, drv.send_bus(), send_sources, voices);

    drv.set_mix_bus(arena_take(rdram, ctx, arena, 1, bus_bytes));
    const uint32_t mix_sources = arena_take(rdram, ctx, arena, static_cast<uint32_t>(voices), 4);
    call(rdram, ctx, alMixBusInit, drv.mix_bus(), mix_sources, voices);

    // Without an effect the send bus feeds the mix bus directly. Otherwise alSynthFitFx puts the
    // reverb between them.
    if (setup.effect_kind() == 0) {
        call(rdram, ctx, alBusParam, drv.mix_bus(), node_command::add_source, drv.send_bus());
    } else {
        call(rdram, ctx, alSynthFitFx, drv.addr(), 0u, setup.addr(), arena);
    }

    for (uint32_t offset : {0x04u, 0x08u, 0x14u, 0x18u, 0x0Cu, 0x10u}) write_u32(rdram, drv.at(offset), 0);

    const uint32_t hard_voices = arena_take(rdram, ctx, arena, static_cast<uint32_t>(voices), HardVoice::record_size);
    for (int32_t i = 0; i < voices; ++i) {
        const HardVoice v{rdram, hard_voices + HardVoice::record_size * static_cast<uint32_t>(i)};
        call(rdram, ctx, alLinkInsertAfter, v.addr(), drv.free_list());
        v.set_owner(0);
        call(rdram, ctx, alFetchNodeInit, v.fetch(), drv.fetch_setup(), arena);
        call(rdram, ctx, alFetchNodeParam, v.fetch(), node_command::set_source, 0u);
        call(rdram, ctx, alPitchNodeInit, v.pitch(), arena);
        call(rdram, ctx, alResampleParam, v.pitch(), node_command::set_source, v.fetch());
        call(rdram, ctx, alEnvNodeInit, v.env(), arena);
        call(rdram, ctx, alEnvNodeParam, v.env(), node_command::set_source, v.pitch());
        call(rdram, ctx, alBusParam, drv.send_bus(), node_command::add_source, v.env());
        // The envelope node receives the voice's timed events, such as the one sent by
        // alSynthSetVoiceVolume.
        v.set_event_target(v.env());
    }

    call(rdram, ctx, alOutNodeParam, out, node_command::set_source, drv.mix_bus());

    const uint32_t events = arena_take(rdram, ctx, arena, static_cast<uint32_t>(setup.events()), event_bytes);
    drv.set_free_events(0);
    // Each event is pushed on the front of the free list, so the last one in the array is the
    // first that alSynthTakeEvent hands out.
    for (int32_t i = 0; i < setup.events(); ++i) {
        const ParamEvent e{rdram, events + event_bytes * static_cast<uint32_t>(i)};
        e.set_next(drv.free_events());
        drv.set_free_events(e.addr());
    }
    drv.set_arena(arena);
}

// Clients due within the frame run first, and only then are the commands built. The result is the
// end of the list, and count_out receives the number of commands. Without a client the list stays
// empty and the sample time does not move.
SKF_GAME_FUNCTION(alSynthRenderFrame, 0x8008EAAC, 0x258) {
    const uint32_t list = arg_u32(ctx, 0), count_out = arg_u32(ctx, 1);
    uint32_t out_buf = arg_u32(ctx, 2);
    int32_t frames = arg_s32(ctx, 3);
    const uint32_t drv_addr = library_driver(rdram);
    // A closed library has no clients either; the game would read address 0.
    if (drv_addr == 0 || SynthDriver{rdram, drv_addr}.first_client() == 0) {
        write_u32(rdram, count_out, 0);
        set_result(ctx, list);
        return;
    }
    const SynthDriver drv{rdram, drv_addr};

    // The called functions write through guest addresses, so these two words must lie on the guest
    // stack and not in host variables.
    GuestFrame frame(ctx, 8);
    const uint32_t client_word = frame.addr(0), buffer_word = frame.addr(4);

    // Each handler is timed from its old due time, not from now; while it runs
    // the event base time is its due time.
    drv.set_event_base_time(static_cast<int32_t>(call(rdram, ctx, alSynthNextClient, drv.addr(), client_word).v0));
    // The sample time stands still here, so a client may run several times in one frame. With 320
    // frames, a client due at 100 that asks for 160 samples runs at 100 and 260, and then waits at
    // 420. With no client the returned time ends the loop before address 0 is used.
    while (time_diff(drv.event_base_time(), drv.sample_time()) < frames) {
        const SynthClient client{rdram, read_u32(rdram, client_word)};
        const int32_t t = static_cast<int32_t>(call_at(rdram, ctx, client.handler(), client.addr()).v0);
        int32_t samples = static_cast<int32_t>(call(rdram, ctx, alSynthTimeToSamples, drv.addr(), t).v0);
        // Mend: a time of under 16 samples (0 or less after the conversion) left the
        // client due where it was, and the loop ran it for ever. It runs again one
        // step of the conversion, 16 samples, later.
        if (samples < min_client_step) samples = min_client_step;
        client.set_due_time(time_add(drv.event_base_time(), samples));
        drv.set_event_base_time(static_cast<int32_t>(call(rdram, ctx, alSynthNextClient, drv.addr(), client_word).v0));
    }

    write_u16(rdram, buffer_word, 0);
    uint32_t p = list;
    while (frames > 0) {
        const int32_t n = frames < drv.largest_pass() ? frames : drv.largest_pass();
        p = emit_command(rdram, p, aop_word(AOP_SEGBASE, 0, 0), 0);
        const uint32_t out = drv.out_node();
        // The output address is set for each pass, as it moves on by 4 bytes per frame, two 16-bit
        // channels.
        param(rdram, ctx, out, node_command::set_output, out_buf);
        p = pull(rdram, ctx, out, buffer_word, n, drv.sample_time(), p);
        frames -= n;
        out_buf += 4 * static_cast<uint32_t>(n);
        drv.set_sample_time(time_add(drv.sample_time(), n));
    }
    // A command takes 8 bytes, so the shift turns the length of the list into a count.
    write_u32(rdram, count_out, (p - list) >> 3);
    // Voices released by the handlers become free only now, after the passes of this frame have
    // been built.
    call(rdram, ctx, alSynthReclaimVoices, drv.addr());
    set_result(ctx, p);
}

// The client's address goes to the out word and its due time is the result. Comparing distances
// from the sample time keeps the order right when the times wrap, and an overdue client has a
// negative distance. On a tie the client nearer the front of the list wins.
SKF_GAME_FUNCTION(alSynthNextClient, 0x8008EEFC, 0xA4) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    const uint32_t out = arg_u32(ctx, 1);
    int32_t best = 0x7FFFFFFF;
    uint32_t chosen = 0;
    write_u32(rdram, out, 0);
    for (uint32_t c = drv.first_client(); c != 0; c = SynthClient{rdram, c}.next()) {
        const int32_t until = time_diff(SynthClient{rdram, c}.due_time(), drv.sample_time());
        if (until < best) {
            best = until;
            chosen = c;
            write_u32(rdram, out, c);
        }
    }
    // With no client chosen the game would read guest address 0x10; the time
    // `best` stands for lies beyond every frame, so no client is run.
    set_result(ctx, chosen != 0 ? static_cast<uint32_t>(SynthClient{rdram, chosen}.due_time())
                                : static_cast<uint32_t>(time_add(drv.sample_time(), best)));
}

// The head of the released list is read anew each round, because moving a voice to the free list
// changes its links.
SKF_GAME_FUNCTION(alSynthReclaimVoices, 0x8008ED84, 0x64) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    for (uint32_t v = AudioLink{rdram, drv.released_list()}.next(); v != 0;
         v = AudioLink{rdram, drv.released_list()}.next()) {
        call(rdram, ctx, alLinkRemove, v);
        call(rdram, ctx, alLinkInsertAfter, v, drv.free_list());
    }
}

// The voice goes to the released list and not straight to the free one, so it cannot be taken
// again before alSynthReclaimVoices runs.
SKF_GAME_FUNCTION(alSynthReleaseHardVoice, 0x8008EDE8, 0x3C) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    const uint32_t v = arg_u32(ctx, 1);
    call(rdram, ctx, alLinkRemove, v);
    call(rdram, ctx, alLinkInsertAfter, v, drv.released_list());
}

// The result is 0 when the pool is empty, so callers must check it. The link is cleared so that
// the event does not carry the rest of the free list with it.
SKF_GAME_FUNCTION(alSynthTakeEvent, 0x8008ED04, 0x54) {
    const SynthDriver drv{rdram, library_driver(rdram)};
    const uint32_t e = drv.free_events();
    if (e != 0) {
        drv.set_free_events(ParamEvent{rdram, e}.next());
        ParamEvent{rdram, e}.set_next(0);
    }
    set_result(ctx, e);
}

// An event must be returned only once. Freeing the one at the front again would link it to itself,
// and the pool would hand it out repeatedly.
SKF_GAME_FUNCTION(alSynthFreeEvent, 0x8008ED58, 0x2C) {
    const SynthDriver drv{rdram, library_driver(rdram)};
    const ParamEvent e{rdram, arg_u32(ctx, 0)};
    e.set_next(drv.free_events());
    drv.set_free_events(e.addr());
}

// The request is dropped without notice if the voice has no hard voice or the pool is empty. The
// hard voice is checked first, so no event is taken and then lost.
SKF_GAME_FUNCTION(alSynthSetVoiceVolume, 0x8008E5A0, 0xF0) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    const SynthVoice voice{rdram, arg_u32(ctx, 1)};
    const auto volume = static_cast<int16_t>(arg_u32(ctx, 2));
    const int32_t t = arg_s32(ctx, 3);
    if (voice.hard_voice() == 0) return;
    const HardVoice hard{rdram, voice.hard_voice()};
    const uint32_t e = call(rdram, ctx, alSynthTakeEvent).v0;
    if (e == 0) return;
    const ParamEvent ev{rdram, e};
    // The event is stamped from the event base time, so a change made inside a client's handler
    // takes effect at that client's due time and not at the start of the frame.
    ev.set_delta(time_add(drv.event_base_time(), hard.offset()));
    ev.set_type(event_type::volume);
    ev.set_data(static_cast<uint32_t>(static_cast<int32_t>(volume)));
    ev.set_data2(call(rdram, ctx, alSynthTimeToSamples, drv.addr(), t).v0);
    ev.set_next(0);
    param(rdram, ctx, hard.event_target(), node_command::add_event, e);
}

// Clearing the low four bits rounds down to a multiple of 16 samples, so 735 becomes 720 and
// anything from 0 to 15 becomes 0. The result of the product is rounded to float before the
// division.
SKF_GAME_FUNCTION(alSynthTimeToSamples, 0x8008EE24, 0x74) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    const int32_t t = arg_s32(ctx, 1);
    const float x = static_cast<float>(drv.output_rate()) * static_cast<float>(t);
    const double y = static_cast<double>(x) / read_f64(rdram, audio_data::time_per_second);
    const float z = static_cast<float>(y);
    set_result(ctx, static_cast<uint32_t>(trunc_to_word(z)) & 0xFFFFFFF0u);
}

// This direction truncates to a whole time unit but does not round to 16 samples, so a time
// converted to samples and back can come out shorter.
SKF_GAME_FUNCTION(alSynthSamplesToTime, 0x8008EE98, 0x64) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    const int32_t s = arg_s32(ctx, 1);
    const double time = static_cast<double>(static_cast<float>(s)) * read_f64(rdram, audio_data::samples_time) /
                        static_cast<double>(drv.output_rate());
    set_result(ctx, static_cast<uint32_t>(trunc_to_word(static_cast<float>(time))));
}

}  // namespace game
