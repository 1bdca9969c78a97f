// Screen updates: when a VI update presents, what its slot carries, the VI
// history it keeps, the debugger's hold, Present Early from the full sync and
// the rebuild after an antialiasing change.

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>

#include "frame_end_fixture.hpp"
#include "framebuffers/framebuffer_renderer.hpp"

using namespace Vidra;
using vidra_test::FrameEndFixture;

namespace {

// Calls updateScreen, fullSync and updateMultisampling on a fixture's state and reads the outcome
// back from the queues, the log and the state itself. An update weighs the new VI registers and
// the picture in guest memory against what the state last saw. One that presents fills the slot at
// the present queue's write cursor and moves the cursor on, so slots[0] holds the first present
// and slots[1] the second. The VI history and the count of unchanged updates follow the same
// calls, so the order of updates within a test matters. Tests that need a state build their own
// fixture, so nothing carries over between them.
constexpr uint32_t Origin = 0x100500;
constexpr uint32_t Shown = 0x100280;  // origin less one 320-pixel row of 16-bit pixels

// 320 x 240 with 16-bit pixels (status 0x3202), or another pixel type.
VI picture(uint32_t type = 2, uint32_t origin = Origin) {
    VI vi;
    vi.status = 0x3200 | type;
    vi.origin = origin;
    vi.width = 320;
    // The horizontal span 0x2EC - 0x6C is 640 steps, and the 2.10 scale 0x200 is one half, which
    // gives 320 pixels across.
    vi.hStart = (0x6C << 16) | 0x2EC;
    vi.vStart = (0x25 << 16) | 0x1FF;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

// Pins the values the other tests rely on. If Shown were not the address the VI works out, writes
// and framebuffers placed there would miss the picture.
TEST(ScreenUpdate, TheTestPictureIs320By240At0x100280) {
    const VI vi = picture();
    EXPECT_EQ(vi.framebufferAddress(), Shown);
    EXPECT_EQ(vi.framebufferSize(), (VI::Size{320, 240}));
    EXPECT_TRUE(vi.visible());
}

// Three updates with equal registers: the first presents because the state has seen no picture
// yet, the second finds nothing new, and the third presents on changed memory alone.
TEST(ScreenUpdate, AnIdenticalVIPresentsNothingUntilThePictureChanges) {
    FrameEndFixture f;
    f.state->updateScreen(picture(), false);
    EXPECT_EQ(f.presentQueue.writeCursor, 1);
    EXPECT_EQ(f.state->presentId, 1u);
    EXPECT_EQ(f.presentQueue.slots[0].presentId, 1u);
    EXPECT_EQ(f.presentQueue.slots[0].vi, picture());
    EXPECT_EQ(f.state->viHistory.current().vi, picture());
    EXPECT_EQ(f.state->viUpdatesSinceChange, 0u);

    f.state->updateScreen(picture(), false);
    EXPECT_EQ(f.presentQueue.writeCursor, 1) << "same registers, same raw picture";
    EXPECT_EQ(f.state->viUpdatesSinceChange, 1u);

    // The word lands 0x100 bytes into the picture, inside its first row, so the registers stay
    // equal and only the hash of the raw bytes can reveal the change.
    f.ram.word(Shown + 0x100, 0x12345678);
    f.state->updateScreen(picture(), false);
    EXPECT_EQ(f.presentQueue.writeCursor, 2) << "a new raw picture presents";
    EXPECT_EQ(f.state->viUpdatesSinceChange, 0u);
    // The repeat raised the count to 1 and the changing update brings it to 2. That total is
    // stored before viUpdatesSinceChange starts again at 0.
    EXPECT_EQ(f.state->viHistory.updateCounts[f.state->viHistory.countIndex], 2u)
        << "the count since the change went into the history";
}

TEST(ScreenUpdate, RawPictureBytesByPixelType) {
    struct Case {
        uint32_t type;
        size_t bytes;
    };
    // Types 0 and 1 have no pixels to copy, so they expect an empty image. Type 2 takes 153600
    // bytes and type 3, at four bytes a pixel, 307200.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 320 * 240 * 2}, {3, 320 * 240 * 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        FrameEndFixture f;
        for (uint32_t i = 0; i < 64; i++) f.ram.word(0x100000 + 4 * i, 0xA0000000 | i);
        // Type 3 rows are 1280 bytes, so the shown image starts one such row lower.
        f.state->updateScreen(picture(c.type), false);
        const PresentSlot& slot = f.presentQueue.slots[0];
        ASSERT_EQ(slot.rdramImage.size(), c.bytes);
        if (c.bytes != 0) {
            // The address depends on the type: one row under the origin is 0x100280 for type 2 but
            // 0x100000 for type 3, so it has to be asked of the VI again for each case.
            const uint32_t address = picture(c.type).framebufferAddress();
            EXPECT_EQ(std::memcmp(slot.rdramImage.data(), f.ram.data() + address, c.bytes), 0);
            EXPECT_EQ(f.state->lastScreenHash, XXH3_64bits(f.ram.data() + address, c.bytes));
        } else {
            // Without bytes the hash is set to 0 and not to the hash of an empty range.
            EXPECT_EQ(f.state->lastScreenHash, 0u);
        }
    }
}

TEST(ScreenUpdate, ThePictureTravelsOnlyFromInsideGuestMemory) {
    FrameEndFixture f;
    // The picture would run 0x280 bytes past the end of the test RDRAM.
    const uint32_t shown = uint32_t(vidra_test::TestRDRAMSize) - 320 * 240 * 2 + 0x280;
    // The helper takes an origin, not a shown address, so the row of 0x280 bytes is added back.
    // The copy is cut at the end of memory: 153600 - 640 leaves 152960 bytes.
    f.state->updateScreen(picture(2, shown + 0x280), false);
    EXPECT_EQ(f.presentQueue.slots[0].rdramImage.size(), size_t(320 * 240 * 2 - 0x280));
    // The shown address is now 0x3FFD80. The registers differ from the previous call, so the
    // update still presents and uses slot 1, but with no image.
    f.state->updateScreen(picture(2, 0x400000), false);
    EXPECT_TRUE(f.presentQueue.slots[1].rdramImage.empty());
}

TEST(ScreenUpdate, AnInvisibleChangeKeepsOnlyTheRegisters) {
    FrameEndFixture f;
    f.state->updateScreen(picture(), false);
    VI blank = picture();
    // A zero horizontal range leaves nothing to show, while the other registers stay as they were.
    blank.hStart = 0;
    f.state->updateScreen(blank, false);
    EXPECT_EQ(f.state->vi, blank);
    // The history still ends with the last visible picture although the state's registers have
    // moved on, so the two may differ after a blank.
    EXPECT_EQ(f.state->viHistory.current().vi, picture());
    EXPECT_EQ(f.state->viUpdatesSinceChange, 0u);
    EXPECT_EQ(f.presentQueue.writeCursor, 2) << "changed registers still present";
    // Repeating the blank neither presents nor counts: viUpdatesSinceChange stays 0, where a
    // repeated visible picture would raise it to 1.
    f.state->updateScreen(blank, false);
    EXPECT_EQ(f.presentQueue.writeCursor, 2);
    EXPECT_EQ(f.state->viUpdatesSinceChange, 0u);
}

// In this mode the second argument decides: false records the VI and returns, true presents the
// given VI without recording it.
TEST(ScreenUpdate, PresentEarlyModeLeavesPresentingToTheFullSync) {
    FrameEndFixture f;
    f.enhancement.presentationMode = EnhancementConfiguration::PresentationMode::PresentEarly;
    f.state->updateScreen(picture(), false);
    EXPECT_EQ(f.presentQueue.writeCursor, 0);
    EXPECT_EQ(f.state->vi, picture());
    EXPECT_EQ(f.state->viHistory.current().vi, picture());
    EXPECT_TRUE(f.presentQueue.slots[0].rdramImage.empty()) << "returns before touching any picture";

    // A different pixel type makes this VI distinguishable from the stored one, so the checks
    // below can tell which of the two reached the slot and which stayed in the state.
    const VI other = picture(3);
    f.state->updateScreen(other, true);
    EXPECT_EQ(f.presentQueue.writeCursor, 1) << "the early call always presents";
    EXPECT_EQ(f.presentQueue.slots[0].vi, other);
    EXPECT_EQ(f.state->vi, picture()) << "and leaves the registers and the history alone";
    EXPECT_EQ(f.state->viHistory.current().vi, picture());

    f.presentQueue.debugToggles = PresentQueue::DebugToggleNoEarlyPresent;
    // These registers already equal the ones in the state, yet the call has to present again
    // because the toggle overrides the mode.
    f.state->updateScreen(picture(), false);
    EXPECT_EQ(f.presentQueue.writeCursor, 2) << "the debug toggle restores VI-driven presents";
}

TEST(ScreenUpdate, ADebuggerHoldRaisesBothIdsAndRepeats) {
    FrameEndFixture f;
    f.state->updateScreen(picture(), false);
    // The hold works on a workload and a present that were already queued, so one of each has to
    // exist first. Both ids are 1 at this point.
    f.state->fullSync();
    ASSERT_EQ(f.workloadQueue.writeCursor, 1);
    f.state->debugger.paused = true;
    f.state->debugger.viewFramebufferAddress = 0x1234;
    f.state->debugger.viewFramebuffer = 2;
    f.state->debugger.viewDrawCall = 5;
    // Two rounds show that the same entries are rewritten with fresh ids. With n = 2 the state,
    // the workload and the slot all carry id 3.
    for (uint64_t n = 1; n <= 2; n++) {
        f.state->updateScreen(picture(3), false);
        EXPECT_EQ(f.state->workloadId, 1 + n);
        EXPECT_EQ(f.state->presentId, 1 + n);
        const Workload& w = f.workloadQueue.workloads[0];
        EXPECT_EQ(w.workloadId, 1 + n);
        // The workload is stamped before the present id goes up, so it names the previous present:
        // 1 in the first round and 2 in the second.
        EXPECT_EQ(w.presentId, n);
        EXPECT_TRUE(w.paused);
        EXPECT_EQ(w.debuggerView.viewDrawCallIndex, 5);
        const PresentSlot& s = f.presentQueue.slots[0];
        EXPECT_EQ(s.presentId, 1 + n);
        EXPECT_EQ(s.workloadId, 1 + n);
        EXPECT_TRUE(s.paused);
        EXPECT_EQ(s.overrideAddress, 0x1234);
        EXPECT_TRUE(s.overrideValid);
        // Both consumer cursors must stand at entry 0, so that the held workload and slot are the
        // next ones to be taken.
        EXPECT_EQ(f.workloadQueue.processCursor, 0);
        EXPECT_EQ(f.presentQueue.presentCursor, 0);
        EXPECT_EQ(f.presentQueue.writeCursor, 1) << "nothing else happens";
        EXPECT_EQ(f.state->vi, picture()) << "the held frame's registers stay";
    }
    f.state->debugger.paused = false;
    // The held calls did not store the type 3 registers, so they still count as a change here and
    // this update presents into the next slot.
    f.state->updateScreen(picture(3), false);
    EXPECT_EQ(f.presentQueue.writeCursor, 2);
    EXPECT_FALSE(f.presentQueue.slots[1].paused);
}

TEST(ScreenUpdate, AShownFramebufferWithAnUnchangedHashIsNotUploaded) {
    FrameEndFixture f;
    Framebuffer& fb = f.state->framebufferManager.get(Shown, 2, 320, 240);
    fb.maxBytes = 320 * 240 * 2;
    // The stored hash covers exactly maxBytes from the framebuffer's address. Any other length
    // would give another hash and look like a CPU write.
    fb.rdramHash = XXH3_64bits(f.ram.data() + Shown, fb.maxBytes);
    // Clearing the log here limits the count below to command lists run by updateScreen.
    f.log.clear();
    f.state->updateScreen(picture(), false);
    EXPECT_EQ(f.log.count("executeCommandLists"), 0u);
    EXPECT_TRUE(f.presentQueue.slots[0].framebufferOperations.empty());
}

TEST(UpdateMultisampling, RebuildsTargetsForTheNewSampleCount) {
    FrameEndFixture f;
    // Without programmable sample positions the sample count would stay at 1 whatever the setting,
    // and there would be no rebuild to see.
    f.device.capabilities.sampleLocations = true;
    f.user.antialiasing = UserConfiguration::Antialiasing::MSAA8X;
    f.state->dummyDepthTarget =
        std::make_unique<RenderTarget>(0, RenderTarget::UsageDepth, f.state->renderTargetManager.multisampling, false);
    // Puts a target into the manager, so that the empty check at the end proves the update dropped
    // it.
    f.state->renderTargetManager.get({0x100000, 320, 2, RenderTarget::UsageColor});
    FramebufferRenderer& renderer = *f.state->framebufferRenderer;
    renderer.resetFramebuffers(&f.worker, false, 1.0f, f.state->renderTargetManager.multisampling);
    ASSERT_NE(renderer.colorDummy, nullptr);
    f.state->updateMultisampling();
    // The index is the base-two logarithm of the sample count: 8 samples give 3.
    EXPECT_EQ(f.state->sampleCountIndex, 3u);
    EXPECT_EQ(f.state->dummyDepthTarget, nullptr);
    // The renderer's next reset makes its dummies with eight samples.
    EXPECT_EQ(renderer.colorDummy, nullptr);
    EXPECT_EQ(renderer.depthDummy, nullptr);
    renderer.resetFramebuffers(&f.worker, false, 1.0f, f.state->renderTargetManager.multisampling);
    ASSERT_NE(renderer.colorDummy, nullptr);
    // The cast holds because the fixture's device is the recording one, whose textures keep the
    // description they were created with.
    EXPECT_EQ(static_cast<test_support::RecordingTexture*>(renderer.colorDummy.get())->desc.multisampling.sampleCount,
              8u);
    EXPECT_TRUE(f.state->renderTargetManager.targets.empty());
    EXPECT_EQ(f.state->renderTargetManager.multisampling.sampleCount, 8u);
}

// Present Early at the full sync: the newest pair whose colour image the VI shows.
TEST(PresentEarly, TheNewestMatchingPairPresentsAndOlderSameAddressesAreSkipped) {
    struct PairSpec {
        uint32_t address;
        uint16_t width;
    };
    struct Case {
        const char* name;
        std::vector<PairSpec> pairs;
        bool presents;
    };
    // In the third case the newest pair at Shown is 640 wide and fails the match. The search ends
    // there and does not fall back to the older 320-wide pair, whose contents the later one has
    // replaced.
    const Case cases[] = {
        {"newest pair matches", {{0x180000, 320}, {Shown, 320}}, true},
        {"an older pair matches behind another", {{Shown, 320}, {0x180000, 320}}, true},
        {"the newest at the address differs in width", {{Shown, 320}, {0x180000, 320}, {Shown, 640}}, false},
        {"nothing matches", {{0x180000, 320}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameEndFixture f;
        // This update must come before the mode changes: it gives the state a VI to match against
        // and makes the first present, so an early present brings the cursor to 2.
        f.state->updateScreen(picture(), false);
        f.enhancement.presentationMode = EnhancementConfiguration::PresentationMode::PresentEarly;
        // Pairs are opened in list order, so the last entry of a case is its newest.
        for (const PairSpec& p : c.pairs) {
            f.pair(p.address, p.width);
            f.draw(ProjectionType::Perspective);
        }
        f.state->fullSync();
        EXPECT_EQ(f.presentQueue.writeCursor, c.presents ? 2 : 1);
        if (c.presents) {
            EXPECT_EQ(f.presentQueue.slots[1].vi, picture());
            // The early present refers to the workload that this same full sync submitted.
            EXPECT_EQ(f.presentQueue.slots[1].workloadId, 1u);
        }
    }
}

}  // namespace

namespace {

TEST(ScreenUpdate, CPUWritesToTheShownFramebufferAreUploadedAndPresent) {
    FrameEndFixture f;
    f.state->updateScreen(picture(1), false);  // pixel type 1: no raw picture travels
    Framebuffer& fb = f.state->framebufferManager.get(Shown, 2, 320, 240);
    fb.maxBytes = 320 * 240 * 2;
    fb.fmt = 0;
    // Any value other than the real hash makes the framebuffer look as if the CPU had written to
    // it since.
    fb.rdramHash = 1;
    VI shown = picture(1);
    shown.status = 0x3202;  // the framebuffer's pixel size, same registers otherwise
    // Storing the registers beforehand rules out a register change as the reason for the present.
    f.state->vi = shown;
    f.log.clear();
    f.state->updateScreen(shown, false);
    const PresentSlot& slot = f.presentQueue.slots[1];
    ASSERT_FALSE(slot.framebufferOperations.empty());
    EXPECT_EQ(slot.framebufferOperations[0].type, FramebufferOperationType::WriteChanges);
    // The upload also refreshes the stored hash; otherwise the same bytes would be uploaded again
    // at the next update.
    EXPECT_EQ(fb.rdramHash, XXH3_64bits(f.ram.data() + Shown, fb.maxBytes));
    EXPECT_EQ(f.presentQueue.writeCursor, 2);
    EXPECT_GE(f.log.count("executeCommandLists"), 1u);
}

}  // namespace
