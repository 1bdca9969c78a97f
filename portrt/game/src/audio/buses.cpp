// The chain between the voices and the output: the send and mix buses, the
// output node that interleaves and saves each pass, and every voice's pitch
// node (resampler).

#include "audio_internal.hpp"
#include "game/float_convert.hpp"

namespace game {

using namespace audio_detail;
namespace ws = workspace;

namespace {
// The ratio reaches the resampler as an integer with 15 fraction bits, so 0.5 becomes 16384 and
// 1.0 becomes 32768.
constexpr float ratio_scale = 32768.0f;

// Masks the low half so that a sign-extended offset cannot spill into the high half; surplus bits
// of the high half are shifted out.
uint32_t pair_words(uint32_t high, uint32_t low) { return (high << 16) | (low & 0xFFFF); }
}  // namespace

// Both buses' param handler; the capacity is not consulted (the construction
// adds no more sources than it allocated).
SKF_GAME_FUNCTION(alBusParam, 0x800B9780, 0x30) {
    const AudioBus bus{rdram, arg_u32(ctx, 0)};
    // Commands other than add_source are ignored and still answered with 0.
    if (arg_u32(ctx, 1) == node_command::add_source) {
        const int32_t count = bus.source_count();
        // Each source takes one 4-byte slot. The slot at the old count is filled before the count
        // rises, and the pulls visit sources in this order.
        write_u32(rdram, bus.sources() + 4 * static_cast<uint32_t>(count), arg_u32(ctx, 2));
        bus.set_source_count(count + 1);
    }
    set_result(ctx, 0);
}
SKF_TABLE_ENTRY(0x800B9BD0, 0x30, alBusParam);

// Clears the send pair, then chains the sources: each one appends its commands at p and returns
// the new end of the list. The clear has to come first because the voices are mixed into the pair
// rather than written over it.
SKF_GAME_FUNCTION(alSendBusPull, 0x800B9C00, 0xE0) {
    const AudioBus bus{rdram, arg_u32(ctx, 0)};
    const uint32_t outp = arg_u32(ctx, 1);
    const int32_t n = arg_s32(ctx, 2), offset = arg_s32(ctx, 3);
    uint32_t p = stack_arg_u32(rdram, ctx, 4);
    // Samples are 16 bits wide, so 160 samples clear 320 bytes on each side.
    const uint32_t bytes = 2 * static_cast<uint32_t>(n);
    p = emit_command(rdram, p, aop_word(AOP_ZERO, 0, ws::send_left), bytes);
    p = emit_command(rdram, p, aop_word(AOP_ZERO, 0, ws::send_right), bytes);
    for (int32_t i = 0; i < bus.source_count(); ++i) {
        p = pull(rdram, ctx, read_u32(rdram, bus.sources() + 4 * static_cast<uint32_t>(i)), outp, n, offset, p);
    }
    set_result(ctx, p);
}

// Works like the send bus on the main pair, but after each source it also folds the send pair into
// the main pair, so what a source leaves in the send buffers is heard in the output.
SKF_GAME_FUNCTION(alMixBusPull, 0x800B97B0, 0x120) {
    const AudioBus bus{rdram, arg_u32(ctx, 0)};
    const uint32_t outp = arg_u32(ctx, 1);
    const int32_t n = arg_s32(ctx, 2), offset = arg_s32(ctx, 3);
    uint32_t p = stack_arg_u32(rdram, ctx, 4);
    const uint32_t bytes = 2 * static_cast<uint32_t>(n);
    p = emit_command(rdram, p, aop_word(AOP_ZERO, 0, ws::main_left), bytes);
    p = emit_command(rdram, p, aop_word(AOP_ZERO, 0, ws::main_right), bytes);
    for (int32_t i = 0; i < bus.source_count(); ++i) {
        p = pull(rdram, ctx, read_u32(rdram, bus.sources() + 4 * static_cast<uint32_t>(i)), outp, n, offset, p);
        // The length is set again after each pull because the nodes upstream emit buffer commands
        // of their own, which would otherwise decide how much the two accumulates process.
        p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, 0), bytes);
        p = emit_command(rdram, p, aop_word(AOP_ACCUMULATE, 0, 0x7FFF), pair_words(ws::send_left, ws::main_left));
        p = emit_command(rdram, p, aop_word(AOP_ACCUMULATE, 0, 0x7FFF), pair_words(ws::send_right, ws::main_right));
    }
    set_result(ctx, p);
}

// The source has to be set before the first pull, which calls through it without a check, and the
// output address is the one each later pass stores to.
SKF_GAME_FUNCTION(alOutNodeParam, 0x800B9CE0, 0x34) {
    const OutNode node{rdram, arg_u32(ctx, 0)};
    const uint32_t command = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    if (command == node_command::set_source) node.set_source(value);
    else if (command == node_command::set_output) node.set_output(value);
    set_result(ctx, 0);
}

// Pulls the whole chain first, so that the main pair is complete when the commands that interleave
// and store it run.
SKF_GAME_FUNCTION(alOutNodePull, 0x800B9D14, 0x8C) {
    const OutNode node{rdram, arg_u32(ctx, 0)};
    const int32_t n = arg_s32(ctx, 2);
    uint32_t p = pull(rdram, ctx, node.source(), arg_u32(ctx, 1), n, arg_s32(ctx, 3), stack_arg_u32(rdram, ctx, 4));
    // The weave counts the bytes of one channel: 320 for 160 samples.
    p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, 0), (2 * static_cast<uint32_t>(n)) & 0xFFFF);
    p = emit_command(rdram, p, aop_word(AOP_WEAVE, 0, 0), pair_words(ws::main_left, ws::main_right));
    // The store counts both channels, 4 bytes per sample pair: 640 for 160 samples.
    p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, 0), (4 * static_cast<uint32_t>(n)) & 0xFFFF);
    p = emit_command(rdram, p, aop_word(AOP_STORE, 0, 0), node.output());
    set_result(ctx, p);
}

// Keeps the commands that concern pitch and passes unknown ones, such as set_wave, on to the
// source. Reset and start act here and are forwarded as well, while set_ratio and unity_pitch stop
// at this node.
SKF_GAME_FUNCTION(alResampleParam, 0x800B98D0, 0xEC) {
    const PitchNode node{rdram, arg_u32(ctx, 0)};
    const uint32_t command = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    switch (command) {
    case node_command::set_source:
        node.set_source(value);
        break;
    case node_command::reset:
        node.set_first_block(1);
        node.set_started(0);
        // Unity pitch lasts until a reset; neither set_ratio nor start switches it off.
        node.set_unity(0);
        // Drops the fractional sample position of the previous sound, so that the next one starts
        // on a whole sample.
        node.set_fraction(0.0f);
        if (node.source() != 0) param(rdram, ctx, node.source(), node_command::reset, 0);
        break;
    case node_command::set_ratio:
        node.set_ratio(float_from_bits(value));
        break;
    case node_command::unity_pitch:
        node.set_unity(1);
        break;
    case node_command::start:
        node.set_started(1);
        if (node.source() != 0) param(rdram, ctx, node.source(), node_command::start, 0);
        break;
    default:
        if (node.source() != 0) param(rdram, ctx, node.source(), command, value);
        break;
    }
    set_result(ctx, 0);
}

// Produces n output samples by pulling as many input samples as the ratio asks for. The input goes
// to the pitch workspace, and the result to the offset held in the caller's word at outp.
SKF_GAME_FUNCTION(alPitchNodePull, 0x800B99BC, 0x214) {
    const PitchNode node{rdram, arg_u32(ctx, 0)};
    const uint32_t outp = arg_u32(ctx, 1);
    const int32_t n = arg_s32(ctx, 2), offset = arg_s32(ctx, 3);
    uint32_t p = stack_arg_u32(rdram, ctx, 4);
    if (n == 0) {
        set_result(ctx, p);
        return;
    }
    // The word lives in guest memory because the source receives its address and changes it: a
    // fetch moves it forward when its data starts a few bytes into the loaded block.
    GuestFrame frame(ctx, 8);
    const uint32_t in_word = frame.addr(0);
    write_u16(rdram, in_word, static_cast<uint16_t>(ws::pitch_in));
    const uint32_t bytes = 2 * static_cast<uint32_t>(n);

    // At unity no resampling is needed: exactly n samples are pulled and moved to the output
    // offset. Ratio, fraction and first_block stay as they are.
    if (node.unity() != 0) {
        p = pull(rdram, ctx, node.source(), in_word, n, offset, p);
        // Read only after the pull, since the source may have moved the word.
        const auto in = static_cast<uint32_t>(static_cast<int32_t>(read_s16(rdram, in_word)));
        const auto out = static_cast<uint32_t>(static_cast<int32_t>(read_s16(rdram, outp)));
        p = emit_command(rdram, p, (AOP_MOVE << 24) | (in & 0xFFFFFF), pair_words(out, bytes));
        set_result(ctx, p);
        return;
    }

    float ratio = node.ratio();
    // The ratio is compared as a double against a limit in game data and replaced by a separate
    // single-precision value, so the limit and the replacement need not be equal.
    if (static_cast<double>(ratio) > read_f64(rdram, audio_data::pitch_clamp_limit)) {
        ratio = read_f32(rdram, audio_data::pitch_clamp_value);
    }
    // Cuts the ratio to the 1/32768 steps the command can carry. Without this the fraction kept
    // below would drift away from what the resampler really consumes. For example, 0.7 gives
    // 22937.6, cut to 22937.
    ratio = static_cast<float>(trunc_to_word(ratio * ratio_scale)) / ratio_scale;
    node.set_ratio(ratio);
    // The fraction carries the part of an input sample left over from the last pass. With n 10,
    // ratio 0.75 and fraction 0.25, f is 7.75: 7 samples are pulled and 0.75 is kept. The next
    // pass gets 8.25, pulls 8 and keeps 0.25, so 20 outputs use 15 inputs.
    const float f = node.fraction() + static_cast<float>(n) * ratio;
    const int32_t count = trunc_to_word(f);
    node.set_fraction(f - static_cast<float>(count));

    p = pull(rdram, ctx, node.source(), in_word, count, offset, p);
    const auto in = static_cast<uint32_t>(static_cast<int32_t>(read_s16(rdram, in_word)));
    const auto out = static_cast<uint32_t>(static_cast<int32_t>(read_s16(rdram, outp)));
    p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, in), pair_words(out, bytes));
    const auto pitch = static_cast<uint32_t>(trunc_to_word(ratio * ratio_scale));
    // The first_block flag separates a fresh start from a continuation of the saved state, whose
    // address is reduced to a physical one.
    p = emit_command(rdram, p, aop_word(AOP_PITCH, static_cast<uint32_t>(node.first_block()), pitch),
                     node.state() & 0x1FFFFFFF);
    // Cleared only after the command has used it, so that later passes continue from the state.
    node.set_first_block(0);
    set_result(ctx, p);
}

}  // namespace game
