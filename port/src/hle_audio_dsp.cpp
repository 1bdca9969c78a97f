// The interpreter's signal-processing commands: ADPCM decoding, the four-tap
// resampler, the envelope mixer and the two-pole filter, each with its state
// block in guest memory.

#include <array>
#include <cstring>

#include <immintrin.h>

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

// Two 64-bit loads side by side.
inline __m128i load_pair(const uint8_t* low, const uint8_t* high) {
    const __m128d v = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low)));
    return _mm_castpd_si128(_mm_loadh_pd(v, reinterpret_cast<const double*>(high)));
}

// The wide bus mixers, chosen once: AVX2 where the processor has it.
void (*const mix_gain)(uint8_t*, const int16_t*, uint32_t, int16_t) =
    __builtin_cpu_supports("avx2") ? mix_gain_avx2 : mix_gain_sse2;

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
    int16_t in[alist_work_size / 2];
    std::memcpy(in, state->work + off[0], len);
    const int16_t gains[4] = {g_dl, g_dr, g_wl, g_wr};
    const uint32_t n = len / 2;
    for (int k = 1; k < buses; ++k) {
        // Worked in place, halfwords in the area's own order: the same
        // permutation on both sides.
        mix_gain(state->work + off[k], in, n, gains[k - 1]);
    }
    return true;
}

}  // namespace

const std::array<std::array<int16_t, 4>, 64> alist_resample_table = make_resample_table();

// ---- ADPCM -----------------------------------------------------------------

namespace {

[[gnu::always_inline]] inline void adpcm_unpack(const HleAudioState* state, uint32_t in, unsigned scale,
                                                int16_t residuals[16]) {
    // Each nibble n, signed, scaled by 4096 and shifted down by 12 - scale: the
    // low twelve bits are zero, so that is n << min(scale, 12), which always
    // fits 16 bits.
    // The eight bytes in stream order: a word holds its first byte at the top,
    // so three whole words around them make one value, shifted to the first.
    uint64_t stream;
    const uint32_t at = in & work_mask;
    const uint32_t word = at & ~3u;
    if (word + 12 <= alist_work_size) {
        uint32_t w[3];
        std::memcpy(w, state->work + word, 12);
        const unsigned skip = 8 * (at & 3);
        const uint64_t high = (uint64_t{w[0]} << 32) | w[1];
        stream = skip == 0 ? high : (high << skip) | (w[2] >> (32 - skip));
    } else {
        stream = 0;
        for (uint32_t j = 0; j < 8; ++j) stream = (stream << 8) | work_byte(state, in + j);
    }
    const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(__builtin_bswap64(stream))),
                                        _mm_setzero_si128());
    // High nibble first: lane 2j is b >> 4, lane 2j + 1 is b & 15.
    const __m128i high = _mm_srli_epi16(b, 4);
    const __m128i low = _mm_and_si128(b, _mm_set1_epi16(0xF));
    __m128i lo = _mm_unpacklo_epi16(high, low), hi = _mm_unpackhi_epi16(high, low);
    const __m128i eight = _mm_set1_epi16(8);
    lo = _mm_sub_epi16(_mm_xor_si128(lo, eight), eight);
    hi = _mm_sub_epi16(_mm_xor_si128(hi, eight), eight);
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(scale < 12 ? scale : 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(residuals), _mm_sll_epi16(lo, count));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(residuals + 8), _mm_sll_epi16(hi, count));
}

}  // namespace

void alist_adpcm_unpack(const HleAudioState* state, uint32_t in, unsigned scale, int16_t residuals[16]) {
    adpcm_unpack(state, in, scale, residuals);
}

namespace {

// A codebook entry laid out for the prediction's multiply-adds: (book1,
// book2) pairs, and book2 shifted up k+1 lanes (zeros below) as the column
// that r[k] scales, the columns for r[2j] and r[2j+1] interleaved.
struct AdpcmColumns {
    __m128i book_lo, book_hi;
    __m128i residual_lo[3], residual_hi[3];
    __m128i last_hi;  // r[6]'s column, zero in lanes 0-6: only the upper half carries it
};

[[gnu::always_inline]] inline AdpcmColumns adpcm_columns(const int16_t book1[8], const int16_t book2[8]) {
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(book1));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(book2));
    AdpcmColumns c;
    c.book_lo = _mm_unpacklo_epi16(b1, b2);
    c.book_hi = _mm_unpackhi_epi16(b1, b2);
    const __m128i c0 = _mm_slli_si128(b2, 2), c1 = _mm_slli_si128(b2, 4), c2 = _mm_slli_si128(b2, 6),
                  c3 = _mm_slli_si128(b2, 8), c4 = _mm_slli_si128(b2, 10), c5 = _mm_slli_si128(b2, 12),
                  c6 = _mm_slli_si128(b2, 14);
    c.residual_lo[0] = _mm_unpacklo_epi16(c0, c1);
    c.residual_hi[0] = _mm_unpackhi_epi16(c0, c1);
    c.residual_lo[1] = _mm_unpacklo_epi16(c2, c3);
    c.residual_hi[1] = _mm_unpackhi_epi16(c2, c3);
    c.residual_lo[2] = _mm_unpacklo_epi16(c4, c5);
    c.residual_hi[2] = _mm_unpackhi_epi16(c4, c5);
    c.last_hi = _mm_unpackhi_epi16(c6, _mm_setzero_si128());
    return c;
}

[[gnu::always_inline]] inline void adpcm_predict(const AdpcmColumns& c, int16_t p1, int16_t p2,
                                                 const int16_t residuals[8], int16_t out[8]) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residuals));
    const uint32_t low = static_cast<uint16_t>(p1), high = static_cast<uint16_t>(p2);
    const __m128i p = _mm_set1_epi32(static_cast<int32_t>(low | (high << 16)));
    // Residual pairs (r[k], r[k+1]) are the 32-bit lanes of r, broadcast.
    const __m128i r01 = _mm_shuffle_epi32(r, 0x00), r23 = _mm_shuffle_epi32(r, 0x55);
    const __m128i r45 = _mm_shuffle_epi32(r, 0xAA);
    const __m128i r6 = _mm_and_si128(_mm_shuffle_epi32(r, 0xFF), _mm_set1_epi32(0xFFFF));

    __m128i lo = _mm_madd_epi16(c.book_lo, p);
    __m128i hi = _mm_madd_epi16(c.book_hi, p);
    lo = _mm_add_epi32(lo, _mm_madd_epi16(c.residual_lo[0], r01));
    hi = _mm_add_epi32(hi, _mm_madd_epi16(c.residual_hi[0], r01));
    lo = _mm_add_epi32(lo, _mm_madd_epi16(c.residual_lo[1], r23));
    hi = _mm_add_epi32(hi, _mm_madd_epi16(c.residual_hi[1], r23));
    lo = _mm_add_epi32(lo, _mm_madd_epi16(c.residual_lo[2], r45));
    hi = _mm_add_epi32(hi, _mm_madd_epi16(c.residual_hi[2], r45));
    hi = _mm_add_epi32(hi, _mm_madd_epi16(c.last_hi, r6));
    // r[i] << 11: sign-extended residuals, shifted.
    lo = _mm_add_epi32(lo, _mm_slli_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(r, r), 16), 11));
    hi = _mm_add_epi32(hi, _mm_slli_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(r, r), 16), 11));
    // Saturating pack is clamp16.
    const __m128i result = _mm_packs_epi32(_mm_srai_epi32(lo, 11), _mm_srai_epi32(hi, 11));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
}

// The 256-bit form: both halves of the sums in one register.
[[gnu::target("avx2")]] inline void adpcm_predict_avx2(const __m256i book, const __m256i residual[4], int16_t p1,
                                                       int16_t p2, const int16_t residuals[8], int16_t out[8]) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residuals));
    const uint32_t low = static_cast<uint16_t>(p1), high = static_cast<uint16_t>(p2);
    const __m256i p = _mm256_set1_epi32(static_cast<int32_t>(low | (high << 16)));
    const __m256i rr = _mm256_broadcastsi128_si256(r);
    __m256i acc = _mm256_madd_epi16(book, p);
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(residual[0], _mm256_shuffle_epi32(rr, 0x00)));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(residual[1], _mm256_shuffle_epi32(rr, 0x55)));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(residual[2], _mm256_shuffle_epi32(rr, 0xAA)));
    const __m256i r6 = _mm256_and_si256(_mm256_shuffle_epi32(rr, 0xFF), _mm256_set1_epi32(0xFFFF));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(residual[3], r6));
    acc = _mm256_add_epi32(acc, _mm256_slli_epi32(_mm256_cvtepi16_epi32(r), 11));
    const __m256i packed = _mm256_packs_epi32(_mm256_srai_epi32(acc, 11), _mm256_setzero_si256());
    // The pack works per 128-bit half: the two halves' quadwords brought together.
    const __m256i result = _mm256_permute4x64_epi64(packed, 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(result));
}

}  // namespace

// The frame loop: a header byte (scale, codebook index), eight bytes of
// nibbles, two halves of eight predicted samples.
void alist::adpcm_frames_sse2(HleAudioState* state, uint32_t out, uint32_t in, uint32_t count, const int16_t* codebook,
                       int16_t last[16]) {
    for (uint32_t k = 0; k != count; k += 32) {
        const uint8_t header = work_byte(state, in);
        in += 1;
        const unsigned scale = header >> 4;
        // Only eight entries are loaded; a higher index would read past the codebook.
        const unsigned index = header & 0x7;
        const int16_t* book1 = codebook + 16 * index;
        const int16_t* book2 = book1 + 8;

        int16_t r[16];
        adpcm_unpack(state, in, scale, r);
        in += 8;

        // Both halves of the frame share one codebook entry.
        const AdpcmColumns columns = adpcm_columns(book1, book2);
        adpcm_predict(columns, last[14], last[15], r, last);
        adpcm_predict(columns, last[6], last[7], r + 8, last + 8);

        store8(state, out + 32 + k, last);
        store8(state, out + 48 + k, last + 8);
    }
}

[[gnu::target("avx2")]] void alist::adpcm_frames_avx2(HleAudioState* state, uint32_t out, uint32_t in, uint32_t count,
                                               const int16_t* codebook, int16_t last[16]) {
    for (uint32_t k = 0; k != count; k += 32) {
        const uint8_t header = work_byte(state, in);
        in += 1;
        const unsigned scale = header >> 4;
        const unsigned index = header & 0x7;
        const int16_t* book1 = codebook + 16 * index;

        int16_t r[16];
        adpcm_unpack(state, in, scale, r);
        in += 8;

        const AdpcmColumns c = adpcm_columns(book1, book1 + 8);
        const __m256i book = _mm256_set_m128i(c.book_hi, c.book_lo);
        const __m256i residual[4] = {_mm256_set_m128i(c.residual_hi[0], c.residual_lo[0]),
                                     _mm256_set_m128i(c.residual_hi[1], c.residual_lo[1]),
                                     _mm256_set_m128i(c.residual_hi[2], c.residual_lo[2]),
                                     _mm256_set_m128i(c.last_hi, _mm_setzero_si128())};
        adpcm_predict_avx2(book, residual, last[14], last[15], r, last);
        adpcm_predict_avx2(book, residual, last[6], last[7], r + 8, last + 8);

        store8(state, out + 32 + k, last);
        store8(state, out + 48 + k, last + 8);
    }
}

namespace {

// The frame loop chosen once: AVX2 where the processor has it.
void (*const adpcm_frames)(HleAudioState*, uint32_t, uint32_t, uint32_t, const int16_t*, int16_t*) =
    __builtin_cpu_supports("avx2") ? adpcm_frames_avx2 : adpcm_frames_sse2;

}  // namespace

void alist_adpcm_predict(const int16_t book1[8], const int16_t book2[8], int16_t p1, int16_t p2,
                         const int16_t residuals[8], int16_t out[8]) {
    // acc[i] = (r[i] << 11) + book1[i]*p1 + book2[i]*p2 + sum over j < i of
    // book2[i-1-j]*r[j], in 32-bit wrapping sums. Pairs of 16-bit products go
    // through one multiply-add each. The one product pair that overflows a
    // multiply-add (-32768 squared, twice) wraps exactly as the sums do.
    adpcm_predict(adpcm_columns(book1, book2), p1, p2, residuals, out);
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

    adpcm_frames(state, out, in, count, codebook, last);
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
    // Output sample i is at position O/2 + i: an odd offset starts on the
    // sample below it, never on an odd byte.
    const uint32_t out_at = 2 * (out / 2);
    // Positions advance by at most 2 per output (the command's pitch is below
    // 0x20000). When the positions read and the outputs written do not meet,
    // the input is read once into a line.
    const uint32_t window = 2 * outputs + 4;
    if (pitch <= 0x20000 && window <= alist_work_size / 2 && !ranges_meet(2 * ipos, 2 * window, out_at, 2 * outputs)) {
        alignas(16) int16_t words[alist_work_size / 2 + 8];
        const int16_t* line = words;
        const uint32_t start = (2 * ipos) & work_mask;
        const uint32_t first_word = start & ~3u;
        const uint32_t bytes = (start + 2 * window - first_word + 15) & ~15u;
        if (first_word + bytes <= alist_work_size) {
            // One pass over whole words, their halfwords swapped back; a start
            // in the middle of a word is one sample in.
            for (uint32_t k = 0; k < bytes; k += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state->work + first_word + k));
                _mm_store_si128(reinterpret_cast<__m128i*>(words + k / 2), swap_halfwords(v));
            }
            line = words + ((start & 2) >> 1);
        } else {
            for (uint32_t k = 0; k < window; ++k) words[k] = sample(state, 2 * (ipos + k));
        }
        // The position of output i is phase + i * pitch in 16.16 fixed point,
        // which is what stepping the phase and carrying into the input gives:
        // the positions and table rows of a block are worked out together.
        alignas(16) int16_t block[8];
        // Byte offsets into the line and into the table, for eight outputs.
        alignas(16) uint16_t tap_bytes[8], row_bytes[8];
        const __m128i step4 = _mm_set1_epi32(static_cast<int32_t>(4 * pitch));
        const __m128i even_bytes = _mm_set1_epi16(~1), row_bits = _mm_set1_epi32(0x1F8);
        __m128i pos_lo = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(phase)),
                                       _mm_set_epi32(static_cast<int32_t>(3 * pitch), static_cast<int32_t>(2 * pitch),
                                                     static_cast<int32_t>(pitch), 0));
        __m128i pos_hi = _mm_add_epi32(pos_lo, step4);
        const auto* line_bytes = reinterpret_cast<const uint8_t*>(line);
        const auto* table_bytes = reinterpret_cast<const uint8_t*>(alist_resample_table.data());
        uint32_t i = 0;
        for (; i + 8 <= outputs; i += 8) {
            // Positions stay below 2^28 here, so the narrowed offsets are exact.
            const __m128i q2 = _mm_packs_epi32(_mm_srli_epi32(pos_lo, 15), _mm_srli_epi32(pos_hi, 15));
            const __m128i r8 = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(pos_lo, 7), row_bits),
                                               _mm_and_si128(_mm_srli_epi32(pos_hi, 7), row_bits));
            _mm_store_si128(reinterpret_cast<__m128i*>(tap_bytes), _mm_and_si128(q2, even_bytes));
            _mm_store_si128(reinterpret_cast<__m128i*>(row_bytes), r8);
            pos_lo = _mm_add_epi32(pos_hi, step4);
            pos_hi = _mm_add_epi32(pos_lo, step4);
            // Each output a four-tap dot product: two outputs' taps and rows
            // side by side make one multiply-add, whose pairs are then summed
            // across lanes, shifted and packed with saturation (clamp16).
            __m128i dots[4];
            for (int k = 0; k < 4; ++k) {
                const __m128i x = load_pair(line_bytes + tap_bytes[2 * k], line_bytes + tap_bytes[2 * k + 1]);
                const __m128i c = load_pair(table_bytes + row_bytes[2 * k], table_bytes + row_bytes[2 * k + 1]);
                dots[k] = _mm_madd_epi16(x, c);  // {a01, a23, b01, b23}
            }
            auto sums = [](__m128i p01, __m128i p23) {
                const __m128 f01 = _mm_castsi128_ps(p01), f23 = _mm_castsi128_ps(p23);
                const __m128i even = _mm_castps_si128(_mm_shuffle_ps(f01, f23, _MM_SHUFFLE(2, 0, 2, 0)));
                const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(f01, f23, _MM_SHUFFLE(3, 1, 3, 1)));
                return _mm_srai_epi32(_mm_add_epi32(even, odd), 15);
            };
            _mm_store_si128(reinterpret_cast<__m128i*>(block),
                            _mm_packs_epi32(sums(dots[0], dots[1]), sums(dots[2], dots[3])));
            store8(state, out_at + 2 * i, block);
        }
        for (; i < outputs; ++i) {
            const uint32_t pos = phase + i * pitch;
            const int16_t* x = line + (pos >> 16);
            const auto& c = alist_resample_table[(pos >> 10) & 63];
            int32_t acc = mul32(x[0], c[0]);
            acc = add32(acc, mul32(x[1], c[1]));
            acc = add32(acc, mul32(x[2], c[2]));
            acc = add32(acc, mul32(x[3], c[3]));
            set_sample(state, out_at + 2 * i, clamp16(acc >> 15));
        }
        const uint32_t end = phase + outputs * pitch;
        const uint32_t q = end >> 16;
        phase = end & 0xFFFF;
        ipos = (ipos + q) & 0xFFFF;
    } else {
        uint32_t opos = out_at / 2;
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
