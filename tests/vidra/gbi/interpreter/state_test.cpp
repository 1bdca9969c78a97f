// The renderer state object: its start values, the interrupt line, the
// display-list stack, S2DEX draw groups, set-up of the sample count and the
// RDRAM check before a list.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/core/configuration.hpp"
#include "interpreter_fixture.hpp"
#include "support/recording_render_device.hpp"

using namespace Vidra;
using vidra_test::Fixture;

namespace {

// Exercises the state object directly: its start values, interrupts, return stack, S2D groups,
// pair submission, set-up and RDRAM check. Each test builds its own Fixture, whose guest memory,
// interrupt register and check counter can be read back, so no test depends on another. Draws are
// faked by setting drawCall.triangleCount, and a later flush turns that into a recorded draw call
// in the current workload. That needs an open framebuffer pair with a projection, which openPair
// supplies. Set-up is the exception in that it runs once per case against a recording device of
// its own.
TEST(State, StartsWithEveryAttributePendingAndDefaults) {
    Fixture f;
    // The low 28 bits are set, one for each attribute bit, so the first draw cannot rely on a
    // value that was not yet worked out.
    EXPECT_EQ(f.state->pendingAttributes.bits, 0x0FFFFFFFu);
    EXPECT_TRUE(f.state->rdramCheckPending);
    EXPECT_EQ(f.state->gameFrameRateOverride, 0xFFFF);
    EXPECT_EQ(f.state->renderToRAMOverride, 0xFF);
    EXPECT_EQ(f.state->ditherNoiseStrength, 1.0f);
    EXPECT_FALSE(f.state->extendedRDRAM);
    EXPECT_EQ(f.state->drawCall.rectLeftOrigin, 0x800);
    EXPECT_EQ(f.state->drawCall.scissorRightOrigin, 0x800);
    EXPECT_EQ(f.state->drawCall.triangleCount, 0u);
    EXPECT_EQ(f.state->rsp->state, f.state.get());
    EXPECT_EQ(f.state->rdp->state, f.state.get());
    EXPECT_EQ(f.state->rsp->geometryModeStack[0], 0x00800000u);
    // Entry 1 lies above the bottom of the stack, so this shows that the start rectangle is filled
    // in beyond entry 0.
    EXPECT_EQ(f.state->rdp->scissorStack[1], (FixedRect{0, 0, 8192, 8192}));
}

TEST(State, InterruptsSetOnlyTheirBitAndCheck) {
    Fixture f;
    // Two unrelated bits are set beforehand to show that they survive. The DP call adds 0x20,
    // giving 0x2C, and the SP call adds 0x01, giving 0x2D.
    f.miInterrupt = 0x0C;
    f.state->dpInterrupt();
    EXPECT_EQ(f.miInterrupt, 0x2Cu);
    // The check has to follow each raised bit, because changing the register alone does not tell
    // the CPU side to look at it.
    EXPECT_EQ(f.interruptChecks, 1);
    f.state->spInterrupt();
    EXPECT_EQ(f.miInterrupt, 0x2Du);
    EXPECT_EQ(f.interruptChecks, 2);
}

// The last address pushed comes back first, and popping the empty stack gives null instead of
// reading below its bottom.
TEST(State, ReturnStackPopsToNull) {
    Fixture f;
    const DisplayList* a = f.at(0x100);
    const DisplayList* b = f.at(0x200);
    f.state->pushReturnAddress(a);
    f.state->pushReturnAddress(b);
    EXPECT_EQ(f.state->popReturnAddress(), b);
    EXPECT_EQ(f.state->popReturnAddress(), a);
    EXPECT_EQ(f.state->popReturnAddress(), nullptr);
}

// A workload with one pair and one projection, so flushed draws land somewhere.
void openPair(State& state) {
    Workload& w = state.currentWorkload();
    w.addFramebufferPair(0x100000, 0, 2, 320, 0);
    // Index 0 is the pair just added only while the workload is fresh, so this helper is for one
    // call per fixture.
    w.fbPairs[0].addProjection(0, ProjectionType::Rectangle);
}

TEST(State, S2DGroupsFlushOnNewKeysAndRecordOnlyGroupsWithDraws) {
    Fixture f;
    openPair(*f.state);
    Workload& w = f.state->currentWorkload();
    f.state->endS2DCommand();  // nothing open: not even a flush
    // A non-zero triangle count stands for a pending draw. Ending without an open group must leave
    // it pending, hence the count of 0 below.
    f.state->drawCall.triangleCount = 2;
    f.state->endS2DCommand();
    EXPECT_EQ(w.drawCallCount, 0u);

    // The pending draw is flushed before the group opens, so it becomes draw call 0 and stays
    // outside the group, which starts with a count of 0.
    f.state->beginS2DCommand(0xAB);
    EXPECT_EQ(w.drawCallCount, 1u) << "a new key flushes first";
    EXPECT_EQ(f.state->s2dCommand.drawCallCount, 0u);
    // The earlier flush used up the pending draw, so a new one is set up to belong to the group.
    f.state->drawCall.triangleCount = 2;
    f.state->beginS2DCommand(0xAB);
    EXPECT_EQ(w.drawCallCount, 1u) << "the same key neither flushes nor restarts";
    // Ending flushes the pending draw first, so that it still counts: the group is recorded with
    // one draw starting at index 1. The key then goes back to 0.
    f.state->endS2DCommand();
    ASSERT_EQ(w.s2dCommands.size(), 1u);
    EXPECT_EQ(w.s2dCommands[0].key, 0xABu);
    EXPECT_EQ(w.s2dCommands[0].drawCallCount, 1u);
    EXPECT_EQ(w.s2dCommands[0].drawCallIndex, 1u);
    EXPECT_EQ(f.state->s2dCommand.key, 0u);

    f.state->beginS2DCommand(0xCD);
    f.state->endS2DCommand();
    EXPECT_EQ(w.s2dCommands.size(), 1u) << "a group without draws is not recorded";
}

TEST(State, SubmittingAPairTwiceChangesNothingTheSecondTime) {
    Fixture f;
    openPair(*f.state);
    Workload& w = f.state->currentWorkload();
    // The address waits in the state until a pair is submitted, then moves to that pair's discard
    // list.
    f.state->pendingDiscardedFramebuffers = {0x1000};
    // Both flags are cleared first, so finding them set afterwards proves that submitting raised
    // them and that the next draw will look at its images again.
    f.state->rdp->colorImageChanged = f.state->rdp->depthImageChanged = false;
    f.state->submitFramebufferPair(FramebufferPair::SamplesColor);
    EXPECT_TRUE(f.state->rdp->colorImageChanged && f.state->rdp->depthImageChanged);
    EXPECT_EQ(w.fbPairs[0].discardAddresses, std::vector<uint32_t>{0x1000});
    EXPECT_TRUE(f.state->pendingDiscardedFramebuffers.empty());
    // A different reason is passed on purpose: if the second call did anything, flushReason would
    // no longer be SamplesColor or the submitted count would reach 2.
    f.state->submitFramebufferPair(FramebufferPair::DepthImageChanged);
    EXPECT_EQ(w.fbPairs[0].flushReason, uint32_t(FramebufferPair::SamplesColor));
    EXPECT_EQ(w.submittedFbPairCount, 1u);
}

// The render-to-RAM targets take the description the shaders are built with:
// without programmable sample positions on the device that is one sample
// whatever the setting asks for, so their draws match their pipelines.
TEST(State, SetupTakesTheSampleCountIndex) {
    using Location = std::pair<int, int>;
    const std::vector<Location> two = {{2, 2}, {6, 6}};
    const std::vector<Location> four = {{3, 1}, {7, 3}, {1, 5}, {5, 7}};
    // The order matters in these tables, since positions are compared entry by entry. Here each
    // column and each row from 0 to 7 is used once.
    const std::vector<Location> eight = {{4, 2}, {3, 5}, {6, 4}, {2, 1}, {1, 6}, {0, 3}, {5, 7}, {7, 0}};
    struct Case {
        UserConfiguration::Antialiasing antialiasing;
        bool sampleLocations;
        uint32_t sampleCount;
        // Base-two logarithm of the sample count, so 1, 2, 4 and 8 samples give 0, 1, 2 and 3.
        uint32_t index;
        std::vector<Location> locations;  // the first entries; the rest are (0, 0)
    };
    const Case cases[] = {{UserConfiguration::Antialiasing::None, true, 1, 0, {}},
                          {UserConfiguration::Antialiasing::MSAA2X, true, 2, 1, two},
                          {UserConfiguration::Antialiasing::MSAA4X, true, 4, 2, four},
                          {UserConfiguration::Antialiasing::MSAA8X, true, 8, 3, eight},
                          {UserConfiguration::Antialiasing::None, false, 1, 0, {}},
                          {UserConfiguration::Antialiasing::MSAA2X, false, 1, 0, {}},
                          {UserConfiguration::Antialiasing::MSAA4X, false, 1, 0, {}},
                          {UserConfiguration::Antialiasing::MSAA8X, false, 1, 0, {}}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(int(c.antialiasing)) + (c.sampleLocations ? " with" : " without") +
                                 " sample positions";
        test_support::RenderCallLog log;
        // The log and the device are declared before the fixture and so are destroyed after it,
        // which matters because the state is given a pointer to this device.
        test_support::RecordingRenderDevice device(log);
        device.capabilities.sampleLocations = c.sampleLocations;
        Fixture f;
        UserConfiguration config;
        config.antialiasing = c.antialiasing;
        ApplicationContext context;
        context.device = &device;
        context.userConfig = &config;
        f.state->setup(context);
        const RenderMultisampling& m = f.state->renderTargetManager.multisampling;
        EXPECT_EQ(m.sampleCount, c.sampleCount) << what;
        // The flag follows the resulting count and not the setting: MSAA8X on a device without
        // sample positions ends with one sample and the flag off.
        EXPECT_EQ(m.sampleLocationsEnabled, c.sampleCount > 1) << what;
        // Runs over the whole array, so that unused entries are checked as well: with two samples,
        // entries 2 onwards must be (0, 0).
        for (size_t i = 0; i < RenderMultisampling::MaxSampleLocations; i++) {
            const Location want = i < c.locations.size() ? c.locations[i] : Location{0, 0};
            EXPECT_EQ(Location(m.sampleLocations[i].x, m.sampleLocations[i].y), want) << what << ", entry " << i;
        }
        EXPECT_EQ(f.state->sampleCountIndex, c.index) << what;
        EXPECT_NE(f.state->framebufferRenderer, nullptr);
        EXPECT_NE(f.state->framebufferCache, nullptr);
        EXPECT_NE(f.state->rspProcessor, nullptr);
    }
}

TEST(State, RDRAMCheckRunsOncePerRequest) {
    Fixture f;
    // A discarded framebuffer is left waiting, so the check runs with an entry in that list and
    // not only with an empty one.
    f.state->pendingDiscardedFramebuffers = {0x2000};
    f.runRaw(0x1000, 0x1000);
    EXPECT_FALSE(f.state->rdramCheckPending);
    // Running a list used up the first request, so the flag has to be raised again before a second
    // list performs the check.
    f.state->rdramCheckPending = true;
    f.runList(0x1000);
    EXPECT_FALSE(f.state->rdramCheckPending);
}

}  // namespace
