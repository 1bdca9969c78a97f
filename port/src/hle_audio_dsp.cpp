// The interpreter's signal-processing commands: ADPCM decoding, the four-tap
// resampler, the envelope mixer and the two-pole filter, each with its state
// block in guest memory.

#include <array>
#include <cstring>

#include "hle_audio_work.hpp"
#include "skf/hle_audio.hpp"

namespace skf {

using namespace alist;

namespace {

constexpr std::array<std::array<int16_t, 4>, 32> resample_rows_low = {{
    {3129, 26285, 3398, -33},   {2873, 26262, 3679, -40},   {2628, 26217, 3971, -48},
    {2394, 26150, 4276, -56},   {2173, 26061, 4592, -65},   {1963, 25950, 4920, -74},
    {1764, 25817, 5260, -84},   {1576, 25663, 5611, -95},   {1399, 25487, 5974, -106},
    {1233, 25291, 6347, -118},  {1077, 25075, 6732, -130},  {932, 24838, 7127, -143},
    {796, 24583, 7532, -156},   {671, 24309, 7947, -170},   {554, 24016, 8371, -184},
    {446, 23706, 8804, -198},   {347, 23379, 9246, -212},   {257, 23036, 9696, -226},
    {174, 22678, 10153, -240},  {99, 22304, 10618, -254},   {31, 21917, 11088, -268},
    {-30, 21517, 11564, -280},  {-84, 21104, 12045, -293},  {-132, 20679, 12531, -304},
    {-173, 20244, 13020, -314}, {-210, 19799, 13512, -323}, {-241, 19345, 14006, -330},
    {-267, 18882, 14501, -336}, {-289, 18413, 14997, -340}, {-306, 17937, 15493, -341},
    {-320, 17456, 15988, -340}, {-330, 16970, 16480, -337},
}};

// Rows 32-63 are rows 31-0 reversed.
constexpr std::array<std::array<int16_t, 4>, 64> make_resample_table() {
    std::array<std::array<int16_t, 4>, 64> t{};
    for (int r = 0; r < 32; ++r) {
        t[r] = resample_rows_low[r];
        for (int k = 0; k < 4; ++k) t[63 - r][k] = resample_rows_low[r][3 - k];
    }
    return t;
}

constexpr uint32_t adpcm_block_size = 32;
constexpr uint32_t resample_block_size = 10;
constexpr uint32_t pole_block_size = 8;
constexpr uint32_t envelope_block_size = 80;

// Word indices of the envelope block.
constexpr int env_wet = 0, env_dry = 1, env_target = 2, env_rate = 4, env_term = 6, env_value = 8;

inline uint32_t wrap16(int32_t v) { return static_cast<uint32_t>(v) & 0xFFFF; }

// 32-bit wrapping products and sums, as the console's arithmetic has them.
inline int32_t mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// One block of an envelope bus: d = clamp16(d + ((s * gain) >> 15)).
[[gnu::always_inline]] inline void mix_block(HleAudioState* state, uint32_t off, const int16_t in[8],
                                             const int16_t gain[8]) {
    int16_t d[8];
    load8(state, off, d);
    for (int i = 0; i < 8; ++i) d[i] = clamp16(d[i] + ((in[i] * gain[i]) >> 15));
    store8(state, off, d);
}

[[gnu::always_inline]] inline void mix_direct(HleAudioState* state, uint32_t off, const int16_t in[8],
                                              const int16_t gain[8]) {
    int16_t d[8];
    uint8_t* p = state->work + (off & work_mask);
    std::memcpy(d, p, 16);
    for (int i = 0; i < 8; ++i) d[i] = clamp16(d[i] + ((in[i] * gain[i]) >> 15));
    std::memcpy(p, d, 16);
}

// Whether a block of every envelope buffer is word-aligned and short of the
// area's end, so that it can be worked on in place.
bool direct_block(const AlistEnvelopeArgs& a, uint32_t first) {
    const uint32_t offsets[5] = {a.in, a.dry_left, a.dry_right, a.wet_left, a.wet_right};
    for (int k = 0; k < (a.aux ? 5 : 3); ++k) {
        const uint32_t off = (offsets[k] + first) & work_mask;
        if ((off & 3) != 0 || off + 16 > alist_work_size) return false;
    }
    return true;
}

// True when two ranges of work offsets share a byte, counting modulo 4096.
bool ranges_meet(uint32_t a, uint32_t a_len, uint32_t b, uint32_t b_len) {
    if (a_len == 0 || b_len == 0) return false;
    if (a_len >= alist_work_size || b_len >= alist_work_size) return true;
    return ((b - a) & work_mask) < a_len || ((a - b) & work_mask) < b_len;
}

// Samples [first, end) of every envelope buffer with constant gains, when the
// ranges are word-aligned, short of the area's end, and each pair either the
// same or apart. False, with nothing done, otherwise.
bool constant_tail(HleAudioState* state, const AlistEnvelopeArgs& a, uint32_t first, uint32_t end, int16_t g_dl,
                   int16_t g_dr, int16_t g_wl, int16_t g_wr) {
    const int buses = a.aux ? 5 : 3;
    const uint32_t len = end - first;
    uint32_t off[5];
    const uint32_t offsets[5] = {a.in, a.dry_left, a.dry_right, a.wet_left, a.wet_right};
    for (int k = 0; k < buses; ++k) {
        off[k] = (offsets[k] + first) & work_mask;
        if ((off[k] & 3) != 0 || off[k] + len > alist_work_size) return false;
    }
    for (int x = 0; x < buses; ++x) {
        for (int y = x + 1; y < buses; ++y) {
            if (off[x] != off[y] && ranges_meet(off[x], len, off[y], len)) return false;
        }
    }
    // The input as it was before any bus is written (it may be one of them).
    int16_t in[alist_work_size / 2], d[alist_work_size / 2];
    std::memcpy(in, state->work + off[0], len);
    const int16_t gains[4] = {g_dl, g_dr, g_wl, g_wr};
    const uint32_t n = len / 2;
    for (int k = 1; k < buses; ++k) {
        // Halfwords in the area's own order: the same permutation on both sides.
        std::memcpy(d, state->work + off[k], len);
        const int32_t g = gains[k - 1];
        for (uint32_t i = 0; i < n; ++i) d[i] = clamp16(d[i] + ((in[i] * g) >> 15));
        std::memcpy(state->work + off[k], d, len);
    }
    return true;
}

}  // namespace

const std::array<std::array<int16_t, 4>, 64> alist_resample_table = make_resample_table();

// ---- ADPCM -----------------------------------------------------------------

void alist_adpcm_unpack(const HleAudioState* state, uint32_t in, unsigned scale, int16_t residuals[16]) {
    for (int j = 0; j < 8; ++j) {
        const uint8_t b = work_byte(state, in + static_cast<uint32_t>(j));
        const int nibbles[2] = {b >> 4, b & 0xF};
        for (int h = 0; h < 2; ++h) {
            int32_t v = (nibbles[h] >= 8 ? nibbles[h] - 16 : nibbles[h]) * 4096;
            if (scale < 12) v >>= (12 - scale);
            residuals[2 * j + h] = static_cast<int16_t>(v);
        }
    }
}

void alist_adpcm_predict(const int16_t book1[8], const int16_t book2[8], int16_t p1, int16_t p2,
                         const int16_t residuals[8], int16_t out[8]) {
    // acc[i] = (r[i] << 11) + book1[i]*p1 + book2[i]*p2 + the reverse dot of
    // book2 and r[0 .. i-1], summed term by term over all lanes at once: the
    // residuals sit behind eight zeros so that the terms past i vanish.
    uint32_t acc[8];
    int32_t r[16] = {};
    for (int i = 0; i < 8; ++i) r[8 + i] = residuals[i];
    for (int i = 0; i < 8; ++i) {
        acc[i] = (static_cast<uint32_t>(r[8 + i]) << 11) + static_cast<uint32_t>(book1[i] * int32_t{p1}) +
                 static_cast<uint32_t>(book2[i] * int32_t{p2});
    }
    for (int j = 0; j < 7; ++j) {
        for (int i = 0; i < 8; ++i) acc[i] += static_cast<uint32_t>(book2[j] * r[7 + i - j]);
    }
    for (int i = 0; i < 8; ++i) out[i] = clamp16(static_cast<int32_t>(acc[i]) >> 11);
}

void alist_adpcm_decode(HleAudioState* state, bool init, bool loop, uint32_t out, uint32_t in, uint32_t count,
                        const int16_t* codebook, uint32_t loop_state, uint32_t block) {
    const uint32_t a = block & 0xFFFFFF;
    const uint32_t source = (loop ? loop_state : block) & 0xFFFFFF;
    if (!guest_range_checked("alist_adpcm_decode", a, adpcm_block_size)) return;
    if (!init && !guest_range_checked("alist_adpcm_decode", source, adpcm_block_size)) return;

    int16_t last[16] = {};
    if (!init) alist_read_halfwords(last, state->rdram, source, 16);
    for (uint32_t i = 0; i < 16; ++i) set_sample(state, out + 2 * i, last[i]);

    for (uint32_t k = 0; k != count; k += 32) {
        const uint8_t header = work_byte(state, in);
        in += 1;
        const unsigned scale = header >> 4;
        // Only eight entries are loaded; a higher index would read past the codebook.
        const unsigned index = header & 0x7;
        const int16_t* book1 = codebook + 16 * index;
        const int16_t* book2 = book1 + 8;

        int16_t r[16];
        alist_adpcm_unpack(state, in, scale, r);
        in += 8;

        int16_t decoded[8];
        alist_adpcm_predict(book1, book2, last[14], last[15], r, decoded);
        std::memcpy(last, decoded, sizeof decoded);
        alist_adpcm_predict(book1, book2, last[6], last[7], r + 8, decoded);
        std::memcpy(last + 8, decoded, sizeof decoded);

        store8(state, out + 32 + k, last);
        store8(state, out + 48 + k, last + 8);
    }
    alist_write_halfwords(state->rdram, a, last, 16);
}

// ---- Resampler ----------------------------------------------------------------

void alist_resample(HleAudioState* state, bool init, bool second, uint32_t out, uint32_t in, uint32_t count,
                    uint32_t pitch, uint32_t block) {
    if (second) hle_audio_log(state, "alist_resample: flag2 is not implemented");
    const uint32_t a = block & 0xFFFFFF;
    if (!guest_range_checked("alist_resample", a, resample_block_size)) return;

    // Positions count 16-bit samples; position q is work offset 2q.
    uint32_t ipos = wrap16(static_cast<int32_t>(in / 2) - 4);
    uint32_t phase = 0;
    if (init) {
        for (uint32_t k = 0; k < 4; ++k) set_sample(state, 2 * (ipos + k), 0);
    } else {
        for (uint32_t k = 0; k < 4; ++k) set_sample(state, 2 * (ipos + k), guest_halfword(state->rdram, a + 2 * k));
        phase = static_cast<uint16_t>(guest_halfword(state->rdram, a + 8));
    }

    const uint32_t outputs = count / 2;
    // Positions advance by at most 2 per output. When the positions read and
    // the outputs written do not meet, the input is read once into a line.
    const uint32_t window = 2 * outputs + 4;
    if (window <= alist_work_size / 2 && !ranges_meet(2 * ipos, 2 * window, out, 2 * outputs)) {
        int16_t line[alist_work_size / 2];
        for (uint32_t k = 0; k < window; ++k) line[k] = sample(state, 2 * (ipos + k));
        uint32_t q = 0;
        int16_t block[8];
        for (uint32_t i = 0; i < outputs; ++i) {
            const auto& c = alist_resample_table[phase >> 10];
            int32_t acc = mul32(line[q], c[0]);
            acc = add32(acc, mul32(line[q + 1], c[1]));
            acc = add32(acc, mul32(line[q + 2], c[2]));
            acc = add32(acc, mul32(line[q + 3], c[3]));
            block[i & 7] = clamp16(acc >> 15);
            if ((i & 7) == 7) store8(state, out + 2 * (i - 7), block);
            phase += pitch;
            q += phase >> 16;
            phase &= 0xFFFF;
        }
        for (uint32_t i = outputs & ~7u; i < outputs; ++i) set_sample(state, out + 2 * i, block[i & 7]);
        ipos = (ipos + q) & 0xFFFF;
    } else {
        uint32_t opos = out / 2;
        for (uint32_t i = 0; i < outputs; ++i) {
            const auto& c = alist_resample_table[phase >> 10];
            int32_t acc = mul32(sample(state, 2 * ipos), c[0]);
            acc = add32(acc, mul32(sample(state, 2 * (ipos + 1)), c[1]));
            acc = add32(acc, mul32(sample(state, 2 * (ipos + 2)), c[2]));
            acc = add32(acc, mul32(sample(state, 2 * (ipos + 3)), c[3]));
            set_sample(state, 2 * opos, clamp16(acc >> 15));
            opos += 1;
            phase += pitch;
            ipos = (ipos + (phase >> 16)) & 0xFFFF;
            phase &= 0xFFFF;
        }
    }

    for (uint32_t k = 0; k < 4; ++k) set_guest_halfword(state->rdram, a + 2 * k, sample(state, 2 * (ipos + k)));
    set_guest_halfword(state->rdram, a + 8, static_cast<int16_t>(phase));
}

// ---- Envelope mixer ----------------------------------------------------------------

void alist_envelope_mix(HleAudioState* state, const AlistEnvelopeArgs& args) {
    // The block is read and written in whole words: a misaligned address would
    // split them, so it is taken down to its word.
    const uint32_t a = args.block & ~3u;
    if (!guest_range_checked("alist_envelope_mix", a, envelope_block_size)) return;

    uint32_t w[20];
    std::memcpy(w, state->rdram + a, sizeof w);

    int16_t dry, wet;
    int64_t value[2], target[2], step[2];
    int32_t rate[2], term[2];
    for (int c = 0; c < 2; ++c) {
        if (args.init) {
            value[c] = static_cast<int32_t>(static_cast<uint32_t>(args.volume[c]) << 16);
            target[c] = static_cast<int32_t>(static_cast<uint32_t>(args.volume_target[c]) << 16);
            rate[c] = args.volume_rate[c];
            term[c] = mul32(args.volume[c], args.volume_rate[c]);
        } else {
            target[c] = static_cast<int32_t>(w[env_target + c]);
            rate[c] = static_cast<int32_t>(w[env_rate + c]);
            term[c] = static_cast<int32_t>(w[env_term + c]);
            value[c] = static_cast<int32_t>(w[env_value + c]);
        }
        step[c] = target[c] - value[c];
    }
    if (args.init) {
        dry = args.dry_gain;
        wet = args.wet_gain;
    } else {
        wet = static_cast<int16_t>(w[env_wet]);
        dry = static_cast<int16_t>(w[env_dry]);
    }

    // Sample i of every buffer is read and written in the order input, dry
    // left, dry right, wet left, wet right. Whole blocks give the same result
    // when the buffers lie a multiple of 16 bytes apart.
    const uint32_t buffers[5] = {args.in, args.dry_left, args.dry_right, args.wet_left, args.wet_right};
    bool blockwise = true;
    for (int x = 0; x < (args.aux ? 5 : 3); ++x) {
        for (int y = x + 1; y < (args.aux ? 5 : 3); ++y) blockwise &= ((buffers[x] ^ buffers[y]) & 0xF) == 0;
    }

    for (uint32_t b = 0; 16 * b < args.count; ++b) {
        for (int c = 0; c < 2; ++c) {
            if (step[c] == 0) continue;
            term[c] = static_cast<int32_t>(static_cast<uint32_t>((int64_t{term[c]} * rate[c]) >> 16));
            step[c] = (int64_t{term[c]} - value[c]) >> 3;
        }
        // The ramps and gains of the block's eight samples. With both ramps
        // at rest the first sample's volumes hold for the whole block.
        int16_t g_dl[8], g_dr[8], g_wl[8], g_wr[8];
        const int ramp_samples = (step[0] == 0 && step[1] == 0) ? 1 : 8;
        for (int i = 0; i < ramp_samples; ++i) {
            int32_t v[2];
            for (int c = 0; c < 2; ++c) {
                value[c] += step[c];
                if ((step[c] <= 0 && value[c] <= target[c]) || (step[c] > 0 && value[c] >= target[c])) {
                    value[c] = target[c];
                    step[c] = 0;
                }
                v[c] = static_cast<int16_t>(static_cast<uint64_t>(value[c]) >> 16);
            }
            g_dl[i] = clamp16((v[0] * dry + 0x4000) >> 15);
            g_dr[i] = clamp16((v[1] * dry + 0x4000) >> 15);
            g_wl[i] = clamp16((v[0] * wet + 0x4000) >> 15);
            g_wr[i] = clamp16((v[1] * wet + 0x4000) >> 15);
        }
        for (int i = ramp_samples; i < 8; ++i) {
            g_dl[i] = g_dl[0];
            g_dr[i] = g_dr[0];
            g_wl[i] = g_wl[0];
            g_wr[i] = g_wr[0];
        }
        const uint32_t first = 16 * b;
        // Ramps at rest stay at rest: the gains hold for the rest of the
        // command, which then runs bus by bus where the buffers keep apart.
        const uint32_t end = 16 * ((args.count + 15) / 16);
        if (ramp_samples == 1 && constant_tail(state, args, first, end, g_dl[0], g_dr[0], g_wl[0], g_wr[0])) break;
        if (blockwise && direct_block(args, first)) {
            // In the work area's own halfword order: sample i is halfword i ^ 1.
            int16_t in[8], g[4][8];
            std::memcpy(in, state->work + ((args.in + first) & work_mask), 16);
            for (int i = 0; i < 8; ++i) {
                g[0][i ^ 1] = g_dl[i];
                g[1][i ^ 1] = g_dr[i];
                g[2][i ^ 1] = g_wl[i];
                g[3][i ^ 1] = g_wr[i];
            }
            mix_direct(state, args.dry_left + first, in, g[0]);
            mix_direct(state, args.dry_right + first, in, g[1]);
            if (args.aux) {
                mix_direct(state, args.wet_left + first, in, g[2]);
                mix_direct(state, args.wet_right + first, in, g[3]);
            }
        } else if (blockwise) {
            int16_t in[8];
            load8(state, args.in + first, in);
            mix_block(state, args.dry_left + first, in, g_dl);
            mix_block(state, args.dry_right + first, in, g_dr);
            if (args.aux) {
                mix_block(state, args.wet_left + first, in, g_wl);
                mix_block(state, args.wet_right + first, in, g_wr);
            }
        } else {
            for (uint32_t i = 0; i < 8; ++i) {
                const int32_t s = sample(state, args.in + first + 2 * i);
                auto mix = [&](uint32_t buffer, int16_t gain) {
                    const uint32_t off = buffer + first + 2 * i;
                    set_sample(state, off, clamp16(sample(state, off) + ((s * gain) >> 15)));
                };
                mix(args.dry_left, g_dl[i]);
                mix(args.dry_right, g_dr[i]);
                if (args.aux) {
                    mix(args.wet_left, g_wl[i]);
                    mix(args.wet_right, g_wr[i]);
                }
            }
        }
    }

    w[env_wet] = (w[env_wet] & 0xFFFF0000u) | static_cast<uint16_t>(wet);
    w[env_dry] = (w[env_dry] & 0xFFFF0000u) | static_cast<uint16_t>(dry);
    for (int c = 0; c < 2; ++c) {
        w[env_target + c] = static_cast<uint32_t>(target[c]);
        w[env_rate + c] = static_cast<uint32_t>(rate[c]);
        w[env_term + c] = static_cast<uint32_t>(term[c]);
        w[env_value + c] = static_cast<uint32_t>(value[c]);
    }
    alist_write_words(state->rdram, a, w, 20);
}

// ---- Two-pole filter ----------------------------------------------------------------

void alist_pole_filter(HleAudioState* state, bool init, uint32_t out, uint32_t in, uint32_t count, uint16_t gain,
                       int16_t* codebook, uint32_t block) {
    const uint32_t a = block & 0xFFFFFF;
    if (!guest_range_checked("alist_pole_filter", a, pole_block_size)) return;

    int16_t l1 = 0, l2 = 0;
    if (!init) {
        l1 = guest_halfword(state->rdram, a + 4);
        l2 = guest_halfword(state->rdram, a + 6);
    }
    const int16_t* h1 = codebook;
    int16_t* h2 = codebook + 8;
    int16_t h2old[8];
    std::memcpy(h2old, h2, sizeof h2old);
    for (int i = 0; i < 8; ++i) h2[i] = static_cast<int16_t>((int32_t{h2[i]} * gain) >> 14);

    const uint32_t blocks = count / 16 == 0 ? 1 : count / 16;
    int16_t y[8] = {};
    for (uint32_t blk = 0; blk < blocks; ++blk) {
        int16_t x[8];
        for (uint32_t i = 0; i < 8; ++i) x[i] = sample(state, in + 2 * i);
        in += 16;
        for (int i = 0; i < 8; ++i) {
            int32_t acc = mul32(x[i], gain);
            acc = add32(acc, mul32(h1[i], l1));
            acc = add32(acc, mul32(h2old[i], l2));
            acc = add32(acc, alist_reverse_dot(static_cast<std::size_t>(i), h2, x));
            y[i] = clamp16(acc >> 14);
        }
        for (uint32_t i = 0; i < 8; ++i) set_sample(state, out + 2 * i, y[i]);
        out += 16;
        l1 = y[6];
        l2 = y[7];
    }
    alist_write_halfwords(state->rdram, a, y + 4, 4);
}

}  // namespace skf
