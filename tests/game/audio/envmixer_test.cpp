/*
 * Tests the envelope mixer, which works from a queue of timed events: helpers take an event record
 * from the synthesizer's pool, fill it and queue it on the node, and a later pull applies it. The
 * pull cuts its block at the sample where an event falls due, asks the source for each piece and
 * sends fresh gains when they change. Expected gains are recomputed here with the same integer
 * arithmetic. The last tests call the ramp and exponent helpers directly, without a pull.
 */
#include <cmath>

#include "audio_fixture.hpp"

using namespace audio_test;
using namespace game;

namespace {

// One envelope mixer over a recording source, on a built synthesizer (for its
// event pool).
class Envelope : public AudioLib {
protected:
    static constexpr uint32_t source = records;
    static constexpr uint32_t env = records + 0x40;
    static constexpr uint32_t out_word = low_records;
    static constexpr uint32_t wave = records + 0x180;

    // The library is opened first because the node is built from its arena and event() later takes
    // records from its pool.
    void SetUp() override {
        open_library(0);
        h.call(alNodeInit, source, doubles::source_pull, doubles::source_param, 0u);
        h.call(alEnvNodeInit, env, arena);
        h.call(alEnvNodeParam, env, node_command::set_source, source);
    }
    uint32_t state() { return u32(env + 0x14) & 0x1FFFFFFF; }
    // The delta is an absolute sample time on the same scale as the pull's offset: 220 falls 60
    // samples into a pull at offset 160. The record is queued by address, not copied.
    uint32_t event(int16_t type, int32_t delta, uint32_t data = 0, uint32_t data2 = 0) {
        const uint32_t e = h.call(alSynthTakeEvent).v0;
        portrt::write_u16(rdram(), e + 8, static_cast<uint16_t>(type));
        put(e + 4, static_cast<uint32_t>(delta));
        put(e + 0x0C, data);
        put(e + 0x10, data2);
        h.call(alEnvNodeParam, env, node_command::add_event, e);
        return e;
    }
    // The fields below are written after the event is already queued. That works because the queue
    // holds this same record and nothing reads it before the next pull. Volume, pan and mix
    // replace the word that event() stored at 0x10.
    uint32_t start_event(int32_t delta, int16_t volume, uint8_t pan, uint8_t mix, int32_t ramp, float ratio = 1.0f) {
        const uint32_t e = event(event_type::start_full, delta, bits(ratio));
        portrt::write_u16(rdram(), e + 0x10, static_cast<uint16_t>(volume));
        portrt::write_u8(rdram(), e + 0x12, pan);
        portrt::write_u8(rdram(), e + 0x13, mix);
        put(e + 0x14, static_cast<uint32_t>(ramp));
        put(e + 0x18, wave);
        return e;
    }
    Words pull_env(int32_t n, int32_t offset = 0) { return pull(env, out_word, n, offset); }
    // Squares a volume in 1/32768 units: 20000 gives 400000000 >> 15 = 12207.
    int32_t sq(int32_t v) { return (v * v) >> 15; }
    // The right side uses the same formula with the mirrored pan, 127 - pan.
    int16_t target(int32_t volume, int32_t pan) { return static_cast<int16_t>((volume * data::gain(pan)) >> 15); }
    // Keeps a signed gain in the low half, so a negative one can't spill into the opcode and
    // flags.
    static uint32_t h16(int32_t v) { return static_cast<uint32_t>(v) & 0xFFFF; }
};

TEST_F(Envelope, AStartWithoutRampSetsTheVolumesAndSendsAllGains) {
    start_event(0, 20000, 30, 40, 0, 1.25f);
    const int32_t vol = sq(20000);
    const int16_t left = target(vol, 30), right = target(vol, 97);
    const Words w = pull_env(160);
    // Two buffer setups, then the start gains, the targets with their rates, the dry and wet pair,
    // and the envelope itself. With no ramp the start gains already equal the targets, and the
    // rate is the largest value, 0x7FFFFFFF. Flags 9 in the last word combine first block and aux.
    EXPECT_EQ(w, (Words{{0x08000000, (0x440u << 16) | 320},
                        {0x08080580, 0x06C00800},
                        {0x09060000 | h16(left), 0},
                        {0x09040000 | h16(right), 0},
                        {0x09020000 | h16(left), 0x7FFFFFFF},
                        {0x09000000 | h16(right), 0x7FFFFFFF},
                        {0x09080000 | h16(data::gain(40)), h16(data::gain(87))},
                        {0x03090000, state()}}));
    // The node keeps the squared volume, 12207, and not the 20000 of the event.
    EXPECT_EQ(s16(env + 0x1A), vol);
    EXPECT_EQ(s16(env + 0x18), 30);
    EXPECT_EQ(s32(env + 0x48), 1);
    // The wave reaches the source, then start, then the ratio.
    ASSERT_EQ(recorder().params.size(), 3u);
    EXPECT_EQ(recorder().params[0].command, node_command::set_wave);
    EXPECT_EQ(recorder().params[0].value, wave);
    EXPECT_EQ(recorder().params[1].command, node_command::start);
    EXPECT_EQ(recorder().params[2].command, node_command::set_ratio);
    EXPECT_EQ(recorder().params[2].value, bits(1.25f));
    // The next block continues from the saved state.
    EXPECT_EQ(pull_env(160).back(), std::make_pair(0x03080000u, state()));
    // Without a due event the gains are not sent again: two buffer setups and the envelope are
    // enough.
    EXPECT_EQ(pull_env(160).size(), 3u);
    // The queue's head and tail are both cleared once the last event is taken.
    EXPECT_EQ(u32(env + 0x3C), 0u);
    EXPECT_EQ(u32(env + 0x40), 0u);
}

TEST_F(Envelope, AStartWithARampRisesFromOne) {
    start_event(0, 30000, 64, 0, 448);
    const Words w = pull_env(160);
    ASSERT_EQ(w.size(), 8u);
    // Both sides start at 1 and not 0, because the ramp multiplies and a zero could never grow.
    EXPECT_EQ(w[2], std::make_pair(0x09060001u, 0u));
    EXPECT_EQ(w[3], std::make_pair(0x09040001u, 0u));
    // The rate takes 1 to the target over 448 samples, as a factor per 8.
    const double per8 = (w[4].second >> 16) + (w[4].second & 0xFFFF) / 65536.0;
    const int16_t left = target(sq(30000), 64);
    EXPECT_NEAR(std::pow(per8, 448 / 8.0), left, left * 0.08);
    EXPECT_EQ(s32(env + 0x34), 448);
}

TEST_F(Envelope, EventsApplyAtTheirSampleTimeWithinThePass) {
    start_event(0, 20000, 64, 0, 0);
    pull_env(160);
    recorder().pulls.clear();
    // Due 60 samples into the next pass (which starts at 160).
    event(event_type::volume, 220, 10000, 0);
    const Words w = pull_env(160, 160);
    ASSERT_EQ(recorder().pulls.size(), 2u);
    EXPECT_EQ(recorder().pulls[0].n, 60);
    EXPECT_EQ(recorder().pulls[1].n, 100);
    // Both pieces get the offset of the whole pass, not one advanced by 60.
    EXPECT_EQ(recorder().pulls[1].offset, 160);
    // First block: 60 samples at out 0; the second at out 120 with new gains.
    EXPECT_EQ(w[0], std::make_pair(0x08000000u, (0x440u << 16) | 120));
    EXPECT_EQ(w[2], std::make_pair(0x03080000u, state()));
    // 60 samples are 120 = 0x78 bytes, so the input and all the output buffers move on by that
    // much, and 200 bytes remain.
    EXPECT_EQ(w[3], std::make_pair(0x08000078u, ((0x440u + 120) << 16) | 200));
    EXPECT_EQ(w[4], std::make_pair(0x080805F8u, ((0x6C0u + 120) << 16) | (0x800 + 120)));
    // The new segment starts from the gain in force before the event, so the level is continuous
    // across the cut.
    EXPECT_EQ(w[5].first, 0x09060000u | h16(target(sq(20000), 64)));
    // Falling with ramp 0: rates 0/0.
    EXPECT_EQ(w[7], std::make_pair(0x09020000u | h16(target(sq(10000), 64)), 0u));
    // New gains need the first-block flag again, even in mid-pass.
    EXPECT_EQ(w.back().first, 0x03090000u);
    uint32_t pool = 0;
    // Walks the free list through each record's first word; the bound of 200 ends the walk if the
    // list ever became circular.
    for (uint32_t e = u32(driver + 0x2C); e != 0 && pool < 200; e = u32(e)) ++pool;
    EXPECT_EQ(pool, 96u);  // both events went back
}

TEST_F(Envelope, PastEventsApplyAtOnceAndFutureOnesWait) {
    start_event(0, 20000, 64, 0, 0);
    pull_env(160);
    recorder().pulls.clear();
    event(event_type::pan, 10, 100);       // long past
    const uint32_t later = event(event_type::pan, 320 + 200, 0);  // 200 beyond the next pass
    pull_env(160, 320);
    ASSERT_EQ(recorder().pulls.size(), 1u);  // no rendering before the past event
    EXPECT_EQ(recorder().pulls[0].n, 160);
    EXPECT_EQ(s16(env + 0x18), 100);
    EXPECT_EQ(u32(env + 0x3C), later);
    EXPECT_EQ(u32(env + 0x40), later);
    // The waiting event keeps its absolute time, so it needs no adjustment from pass to pass.
    EXPECT_EQ(s32(later + 4), 520);
}

TEST_F(Envelope, CurrentVolumesNeverBecomeZero) {
    start_event(0, 0, 64, 0, 0);
    EXPECT_EQ(pull_env(160)[2], std::make_pair(0x09060000u, 0u));  // a start may set 0
    // The pan event makes the node work out its current volumes again, and here they are raised
    // from 0 to 1, so that a later multiplying ramp can still move them.
    event(event_type::pan, 160, 0);
    pull_env(160, 160);
    EXPECT_EQ(s16(env + 0x1C), 1);
    EXPECT_EQ(s16(env + 0x1E), 1);
}

TEST_F(Envelope, AnEndResetsTheChainAndTheNextStartSendsFreshGains) {
    start_event(0, 20000, 64, 0, 0);
    pull_env(160);
    recorder().pulls.clear();
    recorder().params.clear();
    event(event_type::end, 200);
    pull_env(160, 160);
    ASSERT_EQ(recorder().pulls.size(), 1u);
    // The pass starts at 160 and the end is due at 200, so 40 samples are rendered and the other
    // 120 are never asked for.
    EXPECT_EQ(recorder().pulls[0].n, 40);
    EXPECT_EQ(recorder().params.back().command, node_command::reset);
    EXPECT_EQ(s32(env + 0x48), 0);
    EXPECT_TRUE(pull_env(160, 320).empty());  // stopped: silent
    start_event(480, 20000, 64, 0, 0);
    const Words w = pull_env(160, 480);
    EXPECT_EQ(w.size(), 8u);
    EXPECT_EQ(w.back().first, 0x03090000u);
}

TEST_F(Envelope, OtherEventsGoDownTheChainAndReleaseFreesTheHardVoice) {
    event(event_type::pitch, 0, bits(0.75f));
    // The node has not been started, yet the pull still handles the queued events.
    pull_env(16);
    EXPECT_EQ(recorder().params.back().command, 7u);
    EXPECT_EQ(recorder().params.back().value, bits(0.75f));

    put16(records + 0x800 + 0x16, 10);
    ASSERT_EQ(h.call(alSynthClaimVoice, driver, records + 0x800, records + 0x900).v0, 1u);
    const uint32_t hard = u32(records + 0x800 + 8);
    // A non-zero value is planted so that the clearing by the release event shows.
    put(hard + 0xD8, 512);
    event(event_type::release, 0, hard);
    pull_env(16);
    EXPECT_EQ(s32(hard + 0xD8), 0);
    // The freed voice is now the one that driver + 0x14 points to.
    EXPECT_EQ(u32(driver + 0x14), hard);
}

TEST_F(Envelope, PullsOutsideRdramOrWithoutANodeReturnAtOnce) {
    // Getting the list pointer back unchanged means that no command was written.
    EXPECT_EQ(h.call(alEnvmixerPull, env, 0x80400004u, 160, 0, list).v0, list);
    EXPECT_EQ(h.call(alEnvmixerPull, 0u, out_word, 160, 0, list).v0, list);
    EXPECT_EQ(h.call(alEnvNodeParam, 0u, node_command::reset, 0u).v0, 0u);
}

TEST_F(Envelope, RampVolumeMultipliesByTheRatePerEightSamples) {
    struct Case {
        float v;
        int32_t samples, rate;
        uint32_t fraction;
        float result;
    };
    // Whole groups of 8 count: 7 samples apply the factor zero times. Factor 1.5 takes 100 to 225
    // in two steps and to 337.5 in three. The whole part is signed, so -1 applied twice gives 64
    // back.
    const Case cases[] = {{100, 7, 2, 0, 100},       {100, 16, 1, 0x8000, 225},  {100, 24, 1, 0x8000, 337.5f},
                          {100, 8, 0, 0x8000, 50},   {-8, 800, 1, 0, -8},        {64, 16, -1, 0, 64}};
    for (const Case& c : cases) {
        EXPECT_EQ(h.call(alEnvRampVolume, c.v, c.samples, c.rate, c.fraction).f0, c.result) << c.samples;
    }
}

TEST_F(Envelope, RampRateReachesTheTargetOverTheCount) {
    const uint32_t frac = records + 0x700;
    struct Case {
        double vol, tgt;
        int32_t count;
        int32_t rate;
        uint32_t fraction;
    };
    // 16x over 160 samples: 16^(8/160) = 1.148698 per 8 samples.
    const Case cases[] = {{1000, 16000, 160, 1, 9745}, {500, 500, 0, 0x7FFF, 0xFFFF}, {500, 400, 0, 0, 0}};
    for (const Case& c : cases) {
        const int32_t r = static_cast<int16_t>(h.call(alEnvRampRate, c.vol, c.tgt, c.count, frac).v0);
        EXPECT_EQ(r, c.rate);
        EXPECT_NEAR(static_cast<double>(portrt::read_u16(rdram(), frac)), c.fraction, 3.0);
    }
}

TEST_F(Envelope, ExponentSplitAndPowerOfTwoScale) {
    const uint32_t e = records + 0x700;
    struct Case {
        double x, mantissa;
        int32_t exponent;
    };
    // Splits x into m x 2^e with the size of m from 0.5 up to but not including 1: 16 = 0.5 x 32
    // and 0.1 = 0.8 / 8. Zero has no such form and gives 0 and 0.
    for (const Case c : {Case{16.0, 0.5, 5}, Case{0.75, 0.75, 0}, Case{-3.0, -0.75, 2}, Case{0.1, 0.8, -3},
                         Case{0.0, 0.0, 0}}) {
        EXPECT_DOUBLE_EQ(h.call(alSplitExponent, c.x, e).f0d, c.mantissa) << c.x;
        EXPECT_EQ(s32(e), c.exponent) << c.x;
    }
    EXPECT_EQ(h.call(alScalePow2, 3.0, 0).f0d, 3.0);
    EXPECT_EQ(h.call(alScalePow2, 3.0, 4).f0d, 48.0);
    EXPECT_EQ(h.call(alScalePow2, 1.0, 31).f0d, -2147483648.0);  // the shift is taken on 32 bits
}

}  // namespace
