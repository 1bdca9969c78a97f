// The sample fetch at the head of every hard voice: load commands for 16-bit,
// 8-bit (expanded by the fetch routine) and ADPCM waves, with their loops,
// alignment moves and zeroed tails, and the param handlers that pick the pull.

#include "audio_internal.hpp"

namespace game {

using namespace audio_detail;

namespace {

// ram16 loads 16-bit samples straight from memory, dma16 gets 16-bit samples through the fetch
// routine, and expanded gets 8-bit ones through the routine, which supplies them as 16-bit.
enum class Fetch16 { ram16, expanded, dma16 };

// Counts bytes in the wave data only; in the workspace a sample always takes 2.
uint32_t bytes_per_sample(Fetch16 variant) { return variant == Fetch16::expanded ? 1 : 2; }

// Asks the node's routine for `length` bytes of wave data at `address`. The result is the address
// from which the load command can take them.
uint32_t fetch_routine(uint8_t* rdram, portrt::RegisterContext* ctx, const FetchNode& f, uint32_t address,
                       uint32_t length) {
    return call_at(rdram, ctx, f.fetch_routine(), address, length, f.fetch_state()).v0;
}

// Where k samples at the current data address can be loaded from.
uint32_t source_of(uint8_t* rdram, portrt::RegisterContext* ctx, Fetch16 variant, const FetchNode& f, int32_t k) {
    const uint32_t a = f.data_address();
    switch (variant) {
    case Fetch16::ram16:
        // Flips the top bit to turn a cached address into a physical one: 0x80123450 becomes
        // 0x00123450.
        return a ^ 0x80000000u;
    case Fetch16::expanded:
        // Asks for one byte per sample, although the caller then loads two per sample from the
        // address it gets back.
        return fetch_routine(rdram, ctx, f, a, static_cast<uint32_t>(k));
    case Fetch16::dma16:
        break;
    }
    return fetch_routine(rdram, ctx, f, a, 2 * static_cast<uint32_t>(k));
}

// A load of `bytes` (which include d & 7) from d into workspace offset `to`.
uint32_t emit_load(uint8_t* rdram, uint32_t p, uint32_t to, uint32_t d, uint32_t bytes) {
    // Rounds down to 8 and adds 8, so the aligned load always covers the request: 20 bytes become
    // 24, and 16 also become 24.
    p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, to), ((bytes & ~7u) + 8) & 0xFFF8);
    // The load starts at the 8-byte boundary below d. With d ending in 6, the first sample lies 6
    // bytes into the buffer, and callers have to allow for that.
    return emit_command(rdram, p, aop_word(AOP_FETCH, 0, 0), d - (d & 7));
}

int16_t out_word(const uint8_t* rdram, uint32_t outp) { return read_s16(rdram, outp); }
void set_out_word(uint8_t* rdram, uint32_t outp, int32_t v) { write_u16(rdram, outp, static_cast<uint16_t>(v)); }

// Shared pull for non-ADPCM waves. It either stitches the end of a loop to its start as often as
// needed, or loads one run and fills whatever lies past the wave's end with zeros. The word at
// outp tells where to load and is moved on to the first real sample.
uint32_t pull_16bit(uint8_t* rdram, portrt::RegisterContext* ctx, Fetch16 variant) {
    const FetchNode f{rdram, arg_u32(ctx, 0)};
    const uint32_t outp = arg_u32(ctx, 1);
    int32_t n = arg_s32(ctx, 2);
    uint32_t p = stack_arg_u32(rdram, ctx, 4);
    if (variant == Fetch16::dma16 ? n == 0 : (f.addr() == 0 || outp == 0 || n == 0 || p == 0)) return p;

    const uint32_t bps = bytes_per_sample(variant);
    const WaveTable wave{rdram, f.wave_table()};

    // The loop is taken only when the request goes past its end; a request that ends exactly there
    // runs straight through. With loop end 1000, position 900 and n 160, the first piece is 100
    // samples and the other 60 come from the loop start.
    if (static_cast<uint32_t>(f.loop_end()) < static_cast<uint32_t>(time_add(f.position(), n)) && f.loop_count() != 0) {
        int32_t k = f.loop_end() - f.position();
        uint32_t e = 0;
        if (k > 0) {
            const uint32_t d = source_of(rdram, ctx, variant, f, k);
            e = d & 7;
            p = emit_load(rdram, p, static_cast<uint32_t>(out_word(rdram, outp)), d, 2 * static_cast<uint32_t>(k) + e);
        }
        // Skips the stray bytes in front of the first sample, so the caller reads from the right
        // place.
        set_out_word(rdram, outp, out_word(rdram, outp) + static_cast<int32_t>(e));
        // Rewinds only after the tail of the loop has been fetched from the old address. Every
        // piece in the loop below then starts from this address.
        f.set_data_address(wave.data() + static_cast<uint32_t>(f.loop_start()) * bps);
        f.set_position(f.loop_start());
        int32_t o = out_word(rdram, outp);
        const uint32_t loop_length = static_cast<uint32_t>(f.loop_end() - f.loop_start());
        while (k < n) {
            o += 2 * k;
            n -= k;
            // A count of -1 repeats for ever, and a count that has reached 0 stays there. The
            // count does not end this loop, which goes on until n samples are filled.
            if (f.loop_count() != 0 && f.loop_count() != -1) f.set_loop_count(f.loop_count() - 1);
            k = static_cast<uint32_t>(n) < loop_length ? n : static_cast<int32_t>(loop_length);
            // An empty loop would wrap for ever without rendering a sample.
            if (k == 0) break;
            const uint32_t d = source_of(rdram, ctx, variant, f, k);
            e = d & 7;
            // Loads need an 8-byte aligned target, so an o with low bits 6 is raised by 2.
            const uint32_t m = (o & 7) != 0 ? 8 - (static_cast<uint32_t>(o) & 7) : 0;
            p = emit_load(rdram, p, static_cast<uint32_t>(o) + m, d, 2 * static_cast<uint32_t>(k) + e);
            // The samples now start e + m bytes beyond o, and moving them down to o closes the gap
            // to the previous piece. Nothing moves if both were aligned.
            if (e != 0 || m != 0) {
                p = emit_command(rdram, p, (AOP_MOVE << 24) | ((static_cast<uint32_t>(o) + e + m) & 0xFFFFFF),
                                 (static_cast<uint32_t>(o) << 16) | ((2 * static_cast<uint32_t>(k)) & 0xFFFF));
            }
        }
        // n is by now the length of the last piece, so position and address end that far into the
        // loop.
        f.set_position(time_add(f.position(), n));
        f.set_data_address(f.data_address() + static_cast<uint32_t>(n) * bps);
        return p;
    }

    const int32_t b = 2 * n;
    const uint32_t end = wave.data() + static_cast<uint32_t>(wave.length());
    const uint32_t a = f.data_address();
    // Counts how many output bytes would come from beyond the wave's end. For 8-bit data with 30
    // bytes left and n 160, that is 2 * 130 = 260 of the 320 bytes.
    int32_t overflow = static_cast<int32_t>(bps == 2 ? a + static_cast<uint32_t>(b) - end
                                                     : 2 * (a + static_cast<uint32_t>(n) - end));
    // Clamped to between 0, all inside the wave, and b, all beyond it. In the latter case nothing
    // is fetched.
    if (overflow < 0) overflow = 0;
    if (overflow > b) overflow = b;
    if (overflow < b) {
        const int32_t load = b - overflow;
        const uint32_t d = source_of(rdram, ctx, variant, f, load / 2);
        p = emit_load(rdram, p, static_cast<uint32_t>(out_word(rdram, outp)), d,
                      static_cast<uint32_t>(load) + (d & 7));
        set_out_word(rdram, outp, out_word(rdram, outp) + static_cast<int32_t>(d & 7));
        f.set_position(time_add(f.position(), n));
    }
    // The address moves on even when nothing was loaded, so a voice past its end stays there and
    // keeps giving silence.
    f.set_data_address(f.data_address() + static_cast<uint32_t>(n) * bps);
    if (overflow != 0) {
        // The zeros start right behind the real samples: with n 160 and overflow 260 that is byte
        // 60.
        int32_t z = 2 * n - overflow;
        if (z < 0) z = 0;
        p = emit_command(rdram, p, (AOP_ZERO << 24) | (static_cast<uint32_t>(out_word(rdram, outp) + z) & 0xFFFFFF),
                         static_cast<uint32_t>(overflow));
    }
    return p;
}

// One ADPCM chunk through the private routine: its arguments travel in s0-s6.
uint32_t adpcm_chunk(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t p, int32_t bytes, const FetchNode& f,
                     int32_t in, uint32_t flags, int32_t out, int32_t t) {
    namespace r = portrt::reg;
    // Registers are 64 bits wide and hold 32-bit values sign-extended, so each argument is stored
    // in that form. The caller has to save s0-s6 beforehand, as this overwrites them.
    ctx->gpr[r::s0] = portrt::sign_extend32(p);
    ctx->gpr[r::s1] = portrt::sign_extend32(static_cast<uint32_t>(bytes));
    ctx->gpr[r::s2] = portrt::sign_extend32(f.addr());
    ctx->gpr[r::s3] = portrt::sign_extend32(static_cast<uint32_t>(static_cast<int16_t>(in)));
    ctx->gpr[r::s4] = portrt::sign_extend32(flags);
    ctx->gpr[r::s5] = portrt::sign_extend32(static_cast<uint32_t>(static_cast<int16_t>(out)));
    ctx->gpr[r::s6] = portrt::sign_extend32(static_cast<uint32_t>(t));
    return call(rdram, ctx, alAdpcmEmitChunk).v0;
}

}  // namespace

// Prepares the node for a wave and picks the pull that suits its kind. Reset rewinds to the start
// of the current wave but does not reload the loop count; set_wave does.
SKF_GAME_FUNCTION(alFetchNodeParam, 0x8008E368, 0x238) {
    const FetchNode f{rdram, arg_u32(ctx, 0)};
    const uint32_t command = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    set_result(ctx, 0);
    if (command == node_command::reset) {
        // The game reads the data address through the wave table unchecked; a
        // voice ended before any wave was set (table 0) gets data address 0.
        f.set_data_address(f.wave_table() != 0 ? WaveTable{rdram, f.wave_table()}.data() : 0);
        f.set_frame_done(0);
        f.set_first_block(1);
        f.set_position(0);
    } else if (command == node_command::set_wave) {
        const WaveTable wave{rdram, value};
        f.set_wave_table(value);
        f.set_data_address(wave.data());
        f.set_position(0);
        const uint8_t kind = wave.kind();
        // For any other kind the wave and its address are already stored, but the earlier pull and
        // loop settings stay in force.
        if (kind != wave_kind::ram16 && kind != wave_kind::bytes8) return;
        f.set_pull(kind == wave_kind::ram16 ? node_handlers::fetch_pull_ram16 : node_handlers::fetch_pull_expanded);
        if (wave.loop() != 0) {
            const WaveLoop loop{rdram, wave.loop()};
            f.set_loop_start(static_cast<int32_t>(loop.start()));
            f.set_loop_end(static_cast<int32_t>(loop.end()));
            f.set_loop_count(loop.count());
        } else {
            // A loop count of 0 is what keeps the pull out of its loop path.
            f.set_loop_start(0);
            f.set_loop_end(0);
            f.set_loop_count(0);
        }
    }
}

SKF_GAME_FUNCTION(alFetchPullRam16, 0x8008D770, 0x5A8) { set_result(ctx, pull_16bit(rdram, ctx, Fetch16::ram16)); }

SKF_GAME_FUNCTION(alFetchPullExpanded, 0x8008DD18, 0x650) {
    set_result(ctx, pull_16bit(rdram, ctx, Fetch16::expanded));
}

SKF_GAME_FUNCTION(alFetchPullDma16, 0x800C0F94, 0x3AC) { set_result(ctx, pull_16bit(rdram, ctx, Fetch16::dma16)); }

// Emits one decode: load the compressed frames, choose the loop state if asked, then decode t
// samples. It takes its arguments in s0-s6 and returns the new command pointer.
SKF_GAME_FUNCTION(alAdpcmEmitChunk, 0x800C1340, 0x12C) {
    namespace r = portrt::reg;
    uint32_t p = static_cast<uint32_t>(ctx->gpr[r::s0]);
    const auto bytes = static_cast<int32_t>(ctx->gpr[r::s1]);
    const FetchNode f{rdram, static_cast<uint32_t>(ctx->gpr[r::s2])};
    const auto in = static_cast<uint32_t>(static_cast<int16_t>(ctx->gpr[r::s3]));
    const auto flags = static_cast<uint32_t>(ctx->gpr[r::s4]);
    const auto out = static_cast<uint32_t>(static_cast<int16_t>(ctx->gpr[r::s5]));
    const auto t = static_cast<uint32_t>(ctx->gpr[r::s6]);
    uint32_t e = 0;
    // With no new bytes the load is skipped, and the decode works only from the saved state, which
    // holds the last frame's samples.
    if (bytes > 0) {
        const uint32_t d = fetch_routine(rdram, ctx, f, f.data_address(), static_cast<uint32_t>(bytes));
        e = d & 7;
        // The stray bytes in front are counted in: 90 bytes with e 6 give 96, and 8 more make 104.
        p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, in), ((static_cast<uint32_t>(bytes) + e) & ~7u) + 8);
        p = emit_command(rdram, p, aop_word(AOP_FETCH, 0, 0), d - e);
    }
    // When the loop flag is set the decoder takes its history from the loop state, since the
    // samples before the loop start are not the ones just decoded.
    if ((flags & aop_flags::loop_start) != 0) {
        p = emit_command(rdram, p, aop_word(AOP_LOOPSTATE, 0, 0), f.loop_state() & 0x1FFFFFFF);
    }
    // Decoding starts behind the stray bytes; the output length is 2 bytes for each of the t
    // samples.
    p = emit_command(rdram, p, aop_word(AOP_BUFFERS, 0, in + e), (out << 16) | ((2 * t) & 0xFFFF));
    p = emit_command(rdram, p, aop_word(AOP_DECODE, flags, 0), f.decoder_state() & 0x1FFFFFFF);
    // Only the first decode after a reset carries the first-block flag.
    f.set_first_block(0);
    set_result(ctx, p);
}

// Pulls ADPCM data, in which 9 bytes hold 16 samples. A request rarely ends on a frame boundary,
// so frame_done remembers how many samples of the last decoded frame were already used, and the
// rest are taken from the decoder state on the next pass.
SKF_GAME_FUNCTION(alFetchPullAdpcm, 0x800C146C, 0x4A4) {
    namespace r = portrt::reg;
    const FetchNode f{rdram, arg_u32(ctx, 0)};
    const uint32_t outp = arg_u32(ctx, 1);
    int32_t n = arg_s32(ctx, 2);
    uint32_t p = stack_arg_u32(rdram, ctx, 4);
    if (n == 0) {
        set_result(ctx, p);
        return;
    }
    // The chunk routine takes its arguments in s0-s6; they are the caller's again on return.
    uint64_t saved[7];
    for (int i = 0; i < 7; ++i) saved[i] = ctx->gpr[r::s0 + i];

    const WaveTable wave{rdram, f.wave_table()};
    // The codebook must be loaded before any decode of this pass; the address skips the header in
    // front of the table.
    p = emit_command(rdram, p, (AOP_CODEBOOK << 24) | (static_cast<uint32_t>(f.book_size()) & 0xFFFFFF),
                     (wave.book() + AdpcmCoefTable::table_offset) & 0x1FFFFFFF);

    const bool looping =
        static_cast<uint32_t>(f.loop_end()) < static_cast<uint32_t>(time_add(f.position(), n)) && f.loop_count() != 0;
    int32_t k = looping ? f.loop_end() - f.position() : n;
    int32_t l = f.frame_done();
    // Samples still unused in the last decoded frame. With l 4 and k 160, 12 are left, 148 new
    // ones are needed, and that takes 10 frames or 90 bytes.
    const int32_t left = l != 0 ? 16 - l : 0;
    int32_t t = k - left > 0 ? k - left : 0;
    int32_t frames = (t + 15) >> 4;
    int32_t bytes = 9 * frames;

    if (looping) {
        p = adpcm_chunk(rdram, ctx, p, bytes, f, 0, static_cast<uint32_t>(f.first_block()), out_word(rdram, outp), t);
        // The decoder puts the previous frame's 16 samples in front of the new ones. With l 4 the
        // first 4 are skipped, 8 bytes; with l 0 that frame was used up and all 32 bytes are
        // skipped.
        set_out_word(rdram, outp, out_word(rdram, outp) + (l != 0 ? 2 * l : 32));
        l = f.loop_start() & 15;
        // The address points to the frame after the one holding the loop start, because that one's
        // samples come from the loop state. Loop start 100 gives l 4 and frame 6, so the address
        // is 63 bytes into the data.
        f.set_data_address(wave.data() + 9 * (static_cast<uint32_t>(f.loop_start()) >> 4) + 9);
        f.set_position(f.loop_start());
        int32_t o = out_word(rdram, outp);
        const uint32_t loop_length = static_cast<uint32_t>(f.loop_end() - f.loop_start());
        while (k < n) {
            // Decodes into a 32-byte aligned spot beyond the previous output, so that it is not
            // overwritten: o 40 with 2 frames gives 128.
            const int32_t at = (o + 32 * frames + 32) & ~31;
            // The place where the next piece joins the last; it has to be worked out before k
            // changes.
            const int32_t dst = o + 2 * k;
            n -= k;
            if (f.loop_count() != 0 && f.loop_count() != -1) f.set_loop_count(f.loop_count() - 1);
            k = static_cast<uint32_t>(n) < loop_length ? n : static_cast<int32_t>(loop_length);
            // An empty loop would wrap for ever without rendering a sample.
            if (k == 0) break;
            // The loop state supplies 16 - l samples, and s is what is needed beyond them. With l
            // 4 and k 30, s is 18, which takes 2 frames or 18 bytes.
            const int32_t s = l + k - 16;
            t = s > 0 ? s : 0;
            frames = s < 0 ? 0 : (l + k - 1) >> 4;
            bytes = 9 * frames;
            p = adpcm_chunk(rdram, ctx, p, bytes, f, 0, static_cast<uint32_t>(f.first_block()) | aop_flags::loop_start,
                            at, t);
            // Moves the piece to its joint, leaving out the l samples that lie before the loop
            // start.
            p = emit_command(rdram, p, (AOP_MOVE << 24) | (static_cast<uint32_t>(at + 2 * l) & 0xFFFFFF),
                             (static_cast<uint32_t>(dst) << 16) | ((2 * static_cast<uint32_t>(k)) & 0xFFFF));
            o = dst;
        }
        // Uses the last piece's length: l 4 and n 30 end 2 samples into a frame.
        l = (l + n) & 15;
        f.set_position(time_add(f.position(), n));
        f.set_data_address(f.data_address() + static_cast<uint32_t>(bytes));
    } else {
        const uint32_t end = wave.data() + static_cast<uint32_t>(wave.length());
        // Compressed bytes that would lie beyond the wave's end.
        int32_t over = static_cast<int32_t>(f.data_address() + static_cast<uint32_t>(bytes) - end);
        if (over < 0) over = 0;
        // Each missing frame stands for 16 samples, so 18 bytes are 32 samples. The division comes
        // out even because set_wave trims the length to whole frames.
        uint32_t os = (static_cast<uint32_t>(over) / 9) * 16;
        // No more can be missing than this pass could deliver, however far the address is past the
        // end.
        const uint32_t most = static_cast<uint32_t>(left + 16 * frames);
        if (os > most) os = most;
        bool emitted = false;
        // Decodes only if some real samples remain; otherwise the pass is pure silence and the
        // position stays.
        if (static_cast<int32_t>(os & ~15u) < n) {
            p = adpcm_chunk(rdram, ctx, p, bytes - over, f, 0, static_cast<uint32_t>(f.first_block()),
                            out_word(rdram, outp), 16 * frames - static_cast<int32_t>(os));
            set_out_word(rdram, outp, out_word(rdram, outp) + (l != 0 ? 2 * l : 32));
            l = (l + n) & 15;
            f.set_position(time_add(f.position(), n));
            emitted = true;
        } else {
            l = 0;
        }
        // Moves by the full request, so that the next pass knows the data has ended.
        f.set_data_address(f.data_address() + static_cast<uint32_t>(bytes));
        // Zeros the tail. With left 0, 10 frames and 32 samples missing, the real part is 256
        // bytes and 64 bytes of zeros follow. frame_done becomes 0, as no part of a frame is
        // carried over.
        if (os != 0) {
            l = 0;
            const int32_t z = emitted ? 2 * (left + 16 * frames - static_cast<int32_t>(os)) : 0;
            p = emit_command(rdram, p, (AOP_ZERO << 24) | (static_cast<uint32_t>(out_word(rdram, outp) + z) & 0xFFFFFF),
                             2 * os);
        }
    }
    f.set_frame_done(l);
    for (int i = 0; i < 7; ++i) ctx->gpr[r::s0 + i] = saved[i];
    set_result(ctx, p);
}

// The counterpart for ADPCM and 16-bit waves read through the fetch routine. Unlike the other
// handler, its reset reloads the loop count, which the pulls count down.
SKF_GAME_FUNCTION(alFetchNodeParamAlt, 0x800C0DC0, 0x1D4) {
    const FetchNode f{rdram, arg_u32(ctx, 0)};
    const uint32_t command = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    set_result(ctx, 0);
    if (command == node_command::reset) {
        f.set_frame_done(0);
        f.set_first_block(1);
        f.set_position(0);
        // Without a wave there is no address or loop to restore.
        if (f.wave_table() == 0) return;
        const WaveTable wave{rdram, f.wave_table()};
        f.set_data_address(wave.data());
        if ((wave.kind() == wave_kind::adpcm || wave.kind() == wave_kind::ram16) && wave.loop() != 0) {
            f.set_loop_count(WaveLoop{rdram, wave.loop()}.count());
        }
        return;
    }
    if (command != node_command::set_wave) return;
    const WaveTable wave{rdram, value};
    f.set_wave_table(value);
    f.set_position(0);
    f.set_data_address(wave.data());
    if (wave.kind() == wave_kind::adpcm) {
        f.set_pull(node_handlers::fetch_pull_adpcm);
        // Cuts the length to whole 9-byte frames in the wave table itself: 100 becomes 99. Doing
        // it again changes nothing.
        wave.set_length(wave.length() / 9 * 9);
        const AdpcmCoefTable book{rdram, wave.book()};
        // Size of the coefficient table in bytes: order 2 with 4 predictors gives 128.
        f.set_book_size(book.order() * 16 * book.predictors());
        if (wave.loop() != 0) {
            const WaveLoop loop{rdram, wave.loop()};
            f.set_loop_start(static_cast<int32_t>(loop.start()));
            f.set_loop_end(static_cast<int32_t>(loop.end()));
            f.set_loop_count(loop.count());
            // Copies the 32 bytes of decoder history at the loop start into the node's own buffer,
            // from which the looped decodes load it.
            call(rdram, ctx, alByteCopy, loop.at(WaveLoop::adpcm_state_offset), f.loop_state(), 32u);
        } else {
            f.set_loop_start(0);
            f.set_loop_end(0);
            f.set_loop_count(0);
        }
    } else if (wave.kind() == wave_kind::ram16) {
        f.set_pull(node_handlers::fetch_pull_dma16);
        if (wave.loop() != 0) {
            const WaveLoop loop{rdram, wave.loop()};
            f.set_loop_start(static_cast<int32_t>(loop.start()));
            f.set_loop_end(static_cast<int32_t>(loop.end()));
            f.set_loop_count(loop.count());
        } else {
            f.set_loop_start(0);
            f.set_loop_end(0);
            f.set_loop_count(0);
        }
    }
}

// Copies upwards one byte at a time, so neither address needs alignment. The odd bytes go first,
// then groups of four: 7 is copied as 3 and 4. A count of 0 or less copies nothing.
SKF_GAME_FUNCTION(alByteCopy, 0x800C3100, 0x80) {
    uint32_t src = arg_u32(ctx, 0), dst = arg_u32(ctx, 1);
    const int32_t count = arg_s32(ctx, 2);
    if (count <= 0) return;
    const int32_t singles = count & 3;
    for (int32_t i = 0; i < singles; ++i) write_u8(rdram, dst++, read_u8(rdram, src++));
    for (int32_t i = singles; i < count; i += 4) {
        for (int j = 0; j < 4; ++j) write_u8(rdram, dst++, read_u8(rdram, src++));
    }
}

}  // namespace game
