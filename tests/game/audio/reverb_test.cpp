/*
 * Checks the reverb of the audio library by reading its structures out of emulated memory and
 * comparing the audio command words it writes. Most tests open the library with a reverb kind,
 * find the node through the driver, and then pull a pass, call the parameter handler or step the
 * chorus. A pass folds the stereo send into one channel, stores it in a circular delay line, runs
 * the sections over taps behind the write position and sends the wet sum on. State carries over
 * between passes, so the order of calls within a test matters. The delay line tests need only a
 * hand-made node.
 */
#include <cmath>

#include "audio_fixture.hpp"

using namespace audio_test;
using namespace game;

namespace {

// The reverb node is embedded 32 bytes into the driver's send block, so every address here is
// derived afresh from the driver and is valid only once open_library has run. A section takes 40
// bytes. The delay line base is held as an address, its length and taps as counts of 16-bit
// samples.
class Reverb : public AudioLib {
protected:
    uint32_t send() { return u32(driver + 0x34); }
    uint32_t node() { return send() + 32; }
    uint32_t base() { return u32(node() + 0x14); }
    uint32_t section(uint32_t i) { return u32(node() + 0x20) + 40 * i; }
    static uint32_t phys(uint32_t a) { return a & 0x1FFFFFFF; }
    uint32_t out_word = records;
    // Clears the 16-bit word that the pull receives as its output argument, then pulls n samples
    // from the node. Each call continues from the write position, chorus phase and filter state
    // left by the call before.
    Words pull_reverb(int32_t n) {
        put16(out_word, 0);
        return pull(node(), out_word, n);
    }
};

TEST_F(Reverb, KindOneBuildsTheNodeSectionsAndFilterFromItsTable) {
    open_library(1);
    const uint32_t r = node();
    EXPECT_EQ((std::vector<uint32_t>{u32(r), u32(r + 4), u32(r + 8), u32(r + 0x10), u32(r + 0x1C), u32(r + 0x28)}),
              (std::vector<uint32_t>{send(), 0x800C0A7C, 0x800C0A64, 5, 1000, 0x800C0808}));
    EXPECT_EQ(portrt::read_u8(rdram(), r + 0x24), 2);
    EXPECT_EQ(u32(u32(u32(driver + 0x30) + 0x1C)), r);  // the mix bus's one source
    EXPECT_EQ(u32(r + 0x18), base());
    // Arena order after the send block's blocks: sections, delay line.
    EXPECT_EQ(base(), u32(r + 0x20) + 80);
    for (uint32_t k = 0; k < 1000; ++k) ASSERT_EQ(portrt::read_u16(rdram(), base() + 2 * k), 0);

    // A section starts with its input and output taps, in samples behind the write position. Two
    // 16-bit gains share the word at 0x08, and the gain into the wet sum is the upper half of
    // 0x0C. The pointers at 0x20 and 0x24 lead to the low-pass and the chorus resampler, and are
    // zero for a section without them.
    const uint32_t s0 = section(0), s1 = section(1);
    EXPECT_EQ((std::vector<uint32_t>{u32(s0), u32(s0 + 4), u32(s0 + 8), u32(s0 + 0x0C), u32(s0 + 0x20), u32(s0 + 0x24)}),
              (std::vector<uint32_t>{0, 400, 0x20001000, 0x30000000, 0, 0}));
    EXPECT_EQ((std::vector<uint32_t>{u32(s1), u32(s1 + 4), u32(s1 + 8), u32(s1 + 0x0C), u32(s1 + 0x18)}),
              (std::vector<uint32_t>{400, 800, 0x00000800, 0x40000000, 0}));
    EXPECT_EQ(portrt::read_f32(rdram(), s1 + 0x10), static_cast<float>(2.0 * 0.5 / data::output_rate));
    EXPECT_EQ(portrt::read_f32(rdram(), s1 + 0x14), 1.0f);
    // Depth is scaled by the distance between the taps, 800 - 400 = 400 samples, so moving a tap
    // changes what the same depth number means.
    EXPECT_EQ(portrt::read_f32(rdram(), s1 + 0x1C), static_cast<float>(20.0 / data::depth_scale * 400.0));
    // The chorus block takes 64 bytes plus 32 of state, the filter 48 plus 16. With two sections
    // and the line that makes 80 + 2000 + 96 + 64 = 2240 bytes, the amount checked against the
    // arena cursor below.
    const uint32_t chorus = u32(s1 + 0x24), lp = u32(s1 + 0x20);
    EXPECT_EQ(chorus, base() + 2000);
    EXPECT_EQ(u32(chorus + 0x14), chorus + 64);
    EXPECT_EQ(u32(chorus + 0x24), 1u);
    EXPECT_EQ(lp, chorus + 96);
    EXPECT_EQ(u32(lp + 0x28), lp + 48);
    // The hard voices follow the reverb's blocks; kind 1 adds 2,240 bytes.
    uint32_t last = u32(driver + 0x04);
    while (u32(last) != 0) last = u32(last);
    // The free list runs in reverse index order, so its last entry is voice 0, the lowest hard
    // voice in the arena.
    EXPECT_EQ(last, lp + 64);
    EXPECT_EQ(u32(arena + 4) - u32(arena), 22224u + 2240u);
    // Low-pass: cut-off 0x2000: c = 0x1000, gain 0x3000, coef[k] = 16384 (1/4)^(k-7).
    EXPECT_EQ(u32(lp), 0x20003000u);
    EXPECT_EQ(s32(lp + 0x2C), 1);
    const int16_t coef[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x1000, 1024, 256, 64, 16, 4, 1, 0};
    // The first eight entries are zero. From there 4096 is divided by four each time: 4096, 1024
    // and so on down to 1, and the final 0.25 truncates to 0.
    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(s16(lp + 8 + 2 * k), coef[k]) << k;
}

TEST_F(Reverb, APassFoldsStoresRunsTheSectionsAndReturnsTheWetSend) {
    open_library(1);
    const uint32_t b = base();
    const uint32_t s1 = section(1), chorus = u32(s1 + 0x24), lp = u32(s1 + 0x20);
    // The fold needs no third buffer: 0xDA83 is 0.7071 - 1 as a signed fraction, so mixing 0x6C0
    // into itself leaves 0.7071 of it, and 0x800 is then added at 0x5A82, also 0.7071. Taps wrap:
    // 400 samples behind b is b - 800, which becomes b + 1200 in a line of 2000 bytes, and 800
    // behind becomes b + 400. The chorus shift of 0.4 over a tap distance of 400 is 0.001, or
    // 32/32768 after truncation.
    const Words w = pull_reverb(160);
    // Chorus: phase 1 + 160/32000 -> modulation 80 x 0.005 = 0.4 samples;
    // delta 32/32768, ratio 1 - delta, 159 source samples.
    EXPECT_EQ(w, (Words{
                     {0x020006C0, 320}, {0x02000800, 320},  // the send bus (no voice sounds)
                     {0x08000000, 320}, {0x0C00DA83, 0x06C006C0}, {0x0C005A82, 0x080006C0},
                     {0x08000000, 0x06C00140}, {0x06000000, phys(b)},
                     {0x02000800, 320},
                     // section 0: input at the line position, output tap 400 back
                     {0x08000000, 320}, {0x04000000, phys(b)}, {0x08000000, 320},
                     {0x08000140, 320}, {0x04000000, phys(b + 1200)}, {0x08000000, 320},
                     {0x0C002000, 0x00000140},
                     {0x08000000, 0x01400140}, {0x06000000, phys(b + 1200)},
                     {0x0C001000, 0x01400000},
                     {0x08000000, 0x00000140}, {0x06000000, phys(b)},
                     {0x08000000, 0x01400140}, {0x06000000, phys(b + 1200)},
                     {0x0C003000, 0x01400800},
                     // section 1 reads section 0's output: buffers swap, no fetch
                     {0x08000280, 318}, {0x04000000, phys(b + 400)}, {0x08000000, 318},
                     {0x08000280, 0x00000140}, {0x05017FE0, phys(u32(chorus + 0x14))},
                     {0x0C000800, 0x00000140},
                     {0x08000000, 0x01400140}, {0x06000000, phys(b + 1200)},
                     {0x08000000, 0x00000140}, {0x0B000020, phys(lp + 8)}, {0x0E013000, phys(u32(lp + 0x28))},
                     {0x0C004000, 0x00000800},
                     {0x0A000800, 0x06C00140},
                 }));
    EXPECT_EQ(u32(node() + 0x18), b + 320);
    // Source samples read minus samples produced, kept for the next pass. The resampler asked for
    // 160 x (1 - 32/32768) = 159.84 samples and took 159 whole ones.
    EXPECT_EQ(s32(s1 + 0x18), 159 - 160);
    // The first-use flags of the resampler and the filter are spent by one pass. They appear as
    // the 01 in the words 0x05017FE0 and 0x0E013000.
    EXPECT_EQ(u32(chorus + 0x24), 0u);
    EXPECT_EQ(s32(lp + 0x2C), 0);
}

TEST_F(Reverb, AFrameWithTheReverbCarriesItsWordsBetweenTheBuses) {
    open_library(1);
    h.call(alSynthAttachClient, driver, records + 0x100);
    put(records + 0x108, doubles::client_handler);
    // One second is 32,000 samples, so the client runs once and does not divide the frame.
    recorder().client_times = {1000000};
    const uint32_t end = h.call(alSynthRenderFrame, list, records + 0x200, output, 160).v0;
    const Words w = words(list, end);
    EXPECT_EQ(w[3], std::make_pair(0x020006C0u, 320u));
    EXPECT_EQ(w[6], std::make_pair(0x0C00DA83u, 0x06C006C0u));
    EXPECT_EQ(w[7], std::make_pair(0x0C005A82u, 0x080006C0u));
    // Counted from the end because the reverb decides how many words come before. The last eight
    // are the move of the wet sum to 0x6C0, three mix bus words and four output words.
    EXPECT_EQ(w[w.size() - 8], std::make_pair(0x0A000800u, 0x06C00000u | 320));
    EXPECT_EQ(w[w.size() - 7], std::make_pair(0x08000000u, 320u));
}

TEST_F(Reverb, ASectionlessTableOnlyFoldsAndStoresAndTheLineWraps) {
    reverb_table(reverb_tables::kind2, 320, {});
    load();
    open_library(2);
    // 320 samples make 640 bytes, exactly two passes of 160, so the write position meets the end
    // without crossing it.
    const uint32_t b = base(), end = b + 640;
    // With no section to add to it, the wet buffer at 0x800 stays as cleared, and that silence is
    // what moves to 0x6C0.
    const Words first = pull_reverb(160);
    EXPECT_EQ(first, (Words{{0x020006C0, 320}, {0x02000800, 320},
                            {0x08000000, 320}, {0x0C00DA83, 0x06C006C0}, {0x0C005A82, 0x080006C0},
                            {0x08000000, 0x06C00140}, {0x06000000, phys(b)},
                            {0x02000800, 320},
                            {0x0A000800, 0x06C00140}}));
    pull_reverb(160);
    EXPECT_EQ(u32(node() + 0x18), end);  // exactly at the end: left there
    // The position still stands at the end, so the store splits into a first part of 0 bytes there
    // and a second of all 320 at the base. The closing buffer word appears only after a split
    // store.
    const Words third = pull_reverb(160);
    EXPECT_EQ(Words(third.begin() + 5, third.begin() + 10),
              (Words{{0x08000000, 0x06C00000}, {0x06000000, phys(end)},
                     {0x08000000, 0x06C00140}, {0x06000000, phys(b)}, {0x08000000, 320}}));
    EXPECT_EQ(u32(node() + 0x18), b + 320);
}

// Tests the two delay line helpers alone. The node is plain memory holding just the base address
// and the length, and 1000 samples put the end 2000 bytes after the line.
class DelayLine : public AudioLib {
protected:
    static constexpr uint32_t node = records, line = 0x80300000, end = line + 2000;
    void SetUp() override {
        put(node + 0x14, line);
        put(node + 0x1C, 1000);
    }
    Words store(uint32_t pos, uint32_t buffer, int32_t n) { return words(list, h.call(alDelayStore, node, pos, buffer, n, list).v0); }
    Words fetch(uint32_t pos, uint32_t buffer, int32_t n) { return words(list, h.call(alDelayFetch, node, pos, buffer, n, list).v0); }
    static uint32_t phys(uint32_t a) { return a & 0x1FFFFFFF; }
};

TEST_F(DelayLine, AccessesEndingAtTheEndStayWholeAndCrossingOnesSplit) {
    EXPECT_EQ(store(end - 320, 0x140, 160), (Words{{0x08000000, 0x01400140}, {0x06000000, phys(end - 320)}}));
    // Of 320 bytes, 100 (0x64) fit before the end. The other 220 (0xDC) go to the base, read from
    // the buffer 100 bytes further on: 0x140 + 0x64 = 0x1A4.
    EXPECT_EQ(store(end - 100, 0x140, 160), (Words{{0x08000000, 0x01400064}, {0x06000000, phys(end - 100)},
                                                   {0x08000000, 0x01A400DC}, {0x06000000, phys(line)},
                                                   {0x08000000, 320}}));
    // Below the base: brought back by one line length.
    EXPECT_EQ(store(line - 400, 0, 160), (Words{{0x08000000, 0x00000140}, {0x06000000, phys(line + 1600)}}));
    EXPECT_EQ(fetch(end - 320, 0, 160), (Words{{0x08000000, 320}, {0x04000000, phys(end - 320)}, {0x08000000, 320}}));
    EXPECT_EQ(fetch(end - 100, 0x280, 160), (Words{{0x08000280, 100}, {0x04000000, phys(end - 100)},
                                                   {0x080002E4, 220}, {0x04000000, phys(line)},
                                                   {0x08000000, 320}}));
}

TEST_F(Reverb, EachKindReadsItsTable) {
    const uint32_t custom = 0x80100000;
    const uint32_t tables[] = {reverb_tables::kind1, reverb_tables::kind2, reverb_tables::kind3, reverb_tables::kind4,
                               reverb_tables::kind5, custom,              reverb_tables::other};
    // Each table gets its own length, 8 + i, so the length found in the node tells which table was
    // read.
    for (uint32_t i = 0; i < std::size(tables); ++i) reverb_table(tables[i], 8 + i, {});
    load();
    struct Case {
        uint8_t kind;
        uint32_t length;
    };
    for (const Case c : {Case{1, 8}, Case{2, 9}, Case{3, 10}, Case{4, 11}, Case{5, 12}, Case{6, 13}, Case{0, 14},
                         Case{7, 14}, Case{255, 14}}) {
        write_setup(c.kind);
        put(setup + 0x20, custom);
        // Starting the arena again for each case keeps the blocks of earlier reverbs from using up
        // its space.
        h.call(alArenaInit, arena, arena_memory, game::audio_data::game_arena_bytes);
        h.call(alFxNew, records + 0x400, setup, arena);
        EXPECT_EQ(u32(records + 0x400 + 0x1C), c.length) << int(c.kind);
    }
}

TEST_F(Reverb, OtherKindsUseTheLastTable) {
    write_setup(7);
    h.call(alArenaInit, arena, arena_memory, game::audio_data::game_arena_bytes);
    const uint32_t r = records + 0x400;
    h.call(alFxNew, r, setup, arena);
    EXPECT_EQ(portrt::read_u8(rdram(), r + 0x24), 1);
    EXPECT_EQ(u32(r + 0x1C), 64u);
    write_setup(0);
    h.call(alFxNew, r, setup, arena);
    EXPECT_EQ(u32(r + 0x1C), 64u);
    // Kind 0 builds no reverb with the synthesizer.
    open_library(0);
    EXPECT_EQ(u32(u32(u32(driver + 0x30) + 0x1C)), send());
}

TEST_F(Reverb, TheParameterHandlerWritesSectionFieldsAndIgnoresNumbersPastTheLast) {
    open_library(1);
    const uint32_t value = records + 0x300;
    const uint32_t s0 = section(0), s1 = section(1);
    // Calls the handler through the pointer stored in the node, passing the address of the value
    // and not the value itself.
    const auto set = [&](uint32_t number, uint32_t v) {
        put(value, v);
        EXPECT_EQ(h.call_at(u32(node() + 0x28), node(), number, value).v0, 0u);
    };
    // 0 and 1 reach fields 6 and 7 of section 0 (it has no filter).
    set(0, 30);
    EXPECT_EQ(portrt::read_f32(rdram(), s0 + 0x1C), static_cast<float>(30.0 / data::depth_scale_run * 400.0));
    set(1, 0x4000);
    EXPECT_EQ(u32(s0 + 0x20), 0u);
    set(2, 0x1237);
    // From 2 on, a number is 2 + 8 x section + field, so 2 is field 0 of section 0 and 11 is field
    // 1 of section 1. Taps lose their low three bits: 0x1237 becomes 0x1230.
    EXPECT_EQ(u32(s0), 0x1230u);
    set(11, 0x1F);
    EXPECT_EQ(u32(s1 + 4), 0x18u);
    set(4, 0x7000);
    EXPECT_EQ(s16(s0 + 0x0A), 0x7000);
    set(6, 0x0100);
    EXPECT_EQ(s16(s0 + 0x0C), 0x0100);
    set(15, 1000);
    EXPECT_EQ(portrt::read_f32(rdram(), s1 + 0x10), static_cast<float>(2.0 / data::output_rate));
    set(16, 50);
    // Depends on the earlier set(11), which moved the output tap to 0x18 while the input tap
    // stayed at 400. The difference is taken as unsigned 32-bit before it becomes a double.
    EXPECT_EQ(portrt::read_f32(rdram(), s1 + 0x1C),
              static_cast<float>(50.0 / data::depth_scale_run * static_cast<double>(static_cast<uint32_t>(0x18u - 400u))));
    set(17, 0x4000);
    // The filter gain is 0x4000 less half the cut-off; a cut-off of 0x4000 therefore gives 0x2000.
    EXPECT_EQ(s16(u32(s1 + 0x20) + 2), 0x4000 - 0x2000);
    // Past the last section (2 + 8 x 2 = 18): nothing is written.
    const uint32_t after = section(2);
    const uint32_t before = u32(after);
    set(18, 0xFFFF);
    set(0xFFFFFFF0, 0xFFFF);
    EXPECT_EQ(u32(after), before);
}

// Without sections no parameter number has a section to write: 0 and 1,
// which would reach section 0, leave the arena behind the node as it was.
TEST_F(Reverb, TheParameterHandlerOfASectionlessReverbWritesNothing) {
    reverb_table(reverb_tables::kind2, 320, {});
    load();
    open_library(2);
    const uint32_t value = records + 0x300, filter = records + 0x400;
    const uint32_t from = u32(node() + 0x20);
    // What follows the empty array holds data (a played delay line); where
    // section 0 would keep its filter pointer there is a filter to reach.
    for (uint32_t k = 0; k < 64; k += 4) put(from + k, 0x01030507u * (k + 1));
    // Must follow the fill loop, which also covers offset 0x20 and would overwrite the pointer.
    put(from + 0x20, filter);
    for (uint32_t k = 0; k < 64; k += 4) put(filter + k, 0x0B0D0F11u * (k + 1));
    const auto bytes = [&] {
        std::vector<uint32_t> w;
        for (uint32_t k = 0; k < 64; k += 4) w.push_back(u32(from + k));
        for (uint32_t k = 0; k < 64; k += 4) w.push_back(u32(filter + k));
        return w;
    };
    const std::vector<uint32_t> before = bytes();
    for (const uint32_t number : {0u, 1u, 2u, 9u}) {
        put(value, 0x3000 + number);
        EXPECT_EQ(h.call_at(u32(node() + 0x28), node(), number, value).v0, 0u) << number;
    }
    EXPECT_EQ(bytes(), before);
}

TEST_F(Reverb, TheChorusPhaseIsATriangle) {
    open_library(1);
    const uint32_t s1 = section(1);
    portrt::write_f32(rdram(), s1 + 0x14, 1.99f);
    portrt::write_f32(rdram(), s1 + 0x10, 0.001f);
    // The phase goes to 1.99 + 0.16 = 2.15, passes 2 and drops by 4 to -1.85. The modulation is
    // then 80 x (1.85 - 1) = 68 samples.
    const float m = h.call(alChorusStep, s1, 160).f0;
    const float phase = (1.99f + 0.001f * 160.0f) - 4.0f;
    EXPECT_EQ(portrt::read_f32(rdram(), s1 + 0x14), phase);
    EXPECT_EQ(m, 80.0f * (std::fabs(phase) - 1.0f));
    portrt::write_f32(rdram(), s1 + 0x14, -1.0f);
    portrt::write_f32(rdram(), s1 + 0x10, 0.0f);
    // A zero rate holds the phase still, which gives fixed points of the triangle: 0 at phase -1
    // and the lowest value, -80, at phase 0.
    EXPECT_EQ(h.call(alChorusStep, s1, 160).f0, 0.0f);
    portrt::write_f32(rdram(), s1 + 0x14, 0.0f);
    EXPECT_EQ(h.call(alChorusStep, s1, 160).f0, -80.0f);
}

}  // namespace
