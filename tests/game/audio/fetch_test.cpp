/*
 * Tests the fetch node, which turns a position in a wave into commands that load, move, decode or
 * zero its samples. A test fills a wave record in emulated memory, hands it to the node, then
 * pulls with the output offset in a shared word that the node may shift for alignment. The pull
 * handler depends on the wave's kind: 16-bit, 8-bit or compressed frames. Position, loop and state
 * words live in the node between pulls, so tests write them directly to start in mid-wave and read
 * them back to check progress.
 */
#include "audio_fixture.hpp"

using namespace audio_test;
using namespace game;

namespace {

class SampleFetch : public AudioLib {
protected:
    static constexpr uint32_t node = records;               // FetchNode
    static constexpr uint32_t wave = records + 0x100;       // WaveTable
    // The loop record is 12 bytes plus 32 of decoder state, so it ends at 0x16C, before the
    // codebook.
    static constexpr uint32_t loop = records + 0x140;       // WaveLoop (+ ADPCM state)
    static constexpr uint32_t book = records + 0x180;       // AdpcmCoefTable
    static constexpr uint32_t out_word = records + 0x200;
    // Aligned to 8, so an offset added to it is also its misalignment.
    static constexpr uint32_t data = 0x80200000;

    void SetUp() override {
        h.call(alArenaInit, arena, arena_memory, game::audio_data::game_arena_bytes);
        // The setup double supplies the recording fetch routine, which is how address and length
        // reach the recorder.
        h.call(alFetchNodeInit, node, doubles::fetch_setup, arena);
    }
    // The length is in bytes: 400 means 200 samples for kind 1 and 400 for kind 2. Setting the
    // wave copies the loop words for those kinds, so the loop record must be filled before this
    // call.
    void set_wave(uint8_t kind, uint32_t address, int32_t length, bool looped = false) {
        put(wave + 0x00, address);
        put(wave + 0x04, static_cast<uint32_t>(length));
        portrt::write_u8(rdram(), wave + 0x08, kind);
        put(wave + 0x0C, looped ? loop : 0);
        put(wave + 0x10, book);
        h.call(alFetchNodeParam, node, node_command::set_wave, wave);
    }
    Words fetch(int32_t n, int16_t at = 0x140) {
        put16(out_word, static_cast<uint16_t>(at));
        return pull(node, out_word, n);
    }
    int16_t out() { return s16(out_word); }
};

TEST_F(SampleFetch, SettingAWaveInstallsThePullOfItsKind) {
    struct Case {
        uint8_t kind;
        uint32_t pull;
    };
    for (const Case c : {Case{1, 0x8008D770}, Case{2, 0x8008DD18}}) {
        put(loop, 10), put(loop + 4, 90), put(loop + 8, static_cast<uint32_t>(-1));
        set_wave(c.kind, data, 400, true);
        EXPECT_EQ(u32(node + 0x04), c.pull);
        EXPECT_EQ((std::vector<int32_t>{s32(node + 0x1C), s32(node + 0x20), s32(node + 0x24), s32(node + 0x38)}),
                  (std::vector<int32_t>{10, 90, -1, 0}));
        EXPECT_EQ(u32(node + 0x44), data);
        // Without a loop the three words must be zeroed, or the loop of the previous wave would
        // still apply.
        set_wave(c.kind, data, 400, false);
        EXPECT_EQ((std::vector<int32_t>{s32(node + 0x1C), s32(node + 0x20), s32(node + 0x24)}),
                  (std::vector<int32_t>{0, 0, 0}));
    }
    // A kind-0 wave leaves the pull, the codebook size and the loop words.
    put(node + 0x04, 0x800C146C);
    put(node + 0x2C, 77);
    put(node + 0x1C, 1), put(node + 0x20, 2), put(node + 0x24, 3);
    set_wave(0, data + 64, 900, true);
    EXPECT_EQ(u32(node + 0x04), 0x800C146Cu);
    EXPECT_EQ((std::vector<uint32_t>{u32(node + 0x2C), u32(node + 0x1C), u32(node + 0x20), u32(node + 0x24)}),
              (std::vector<uint32_t>{77, 1, 2, 3}));
    // Even so, the wave and its start address are replaced.
    EXPECT_EQ(u32(node + 0x28), wave);
    EXPECT_EQ(u32(node + 0x44), data + 64);
}

TEST_F(SampleFetch, ResetRewindsToTheWaveStart) {
    set_wave(1, data, 4000);
    // Moves the position on first, so that the rewind has something to undo.
    fetch(160);
    h.call(alFetchNodeParam, node, node_command::reset, 0u);
    EXPECT_EQ((std::vector<uint32_t>{u32(node + 0x44), u32(node + 0x3C), u32(node + 0x40), u32(node + 0x38)}),
              (std::vector<uint32_t>{data, 0, 1, 0}));
    // A node that never had a wave resets without one.
    h.call(alFetchNodeInit, node + 0x80, doubles::fetch_setup, arena);
    put(node + 0x80 + 0x28, 0);
    h.call(alFetchNodeParam, node + 0x80, node_command::reset, 0u);
    EXPECT_EQ(u32(node + 0x80 + 0x44), 0u);
}

TEST_F(SampleFetch, SixteenBitLoadsRoundTheAddressDownAndAskForEightMore) {
    struct Case {
        uint32_t address;
        int32_t n;
        Words words;
        int16_t out_after;
    };
    // The load size is the bytes plus the misalignment, cut down to a multiple of 8, plus 8. For 3
    // samples at + 6: 6 + 6 = 12, cut to 8, plus 8 gives 16.
    const Case cases[] = {
        // 8-aligned, a multiple of 8: still + 8, and no move follows.
        {data, 160, {{0x08000140, 328}, {0x04000000, 0x00200000}}, 0x140},
        // 2 mod 8: the output word shifts by 2.
        {data + 2, 160, {{0x08000140, 328}, {0x04000000, 0x00200000}}, 0x142},
        {data + 6, 3, {{0x08000140, 16}, {0x04000000, 0x00200000}}, 0x146},
    };
    for (const Case& c : cases) {
        set_wave(1, c.address, 4000);
        EXPECT_EQ(fetch(c.n), c.words);
        EXPECT_EQ(out(), c.out_after);
        EXPECT_EQ(s32(node + 0x38), c.n);
        // The position moves by the samples delivered, not by the padded load.
        EXPECT_EQ(u32(node + 0x44), c.address + 2 * static_cast<uint32_t>(c.n));
    }
    EXPECT_TRUE(recorder().fetches.empty());  // kind 1 lies in RDRAM: no fetch routine
}

TEST_F(SampleFetch, ALoopWrapsAsOftenAsThePullNeedsWhateverTheCount) {
    put(loop, 50), put(loop + 4, 100), put(loop + 8, 1);
    set_wave(1, data, 4000, true);
    // Loads need an 8-byte boundary, so later pieces land a little too far on and are moved back
    // to close the gap. The second piece starts at sample 50, byte 100, which is 4 past a
    // boundary; its 100 bytes go from 0x20C to 0x208, right behind the first 200 bytes.
    EXPECT_EQ(fetch(160), (Words{
                              // 100 samples up to the loop end
                              {0x08000140, 208},
                              {0x04000000, 0x00200000},
                              // 50 from the loop start (count 1 -> 0), at 0x208, moved down by 4
                              {0x08000208, 112},
                              {0x04000000, 0x00200060},
                              {0x0A00020C, 0x02080064},
                              // 10 more from the loop start, at 0x26C + 4 for alignment
                              {0x08000270, 32},
                              {0x04000000, 0x00200060},
                              {0x0A000274, 0x026C0014},
                          }));
    EXPECT_EQ(s32(node + 0x24), 0);
    // 50 + 10 samples, and the address agrees with it: 2 x 60 = 120 bytes.
    EXPECT_EQ(s32(node + 0x38), 60);
    EXPECT_EQ(u32(node + 0x44), data + 120);
    // With count 0 the next pull plays on past the loop end.
    EXPECT_EQ(fetch(160), (Words{{0x08000140, 328}, {0x04000000, 0x00200078}}));
    EXPECT_EQ(s32(node + 0x38), 220);
}

TEST_F(SampleFetch, AnEmptyLoopDoesNotWrapForEver) {
    put(loop, 100), put(loop + 4, 100), put(loop + 8, static_cast<uint32_t>(-1));
    set_wave(1, data, 4000, true);
    put(node + 0x38, 90);
    put(node + 0x44, data + 180);
    const Words w = fetch(160);
    // 10 samples remain before the loop end: 20 bytes plus 4 of misalignment is 24, plus 8 gives
    // 32. Reaching this check at all shows that the pull came back.
    EXPECT_EQ(w.front(), std::make_pair(0x08000140u, 32u));
}

TEST_F(SampleFetch, TheEndOfAOneShotWaveBecomesZeros) {
    // Kind 2, 1000 samples, at 900: 100 samples fetched as 100 bytes, 168 bytes zeroed.
    set_wave(2, data, 1000);
    put(node + 0x38, 900);
    put(node + 0x44, data + 900);
    // The remaining 84 samples make 168 zero bytes. They start after 200 bytes of sound, counted
    // from 0x144, since address 900 is 4 past a boundary. The load is sized for 2 bytes per sample
    // although the fetch asks for one.
    EXPECT_EQ(fetch(184), (Words{{0x08000140, 208}, {0x04000000, 0x00200380}, {0x02000000 | (0x144 + 200), 168}}));
    ASSERT_EQ(recorder().fetches.size(), 1u);
    EXPECT_EQ(recorder().fetches[0].address, data + 900);
    EXPECT_EQ(recorder().fetches[0].length, 100u);
    EXPECT_EQ(recorder().fetches[0].state, u32(node + 0x34));
    EXPECT_EQ(out(), 0x144);
    EXPECT_EQ(s32(node + 0x38), 1084);
    // The position counts the zeros too, so it now lies past the end.
    EXPECT_EQ(u32(node + 0x44), data + 1084);
    // Past the end: only zeros, and the position stays.
    EXPECT_EQ(fetch(100), (Words{{0x02000140, 200}}));
    EXPECT_EQ(s32(node + 0x38), 1084);
    // Kind 1 past its end by 20 samples.
    set_wave(1, data, 400);
    // Moving the address alone is enough: the sample position is still 0, so for this kind the end
    // is judged by the address. 40 bytes remain, which is 20 of the 40 samples.
    put(node + 0x44, data + 360);
    EXPECT_EQ(fetch(40), (Words{{0x08000140, 48}, {0x04000000, 0x00200168}, {0x02000140 + 40, 40}}));
}

TEST_F(SampleFetch, NullArgumentsReturnAtOnceExceptForTheDmaVariant) {
    set_wave(1, data, 4000);
    EXPECT_TRUE(fetch(0).empty());
    EXPECT_EQ(h.call(alFetchPullRam16, node, 0u, 160, 0, list).v0, list);
    EXPECT_EQ(h.call(alFetchPullRam16, node, out_word, 160, 0, 0u).v0, 0u);
    // The 16-bit variant of the unused handler goes through the fetch routine with bytes.
    put16(out_word, 0x140);
    const uint32_t end = h.call(alFetchPullDma16, node, out_word, 16, 0, list).v0;
    EXPECT_EQ(words(list, end), (Words{{0x08000140, 40}, {0x04000000, 0x00200000}}));
    ASSERT_EQ(recorder().fetches.size(), 1u);
    // 16 samples of 2 bytes each are asked for as 32 bytes; the load adds its usual 8.
    EXPECT_EQ(recorder().fetches[0].length, 32u);
}

// Uses compressed waves, where a frame of 9 bytes holds 16 samples, so one pull may need part of a
// frame decoded earlier.
class AdpcmFetch : public SampleFetch {
protected:
    void SetUp() override {
        SampleFetch::SetUp();
        // Set by hand because a kind-0 wave leaves this size as it is.
        put(node + 0x2C, 0x100);  // codebook bytes
        set_wave(0, data, 9 * 100);
    }
    uint32_t decoder() { return u32(node + 0x14) & 0x1FFFFFFF; }
    uint32_t loop_state() { return u32(node + 0x18) & 0x1FFFFFFF; }
};

TEST_F(AdpcmFetch, APullDecodesWholeFramesAndMovesTheOutputWord) {
    struct Case {
        int32_t done;  // samples of the current frame already produced
        int16_t out_after;
        int32_t done_after;
    };
    // The decoder's output begins with the 16 samples of the previous frame, 32 bytes. With none
    // pending, all of them are skipped. With 5 already used, 10 bytes are skipped and the other 11
    // samples are played first; the remaining 149 still need 10 frames.
    for (const Case c : {Case{0, 0x140 + 32, 0}, Case{5, 0x140 + 10, 5}}) {
        SCOPED_TRACE(c.done);
        put(node + 0x38, 0);
        put(node + 0x3C, static_cast<uint32_t>(c.done));
        // Set again for each case, since a pull clears it and the decode flag depends on it.
        put(node + 0x40, 1);
        put(node + 0x44, data);
        recorder().fetches.clear();
        const uint32_t t = c.done == 0 ? 160 : 16 * 10;  // frames = 10 either way
        for (int r = 0; r < 7; ++r) h.ctx()->gpr[portrt::reg::s0 + r] = 0x1111 * (r + 1);
        const Words w = fetch(160);
        // The chunk routine's register arguments are the caller's again afterwards.
        for (int r = 0; r < 7; ++r) EXPECT_EQ(h.ctx()->gpr[portrt::reg::s0 + r], 0x1111u * (r + 1));
        // The codebook is loaded from 8 bytes into its record, past the two header words. 10
        // frames are 90 bytes, padded to a load of 96, and decode to 320 bytes.
        EXPECT_EQ(w, (Words{{0x0B000100, (book + 8) & 0x1FFFFFFF},
                                     {0x08000000, 96},
                                     {0x04000000, 0x00200000},
                                     {0x08000000, (0x140u << 16) | (2 * t)},
                                     {0x01010000, decoder()}}));
        EXPECT_EQ(recorder().fetches.at(0).length, 90u);
        EXPECT_EQ(out(), c.out_after);
        EXPECT_EQ(s32(node + 0x3C), c.done_after);
        EXPECT_EQ(s32(node + 0x40), 0);
        EXPECT_EQ(u32(node + 0x44), data + 90);
    }
}

TEST_F(AdpcmFetch, ALoopDecodesFromTheLoopFrameWithItsState) {
    put(loop, 20), put(loop + 4, 100), put(loop + 8, static_cast<uint32_t>(-1));
    put(wave + 0x0C, loop);
    // The loop words go straight into the node because setting a kind-0 wave does not copy them.
    put(node + 0x1C, 20), put(node + 0x20, 100), put(node + 0x24, static_cast<uint32_t>(-1));
    const Words w = fetch(160);
    // First chunk: 100 samples (7 frames, 63 bytes), first block.
    ASSERT_GE(w.size(), 6u);
    EXPECT_EQ(w[1], std::make_pair(0x08000000u, 64u));
    EXPECT_EQ(w[4], std::make_pair(0x01010000u, decoder()));
    // Second: from frame 1 plus 9 bytes, with the loop state and the loop flag.
    EXPECT_EQ(w[6].second, (data & 0x1FFFFFFF) + 18 - ((data + 18) & 7));
    EXPECT_EQ(w[7], std::make_pair(0x0F000000u, loop_state()));
    EXPECT_EQ(w[9].first, 0x01020000u);
    EXPECT_EQ(w[10].first & 0xFF000000, 0x0A000000u);
    // 160 - 100 = 60 samples are played after the jump, which ends at 80, exactly on a frame
    // boundary.
    EXPECT_EQ(s32(node + 0x38), 20 + 60);
    EXPECT_EQ(s32(node + 0x3C), (4 + 60) & 15);
}

TEST_F(AdpcmFetch, TheAlternativeHandlerSetsUpAdpcmWaves) {
    // The two header words give the codebook size: 2 x 16 x 4 = 128 bytes.
    put(book, 2), put(book + 4, 4);
    put(loop, 16), put(loop + 4, 64), put(loop + 8, 7);
    for (uint32_t k = 0; k < 32; ++k) portrt::write_u8(rdram(), loop + 0x0C + k, static_cast<uint8_t>(k + 1));
    // Not a multiple of 9: the handler cuts it to 100 whole frames and writes 900 back into the
    // wave record.
    put(wave + 0x04, 905);
    put(wave + 0x0C, loop);
    h.call(alFetchNodeParamAlt, node, node_command::set_wave, wave);
    EXPECT_EQ(u32(node + 0x04), 0x800C146Cu);
    EXPECT_EQ(s32(wave + 0x04), 900);
    EXPECT_EQ(s32(node + 0x2C), 2 * 16 * 4);
    EXPECT_EQ((std::vector<int32_t>{s32(node + 0x1C), s32(node + 0x20), s32(node + 0x24)}),
              (std::vector<int32_t>{16, 64, 7}));
    for (uint32_t k = 0; k < 32; ++k) EXPECT_EQ(portrt::read_u8(rdram(), u32(node + 0x18) + k), k + 1);
    // Uses up the count so that the reset has to reload 7 from the loop record; otherwise a
    // restarted note would not loop.
    put(node + 0x24, 0);
    h.call(alFetchNodeParamAlt, node, node_command::reset, 0u);
    EXPECT_EQ(s32(node + 0x24), 7);
    portrt::write_u8(rdram(), wave + 8, 1);
    h.call(alFetchNodeParamAlt, node, node_command::set_wave, wave);
    // For kind 1 this handler installs a different pull from the one the main handler chooses.
    EXPECT_EQ(u32(node + 0x04), 0x800C0F94u);
}

TEST_F(SampleFetch, ByteCopyCopiesForwardAndNothingForNonPositiveCounts) {
    for (uint32_t k = 0; k < 16; ++k) portrt::write_u8(rdram(), records + 0x400 + k, static_cast<uint8_t>(0xA0 + k));
    h.call(alByteCopy, records + 0x400, records + 0x500, 7u);
    for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(portrt::read_u8(rdram(), records + 0x500 + k), 0xA0 + k);
    // The byte after the seventh must stay untouched.
    EXPECT_EQ(portrt::read_u8(rdram(), records + 0x507), 0);
    // The count is taken as signed; read as unsigned, -4 would run for about four billion bytes.
    h.call(alByteCopy, records + 0x400, records + 0x600, static_cast<uint32_t>(-4));
    EXPECT_EQ(u32(records + 0x600), 0u);
}

}  // namespace
