// The envelope mixer at the end of every hard voice: it applies the voice's
// parameter events at their sample times, mixes the voice into the main and
// send pairs with its volume ramp and pan, and the ramp arithmetic.

#include <cmath>

#include "audio_internal.hpp"
#include "game/float_convert.hpp"

namespace game {

using namespace audio_detail;
namespace ws = workspace;

namespace {

// The directly mapped, cached window over 4 MB of memory, used to check the output word pointer
// handed to the mixer.
constexpr uint32_t kseg0_low = 0x80000000, kseg0_high = 0x80400000;

// Keeps the low 16 bits and wraps instead of saturating: 40000 becomes -25536.
int16_t low16(int32_t v) { return static_cast<int16_t>(v); }

// Renders k samples of the voice between events.
uint32_t render(uint8_t* rdram, portrt::RegisterContext* ctx, const EnvNode& e, uint32_t in_word, uint32_t out_word,
                int32_t k, int32_t offset, uint32_t p) {
    return call(rdram, ctx, alEnvNodeSubframe, e.addr(), in_word, out_word, k, offset, p).v0;
}

// Goes through the node's own handler word, so the command updates this node's state and is then
// forwarded up the chain as if it had come from outside.
void own_param(uint8_t* rdram, portrt::RegisterContext* ctx, const EnvNode& e, uint32_t command, uint32_t value) {
    param(rdram, ctx, e.addr(), command, value);
}

// Estimates on the CPU the level a ramp has reached after `done` samples, since the running level
// itself is kept by the envelope command's state.
int16_t ramped(uint8_t* rdram, portrt::RegisterContext* ctx, int16_t current, int32_t done, int16_t rate,
               uint16_t fraction) {
    const float v = call(rdram, ctx, alEnvRampVolume, static_cast<float>(current), done, static_cast<int32_t>(rate),
                         static_cast<uint32_t>(fraction)).f0;
    return low16(trunc_to_word(v));
}

// Volume, pan and effect-mix events: the estimate of the current volumes
// follows the running ramp, or lands on the targets once it has ended.
void update_current_volumes(uint8_t* rdram, portrt::RegisterContext* ctx, const EnvNode& e) {
    // Must run before the event changes volume or pan, because the finished-ramp case works out
    // the levels from the values still in force.
    if (e.ramp_done() < e.ramp_length()) {
        e.set_current_left(ramped(rdram, ctx, e.current_left(), e.ramp_done(), e.left_rate(), e.left_rate_fraction()));
        e.set_current_right(
            ramped(rdram, ctx, e.current_right(), e.ramp_done(), e.right_rate(), e.right_rate_fraction()));
    } else {
        // The pan indexes the gain table upwards for the left side and downwards for the right:
        // pan 32 reads entries 32 and 95.
        e.set_left_target(low16(q15(e.volume(), gain(rdram, e.pan()))));
        e.set_right_target(low16(q15(gain(rdram, 127 - e.pan()), e.volume())));
        e.set_ramp_done(e.ramp_length());
        e.set_current_left(e.left_target());
        e.set_current_right(e.right_target());
    }
    // A ramp multiplies the level, so it could never leave 0. The smallest non-zero level stands
    // in for silence.
    if (e.current_left() == 0) e.set_current_left(1);
    if (e.current_right() == 0) e.set_current_right(1);
}

// The wave is set before the start command is sent. Both travel through the pitch node to the
// fetch node, which chooses its pull function from the wave. Unity is only ever switched on here;
// a reset clears it.
void start_voice(uint8_t* rdram, portrt::RegisterContext* ctx, const EnvNode& e, int16_t unity, uint32_t wave) {
    if (unity != 0) own_param(rdram, ctx, e, node_command::unity_pitch, 0);
    own_param(rdram, ctx, e, node_command::set_wave, wave);
    own_param(rdram, ctx, e, node_command::start, 0);
}

}  // namespace

// Appends events to the node's list and handles reset and start. Everything it does not know goes
// to the source, so one call on this node can reach the pitch and fetch nodes.
SKF_GAME_FUNCTION(alEnvNodeParam, 0x8008CB88, 0x194) {
    const EnvNode e{rdram, arg_u32(ctx, 0)};
    const uint32_t command = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    set_result(ctx, 0);
    if (e.addr() == 0) return;
    switch (command) {
    case node_command::set_source:
        e.set_source(value);
        break;
    case node_command::add_event:
        // last_event is 0 exactly when the list is empty, which the pull restores when it takes
        // the last event. The new event's own next link is not written here, so it must already
        // end the list.
        if (e.last_event() == 0) e.set_first_event(value);
        else ParamEvent{rdram, e.last_event()}.set_next(value);
        e.set_last_event(value);
        break;
    case node_command::reset:
        e.set_first_block(1);
        e.set_playing(0);
        // A reset leaves the volume at 1, not 0, in keeping with the multiplying ramps.
        e.set_volume(1);
        if (e.source() != 0) param(rdram, ctx, e.source(), node_command::reset, value);
        break;
    case node_command::start:
        e.set_playing(1);
        if (e.source() != 0) param(rdram, ctx, e.source(), node_command::start, value);
        break;
    default:
        if (e.source() != 0) param(rdram, ctx, e.source(), command, value);
        break;
    }
    set_result(ctx, 0);  // the forwarded handlers leave v0 as they like
}

// Renders n samples in stretches cut at the event times. Each event is applied once the stretch
// before it has been dealt with, then unlinked and freed; what is left after the last due event is
// rendered at the end if the voice is playing. The incoming output pointer is only range-checked,
// as the buses' offsets are tracked in a local word.
SKF_GAME_FUNCTION(alEnvmixerPull, 0x8008C2F0, 0x898) {
    const EnvNode e{rdram, arg_u32(ctx, 0)};
    const uint32_t a1 = arg_u32(ctx, 1);
    int32_t n = arg_s32(ctx, 2);
    const int32_t offset = arg_s32(ctx, 3);
    uint32_t p = stack_arg_u32(rdram, ctx, 4);
    if (a1 < kseg0_low || a1 > kseg0_high || e.addr() == 0) {
        set_result(ctx, p);
        return;
    }
    GuestFrame frame(ctx, 8);
    const uint32_t in_word = frame.addr(0), out_word = frame.addr(4);
    // Both words count bytes from the start of this pass: in_word for the voice's own samples,
    // out_word for the place in the four bus buffers.
    write_u16(rdram, in_word, 0);
    write_u16(rdram, out_word, 0);
    int32_t cur = offset;

    while (e.first_event() != 0) {
        const ParamEvent ev{rdram, e.first_event()};
        const int32_t last = cur;
        // Despite its name, delta is compared as an absolute sample time. With offset 1000 and n
        // 160, an event at 1040 gives s 40 and leaves n 120; a following one at 1200 gives s 160
        // and waits for a later pass.
        cur = ev.delta();
        // An event already due takes effect at the current position.
        if (time_diff(cur, last) < 0) cur = last;
        const int32_t s = time_diff(cur, last);
        // An event exactly at the end of the pass (s equal to n) is still handled now. Later ones
        // stay at the head of the list.
        if (s > n) break;

        switch (ev.type()) {
        // Hands the hard voice back to the driver. Nothing is rendered for the s samples before
        // it, although the positions below still move on.
        case event_type::release: {
            const HardVoice hard{rdram, ev.data()};
            hard.set_offset(0);
            call(rdram, ctx, alSynthReleaseHardVoice, library_driver(rdram), hard.addr());
            break;
        }
        case event_type::volume:
        case event_type::pan:
        case event_type::effect_mix:
            // The samples before the event are rendered with the old settings, and the ramp is
            // advanced by them, before anything changes.
            p = render(rdram, ctx, e, in_word, out_word, s, offset, p);
            e.set_ramp_done(e.ramp_done() + s);
            update_current_volumes(rdram, ctx, e);
            if (ev.type() == event_type::pan) {
                e.set_pan(static_cast<int16_t>(ev.data()));
            } else if (ev.type() == event_type::volume) {
                // A volume event starts a new ramp with its own length. A pan or mix event leaves
                // the ramp counters alone.
                e.set_ramp_done(0);
                const auto v = static_cast<int32_t>(ev.data());
                // The volume is squared in 15-bit fractions: 16384 becomes 8192.
                e.set_volume(low16(q15(v, v)));
                e.set_ramp_length(static_cast<int32_t>(ev.data2()));
            } else {
                // The mix value indexes the gain table unchecked from both ends, so it has to lie
                // in 0 to 127.
                const auto m = static_cast<int32_t>(ev.data());
                e.set_dry(static_cast<int16_t>(gain(rdram, m)));
                e.set_wet(static_cast<int16_t>(gain(rdram, 127 - m)));
            }
            // Makes the next stretch work out targets and rates afresh and send the gains again.
            e.set_first_block(1);
            break;
        // Starts a voice with all its settings at once. The stretch before the start is not
        // rendered; the positions simply skip it.
        case event_type::start_full: {
            start_voice(rdram, ctx, e, ev.unity_pitch(), ev.start_wave());
            e.set_first_block(1);
            e.set_ramp_done(0);
            e.set_ramp_length(ev.start_ramp());
            const int32_t v = ev.start_volume();
            e.set_volume(low16(q15(v, v)));
            e.set_pan(ev.start_pan());
            e.set_dry(static_cast<int16_t>(gain(rdram, ev.start_mix())));
            e.set_wet(static_cast<int16_t>(gain(rdram, 127 - ev.start_mix())));
            if (e.ramp_length() != 0) {
                // Ramps up from silence.
                e.set_current_left(1);
                e.set_current_right(1);
            } else {
                // Without a ramp the voice starts on the same levels the next stretch computes as
                // its targets.
                e.set_current_left(low16(q15(gain(rdram, e.pan()), e.volume())));
                e.set_current_right(low16(q15(gain(rdram, 127 - e.pan()), e.volume())));
            }
            // Here data holds the bits of the float pitch ratio, which go straight to the source;
            // in the plain start event the same field holds the wave.
            if (e.source() != 0) param(rdram, ctx, e.source(), node_command::set_ratio, ev.data());
            break;
        }
        // Keeps the volume, pan, mix and ramp that are already set.
        case event_type::start:
            start_voice(rdram, ctx, e, ev.unity_pitch(), ev.data());
            break;
        case event_type::end:
            p = render(rdram, ctx, e, in_word, out_word, s, offset, p);
            // The reset clears playing, so unless a later event starts the voice again the rest of
            // the pass is not rendered.
            own_param(rdram, ctx, e, node_command::reset, 0);
            break;
        default:
            p = render(rdram, ctx, e, in_word, out_word, s, offset, p);
            e.set_ramp_done(e.ramp_done() + s);
            // Any other event type is itself a node command number and is sent on with its data,
            // after the stretch before it has been rendered.
            own_param(rdram, ctx, e, static_cast<uint32_t>(static_cast<int32_t>(ev.type())), ev.data());
            break;
        }

        // Moves the bus position by 2 bytes per sample even when the event rendered nothing, so
        // later sound lands at its proper time.
        write_u16(rdram, out_word, static_cast<uint16_t>(read_s16(rdram, out_word) + 2 * s));
        n -= s;
        // The next link is read before the event is freed. When the list runs empty, last_event
        // must be cleared too, or add_event would link new events behind a freed one.
        e.set_first_event(ev.next());
        if (e.first_event() == 0) e.set_last_event(0);
        call(rdram, ctx, alSynthFreeEvent, ev.addr());
    }

    if (e.playing() == 1) {
        p = render(rdram, ctx, e, in_word, out_word, n, offset, p);
        e.set_ramp_done(e.ramp_done() + n);
    }
    // Holds the counter at the ramp's end: length 100 with 60 done and 160 more gives 220, cut to
    // 100. This also stops it from growing without bound on a long note.
    if (e.ramp_done() > e.ramp_length()) e.set_ramp_done(e.ramp_length());
    set_result(ctx, p);
}

// Pulls k samples from the source and emits the commands that mix them into the four bus buffers.
// After an event it first derives the ramp from the current levels to the new targets; otherwise
// the envelope continues from its saved state.
SKF_GAME_FUNCTION(alEnvNodeSubframe, 0x8008CD1C, 0x40C) {
    const EnvNode e{rdram, arg_u32(ctx, 0)};
    const uint32_t in_word = arg_u32(ctx, 1), out_word = arg_u32(ctx, 2);
    const int32_t k = arg_s32(ctx, 3);
    const int32_t offset = static_cast<int32_t>(stack_arg_u32(rdram, ctx, 4));
    uint32_t p = stack_arg_u32(rdram, ctx, 5);
    // An empty stretch leaves first_block set, so the pending gains go out with the next real one.
    if (k == 0) {
        set_result(ctx, p);
        return;
    }
    p = pull(rdram, ctx, e.source(), in_word, k, offset, p);
    const auto in = static_cast<uint32_t>(static_cast<int32_t>(read_s16(rdram, in_word)));
    const auto out = static_cast<uint32_t>(static_cast<int32_t>(read_s16(rdram, out_word)));
    const uint32_t bytes = 2 * static_cast<uint32_t>(k);
    // Two commands are needed to name all the buffers: input, main left and length here, then main
    // right and both sends. All four outputs share the same byte offset, 80 when the stretch
    // starts at sample 40.
    p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, in), ((out + ws::main_left) << 16) | (bytes & 0xFFFF));
    p = emit_command(rdram, p, aop_word(AOP_BUFFERS, aop_flags::aux, out + ws::main_right),
                     ((out + ws::send_left) << 16) | ((out + ws::send_right) & 0xFFFF));
    const uint32_t state = physical(rdram, ctx, e.state());
    if (e.first_block() != 0) {
        e.set_first_block(0);
        e.set_left_target(low16(q15(e.volume(), gain(rdram, e.pan()))));
        // The whole part of the rate comes back in v0, while the routine writes the fraction
        // directly into the node. Both must be in place before the gain commands below read them.
        e.set_left_rate(low16(static_cast<int32_t>(
            call(rdram, ctx, alEnvRampRate, static_cast<double>(e.current_left()), static_cast<double>(e.left_target()),
                 e.ramp_length(), e.at(EnvNode::left_rate_fraction_offset)).v0)));
        e.set_right_target(low16(q15(e.volume(), gain(rdram, 127 - e.pan()))));
        e.set_right_rate(low16(static_cast<int32_t>(
            call(rdram, ctx, alEnvRampRate, static_cast<double>(e.current_right()),
                 static_cast<double>(e.right_target()), e.ramp_length(), e.at(EnvNode::right_rate_fraction_offset))
                .v0)));
        // Cuts signed values to 16 bits so that a negative one cannot disturb the other half of a
        // command word.
        const auto h = [](int32_t v) { return static_cast<uint32_t>(v) & 0xFFFF; };
        p = emit_command(rdram, p, aop_word(AOP_GAINS, aop_gains::left_start, h(e.current_left())), 0);
        p = emit_command(rdram, p, aop_word(AOP_GAINS, aop_gains::right_start, h(e.current_right())), 0);
        p = emit_command(rdram, p, aop_word(AOP_GAINS, aop_gains::left_target, h(e.left_target())),
                         (h(e.left_rate()) << 16) | e.left_rate_fraction());
        p = emit_command(rdram, p, aop_word(AOP_GAINS, aop_gains::right_target, h(e.right_target())),
                         (h(e.right_rate()) << 16) | e.right_rate_fraction());
        p = emit_command(rdram, p, aop_word(AOP_GAINS, aop_gains::dry_wet, h(e.dry())), h(e.wet()));
        // The flag makes the envelope take up the gains just sent instead of those in its state.
        p = emit_command(rdram, p, aop_word(AOP_ENVELOPE, aop_flags::first_block | aop_flags::aux, 0), state);
    } else {
        p = emit_command(rdram, p, aop_word(AOP_ENVELOPE, aop_flags::aux, 0), state);
    }
    // The next stretch of this pass goes behind this one: after 40 samples the word has moved by
    // 80.
    write_u16(rdram, in_word, static_cast<uint16_t>(read_s16(rdram, in_word) + static_cast<int32_t>(bytes)));
    set_result(ctx, p);
}

// Returns v times the rate raised to the number of whole 8-sample steps, the unit in which
// alEnvRampRate expresses a rate. Fewer than 8 samples leave v unchanged.
SKF_GAME_FUNCTION(alEnvRampVolume, 0x8008D690, 0xE0) {
    const float v = arg_f12(ctx);
    int32_t k = arg_s32(ctx, 1) >> 3;
    const auto ri = static_cast<int16_t>(arg_u32(ctx, 2));
    const auto rf = static_cast<uint16_t>(arg_u32(ctx, 3));
    if (k == 0) {
        set_result_float(ctx, v);
        return;
    }
    // The rate is a signed whole part with a 16-bit fraction below it: whole 1 and fraction 0x8000
    // make 1.5.
    const auto whole = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(ri)) << 16);
    float r = (static_cast<float>(whole) + static_cast<float>(rf)) / 65536.0f;
    float a = 1.0f;
    // Raises r by repeated squaring: 40 samples give k 5, binary 101, so a collects r and r to the
    // fourth. The limit of 32 rounds ends the loop for a negative k, which shifts towards -1 and
    // never reaches 0.
    for (int i = 0; i < 32; ++i) {
        if ((k & 1) != 0) a = a * r;
        k >>= 1;
        if (k == 0) break;
        r = r * r;
    }
    set_result_float(ctx, a * v);
}

// Finds the factor per 8 samples that takes vol to tgt in count samples. The whole part is
// returned and the fraction is written to the address in the last argument.
SKF_GAME_FUNCTION(alEnvRampRate, 0x8008D2C0, 0x3D0) {
    double vol = arg_d12(ctx), tgt = arg_d14(ctx);
    const int32_t count = static_cast<int32_t>(stack_arg_u32(rdram, ctx, 4));
    const uint32_t frac = stack_arg_u32(rdram, ctx, 5);
    // With no ramp length there is nothing to divide by, so the answer is the largest rate upwards
    // or 0 downwards. Equal levels count as rising.
    if (count == 0) {
        const bool rising = tgt >= vol;
        write_u16(rdram, frac, rising ? 0xFFFF : 0);
        set_result(ctx, rising ? 0x7FFF : 0);
        return;
    }
    // Both ends are kept positive so that the quotient is defined; a fade to silence therefore
    // aims at 1.
    if (tgt < 1.0) tgt = 1.0;
    if (vol <= 0.0) vol = 1.0;

    double table[8];
    for (uint32_t i = 0; i < 8; ++i) table[i] = read_f64(rdram, audio_data::log_table + 8 * i);

    // The step count as an unsigned word, so that a negative length ends too.
    uint32_t i = static_cast<uint32_t>(
        trunc_to_word(call(rdram, ctx, alScalePow2, 1.0 / static_cast<double>(count), 30).f0d));
    GuestFrame frame(ctx, 8);
    const uint32_t exponent_word = frame.addr(0);
    // Splits the quotient into mantissa and power of two: 8000 / 1000 is 8, giving m 0.5 and x 4.
    const double m = call(rdram, ctx, alSplitExponent, tgt / vol, exponent_word).f0d;
    const int32_t x = read_s32(rdram, exponent_word);
    // A mantissa from 0.5 up to 1 times 16 gives j from 8 to 15, which picks one of the eight
    // table entries: 0.5 picks entry 0 and 0.75 entry 4. The mask keeps the index inside the
    // table.
    const int32_t j = trunc_to_word(call(rdram, ctx, alScalePow2, m, 4).f0d);
    const double log_value = (table[static_cast<uint32_t>(j - 8) & 7] + static_cast<double>(x)) *
                             read_f64(rdram, audio_data::ramp_scale);
    // One tiny growth step, taken i times below, where i is 2^30 / count, for example 6710886 for
    // 160 samples. Such a power approximates e raised to log_value / count, which is the factor
    // for one sample.
    double r = 1.0 + log_value / 1073741824.0;
    double a = 1.0;
    // Square and multiply, so even a huge step count needs at most 32 rounds.
    while (i != 0) {
        if ((i & 1) != 0) a = a * r;
        r = r * r;
        i >>= 1;
    }
    // The eighth power turns the factor for one sample into the one for 8 samples.
    const double a8 = ((a * a) * (a * a)) * ((a * a) * (a * a));
    const int16_t s = low16(trunc_to_word(a8));
    const double fraction = (a8 - static_cast<double>(s)) * read_f64(rdram, audio_data::ramp_fraction);
    write_u16(rdram, frac, static_cast<uint16_t>(trunc_to_word(fraction)));
    set_result(ctx, static_cast<uint32_t>(static_cast<int32_t>(s)));
}

// Writes x as a mantissa of size 0.5 up to 1 times a power of two, with the exponent stored at e
// and the sign kept on the mantissa. 6.0 gives 0.75 and 3; 0.1 gives 0.8 and -3.
SKF_GAME_FUNCTION(alSplitExponent, 0x8008D128, 0x168) {
    const double x = arg_d12(ctx);
    const uint32_t e = arg_u32(ctx, 2);
    write_u32(rdram, e, 0);
    // Zero has to leave here, as doubling it below would never reach 0.5. Its exponent is the 0
    // already stored.
    if (x == 0.0) {
        set_result_double(ctx, x);
        return;
    }
    int32_t exponent = 0;
    double a = std::fabs(x);
    // An infinite value would halve for ever.
    while (a >= 1.0 && std::isfinite(a)) {
        ++exponent;
        a = a * 0.5;
    }
    while (a < 0.5) {
        --exponent;
        a = a + a;
    }
    write_u32(rdram, e, static_cast<uint32_t>(exponent));
    set_result_double(ctx, x > 0.0 ? a : -a);
}

// Multiplies x by 2 to the n, for n up to 30.
SKF_GAME_FUNCTION(alScalePow2, 0x8008D290, 0x30) {
    const double x = arg_d12(ctx);
    const uint32_t n = arg_u32(ctx, 2);
    if (n == 0) {
        set_result_double(ctx, x);
        return;
    }
    // The shift uses the low five bits of n, so 32 would multiply by 1, and 31 gives the negative
    // factor -2^31 through the signed cast.
    set_result_double(ctx, x * static_cast<double>(static_cast<int32_t>(1u << (n & 31))));
}

}  // namespace game
