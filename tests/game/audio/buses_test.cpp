/*
 * Drives the pitch node, the two buses and the output node over a recording source, and compares
 * the command words they emit and the fields they leave in emulated memory. The shared setup
 * builds the arena and the source, and the node under test sits beside them at fixed offsets. A
 * pull writes the output offset into one shared word and hands its address down the chain with the
 * sample count. The recorder then tells what the source was asked for, while the returned words
 * tell what was emitted around it.
 */
#include "audio_fixture.hpp"

using namespace audio_test;
using namespace game;

namespace {

// A node whose pull and param handlers are the recording doubles.
class Chain : public AudioLib {
protected:
    static constexpr uint32_t source = records;
    static constexpr uint32_t node = records + 0x40;
    static constexpr uint32_t out_word = records + 0x100;

    void SetUp() override {
        h.call(alArenaInit, arena, arena_memory, game::audio_data::game_arena_bytes);
        h.call(alNodeInit, source, doubles::source_pull, doubles::source_param, 0u);
    }
    // Rewrites the output word on each call, so an offset moved by an earlier pull can't leak into
    // the next expectation.
    Words pull_node(int32_t n, int16_t out = 0) {
        put16(out_word, static_cast<uint16_t>(out));
        return pull(node, out_word, n);
    }
};

class Pitch : public Chain {
protected:
    // The base setup must run first: the pitch node is built from the arena, and the source has to
    // exist before it is linked.
    void SetUp() override {
        Chain::SetUp();
        h.call(alPitchNodeInit, node, arena);
        h.call(alResampleParam, node, node_command::set_source, source);
    }
    // Parameters travel as 32-bit words, so the float goes over as its raw bit pattern.
    void ratio(float r) { h.call(alResampleParam, node, node_command::set_ratio, bits(r)); }
    // The mask strips the segment bits, because the resample command carries the physical address
    // of the state.
    uint32_t state() { return u32(node + 0x14) & 0x1FFFFFFF; }
};

TEST_F(Pitch, RatioOneStillResamplesAndAsksForExactlyN) {
    // 160 samples of 2 bytes give the count 0x140; the input lies at 0x140 and the output at 0x20.
    // In the second word, flag 1 marks the first block and 0x8000 is ratio 1.0 in units of
    // 1/32768.
    EXPECT_EQ(pull_node(160, 0x20), (Words{{0x08000140, 0x00200140}, {0x05018000, state()}}));
    ASSERT_EQ(recorder().pulls.size(), 1u);
    EXPECT_EQ(recorder().pulls[0].n, 160);
    EXPECT_EQ(recorder().pulls[0].node, source);
    // Later blocks carry first-block flag 0, until a reset sets it again.
    EXPECT_EQ(pull_node(16), (Words{{0x08000140, 0x00000020}, {0x05008000, state()}}));
    h.call(alResampleParam, node, node_command::reset, 0u);
    EXPECT_EQ(pull_node(16)[1].first, 0x05018000u);
    // The node acts on the reset and still passes it down, so the source restarts too.
    EXPECT_EQ(recorder().params.back().command, node_command::reset);
}

TEST_F(Pitch, TheSourceRendersNTimesTheRatioAndTheFractionCarries) {
    ratio(1.5f);
    // 1.5 x 32768 = 0xC000, and 160 x 1.5 = 240 exactly, which leaves no fraction to carry.
    EXPECT_EQ(pull_node(160)[1].first, 0x0501C000u);
    EXPECT_EQ(recorder().pulls.back().n, 240);
    EXPECT_EQ(portrt::read_f32(rdram(), node + 0x20), 0.0f);

    // 1.1 is cut down to a multiple of 1/32768 and stored that way.
    ratio(1.1f);
    // Drops the 240-sample pull so that the sum covers just the ten pulls at the new ratio.
    recorder().pulls.clear();
    for (int k = 0; k < 10; ++k) pull_node(160);
    const float stored = portrt::read_f32(rdram(), node + 0x18);
    EXPECT_EQ(stored, 36044.0f / 32768.0f);
    int32_t total = 0;
    for (const auto& c : recorder().pulls) total += c.n;
    // 1600 x 36044 / 32768 is about 1759.96. Without the carry, each pull would ask for 175 and
    // the total would be 1750, outside the tolerance.
    EXPECT_NEAR(total, 1600.0 * stored, 1.0);
    EXPECT_EQ(recorder().pulls[0].n, 175);
}

TEST_F(Pitch, RatiosAboveTheLimitAreClamped) {
    ratio(3.0f);
    // 1.9999 x 32768 = 65532.7.
    EXPECT_EQ(pull_node(100)[1].first, 0x0501FFFCu);
    EXPECT_EQ(portrt::read_f32(rdram(), node + 0x18), 65532.0f / 32768.0f);
}

TEST_F(Pitch, UnityCopiesFromWhereTheSourceLeftItsBuffer) {
    h.call(alResampleParam, node, node_command::unity_pitch, 0u);
    // Makes the recording source move its buffer by 4, from 0x140 to 0x144, which is where the
    // copy must start reading.
    recorder().pull_move = 4;
    ratio(1.5f);
    EXPECT_EQ(pull_node(160, 0x40), (Words{{0x0A000144, 0x00400140}}));
    // In unity mode the 1.5 ratio has no effect on the request: 160 samples, not 240.
    EXPECT_EQ(recorder().pulls.back().n, 160);
    EXPECT_EQ(portrt::read_f32(rdram(), node + 0x18), 1.5f);  // not touched
    EXPECT_TRUE(pull_node(0).empty());
}

TEST_F(Pitch, ParamsAreHandledOrPassedOn) {
    // The 5 is dropped: the node notes the start at 0x30 and sends it on with value 0, as checked
    // below.
    h.call(alResampleParam, node, node_command::start, 5u);
    EXPECT_EQ(s32(node + 0x30), 1);
    h.call(alResampleParam, node, node_command::set_wave, 0x80201000u);
    h.call(alResampleParam, node, 12u, 0x77u);
    ASSERT_EQ(recorder().params.size(), 3u);
    EXPECT_EQ(recorder().params[0].command, node_command::start);
    EXPECT_EQ(recorder().params[0].value, 0u);
    EXPECT_EQ(recorder().params[1].value, 0x80201000u);
    EXPECT_EQ(recorder().params[2].command, 12u);
    // Non-zero values are planted first so that the clearing done by reset shows.
    put(node + 0x1C, 1);
    put(node + 0x20, bits(0.5f));
    h.call(alResampleParam, node, node_command::reset, 9u);
    EXPECT_EQ((std::vector<uint32_t>{u32(node + 0x1C), u32(node + 0x20), u32(node + 0x24), u32(node + 0x30)}),
              (std::vector<uint32_t>{0, 0, 1, 0}));
}

// Adds no setup of its own: each test initialises the node as the bus or output it needs.
class Buses : public Chain {};

TEST_F(Buses, BusParamAddsSourcesAndIgnoresTheRest) {
    const uint32_t sources = records + 0x200;
    h.call(alMixBusInit, node, sources, 4);
    h.call(alBusParam, node, node_command::add_source, source);
    // The count below stays at 2, so this command neither adds a source nor sets the node's first
    // word.
    h.call(alBusParam, node, node_command::set_source, 0x1234u);
    h.call_at(0x800B9BD0, node, node_command::add_source, source + 1);  // the same body at its second address
    EXPECT_EQ(s32(node + 0x14), 2);
    EXPECT_EQ(u32(sources), source);
    EXPECT_EQ(u32(sources + 4), source + 1);
    EXPECT_EQ(u32(node), 0u);
}

TEST_F(Buses, TheSendBusClearsItsPairAndPullsEverySourceInOrder) {
    const uint32_t sources = records + 0x200;
    h.call(alSendBusInit, node, sources, 3);
    // The same source is added three times and pulled three times: duplicates are not merged.
    for (int k = 0; k < 3; ++k) h.call(alBusParam, node, node_command::add_source, source);
    // 24 samples make 48 bytes per side. The pair is cleared once for the whole pull, not once per
    // source.
    EXPECT_EQ(pull_node(24), (Words{{0x020006C0, 48}, {0x02000800, 48}}));
    ASSERT_EQ(recorder().pulls.size(), 3u);
    for (const auto& c : recorder().pulls) {
        EXPECT_EQ(c.outp, out_word);
        EXPECT_EQ(c.n, 24);
    }
}

TEST_F(Buses, TheMixBusAddsTheSendPairAfterEachSource) {
    const uint32_t sources = records + 0x200;
    h.call(alMixBusInit, node, sources, 2);
    // With no sources the main pair is still cleared, so a later stage reads zeros instead of the
    // last block.
    EXPECT_EQ(pull_node(160), (Words{{0x02000440, 320}, {0x02000580, 320}}));
    h.call(alBusParam, node, node_command::add_source, source);
    // The recording source emits no words, so the three extra ones are the bus's own: one count of
    // 320 bytes, then 0x6C0 added into 0x440 and 0x800 into 0x580.
    EXPECT_EQ(pull_node(160), (Words{{0x02000440, 320},
                                     {0x02000580, 320},
                                     {0x08000000, 320},
                                     {0x0C007FFF, 0x06C00440},
                                     {0x0C007FFF, 0x08000580}}));
}

TEST_F(Buses, AnOutputOverAnEmptyMixBusSavesSilence) {
    const uint32_t mix = records + 0x80, sources = records + 0x200;
    h.call(alMixBusInit, mix, sources, 1);
    h.call(alOutNodeInit, node);
    h.call(alOutNodeParam, node, node_command::set_source, mix);
    h.call(alOutNodeParam, node, node_command::set_output, 0x80400100u);
    // The reset keeps both links: the pull below still reaches the mix bus and saves to the same
    // address.
    h.call(alOutNodeParam, node, node_command::reset, 0x5u);
    // 100 samples are 200 bytes per side while clearing and interleaving. The count is then set
    // again to 400, since the saved block holds both sides.
    EXPECT_EQ(pull_node(100), (Words{{0x02000440, 200},
                                     {0x02000580, 200},
                                     {0x08000000, 200},
                                     {0x0D000000, 0x04400580},
                                     {0x08000000, 400},
                                     {0x06000000, 0x80400100}}));
}

}  // namespace
