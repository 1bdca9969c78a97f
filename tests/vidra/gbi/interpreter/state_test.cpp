// The renderer state object: its start values, the interrupt line, the
// display-list stack, S2DEX draw groups, set-up of the sample count and the
// RDRAM check before a list.

#include <gtest/gtest.h>

#include "app/core/configuration.hpp"
#include "interpreter_fixture.hpp"

using namespace Vidra;
using vidra_test::Fixture;

namespace {

TEST(State, StartsWithEveryAttributePendingAndDefaults) {
    Fixture f;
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
    EXPECT_EQ(f.state->rdp->scissorStack[1], (FixedRect{0, 0, 8192, 8192}));
}

TEST(State, InterruptsSetOnlyTheirBitAndCheck) {
    Fixture f;
    f.miInterrupt = 0x0C;
    f.state->dpInterrupt();
    EXPECT_EQ(f.miInterrupt, 0x2Cu);
    EXPECT_EQ(f.interruptChecks, 1);
    f.state->spInterrupt();
    EXPECT_EQ(f.miInterrupt, 0x2Du);
    EXPECT_EQ(f.interruptChecks, 2);
}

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
    w.fbPairs[0].addProjection(0, ProjectionType::Rectangle);
}

TEST(State, S2DGroupsFlushOnNewKeysAndRecordOnlyGroupsWithDraws) {
    Fixture f;
    openPair(*f.state);
    Workload& w = f.state->currentWorkload();
    f.state->endS2DCommand();  // nothing open: not even a flush
    f.state->drawCall.triangleCount = 2;
    f.state->endS2DCommand();
    EXPECT_EQ(w.drawCallCount, 0u);

    f.state->beginS2DCommand(0xAB);
    EXPECT_EQ(w.drawCallCount, 1u) << "a new key flushes first";
    EXPECT_EQ(f.state->s2dCommand.drawCallCount, 0u);
    f.state->drawCall.triangleCount = 2;
    f.state->beginS2DCommand(0xAB);
    EXPECT_EQ(w.drawCallCount, 1u) << "the same key neither flushes nor restarts";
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
    f.state->pendingDiscardedFramebuffers = {0x1000};
    f.state->rdp->colorImageChanged = f.state->rdp->depthImageChanged = false;
    f.state->submitFramebufferPair(FramebufferPair::SamplesColor);
    EXPECT_TRUE(f.state->rdp->colorImageChanged && f.state->rdp->depthImageChanged);
    EXPECT_EQ(w.fbPairs[0].discardAddresses, std::vector<uint32_t>{0x1000});
    EXPECT_TRUE(f.state->pendingDiscardedFramebuffers.empty());
    f.state->submitFramebufferPair(FramebufferPair::DepthImageChanged);
    EXPECT_EQ(w.fbPairs[0].flushReason, uint32_t(FramebufferPair::SamplesColor));
    EXPECT_EQ(w.submittedFbPairCount, 1u);
}

TEST(State, SetupTakesTheSampleCountIndex) {
    struct Case {
        UserConfiguration::Antialiasing antialiasing;
        uint32_t index;
    };
    const Case cases[] = {{UserConfiguration::Antialiasing::None, 0},
                          {UserConfiguration::Antialiasing::MSAA2X, 1},
                          {UserConfiguration::Antialiasing::MSAA4X, 2},
                          {UserConfiguration::Antialiasing::MSAA8X, 3}};
    for (const Case& c : cases) {
        Fixture f;
        UserConfiguration config;
        config.antialiasing = c.antialiasing;
        ApplicationContext context;
        context.userConfig = &config;
        f.state->setup(context);
        EXPECT_EQ(f.state->sampleCountIndex, c.index);
        EXPECT_NE(f.state->framebufferRenderer, nullptr);
        EXPECT_NE(f.state->framebufferCache, nullptr);
        EXPECT_NE(f.state->rspProcessor, nullptr);
    }
}

TEST(State, RDRAMCheckRunsOncePerRequest) {
    Fixture f;
    f.state->pendingDiscardedFramebuffers = {0x2000};
    f.runRaw(0x1000, 0x1000);
    EXPECT_FALSE(f.state->rdramCheckPending);
    f.state->rdramCheckPending = true;
    f.runList(0x1000);
    EXPECT_FALSE(f.state->rdramCheckPending);
}

TEST(State, FullSyncGivesPerspectiveProjectionsTheirSunOnlyWithTheSwitchOn) {
    Fixture f;
    Workload& w = f.state->currentWorkload();
    w.addFramebufferPair(0x100000, 0, 2, 320, 0);
    FramebufferPair& pair = w.fbPairs[0];
    for (ProjectionType type : {ProjectionType::Perspective, ProjectionType::Orthographic,
                                ProjectionType::Rectangle, ProjectionType::Perspective}) {
        pair.addProjection(0, type);
    }
    EXPECT_FALSE(f.state->sunLightEnabled);
    EXPECT_EQ(f.state->sunLightIntensity, 1.5f);
    EXPECT_EQ(f.state->sunLightDistance, 25000.0f);
    f.state->fullSync();
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(pair.projections[k].lightCount, 0u) << "switched off: " << k;
    }

    f.state->sunLightEnabled = true;
    f.state->sunLightIntensity = 2.0f;
    f.state->sunLightDistance = 1000.0f;
    f.state->fullSync();
    const uint32_t expected[4] = {1, 0, 0, 1};
    for (uint32_t k = 0; k < 4; k++) {
        ASSERT_EQ(pair.projections[k].lightCount, expected[k]) << k;
    }
    // No samples: the default sun, its colour scaled by the intensity.
    const SceneLight& sun = pair.projections[3].lights[0];
    EXPECT_FLOAT_EQ(sun.diffuseColor.x, 1.6f);
    EXPECT_FLOAT_EQ(sun.pointRadius, 10.0f);
    EXPECT_NEAR(sun.position.x, 447.21359f, 1e-3f);
}

}  // namespace
