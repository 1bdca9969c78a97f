// The high-level audio interpreter's entry, dispatch, segments and log, and
// the commands that keep no state of their own in guest memory.

#include "skf/hle_audio.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <emmintrin.h>

#include "hle_audio_work.hpp"
#include "portrt/rsp.hpp"

namespace skf {

using namespace alist;

namespace {

// One state serves successive tasks. Offsets, gains, volumes and the codebook carry over from one
// task to the next; alist_run_task clears just the segment table.
HleAudioState g_state{};
unsigned g_log_calls = 0;
constexpr unsigned log_limit = 21;

// Flag bits of a command's first word, just below its opcode byte. Their meaning depends on the
// command: bit 17 selects the left channel for the volume command but is a separate flag for adpcm
// and resample.
constexpr uint32_t flag_init = 1u << 16;
constexpr uint32_t flag_aux = 1u << 19;
constexpr uint32_t flag_volume_left = 1u << 17;
constexpr uint32_t flag_volume_start = 1u << 18;

uint16_t biased(uint32_t field) { return static_cast<uint16_t>(field + alist_offset_bias); }
// The mask also limits the result to 16 bits: 17 becomes 32, but anything above 0xFFF0 wraps to 0.
uint16_t round_up_16(uint32_t n) { return static_cast<uint16_t>((n + 15) & 0xFFF0); }
uint16_t round_up_32(uint32_t n) { return static_cast<uint16_t>((n + 31) & 0xFFE0); }

uint32_t dmem_word(const uint8_t* dmem, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, dmem + offset, 4);
    return v;
}

// One big-endian list word at any physical address inside RDRAM.
uint32_t list_word(const uint8_t* rdram, uint32_t p) {
    // RDRAM holds guest words in host order, so an aligned word can be copied directly. Otherwise
    // each byte is fetched at its address XOR 3: for p = 0x102 the bytes come from 0x101, 0x100,
    // 0x107 and 0x106.
    if ((p & 3) == 0) {
        uint32_t v;
        std::memcpy(&v, rdram + p, 4);
        return v;
    }
    return (uint32_t{rdram[p ^ 3]} << 24) | (uint32_t{rdram[(p + 1) ^ 3]} << 16) |
           (uint32_t{rdram[(p + 2) ^ 3]} << 8) | rdram[(p + 3) ^ 3];
}

void alist_cmd_noop(HleAudioState*, uint32_t, uint32_t) {}

}  // namespace

namespace alist {

bool guest_range_checked(const char* command, uint32_t addr, uint32_t size) {
    if (alist_guest_range_ok(addr, size)) return true;
    hle_audio_log(nullptr, "%s: guest range 0x%08X+0x%X is outside RDRAM, command skipped", command, addr, size);
    return false;
}

}  // namespace alist

// The position in the table is the opcode, so the order must not change: a first word of
// 0x08xxxxxx runs slot 8, alist_cmd_buffers.
const AlistHandler alist_command_table[alist_command_count] = {
    alist_cmd_noop,     alist_cmd_adpcm,    alist_cmd_clear,      alist_cmd_envelope,
    alist_cmd_load,     alist_cmd_resample, alist_cmd_save,       alist_cmd_segment,
    alist_cmd_buffers,  alist_cmd_volume,   alist_cmd_move,       alist_cmd_codebook,
    alist_cmd_mix,      alist_cmd_interleave, alist_cmd_pole_filter, alist_cmd_loop,
};

bool alist_guest_range_ok(uint32_t addr, uint32_t size) {
    // Subtracting avoids the overflow of addr + size: 0xFFFFFFF8 + 16 would wrap to 8 and look
    // valid.
    return addr <= portrt::rdram_size && size <= portrt::rdram_size - addr;
}

void hle_audio_log(void*, const char* format, ...) {
    // The first 21 messages of the whole run are printed and later ones dropped, so a bad list
    // repeated every task cannot flood stderr.
    if (g_log_calls++ >= log_limit) return;
    std::fputs("[hle audio] ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// Reports completion even when a list was cut short; problems show up only in the log.
int32_t hle_audio_microcode(uint8_t* rdram, uint32_t) {
    g_state.rdram = rdram;
    g_state.dmem = portrt::dmem;
    alist_run_task(&g_state);
    return portrt::rsp_exit_completed;
}

void alist_run_task(HleAudioState* state) {
    std::memset(state->segments, 0, sizeof state->segments);
    alist_run_commands(state, alist_command_table, alist_command_count);
}

void alist_run_commands(HleAudioState* state, const AlistHandler* table, int entries) {
    const uint32_t size = dmem_word(state->dmem, alist_dmem_data_size);
    // Sizes 4 to 7 pass this test but give an end of 0, so the loop runs no command for them
    // either.
    if (size < 4) return;
    // A trailing half command is dropped: stepping by 8 towards a size that is
    // 4 mod 8 would never meet it.
    const uint32_t end = (size & ~3u) & ~7u;
    // The list pointer is reduced to a 24-bit physical address and does not go through the segment
    // table.
    const uint32_t start = dmem_word(state->dmem, alist_dmem_data_ptr) & 0xFFFFFF;
    for (uint32_t step = 0; step != end; step += 8) {
        const uint32_t p = start + step;
        // Checked per command, so the commands before the edge of RDRAM still take effect.
        if (!alist_guest_range_ok(p, 8)) {
            hle_audio_log(state, "command list leaves RDRAM at 0x%08X, rest of the list skipped", p);
            return;
        }
        const uint32_t w0 = list_word(state->rdram, p);
        const uint32_t w1 = list_word(state->rdram, p + 4);
        // The top bit of the opcode byte is ignored: 0x81 dispatches like 0x01.
        const uint32_t opcode = (w0 >> 24) & 0x7F;
        if (opcode < static_cast<uint32_t>(entries)) {
            table[opcode](state, w0, w1);
        } else {
            hle_audio_log(state, "Invalid ABI command %u", opcode);
        }
    }
}

// Bits 24 to 29 pick the segment whose base is added to the low 24 bits. With segment 2 at
// 0x100000, 0x02000040 gives 0x100040. The sum of two 24-bit values cannot overflow but can lie
// beyond RDRAM, so callers that touch memory check the range afterwards.
uint32_t alist_translate_address(HleAudioState* state, uint32_t word) {
    const uint32_t n = (word >> 24) & 0x3F;
    if (n < 16) return (word & 0xFFFFFF) + state->segments[n];
    hle_audio_log(state, "Invalid segment %u", n);
    return word & 0xFFFFFF;
}

void alist_store_segment(HleAudioState* state, uint32_t word) {
    const uint32_t n = (word >> 24) & 0x3F;
    if (n < 16) {
        state->segments[n] = word & 0xFFFFFF;
    } else {
        hle_audio_log(state, "Invalid segment %u", n);
    }
}

// ---- Shared workers -----------------------------------------------------------

void alist_zero_area(HleAudioState* state, uint32_t offset, uint32_t count) {
    // Whole words hold the same bytes in either order: those are cleared in
    // runs up to the area's end; the bytes of a partial word one by one.
    uint32_t k = 0;
    for (; k < count && ((offset + k) & 3) != 0; ++k) set_work_byte(state, offset + k, 0);
    while (count - k >= 4) {
        const uint32_t at = (offset + k) & work_mask;
        // A run stops at the end of the area; the next pass masks its offset again and goes on
        // from the start.
        const uint32_t run = std::min((count - k) & ~3u, alist_work_size - at);
        std::memset(state->work + at, 0, run);
        k += run;
    }
    for (; k < count; ++k) set_work_byte(state, offset + k, 0);
}

// With bytes A B at src, dst two bytes higher and a count of 6, the area from src on ends up as A
// B A B A B A B. memmove would preserve the old source bytes instead, and memcpy does not allow
// overlap.
void alist_copy_area(HleAudioState* state, uint32_t dst, uint32_t src, uint32_t count) {
    // Byte by byte upwards: an overlapping copy towards higher offsets repeats
    // its first bytes, as the game's lists expect.
    for (uint32_t k = 0; k < count; ++k) set_work_byte(state, dst + k, work_byte(state, src + k));
}

// Words are copied unswapped because both sides use the same byte order. Callers pass a
// word-aligned offset, so no word straddles the end of the work area, and have already checked the
// RDRAM range. Bytes beyond the last whole word are not copied.
void alist_load_from_rdram(HleAudioState* state, uint32_t offset, uint32_t addr, uint32_t count) {
    const uint32_t words = count / 4;
    for (uint32_t j = 0; j < words; ++j) {
        std::memcpy(state->work + ((offset + 4 * j) & work_mask), state->rdram + addr + 4 * j, 4);
    }
}

void alist_save_to_rdram(HleAudioState* state, uint32_t offset, uint32_t addr, uint32_t count) {
    const uint32_t words = count / 4;
    for (uint32_t j = 0; j < words; ++j) {
        std::memcpy(state->rdram + addr + 4 * j, state->work + ((offset + 4 * j) & work_mask), 4);
    }
}

// The gain is a signed fraction of 32768: a sample of 1000 with gain 0x4000 adds 500. Sums are
// clamped to 16 bits.
void alist_mix_scaled(HleAudioState* state, uint32_t dst, uint32_t src, uint32_t count, int16_t gain) {
    const uint32_t n = count / 2;
    const uint32_t d = dst & work_mask, s = src & work_mask;
    // Word-aligned buffers short of the area's end that are the same or apart
    // are worked eight samples at a time, in the area's own halfword order.
    const bool apart = d + 2 * n <= s || s + 2 * n <= d;
    // A partial overlap has to take the slow loop, where a sample just mixed may be read again as
    // source; loading eight at once would miss that. Identical buffers are fine, since each lane
    // depends only on its own sample.
    if (((d | s) & 3) == 0 && d + 2 * n <= alist_work_size && s + 2 * n <= alist_work_size && (d == s || apart)) {
        const __m128i g = _mm_set1_epi16(gain);
        uint32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state->work + s + 2 * i));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state->work + d + 2 * i));
            // The low and high product halves are interleaved below into full 32-bit products, so
            // the shift by 15 rounds exactly as in the scalar loop.
            const __m128i plo = _mm_mullo_epi16(sv, g), phi = _mm_mulhi_epi16(sv, g);
            // Interleaving dv with itself and shifting right by 16 sign-extends the samples to 32
            // bits, leaving room for the sum before it is saturated.
            const __m128i lo = _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(plo, phi), 15),
                                             _mm_srai_epi32(_mm_unpacklo_epi16(dv, dv), 16));
            const __m128i hi = _mm_add_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(plo, phi), 15),
                                             _mm_srai_epi32(_mm_unpackhi_epi16(dv, dv), 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(state->work + d + 2 * i), _mm_packs_epi32(lo, hi));
        }
        // Handles the up to seven samples left over. alist_cmd_mix rounds to 32 bytes, which is 16
        // samples, so its calls leave none.
        for (; i < n; ++i) {
            const int32_t add = (int32_t{gain} * sample(state, src + 2 * i)) >> 15;
            set_sample(state, dst + 2 * i, clamp16(sample(state, dst + 2 * i) + add));
        }
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t add = (int32_t{gain} * sample(state, src + 2 * i)) >> 15;
        set_sample(state, dst + 2 * i, clamp16(sample(state, dst + 2 * i) + add));
    }
}

// The count is in bytes per channel, and twice as much is written: left 1 2 and right 3 4 become 1
// 3 2 4. Samples go in pairs, so the count should be a multiple of 4; alist_cmd_interleave rounds
// it to 16.
void alist_interleave_channels(HleAudioState* state, uint32_t out, uint32_t left, uint32_t right, uint32_t count) {
    for (uint32_t i = 0; i < count / 2; i += 2) {
        // All four samples are read before any is written, which matters when the output overlaps
        // an input.
        const int16_t l0 = sample(state, left + 2 * i), l1 = sample(state, left + 2 * i + 2);
        const int16_t r0 = sample(state, right + 2 * i), r1 = sample(state, right + 2 * i + 2);
        set_sample(state, out + 4 * i, l0);
        set_sample(state, out + 4 * i + 2, r0);
        set_sample(state, out + 4 * i + 4, l1);
        set_sample(state, out + 4 * i + 6, r1);
    }
}

void alist_read_halfwords(int16_t* dst, const uint8_t* rdram, uint32_t addr, std::size_t n) {
    std::size_t i = 0;
    // Word-aligned runs of eight: whole words with their halfwords swapped.
    if ((addr & 3) == 0) {
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rdram + addr + 2 * i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), swap_halfwords(v));
        }
    }
    // Takes the tail after the runs of eight, or the whole range when addr is not word-aligned: 20
    // aligned values are two runs and four single reads.
    for (; i < n; ++i) dst[i] = guest_halfword(rdram, addr + 2 * static_cast<uint32_t>(i));
}

void alist_write_halfwords(uint8_t* rdram, uint32_t addr, const int16_t* src, std::size_t n) {
    std::size_t i = 0;
    if ((addr & 3) == 0) {
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rdram + addr + 2 * i), swap_halfwords(v));
        }
    }
    for (; i < n; ++i) set_guest_halfword(rdram, addr + 2 * static_cast<uint32_t>(i), src[i]);
}

// The words go out in host order, which is how RDRAM stores them, so no swap is needed.
void alist_write_words(uint8_t* rdram, uint32_t addr, const uint32_t* src, std::size_t n) {
    std::memcpy(rdram + addr, src, 4 * n);
}

// ---- Stateless commands ---------------------------------------------------------

void alist_cmd_buffers(HleAudioState* state, uint32_t w0, uint32_t w1) {
    // The two forms fill separate fields and leave the other's alone, so a list sends both before
    // an envelope command that uses the wet and dry outputs.
    if (w0 & flag_aux) {
        state->dry_right_offset = biased(w0);
        state->wet_left_offset = biased(w1 >> 16);
        state->wet_right_offset = biased(w1 & 0xFFFF);
    } else {
        state->in_offset = biased(w0);
        state->out_offset = biased(w1 >> 16);
        // A length, not an offset, so it gets no bias.
        state->byte_count = static_cast<uint16_t>(w1);
    }
}

void alist_cmd_volume(HleAudioState* state, uint32_t w0, uint32_t w1) {
    if (w0 & flag_aux) {
        state->dry_gain = static_cast<int16_t>(w0);
        state->wet_gain = static_cast<int16_t>(w1);
        return;
    }
    const int c = (w0 & flag_volume_left) ? 0 : 1;
    // The start form sets the current volume; the other sets the target and, from the full second
    // word, the rate. 0x09060100 has bits 17 and 18 set and gives the left channel a volume of
    // 0x0100.
    if (w0 & flag_volume_start) {
        state->volume[c] = static_cast<int16_t>(w0);
    } else {
        state->volume_target[c] = static_cast<int16_t>(w0);
        state->volume_rate[c] = static_cast<int32_t>(w1);
    }
}

void alist_cmd_segment(HleAudioState* state, uint32_t, uint32_t w1) { alist_store_segment(state, w1); }

void alist_cmd_loop(HleAudioState* state, uint32_t, uint32_t w1) {
    // Translated right away, so a later segment change does not move the loop address that the
    // next adpcm command uses.
    state->loop_state = alist_translate_address(state, w1);
}

void alist_cmd_clear(HleAudioState* state, uint32_t w0, uint32_t w1) {
    // Only 12 bits of length count; the largest, 0xFFF, rounds up to 0x1000 bytes.
    const uint32_t n = w1 & 0xFFF;
    if (n == 0) return;
    alist_zero_area(state, biased(w0), (n + 15) & ~15u);
}

void alist_cmd_load(HleAudioState* state, uint32_t, uint32_t w1) {
    const uint32_t g = alist_translate_address(state, w1);
    if (state->byte_count == 0) return;
    // Transfers go in units of 8 bytes, so a count of 5 moves 8. The range check uses the same
    // rounded-down address and rounded-up size as the copy.
    const uint32_t n = (state->byte_count + 7u) & 0xFFF8;
    if (!guest_range_checked("alist_cmd_load", g & ~7u, n)) return;
    alist_load_from_rdram(state, state->in_offset & ~3u, g & ~7u, n);
}

void alist_cmd_save(HleAudioState* state, uint32_t, uint32_t w1) {
    const uint32_t g = alist_translate_address(state, w1);
    if (state->byte_count == 0) return;
    const uint32_t n = (state->byte_count + 7u) & 0xFFF8;
    if (!guest_range_checked("alist_cmd_save", g & ~7u, n)) return;
    // Takes its data from the output offset, whereas a load fills the input offset.
    alist_save_to_rdram(state, state->out_offset & ~3u, g & ~7u, n);
}

void alist_cmd_move(HleAudioState* state, uint32_t w0, uint32_t w1) {
    const uint32_t field = w1 & 0xFFFF;
    if (field == 0) return;
    // The destination is in the upper half of the second word and the source in the first word.
    alist_copy_area(state, biased(w1 >> 16), biased(w0), round_up_16(field));
}

void alist_cmd_codebook(HleAudioState* state, uint32_t w0, uint32_t w1) {
    const uint32_t g = alist_translate_address(state, w1) & 0xFFFFFF;
    // Turns a byte count into halfwords, rounded up to a multiple of four: 32 bytes give 16 values
    // and 33 give 20.
    uint32_t n = (((w0 & 0xFFFF) + 7) >> 1) & ~3u;
    // The codebook holds 128 values; a larger count would run past it.
    if (n > alist_codebook_size) n = alist_codebook_size;
    if (!guest_range_checked("alist_cmd_codebook", g, 2 * n)) return;
    alist_read_halfwords(state->codebook, state->rdram, g, n);
}

void alist_cmd_mix(HleAudioState* state, uint32_t w0, uint32_t w1) {
    // Here the low half of the second word is the destination and the high half the source, the
    // reverse of the move command's use of the high half.
    if (state->byte_count == 0) return;
    alist_mix_scaled(state, biased(w1 & 0xFFFF), biased(w1 >> 16), round_up_32(state->byte_count),
                     static_cast<int16_t>(w0));
}

void alist_cmd_interleave(HleAudioState* state, uint32_t, uint32_t w1) {
    if (state->byte_count == 0) return;
    alist_interleave_channels(state, state->out_offset, biased(w1 >> 16), biased(w1 & 0xFFFF),
                              round_up_16(state->byte_count));
}

// ---- Handlers of the stateful commands: decode the words, call the worker --------

void alist_cmd_adpcm(HleAudioState* state, uint32_t w0, uint32_t w1) {
    const uint32_t block = alist_translate_address(state, w1);
    // The codebook and loop address are whatever earlier commands left in the state, so a list
    // must send those first.
    alist_adpcm_decode(state, (w0 & flag_init) != 0, (w0 & (1u << 17)) != 0, state->out_offset, state->in_offset,
                       round_up_32(state->byte_count), state->codebook, state->loop_state, block);
}

void alist_cmd_resample(HleAudioState* state, uint32_t w0, uint32_t w1) {
    const uint32_t block = alist_translate_address(state, w1);
    // Doubling the 16-bit field can need 17 bits, so it is passed on unmasked: 0x8000 becomes
    // 0x10000.
    alist_resample(state, (w0 & flag_init) != 0, (w0 & (1u << 17)) != 0, state->out_offset, state->in_offset,
                   round_up_16(state->byte_count), (w0 & 0xFFFF) * 2, block);
}

void alist_cmd_envelope(HleAudioState* state, uint32_t w0, uint32_t w1) {
    AlistEnvelopeArgs a{};
    a.block = alist_translate_address(state, w1);
    a.init = (w0 & flag_init) != 0;
    a.aux = (w0 & flag_aux) != 0;
    a.in = state->in_offset;
    a.dry_left = state->out_offset;
    a.dry_right = state->dry_right_offset;
    a.wet_left = state->wet_left_offset;
    a.wet_right = state->wet_right_offset;
    // Passed on unrounded, unlike the counts of the neighbouring commands.
    a.count = state->byte_count;
    a.dry_gain = state->dry_gain;
    a.wet_gain = state->wet_gain;
    for (int c = 0; c < 2; ++c) {
        a.volume[c] = state->volume[c];
        a.volume_target[c] = state->volume_target[c];
        a.volume_rate[c] = state->volume_rate[c];
    }
    alist_envelope_mix(state, a);
}

void alist_cmd_pole_filter(HleAudioState* state, uint32_t w0, uint32_t w1) {
    const uint32_t block = alist_translate_address(state, w1);
    if (state->byte_count == 0) return;
    // The coefficients come from the same codebook array that adpcm uses, so the most recent
    // codebook command decides them. The low half of the first word is passed unsigned here, but
    // signed in the mix command.
    alist_pole_filter(state, (w0 & flag_init) != 0, state->out_offset, state->in_offset,
                      round_up_16(state->byte_count), static_cast<uint16_t>(w0), state->codebook, block);
}

}  // namespace skf
