// The reverb on the send bus: construction from the parameter table of the
// effect kind, the run-time parameter handler, and the pull that folds the
// send to mono, runs it through the delay line's sections (mixes, low-pass,
// chorus) and leaves the wet result in both send buffers.

#include <cmath>
#include <utility>

#include "audio_internal.hpp"
#include "game/float_convert.hpp"

namespace game {

using namespace audio_detail;
namespace ws = workspace;

namespace {

// The reverb node lies 32 bytes into its send block, so alSynthFitFx computes its address and
// takes nothing from the arena for it.
constexpr uint32_t send_block_stride = 76, reverb_in_block = 32;
constexpr uint32_t chorus_record_bytes = 52, chorus_state_bytes = 32;
constexpr uint32_t lowpass_state_bytes = 8;
constexpr float ratio_scale = 32768.0f;

// Kind 6 takes the table address from the setup, and a value outside 1 to 6 falls back to a common
// table. Kind 0 does not come here from alSynthBuild, which then joins the two buses directly.
uint32_t table_for(const uint8_t* rdram, const SynthSetup& setup) {
    switch (setup.effect_kind()) {
    case 1: return reverb_tables::kind1;
    case 2: return reverb_tables::kind2;
    case 3: return reverb_tables::kind3;
    case 4: return reverb_tables::kind4;
    case 5: return reverb_tables::kind5;
    case 6: return read_u32(rdram, setup.at(SynthSetup::custom_table_offset));
    default: return reverb_tables::other;
    }
}

// The result is the phase step per sample, with the rate in thousandths. A rate of 1000 at 32000
// samples per second gives 2 / 32000, so the 4-wide phase cycle of alChorusStep takes 64000
// samples.
float chorus_increment(int32_t rate, int32_t output_rate) {
    return static_cast<float>((2.0 * static_cast<double>(static_cast<float>(rate) / 1000.0f)) /
                              static_cast<double>(output_rate));
}

// The depth is a share of the distance between the two taps, so both taps must be set before this
// runs. A later change of a tap does not rescale a depth already stored.
float chorus_depth(int32_t depth, double scale, const DelaySection& s) {
    return static_cast<float>((static_cast<double>(static_cast<float>(depth)) / scale) *
                              static_cast<double>(s.out_tap() - s.in_tap()));
}

// The shift drops the upper half of the high word, while the low word needs the mask to keep it
// out of the high half.
uint32_t pair_words(uint32_t high, uint32_t low) { return (high << 16) | (low & 0xFFFF); }

// The gain is signed with 15 fraction bits. It passes through uint16_t so that a negative gain
// does not spread its sign bits over the rest of the command word.
uint32_t accumulate(uint8_t* rdram, uint32_t p, int16_t gain_q15, uint32_t from, uint32_t to) {
    return emit_command(rdram, p, aop_word(AOP_ACCUMULATE, 0, static_cast<uint16_t>(gain_q15)), pair_words(from, to));
}

// This serves alDelayStore and alDelayFetch, which take the same five arguments, the list pointer
// being the one they read from the stack. The result is the list pointer after the commands they
// added.
uint32_t delay_call(uint8_t* rdram, portrt::RegisterContext* ctx, portrt::GuestFunction* f, const ReverbNode& node,
                    uint32_t position, uint32_t buffer, int32_t n, uint32_t p) {
    return call(rdram, ctx, f, node.addr(), position, buffer, n, p).v0;
}

}  // namespace

// The node is built first and then linked between the buses, with the send bus as its source and
// the node itself as a source of the mix bus. Both buses must therefore exist before the call.
SKF_GAME_FUNCTION(alSynthFitFx, 0x800B96E0, 0xA0) {
    const SynthDriver drv{rdram, arg_u32(ctx, 0)};
    const auto bus = static_cast<int16_t>(arg_u32(ctx, 1));
    const uint32_t setup = arg_u32(ctx, 2), arena = arg_u32(ctx, 3);
    const uint32_t send_bus = drv.send_bus() + send_block_stride * static_cast<uint32_t>(bus);
    const uint32_t node = send_bus + reverb_in_block;
    call(rdram, ctx, alFxNew, node, setup, arena);
    call(rdram, ctx, alReverbSourceParam, node, node_command::set_source, send_bus);
    call(rdram, ctx, alBusParam, drv.mix_bus(), node_command::add_source, node);
    set_result(ctx, node);
}

// The table holds the section count, the line length in samples, and then eight words for each
// section. Chorus and low-pass records are made here only, so a section built without one cannot
// gain it through alFxParamHdl.
SKF_GAME_FUNCTION(alFxNew, 0x800B92A0, 0x440) {
    const ReverbNode node{rdram, arg_u32(ctx, 0)};
    const SynthSetup setup{rdram, arg_u32(ctx, 1)};
    const uint32_t arena = arg_u32(ctx, 2);
    call(rdram, ctx, alNodeInit, node.addr(), 0u, node_handlers::reverb_param, node_kind::reverb);
    node.set_pull(node_handlers::reverb_pull);
    node.set_param_handler(node_handlers::fx_param);

    const uint32_t table = table_for(rdram, setup);
    const auto word = [&](uint32_t i) { return read_u32(rdram, table + 4 * i); };
    node.set_section_count(static_cast<uint8_t>(word(0)));
    node.set_delay_length(word(1));
    // The count is read back after its cut to 8 bits, so the array taken here and the loops over
    // it agree with the count that alReverbPull uses.
    const uint32_t count = node.section_count();
    node.set_sections(arena_take(rdram, ctx, arena, count, DelaySection::record_size));
    node.set_delay_base(arena_take(rdram, ctx, arena, node.delay_length(), 2));
    // The input position is a guest address inside the line, not a sample index, which is why taps
    // are doubled before they are subtracted from it.
    node.set_input_position(node.delay_base());
    // The game counts this loop in 16 bits, which never ends for a line of
    // 65,536 samples or more; the whole line is cleared instead.
    for (uint32_t i = 0; i < node.delay_length(); ++i) write_u16(rdram, node.delay_base() + 2 * i, 0);

    const double depth_scale = read_f64(rdram, audio_data::chorus_depth_scale);
    for (uint32_t i = 0; i < count; ++i) {
        const DelaySection s{rdram, node.sections() + DelaySection::record_size * i};
        // Section 0 starts at word 2 and section 1 at word 10, so the chorus rate of section 1 is
        // word 15 and its cutoff word 17.
        const uint32_t j = 2 + 8 * i;
        s.set_in_tap(word(j));
        s.set_out_tap(word(j + 1));
        s.set_feedback(static_cast<int16_t>(word(j + 2)));
        s.set_feed_forward(static_cast<int16_t>(word(j + 3)));
        s.set_output_gain(static_cast<int16_t>(word(j + 4)));
        const auto rate = static_cast<int32_t>(word(j + 5));
        if (rate != 0) {
            s.set_chorus_increment(chorus_increment(rate, setup.output_rate()));
            // A phase of 1 makes the triangle of alChorusStep zero, so the modulation starts from
            // the unshifted pitch.
            s.set_chorus_phase(1.0f);
            s.set_chorus_displacement(0);
            s.set_chorus_depth(chorus_depth(static_cast<int32_t>(word(j + 6)), depth_scale, s));
            const PitchNode chorus{rdram, arena_take(rdram, ctx, arena, 1, chorus_record_bytes)};
            chorus.set_state(arena_take(rdram, ctx, arena, 1, chorus_state_bytes));
            chorus.set_fraction(0.0f);
            chorus.set_first_block(1);
            s.set_chorus(chorus.addr());
        } else {
            // Zero marks a section without chorus, and alDelayTapFetch and alReverbPull both
            // choose their path by it.
            s.set_chorus(0);
        }
        const uint32_t cutoff = word(j + 7);
        if (cutoff != 0) {
            const LowpassState lp{rdram, arena_take(rdram, ctx, arena, 1, LowpassState::record_size)};
            lp.set_state(arena_take(rdram, ctx, arena, 1, lowpass_state_bytes));
            // alLowpassSetup derives the gain and the coefficients from the stored cutoff, so the
            // cutoff must be written before the call.
            lp.set_cutoff(static_cast<int16_t>(cutoff));
            call(rdram, ctx, alLowpassSetup, lp.addr());
            s.set_lowpass(lp.addr());
        } else {
            s.set_lowpass(0);
        }
    }
}

// Half the cutoff becomes the feedback c, with 16384 standing for one, and the gain is the
// remainder, so the two add up to one. Coefficients 8 to 15 are the successive powers of c /
// 16384. A cutoff of 16384 gives c = 8192, a gain of 8192, and coefficients 8192, 4096, 2048 and
// so on down to 64.
SKF_GAME_FUNCTION(alLowpassSetup, 0x800B9200, 0xA0) {
    const LowpassState lp{rdram, arg_u32(ctx, 0)};
    const int32_t c = lp.cutoff() >> 1;
    lp.set_gain(static_cast<int16_t>(0x4000 - c));
    // The flag is raised again on each setup, so a cutoff changed at run time also makes the next
    // filter command start as a first block.
    lp.set_first_block(1);
    for (uint32_t k = 0; k < 8; ++k) lp.set_coef(k, 0);
    lp.set_coef(8, static_cast<int16_t>(c));
    const double r = static_cast<double>(c) / 16384.0;
    double power = r;
    for (uint32_t k = 9; k < 16; ++k) {
        power = power * r;
        lp.set_coef(k, static_cast<int16_t>(trunc_to_word(power * 16384.0)));
    }
}

// Parameter numbers follow the word order of the table, with the value read through the pointer in
// the third argument. Number 13 gives p = 11, which is field 3, the feed-forward gain, of section
// 1.
SKF_GAME_FUNCTION(alFxParamHdl, 0x800C0808, 0x25C) {
    const ReverbNode node{rdram, arg_u32(ctx, 0)};
    const uint32_t number = arg_u32(ctx, 1);
    const uint32_t value = read_u32(rdram, arg_u32(ctx, 2));
    set_result(ctx, 0);
    // The game does not check the section; a number past the last section's
    // fields would write outside the section array. Numbers 0 and 1 reach
    // section 0, which a table of no sections does not have.
    const uint32_t count = node.section_count();
    if (count == 0 || number >= 2 + 8 * count) return;
    // The value is signed on purpose. Number 0 gives p = -2, where the division yields section 0
    // but the mask yields field 6, so it sets the chorus depth. Number 1 reaches field 7, the
    // low-pass, in the same way.
    const int32_t p = static_cast<int32_t>(number) - 2;
    const DelaySection s{rdram, node.sections() + DelaySection::record_size * static_cast<uint32_t>(p / 8)};
    switch (p & 7) {
    // Run-time taps are rounded down to a multiple of 8 samples, or 16 bytes, so 325 becomes 320.
    // The construction stores the table's taps unrounded.
    case 0: s.set_in_tap(value & ~7u); break;
    case 1: s.set_out_tap(value & ~7u); break;
    case 2: s.set_feedback(static_cast<int16_t>(value)); break;
    case 3: s.set_feed_forward(static_cast<int16_t>(value)); break;
    case 4: s.set_output_gain(static_cast<int16_t>(value)); break;
    case 5:
        // The setup is not at hand at run time, so the output rate comes from the library's
        // driver.
        s.set_chorus_increment(chorus_increment(static_cast<int32_t>(value),
                                                SynthDriver{rdram, library_driver(rdram)}.output_rate()));
        break;
    case 6:
        // The divisor is read from a different constant than the one alFxNew uses, so a change to
        // one of them does not carry over to the other.
        s.set_chorus_depth(
            chorus_depth(static_cast<int32_t>(value), read_f64(rdram, audio_data::chorus_depth_scale_run), s));
        break;
    default:
        // A cutoff of 0 does not remove an existing filter. It leaves a gain of 0x4000 and
        // feedback coefficients that are all zero.
        if (s.lowpass() != 0) {
            LowpassState{rdram, s.lowpass()}.set_cutoff(static_cast<int16_t>(value));
            call(rdram, ctx, alLowpassSetup, s.lowpass());
        }
        break;
    }
}

SKF_GAME_FUNCTION(alReverbSourceParam, 0x800C0A64, 0x18) {
    if (arg_u32(ctx, 1) == node_command::set_source) ChainNode{rdram, arg_u32(ctx, 0)}.set_source(arg_u32(ctx, 2));
    set_result(ctx, 0);
}

// For each section, buffer a holds the signal at the in tap and buffer b the signal at the out
// tap. The section mixes them both ways, writes the results back to the line and adds its share to
// the wet sum. The returned pointer is the end of the extended command list.
SKF_GAME_FUNCTION(alReverbPull, 0x800C0A7C, 0x344) {
    const ReverbNode node{rdram, arg_u32(ctx, 0)};
    const int32_t n = arg_s32(ctx, 2);
    // The source's commands have to stand first in the list, because the fold below works on the
    // send buffers they fill.
    uint32_t p = pull(rdram, ctx, node.source(), arg_u32(ctx, 1), n, arg_s32(ctx, 3), stack_arg_u32(rdram, ctx, 4));
    const uint32_t bytes = 2 * static_cast<uint32_t>(n);

    // Fold the send to mono: 0.7071 x (left + right).
    p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, 0), bytes & 0xFFFF);
    // 0xDA83 is -9597, or about -0.2929. Adding that share of the left buffer to itself leaves
    // 0.7071 of it, so no second buffer is needed.
    p = accumulate(rdram, p, static_cast<int16_t>(0xDA83), ws::send_left, ws::send_left);
    p = accumulate(rdram, p, 0x5A82, ws::send_right, ws::send_left);
    // The new block enters the line before the sections run, so a tap of 0 reads the block of this
    // very pull.
    p = delay_call(rdram, ctx, alDelayStore, node, node.input_position(), ws::send_left, n, p);
    // The right send is already folded into the left, so its buffer is free to collect the
    // sections' outputs and must start from zero.
    p = emit_command(rdram, p, aop_word(AOP_ZERO, 0, ws::send_right), bytes);

    uint32_t a = ws::voice_out, b = ws::pitch_in;
    bool has_previous = false;
    uint32_t previous_out = 0;
    for (uint32_t i = 0; i < node.section_count(); ++i) {
        const DelaySection s{rdram, node.sections() + DelaySection::record_size * i};
        // This may fall below the base of the line. The store and fetch calls add the line length
        // just once, so a tap must not exceed that length.
        const uint32_t in_pos = node.input_position() - 2 * s.in_tap();
        const uint32_t out_pos = node.input_position() - 2 * s.out_tap();
        // When a section starts where the last one ended, b already holds its input, and swapping
        // saves the fetch. With out tap 320 followed by in tap 320 the sections run in series.
        // After a chorused section the swap is also the way its output goes on, as that output is
        // not stored in the line.
        if (has_previous && in_pos == previous_out) {
            std::swap(a, b);
        } else {
            p = delay_call(rdram, ctx, alDelayFetch, node, in_pos, a, n, p);
        }
        p = call(rdram, ctx, alDelayTapFetch, node.addr(), s.addr(), b, n, p).v0;
        if (s.feed_forward() != 0) {
            p = accumulate(rdram, p, s.feed_forward(), a, b);
            if (s.chorus() == 0 && s.lowpass() == 0) p = delay_call(rdram, ctx, alDelayStore, node, out_pos, b, n, p);
        }
        // The feedback takes b after the feed-forward was added, so this order matters. With two
        // gains of equal size and opposite sign, the section is the classic all-pass.
        if (s.feedback() != 0) {
            p = accumulate(rdram, p, s.feedback(), b, a);
            p = delay_call(rdram, ctx, alDelayStore, node, in_pos, a, n, p);
        }
        // The filter comes after the feedback mix, so it shapes the section's output but not the
        // signal just stored at the in tap.
        if (s.lowpass() != 0) p = call(rdram, ctx, alLowpassEmit, s.lowpass(), b, n, p).v0;
        if (s.chorus() == 0) p = delay_call(rdram, ctx, alDelayStore, node, out_pos, b, n, p);
        if (s.output_gain() != 0) p = accumulate(rdram, p, s.output_gain(), b, ws::send_right);
        has_previous = true;
        previous_out = out_pos;
    }

    const uint32_t line_bytes = 2 * node.delay_length();
    uint32_t position = node.input_position() + bytes;
    // A position exactly at the end is kept. The next store then splits into a first part of 0
    // bytes and a second part that starts at the base.
    if (position > node.delay_base() + line_bytes) position -= line_bytes;
    node.set_input_position(position);
    p = emit_command(rdram, p, (AOP_MOVE << 24) | ws::send_right, (ws::send_left << 16) | (bytes & 0xFFFF));
    set_result(ctx, p);
}

// A block that crosses the end of the line is stored in two parts. With a line of 2000 bytes, a
// position 1900 bytes in and a block of 320 bytes, 100 bytes go to the end and 220 to the base.
// The block must not be longer than the line.
SKF_GAME_FUNCTION(alDelayStore, 0x800C02D0, 0x188) {
    const ReverbNode node{rdram, arg_u32(ctx, 0)};
    uint32_t pos = arg_u32(ctx, 1);
    const uint32_t buffer = arg_u32(ctx, 2);
    const auto bytes = 2 * arg_u32(ctx, 3);
    uint32_t p = stack_arg_u32(rdram, ctx, 4);
    const uint32_t line_bytes = 2 * node.delay_length(), base = node.delay_base(), end = base + line_bytes;
    if (pos < base) pos += line_bytes;
    if (pos + bytes > end) {
        const uint32_t first = ((end - pos) >> 1) * 2;
        p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, 0), pair_words(buffer, first));
        p = emit_command(rdram, p, aop_word(AOP_STORE, 0, 0), physical(rdram, ctx, pos));
        p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, 0),
                         pair_words(buffer + first, (pos + bytes - end) & 0xFFFE));
        p = emit_command(rdram, p, aop_word(AOP_STORE, 0, 0), physical(rdram, ctx, base));
        // The last count set was that of the second part, so the full block length is restored for
        // the mixing commands that follow.
        p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, 0), bytes & 0xFFFF);
    } else {
        p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, 0), pair_words(buffer, bytes));
        p = emit_command(rdram, p, aop_word(AOP_STORE, 0, 0), physical(rdram, ctx, pos));
    }
    set_result(ctx, p);
}

// The fetch splits at the end of the line as alDelayStore does, but the buffer is now the
// destination and goes in the first command word. Both paths end by setting the whole length
// again.
SKF_GAME_FUNCTION(alDelayFetch, 0x800C0458, 0x18C) {
    const ReverbNode node{rdram, arg_u32(ctx, 0)};
    uint32_t pos = arg_u32(ctx, 1);
    const uint32_t buffer = arg_u32(ctx, 2);
    const auto bytes = 2 * arg_u32(ctx, 3);
    uint32_t p = stack_arg_u32(rdram, ctx, 4);
    const uint32_t line_bytes = 2 * node.delay_length(), base = node.delay_base(), end = base + line_bytes;
    if (pos < base) pos += line_bytes;
    if (pos + bytes > end) {
        p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, buffer), (end - pos) & 0xFFFE);
        p = emit_command(rdram, p, aop_word(AOP_FETCH, 0, 0), physical(rdram, ctx, pos));
        // The second part lands directly behind the first, so the buffer holds one unbroken run of
        // samples.
        p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, buffer + ((end - pos) & ~1u)),
                         ((pos + bytes - end) >> 1) * 2);
        p = emit_command(rdram, p, aop_word(AOP_FETCH, 0, 0), physical(rdram, ctx, base));
    } else {
        p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, buffer), bytes & 0xFFFE);
        p = emit_command(rdram, p, aop_word(AOP_FETCH, 0, 0), physical(rdram, ctx, pos));
    }
    p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, 0), bytes);
    set_result(ctx, p);
}

// Without chorus this is a plain fetch at the out tap. With chorus it reads count samples and
// resamples them to n, carrying the fraction over. For n = 160, a ratio of 0.9921875 and a
// fraction of 0.5, f is 159.25, so 159 samples are read, 0.25 is kept and the displacement falls
// by 1.
SKF_GAME_FUNCTION(alDelayTapFetch, 0x800C05E4, 0x224) {
    const ReverbNode node{rdram, arg_u32(ctx, 0)};
    const DelaySection s{rdram, arg_u32(ctx, 1)};
    const uint32_t buffer = arg_u32(ctx, 2);
    const int32_t n = arg_s32(ctx, 3);
    uint32_t p = stack_arg_u32(rdram, ctx, 4);
    if (s.chorus() == 0) {
        const uint32_t tap = node.input_position() - 2 * s.out_tap();
        set_result(ctx, delay_call(rdram, ctx, alDelayFetch, node, tap, buffer, n, p));
        return;
    }
    const PitchNode chorus{rdram, s.chorus()};
    // The distance between the taps is a divisor below, so a chorused section needs taps that
    // differ.
    const auto length = static_cast<int32_t>(s.out_tap() - s.in_tap());
    const float m = call(rdram, ctx, alChorusStep, s.addr(), n).f0;
    // The shift is cut to whole steps of 1/32768, so the ratio used for counting samples here is
    // exactly the one the pitch command receives.
    const float delta = static_cast<float>(trunc_to_word(m / static_cast<float>(length) * ratio_scale)) / ratio_scale;
    const auto ratio = static_cast<float>(1.0 - static_cast<double>(delta));
    const float f = chorus.fraction() + static_cast<float>(n) * ratio;
    const int32_t count = trunc_to_word(f);
    chorus.set_fraction(f - static_cast<float>(count));
    // The input position moves on by n each block and the displacement by count - n, so the read
    // position moves by exactly the count samples consumed and the blocks join.
    const uint32_t pos =
        node.input_position() - 2 * (s.out_tap() - static_cast<uint32_t>(s.chorus_displacement()));
    // The fetch starts on an 8-byte boundary, and the resampler skips the extra samples. A
    // position 6 bytes past a boundary gives align = 3, so 3 more samples are fetched and the
    // input begins 6 bytes into the buffer.
    const uint32_t align = (pos & 7) >> 1;
    p = delay_call(rdram, ctx, alDelayFetch, node, pos - 2 * align, ws::chorus_in,
                   count + static_cast<int32_t>(align), p);
    // This also returns the count to n samples, which the fetch had left at count + align.
    p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, ws::chorus_in + 2 * align),
                     pair_words(buffer, 2 * static_cast<uint32_t>(n)));
    const auto pitch = static_cast<uint32_t>(trunc_to_word(ratio * ratio_scale));
    p = emit_command(rdram, p, aop_word(AOP_PITCH, static_cast<uint32_t>(chorus.first_block()), pitch),
                     physical(rdram, ctx, chorus.state()));
    chorus.set_first_block(0);
    s.set_chorus_displacement(time_add(s.chorus_displacement(), count - n));
    set_result(ctx, p);
}

// The phase moves a whole block at a time, and its distance from zero, less one, forms a triangle
// between -1 and 1. A phase of 2.1 wraps to -1.9, and both give 0.9 or more, so the wave has no
// jump. One subtraction suffices only while a block's step stays below 4.
SKF_GAME_FUNCTION(alChorusStep, 0x800C0170, 0xA8) {
    const DelaySection s{rdram, arg_u32(ctx, 0)};
    const int32_t n = arg_s32(ctx, 1);
    float phase = s.chorus_phase() + s.chorus_increment() * static_cast<float>(n);
    if (static_cast<double>(phase) > 2.0) phase = phase - 4.0f;
    s.set_chorus_phase(phase);
    const float v = std::fabs(phase) - 1.0f;
    set_result_float(ctx, s.chorus_depth() * v);
}

// The filter works in place, with the same buffer as source and destination. The 32 bytes loaded
// are the sixteen 16-bit coefficients from alLowpassSetup, and the state address carries the
// filter from one block to the next.
SKF_GAME_FUNCTION(alLowpassEmit, 0x800C0218, 0xB8) {
    const LowpassState lp{rdram, arg_u32(ctx, 0)};
    const uint32_t buffer = arg_u32(ctx, 1);
    const int32_t n = arg_s32(ctx, 2);
    uint32_t p = arg_u32(ctx, 3);
    p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, buffer), pair_words(buffer, 2 * static_cast<uint32_t>(n)));
    p = emit_command(rdram, p, aop_word(AOP_CODEBOOK, 0, 32), physical(rdram, ctx, lp.at(LowpassState::coef_offset)));
    p = emit_command(rdram, p, aop_word(AOP_ONEPOLE, static_cast<uint32_t>(lp.first_block()),
                                        static_cast<uint16_t>(lp.gain())),
                     physical(rdram, ctx, lp.state()));
    lp.set_first_block(0);
    set_result(ctx, p);
}

}  // namespace game
