// The frame pipeline between the two renderer threads: the render settings,
// the planning of presented frames, the draw budgets of a limited frame, the
// present thread's skipping and frames loop, and the hand-over through the
// frame records, run on a recording device.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/frame/frame_queues.hpp"
#include "app/frame/shared_resources.hpp"
#include "shaders/shader_library.hpp"
#include "support/isolated.hpp"
#include "support/recording_render_device.hpp"
#include "support/renderer_shaders.hpp"

using namespace Vidra;

namespace {

using Config = UserConfiguration;

// Tests how rendered game frames travel from the workload thread to the present thread. The
// workload side plans several presented frames per game frame, draws the first into the
// framebuffer's own target and the others into interpolated targets, and counts them in a shared
// frame record. The present side waits for the workload id its slot names, shows the frames and
// raises the record's presented count, which the workload side waits for before it reuses targets.
// Frame records are guarded by frameMutex and settings by configurationMutex. Some tests run both
// threads; others call one side directly on the test's thread.
TEST(FramePlanner, PlansFramesAndWeightsFromTheTwoRates) {
    FramePlanner planner;
    const FramePlanner::Plan plan = planner.plan(60, 20, true);
    EXPECT_EQ(plan.frameCount, 3u);
    EXPECT_TRUE(plan.interpolating);
    EXPECT_FLOAT_EQ(plan.frameDuration, 1.0f / 60.0f);
    // Each row holds the previous and the current weight. A frame starts where the one before it
    // ended, and the last ends at 1, so the three steps of 20 / 60 cover the whole game frame
    // without a gap.
    const float expected[3][2] = {{0.0f, 1.0f / 3.0f}, {1.0f / 3.0f, 2.0f / 3.0f}, {2.0f / 3.0f, 1.0f}};
    for (const auto& weights : expected) {
        const FramePlanner::Weights w = planner.nextWeights();
        EXPECT_FLOAT_EQ(w.prevFrameWeight, weights[0]);
        EXPECT_FLOAT_EQ(w.curFrameWeight, weights[1]);
    }
    EXPECT_EQ(planner.gameTicks, planner.targetTicks);

    // 144 presents over 30 game frames: 4 frames leave B 24 below A, so 5 follow.
    FramePlanner fast;
    const FramePlanner::Plan first = fast.plan(144, 30, true);
    EXPECT_EQ(first.frameCount, 4u);
    const float ends[4] = {30.0f / 144.0f, 60.0f / 144.0f, 90.0f / 144.0f, 120.0f / 144.0f};
    for (float end : ends) {
        EXPECT_FLOAT_EQ(fast.nextWeights().curFrameWeight, end);
    }
    // One game frame is worth 144 ticks and each presented frame uses 30, so four use 120 and 24
    // are left over. They carry into the next plan: (24 + 144) / 30 = 5.6, which gives five
    // frames.
    EXPECT_EQ(fast.targetTicks - fast.gameTicks, 24);
    EXPECT_EQ(fast.plan(144, 30, true).frameCount, 5u);
}

TEST(FramePlanner, OneFrameWithoutInterpolationRestartsTheCounters) {
    const FramePlanner::Plan original = FramePlanner::single(0);
    EXPECT_EQ(original.frameCount, 1u);
    EXPECT_FALSE(original.interpolating);
    // With a game rate of 0 the duration falls back to a thirtieth of a second instead of dividing
    // by zero.
    EXPECT_FLOAT_EQ(original.frameDuration, 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(FramePlanner::single(25).frameDuration, 1.0f / 25.0f);

    // Four reasons for a single frame: equal rates, a target below the game rate, an unknown game
    // rate, and interpolation not wanted. Each planner first gets leftover counts from a 144 over
    // 30 plan, so the zeros checked below prove a reset.
    struct Case {
        uint32_t target, game;
        bool wants;
    } cases[] = {{60, 60, true}, {30, 60, true}, {60, 0, true}, {144, 30, false}};
    for (const Case& c : cases) {
        FramePlanner planner;
        planner.plan(144, 30, true);
        planner.nextWeights();
        const FramePlanner::Plan plan = planner.plan(c.target, c.game, c.wants);
        EXPECT_EQ(plan.frameCount, 1u) << c.target << "/" << c.game;
        EXPECT_FALSE(plan.interpolating);
        EXPECT_EQ(planner.targetTicks, 0);
        EXPECT_EQ(planner.gameTicks, 0);
    }

    // A rate change restarts the count; falling behind drops one frame.
    FramePlanner planner;
    planner.plan(60, 20, true);
    // The first plan's 60 ticks were never used up. Had they been kept, the result would be (60 +
    // 60) / 30 = 4 frames instead of 2.
    EXPECT_EQ(planner.plan(60, 30, true).frameCount, 2u);
    EXPECT_EQ(planner.gameTicks, 0);
    FramePlanner behind;
    behind.fellBehind = true;
    EXPECT_EQ(behind.plan(60, 20, true).frameCount, 2u);
    // The dropped frame is still paid for: the counter moves on by one game step of 20, leaving
    // (60 - 20) / 20 = 2 frames. The flag is used up by this plan, so the penalty applies once.
    EXPECT_EQ(behind.gameTicks, 20);
    EXPECT_FALSE(behind.fellBehind);
}

// The integer scale is the window height over 240, rounded up: 720 gives 3, 721 already gives 4,
// and a missing size gives 1. A manual refresh rate is capped by the display, 144 to 60, unless
// the display rate is unknown (0). A target rate of 0 means that no extra frames are wanted.
// Expanding only ever widens, so an 800 x 800 window stays at 4:3.
TEST(RenderSettings, FollowTheConfigurationAndTheSwapChain) {
    struct Case {
        const char* name;
        Config::Resolution resolution;
        double multiplier;
        Config::AspectRatio aspect;
        Config::RefreshRate refresh;
        int32_t refreshTarget;
        uint32_t width, height, display;
        float scaleY, aspectRatio;
        uint32_t targetRate;
    } cases[] = {
        {"integer 720", Config::Resolution::WindowIntegerScale, 2.0, Config::AspectRatio::Original,
         Config::RefreshRate::Original, 60, 1280, 720, 60, 3.0f, 4.0f / 3.0f, 0},
        {"integer 721", Config::Resolution::WindowIntegerScale, 2.0, Config::AspectRatio::Original,
         Config::RefreshRate::Display, 60, 1280, 721, 75, 4.0f, 4.0f / 3.0f, 75},
        {"integer no size", Config::Resolution::WindowIntegerScale, 2.0, Config::AspectRatio::Original,
         Config::RefreshRate::Original, 60, 0, 0, 0, 1.0f, 4.0f / 3.0f, 0},
        {"manual 144 on 60", Config::Resolution::Manual, 2.5, Config::AspectRatio::Original,
         Config::RefreshRate::Manual, 144, 640, 480, 60, 2.5f, 4.0f / 3.0f, 60},
        {"manual 144 unknown display", Config::Resolution::Original, 2.0, Config::AspectRatio::Original,
         Config::RefreshRate::Manual, 144, 640, 480, 0, 1.0f, 4.0f / 3.0f, 144},
        {"expand 16:9", Config::Resolution::Original, 2.0, Config::AspectRatio::Expand,
         Config::RefreshRate::Original, 60, 1920, 1080, 60, 1.0f, 16.0f / 9.0f, 0},
        {"expand narrow", Config::Resolution::Original, 2.0, Config::AspectRatio::Expand,
         Config::RefreshRate::Original, 60, 800, 800, 60, 1.0f, 4.0f / 3.0f, 0},
    };
    for (const Case& c : cases) {
        Config config;
        config.resolution = c.resolution;
        config.resolutionMultiplier = c.multiplier;
        config.aspectRatio = c.aspect;
        config.refreshRate = c.refresh;
        config.refreshRateTarget = c.refreshTarget;
        const WorkloadQueue::RenderSettings s = WorkloadQueue::computeRenderSettings(
            config, EnhancementConfiguration(), EmulatorConfiguration(), c.width, c.height, c.display);
        EXPECT_FLOAT_EQ(s.resolutionScale[1], c.scaleY) << c.name;
        EXPECT_FLOAT_EQ(s.aspectRatio, c.aspectRatio) << c.name;
        EXPECT_FLOAT_EQ(s.aspectRatioScale, c.aspectRatio / (4.0f / 3.0f)) << c.name;
        // The horizontal scale is the vertical one times the widening, so a 16:9 picture at
        // vertical scale 1 gets 1.333 horizontally and its pixels keep their shape.
        EXPECT_FLOAT_EQ(s.resolutionScale[0], s.aspectRatioScale * c.scaleY) << c.name;
        EXPECT_EQ(s.targetPresentRate, c.targetRate) << c.name;
        EXPECT_FLOAT_EQ(s.nativeAspectRatio, 1.3333334f);
    }
}

TEST(RenderSettings, ExtendedAspectShareOfTheWidening) {
    Config config;
    config.aspectRatio = Config::AspectRatio::Manual;
    config.aspectTarget = 2.0;
    config.extAspectRatio = Config::AspectRatio::Manual;
    config.extAspectTarget = 16.0 / 9.0;
    // The lambda captures the configuration by reference, so the changes made further down take
    // effect in later calls.
    const auto share = [&](uint32_t width, uint32_t height) {
        return WorkloadQueue::computeRenderSettings(config, EnhancementConfiguration(), EmulatorConfiguration(), width,
                                                    height, 60)
            .extendedAspectPercentage;
    };
    // The share is the extended widening over the full widening, both measured from 4:3: 0.444 /
    // 0.667 = 0.667.
    EXPECT_NEAR(share(1280, 720), (16.0f / 9.0f - 4.0f / 3.0f) / (2.0f - 4.0f / 3.0f), 1e-6f);
    EXPECT_FLOAT_EQ(share(0, 0), 0.0f);
    // An extended target narrower than 4:3 would make the share negative; it is held at 0.
    config.extAspectTarget = 1.0;
    EXPECT_FLOAT_EQ(share(1280, 720), 0.0f);
    config.extAspectRatio = Config::AspectRatio::Expand;
    EXPECT_FLOAT_EQ(share(0, 0), 1.0f);
}

// Budgets hand out a total number of draws to the pairs in order. A view index of 4 means draws 0
// to 4, five in all: three for the first pair, two for the second and none for the third. An index
// of -1 sets no limit, so drawCallCount alone caps the total, as in the last case. An empty pair
// takes nothing and does not end the count.
TEST(WorkloadProcessing, DrawBudgetsOfADebuggerLimitedFrame) {
    struct Case {
        std::vector<uint32_t> pairs;
        int32_t viewDrawCallIndex;
        uint32_t drawCallCount;
        std::vector<uint32_t> budgets;
    } cases[] = {
        {{3, 4, 2}, 4, 9, {3, 2, 0}},
        {{3, 4, 2}, -1, 9, {3, 4, 2}},
        {{3, 4, 2}, 0, 9, {1, 0, 0}},
        {{0, 5}, 2, 5, {0, 3}},
        {{3, 4, 2}, -1, 5, {3, 2, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorkloadQueue::drawBudgets(c.pairs, c.viewDrawCallIndex, c.drawCallCount), c.budgets)
            << c.viewDrawCallIndex << " " << c.drawCallCount;
    }
}

// Support is required, and one combination is ruled out: API 1, vendor 0x10DE and more than one
// monitor together. The other cases change one of these at a time to show that each part is
// needed.
TEST(PresentQueue, PresentWaitRule) {
    struct Case {
        bool supported;
        int32_t api;
        uint32_t vendor;
        int monitors;
        bool expected;
    } cases[] = {
        {true, 1, 0x10DE, 2, false}, {true, 1, 0x10DE, 1, true}, {true, 0, 0x10DE, 2, true},
        {true, 1, 0x1002, 3, true},  {false, 1, 0x1002, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PresentQueue::presentWaitUsable(c.supported, c.api, c.vendor, c.monitors), c.expected)
            << c.api << " " << c.vendor << " " << c.monitors;
    }
}

constexpr uint32_t ShownAddress = 0x00100000;

// A 320 x 240 16-bit picture of the framebuffer at ShownAddress.
VI shownVI() {
    VI vi;
    vi.status = 0x2;
    vi.width = 320;
    // The origin lies 640 bytes past the start of the framebuffer, one line of 320 pixels at two
    // bytes each. A lookup by the exact origin would therefore miss the framebuffer.
    vi.origin = ShownAddress + 640;
    vi.hStart = (0x6C << 16) | 0x2EC;
    vi.vStart = (0x25 << 16) | 0x1FF;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

// Both queues over a recording device, as the Application wires them.
struct Pipeline {
    // The log comes first because the recording interface and device keep using it. The queues
    // come last, so they are built after everything their contexts point to. Constructing a queue
    // starts no thread; that is left to startWorkloads() and startPresents(), so a test can fill
    // the queues and the shared state beforehand.
    test_support::RenderCallLog log;
    test_support::RecordingRenderInterface renderInterface{log};
    test_support::RecordingRenderDevice device{log};
    ShaderLibrary library{false, false};
    RenderWorker workloadWorker{&device, "Workload Graphics", RenderCommandListType::DIRECT};
    RenderWorker presentWorker{&device, "Present Graphics", RenderCommandListType::DIRECT};
    std::unique_ptr<RenderSwapChain> swapChain;
    SharedResources shared;
    std::unique_ptr<PresentQueue> presentQueue = std::make_unique<PresentQueue>();
    std::unique_ptr<WorkloadQueue> workloadQueue = std::make_unique<WorkloadQueue>();

    Pipeline() {
        test_support::setupRendererShaders(library, &renderInterface, &device);
        swapChain = presentWorker.commandQueue->createSwapChain(RenderWindow{}, 2, RenderFormat::B8G8R8A8_UNORM);
        // Idle work is on by default and would add dispatch calls to the log, so it stays off
        // unless a test asks for it.
        shared.userConfig.idleWorkActive = false;
    }
    // The contexts hold raw pointers to the workers, swap chain, library and shared state, so both
    // queues must be gone before any of those members is destroyed.
    ~Pipeline() {
        workloadQueue.reset();
        presentQueue.reset();
    }

    WorkloadQueue::Context workloadContext() {
        WorkloadQueue::Context context;
        context.device = &device;
        context.worker = &workloadWorker;
        context.presentQueue = presentQueue.get();
        context.sharedResources = &shared;
        context.shaderLibrary = &library;
        context.graphicsAPI = 1;
        return context;
    }
    // Without a graphics API: the present side alone leaves it unset.
    PresentQueue::Context presentContext() {
        PresentQueue::Context context;
        context.device = &device;
        context.swapChain = swapChain.get();
        context.presentWorker = &presentWorker;
        context.workloadQueue = workloadQueue.get();
        context.sharedResources = &shared;
        context.shaderLibrary = &library;
        return context;
    }
    void startWorkloads() { workloadQueue->setup(workloadContext()); }
    void startPresents() {
        PresentQueue::Context context = presentContext();
        context.graphicsAPI = 1;
        presentQueue->setup(context);
    }

    // One pair of `drawCount` draws into the shown framebuffer.
    static void drawShownPair(Workload& w, uint32_t drawCount) {
        // Workload entries are reused, so the pair list is only created once. The reset below
        // clears what an earlier use left in the pair.
        if (w.fbPairs.empty()) {
            w.fbPairs.resize(1);
        }
        FramebufferPair& pair = w.fbPairs[0];
        pair.reset();
        pair.colorAddress = ShownAddress;
        pair.colorSiz = 2;
        pair.colorWidth = 320;
        // Rectangle coordinates are in quarter pixels, hence the factor of 4.
        pair.drawRect = FixedRect(0, 0, 320 * 4, 240 * 4);
        pair.drawCount = drawCount;
        w.drawCallCount = drawCount;
        w.fbPairCount = 1;
    }
    void addInterpolatedTargets(int count) {
        for (int i = 0; i < count; i++) {
            shared.interpolatedTargets.push_back(
                std::make_unique<RenderTarget>(ShownAddress, RenderTarget::UsageColor, RenderMultisampling(), false));
        }
    }

    // Every field has to be filled in before advanceToNextWorkload(), which hands the entry to the
    // workload thread. Workloads that share a present id belong to the same shown picture and
    // share a frame record.
    void submitWorkload(uint64_t workloadId, uint64_t presentId, uint32_t gameFrameRate) {
        Workload& w = workloadQueue->currentWorkload();
        w.workloadId = workloadId;
        w.presentId = presentId;
        w.gameFrameRate = gameFrameRate;
        w.paused = false;
        drawShownPair(w, 2);
        workloadQueue->advanceToNextWorkload();
    }
    // The slot is filled before the cursor moves, because the present thread may read it from then
    // on. The workload id names the workload whose result the slot waits for; the tests pass 0
    // when there is nothing to wait for.
    void submitPresent(uint64_t presentId, uint64_t workloadId, const VI& vi) {
        PresentSlot& slot = presentQueue->slots[presentQueue->writeCursor];
        slot.vi = vi;
        slot.presentId = presentId;
        slot.workloadId = workloadId;
        slot.paused = false;
        presentQueue->advanceToNextPresent();
    }
    size_t presents() const { return log.count("present"); }
    // Whether the threads reach the id in time.
    bool waitForPresented(uint64_t id);
    bool waitForProcessed(uint64_t id);
};

// Polls every millisecond and gives up at the deadline, so a stall becomes a failed assertion. The
// condition is checked before the deadline and thus runs at least once. It runs without a lock, so
// a condition that reads shared state must take the matching mutex itself.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool Pipeline::waitForPresented(uint64_t id) {
    return waitFor([&] {
        std::lock_guard<std::mutex> lock(presentQueue->presentedIdMutex);
        // The ids are compared for equality, so a test has to wait for an id before it lets the
        // thread move past it; otherwise the wait runs until its timeout.
        return presentQueue->presentedId == id;
    });
}
bool Pipeline::waitForProcessed(uint64_t id) {
    return waitFor([&] {
        std::lock_guard<std::mutex> lock(workloadQueue->processedIdMutex);
        return workloadQueue->processedWorkloadId == id;
    });
}

TEST(PresentThread, TwoQueuedUpdatesSkipTheFirstButPublishItsId) {
    test_support::run_isolated([] {
        Pipeline p;
        {
            std::lock_guard<std::mutex> lock(p.shared.frameMutex);
            p.shared.frameRecords[0].frameCount = 3;
        }
        VI hidden;  // nothing shown: one cleared frame
        // Both updates are queued before the threads start, so the present thread finds two
        // waiting at its first look and skips the first.
        p.submitPresent(1, 0, hidden);
        p.submitPresent(2, 5, hidden);  // waits for workload 5, which is not rendered yet
        p.startWorkloads();
        p.startPresents();
        ASSERT_TRUE(p.waitForPresented(1));
        EXPECT_EQ(p.presents(), 0u) << "the older update is not drawn";
        {
            std::lock_guard<std::mutex> lock(p.shared.frameMutex);
            EXPECT_EQ(p.shared.frameRecords[0].presented, 3u) << "and counts as fully presented";
            // The count is cleared so that the value checked at the end can only come from the
            // second update.
            p.shared.frameRecords[0].presented = 0;
        }
        // No workload 5 was ever submitted. The test publishes the id itself and so decides when
        // the second update may go on.
        p.workloadQueue->publishProcessedWorkloadId(5);
        ASSERT_TRUE(p.waitForPresented(2));
        // The id is published before the thread has finished with the slot. Waiting for the read
        // cursor to pass both slots makes sure the call counts below no longer change.
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard<std::mutex> lock(p.presentQueue->cursorMutex);
            return p.presentQueue->readCursor == 2;
        }));
        EXPECT_EQ(p.presents(), 1u);
        EXPECT_EQ(p.log.count("acquireTexture"), 1u);
        EXPECT_EQ(p.log.count("dispatch"), 0u) << "no idle work unless asked";
        std::lock_guard<std::mutex> lock(p.shared.frameMutex);
        EXPECT_EQ(p.shared.frameRecords[0].presented, 3u);
    });
}

// The present side alone, for one slot, with the frame record as the test sets it.
struct PresentOnly : Pipeline {
    // Builds by hand the parts present() needs, without starting a thread, so a test can call it
    // directly and read the results afterwards. The framebuffer is marked as displayed and listed
    // for interpolation, which ties the interpolated targets to the picture at ShownAddress.
    PresentOnly() {
        presentQueue->context = presentContext();
        presentQueue->acquireSemaphore = device.createCommandSemaphore();
        presentQueue->drawSemaphore = device.createCommandSemaphore();
        presentQueue->viRenderer = std::make_unique<VIRenderer>();
        presentQueue->running = true;
        swapChain->resize();
        Framebuffer& fb = shared.framebufferManager.get(ShownAddress, 2, 320, 240);
        fb.displayed = true;
        shared.interpolationFramebuffers = {ShownAddress};
    }
    // This runs before the base destructor, so the queue is already marked as stopped when it is
    // destroyed.
    ~PresentOnly() { presentQueue->running = false; }
};

TEST(PresentThread, AStoppedProducerEndsTheFramesOfItsRecord) {
    PresentOnly p;
    p.addInterpolatedTargets(3);
    // The record's fields are presented, produced, frameCount and done, in that order. The
    // framebuffer's own frame plus two interpolated ones make three presents. Since done says no
    // more will come, presented is then raised to the full count of 4, which releases a producer
    // waiting for it.
    p.shared.frameRecords[0] = {0, 2, 4, true};  // two interpolated frames of four, then done
    PresentSlot slot;
    slot.vi = shownVI();
    slot.presentId = 7;
    bool valid = true;
    p.presentQueue->present(slot, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(p.presents(), 3u);
    EXPECT_EQ(p.shared.frameRecords[0].presented, 4u);
    EXPECT_EQ(p.presentQueue->presentedId, 7u);
}

TEST(PresentThread, PacesInterpolatedFramesByTheTargetRate) {
    PresentOnly p;
    p.addInterpolatedTargets(3);
    p.shared.frameRecords[0] = {0, 3, 4, true};
    p.shared.targetPresentRate = 120;
    p.shared.gameFrameRate = 30;
    // The clock hooks below are lambdas without captures, so what they use must be static. Both
    // values are reset here because statics would otherwise keep their state when the test is
    // repeated in one process.
    static int64_t clock = 0;
    static std::vector<int64_t> deadlines;
    clock = 1000;
    deadlines.clear();
    p.presentQueue->nowNanoseconds = [] { return clock; };
    // The fake sleep jumps the clock straight to the deadline, so the test takes no real time and
    // the recorded deadlines are exact. The interval 1e9 / 120 is cut to 8333333 ns and then added
    // up.
    p.presentQueue->sleepUntilNanoseconds = [](int64_t deadline) {
        deadlines.push_back(deadline);
        clock = deadline;
    };
    PresentSlot slot;
    slot.vi = shownVI();
    slot.presentId = 1;
    bool valid = true;
    p.presentQueue->present(slot, valid);
    EXPECT_EQ(p.presents(), 4u);
    EXPECT_EQ(p.shared.frameRecords[0].presented, 3u);
    // The first present goes at once; the next three 1e9 / 120 ns apart.
    EXPECT_EQ(deadlines, (std::vector<int64_t>{1000 + 8333333, 1000 + 2 * 8333333, 1000 + 3 * 8333333}));
}

TEST(PresentThread, AnRDRAMImageShorterThanThePictureConvertsOnlyItsRows) {
    PresentOnly p;
    // With no framebuffer to find, the picture has to come from the memory image in the slot.
    p.shared.framebufferManager.framebuffers.clear();
    p.shared.interpolationFramebuffers.clear();
    PresentSlot slot;
    slot.vi = shownVI();
    // This is 6400 bytes, where the full picture of 240 rows would need 153600. The conversion
    // must take its row count from the image and not from the picture height, or it would read
    // past the end.
    slot.rdramImage.assign(320 * 2 * 10, 0xFF);  // ten rows of a 240-row picture
    bool valid = true;
    p.presentQueue->present(slot, valid);
    EXPECT_EQ(p.presents(), 1u);
    EXPECT_EQ(p.shared.frameRecords[0].presented, 0u);
}

TEST(PresentThread, SkipBufferingShowsANewerFrameDrawnIntoADisplayBuffer) {
    // The distance of 262144 bytes exceeds the 153600 that a 320 x 240 16-bit buffer takes up, so
    // the two framebuffers do not overlap.
    constexpr uint32_t OtherAddress = ShownAddress + 0x40000;
    struct Case {
        EnhancementConfiguration::PresentationMode mode;
        bool overrideValid;
        bool newerShown;
    } cases[] = {
        {EnhancementConfiguration::PresentationMode::SkipBuffering, false, true},
        {EnhancementConfiguration::PresentationMode::Console, false, false},
        {EnhancementConfiguration::PresentationMode::SkipBuffering, true, false},
    };
    for (const Case& c : cases) {
        PresentOnly p;
        p.shared.enhancementConfig.presentationMode = c.mode;
        p.shared.framebufferManager.get(OtherAddress, 2, 320, 240).displayed = true;
        // The flags start out opposite to what the slot asks for. In the Console and override
        // cases present() therefore has to move the flag to ShownAddress, while in the first case
        // the newer buffer keeps it.
        p.shared.framebufferManager.find(ShownAddress)->displayed = false;
        p.shared.interpolationFramebuffers = {OtherAddress, ShownAddress};
        VI other = shownVI();
        other.origin = OtherAddress + 640;
        p.presentQueue->viHistory.pushVI(other, 320);  // the game showed the other buffer before
        PresentSlot slot;
        slot.vi = shownVI();
        // An override names the framebuffer to show explicitly, so it takes precedence over
        // picking a newer one.
        slot.overrideValid = c.overrideValid;
        slot.overrideAddress = int32_t(ShownAddress);
        bool valid = true;
        p.presentQueue->present(slot, valid);
        EXPECT_EQ(p.shared.framebufferManager.find(OtherAddress)->displayed, c.newerShown) << int(c.mode);
        EXPECT_EQ(p.shared.framebufferManager.find(ShownAddress)->displayed, !c.newerShown) << int(c.mode);
        // The history must hold the state the game asked for even when another buffer was shown,
        // because later choices depend on which buffers the game has displayed.
        EXPECT_EQ(p.presentQueue->viHistory.current().vi, slot.vi) << "the shown VI state is remembered";
    }
}

TEST(PresentThread, AResizeReportsOnlyARealSizeChange) {
    test_support::run_isolated([] {
        Pipeline p;
        auto* swapChain = static_cast<test_support::RecordingSwapChain*>(p.swapChain.get());
        p.startWorkloads();
        p.startPresents();
        const auto present = [&](uint64_t id) {
            p.submitPresent(id, 0, VI());
            return p.waitForPresented(id);
        };
        // Reading the flag also clears it, under the mutex the present thread uses, so each call
        // reports only changes since the one before.
        const auto sizeChanged = [&] {
            std::lock_guard<std::mutex> lock(p.shared.configurationMutex);
            const bool changed = p.shared.swapChainSizeChanged;
            p.shared.swapChainSizeChanged = false;
            return changed;
        };
        ASSERT_TRUE(present(1));
        // The first present sizes the swap chain from nothing, and that counts as a real change.
        EXPECT_TRUE(sizeChanged());
        EXPECT_EQ(p.shared.swapChainWidth, 1280u);
        EXPECT_EQ(p.shared.swapChainHeight, 720u);
        ASSERT_TRUE(present(2));
        EXPECT_FALSE(sizeChanged());
        EXPECT_EQ(p.log.count("resize"), 1u);
        // The new size is set before the third update is queued, so that update is the one to
        // notice it.
        swapChain->windowWidth = 800;
        swapChain->windowHeight = 600;
        ASSERT_TRUE(present(3));
        EXPECT_TRUE(sizeChanged());
        EXPECT_EQ(p.shared.swapChainWidth, 800u);
        EXPECT_EQ(p.log.count("resize"), 2u);
    });
}

// Two workloads with one present id while interpolating, then a configuration
// update: the workload thread must not wait for `presented` holding the
// configuration mutex the present thread takes before it raises it.
TEST(FramePipeline, AConfigurationChangeBetweenRepeatedWorkloadsDoesNotStall) {
    test_support::run_isolated(
        [] {
            Pipeline p;
            p.shared.userConfig.refreshRate = Config::RefreshRate::Display;
            p.shared.displayRefreshRate = 60;
            p.shared.discardRenderTargets = false;
            p.shared.framebufferManager.get(ShownAddress, 2, 320, 240).displayed = true;
            // The record the first workload replaces was produced and not yet shown.
            p.shared.frameRecords[0] = {0, 2, 3, false};
            p.shared.interpolationFramebuffers = {ShownAddress};
            p.addInterpolatedTargets(2);
            {
                std::lock_guard<std::mutex> lock(p.shared.configurationMutex);
                p.shared.discardRenderTargets = true;
            }
            p.submitPresent(1, 0, shownVI());
            // At 20 game frames for a 60 Hz display, this workload plans three frames and needs
            // two interpolated targets. Those are the targets the prepared record still lists as
            // unshown, so the thread has to wait before it can drop them.
            p.submitWorkload(1, 0, 20);
            p.startWorkloads();
            // The workload thread now waits for the shown frames; the present
            // thread starts after it and resizes its swap chain first.
            ASSERT_TRUE(waitFor([&] {
                // A process cursor of 1 shows that the thread has taken the workload. The pause
                // that follows gives it time to reach its wait before the present thread starts.
                std::lock_guard<std::mutex> lock(p.workloadQueue->cursorMutex);
                return p.workloadQueue->processCursor == 1;
            }));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            p.startPresents();
            ASSERT_TRUE(p.waitForProcessed(1));

            // Both workloads carry present id 1, so the second continues the first one's record.
            // The configuration change lands between them and the present that waits for workload
            // 3.
            p.submitWorkload(2, 1, 20);
            p.submitWorkload(3, 1, 20);
            {
                std::lock_guard<std::mutex> lock(p.shared.configurationMutex);
                p.shared.discardRenderTargets = true;
                p.shared.userConfigChanged = true;
            }
            p.submitPresent(2, 3, shownVI());
            ASSERT_TRUE(p.waitForPresented(2));
            ASSERT_TRUE(p.waitForProcessed(3));
            ASSERT_TRUE(waitFor([&] {
                std::lock_guard<std::mutex> lock(p.shared.configurationMutex);
                return p.shared.userConfigApplied;
            }));
            // Only a lower bound is fixed, because thread timing decides how many interpolated
            // frames get shown before newer work cuts them short.
            EXPECT_GE(p.presents(), 1u);
            std::lock_guard<std::mutex> lock(p.shared.configurationMutex);
            EXPECT_EQ(p.shared.gameFrameRate, 20u);
            EXPECT_EQ(p.shared.targetPresentRate, 60u);
        },
        std::chrono::seconds(60));
}

// A resize while the present thread waits for the very workload that must
// wait for the shown frames: neither side may wait for the other.
TEST(FramePipeline, DroppingTargetsDoesNotWaitForAPresentThatWaitsForThisWorkload) {
    test_support::run_isolated(
        [] {
            Pipeline p;
            p.shared.userConfig.refreshRate = Config::RefreshRate::Display;
            p.shared.displayRefreshRate = 60;
            p.shared.framebufferManager.get(ShownAddress, 2, 320, 240).displayed = true;
            p.shared.frameRecords[0] = {0, 2, 3, false};
            p.addInterpolatedTargets(2);
            // The size change makes the workload thread drop its targets, although the record
            // still lists two unshown frames. The only queued present waits for this same
            // workload, so waiting for those frames would never end.
            p.shared.swapChainSizeChanged = true;
            p.submitWorkload(1, 0, 20);
            p.submitPresent(1, 1, shownVI());
            p.startWorkloads();
            p.startPresents();
            ASSERT_TRUE(p.waitForProcessed(1));
            ASSERT_TRUE(p.waitForPresented(1));
        },
        std::chrono::seconds(60));
}

// Both queues are drained and their threads idle when the queues are destroyed. Destruction has to
// wake and end them; a thread that stayed asleep would run into the time limit given below.
TEST(FramePipeline, StopsWhileBothThreadsWait) {
    test_support::run_isolated(
        [] {
            Pipeline p;
            // Idle work is switched on here so that the stop also meets a present thread that
            // fills its waiting time with dispatches.
            p.shared.userConfig.idleWorkActive = true;
            p.submitPresent(1, 0, VI());
            p.submitWorkload(1, 0, 30);
            p.startWorkloads();
            p.startPresents();
            ASSERT_TRUE(p.waitForPresented(1));
            ASSERT_TRUE(waitFor([&] { return p.log.count("dispatch") > 0; })) << "idle work runs when asked";
            ASSERT_TRUE(waitFor([&] {
                std::lock_guard<std::mutex> lock(p.workloadQueue->cursorMutex);
                return p.workloadQueue->readCursor == 0;
            }));
            p.workloadQueue.reset();
            p.presentQueue.reset();
            // The stop path acquires one more texture and moves it to the
            // colour-write layout without presenting it.
            EXPECT_EQ(p.log.count("present"), 1u);
            EXPECT_EQ(p.log.count("acquireTexture"), 2u);
            const std::vector<test_support::RenderCall> barriers = p.log.named("barriers");
            // The check must stop the test when no barrier was recorded, because back() on an
            // empty list is undefined.
            ASSERT_FALSE(barriers.empty());
            const std::string& last = barriers.back().args;
            EXPECT_EQ(last.substr(last.size() - 2), ":3") << last;
        },
        std::chrono::seconds(30));
}

// The workload thread's per-workload steps run on the test's thread, with a
// clock the test controls.
struct FramesOnly : Pipeline {
    // The clock hook is a lambda without captures, so the clock and its step are static and shared
    // by all instances.
    static inline int64_t clock = 0;
    static inline int64_t clockStep = 0;

    FramesOnly() {
        WorkloadQueue& q = *workloadQueue;
        q.context = workloadContext();
        q.rspProcessor = std::make_unique<RSPProcessor>(&device);
        q.rspWorldProcessor = std::make_unique<RSPWorldProcessor>(&device);
        q.framebufferRenderer = std::make_unique<FramebufferRenderer>(&workloadWorker, true, 1, &library);
        q.framebufferCache = std::make_unique<RenderFramebufferCache>(&device);
        q.setupUploadBatches(&device);
        // Every new fixture starts with a frozen clock. A test that wants time to pass has to set
        // clockStep after constructing the fixture, or this reset would undo it.
        clock = 0;
        clockStep = 0;
        // Each reading moves the clock on by one step before returning it, so elapsed time depends
        // on the number of readings and not on the machine.
        q.nowNanoseconds = [] { return clock += clockStep; };
        q.running = true;
        // Without a pending discard, the only waits left are those for targets that are still to
        // be shown.
        shared.discardRenderTargets = false;
        shared.userConfig.refreshRate = Config::RefreshRate::Display;
        shared.displayRefreshRate = 60;
        shared.framebufferManager.get(ShownAddress, 2, 320, 240).displayed = true;
    }
    ~FramesOnly() { workloadQueue->running = false; }

    // Runs one workload entry to the end on the calling thread. No present thread exists here, so
    // a test must raise presented itself before a run that has to wait for shown frames.
    void run(int32_t index, uint64_t workloadId, uint64_t presentId, uint32_t gameFrameRate) {
        Workload& w = workloadQueue->workloads[index];
        w.workloadId = workloadId;
        w.presentId = presentId;
        w.gameFrameRate = gameFrameRate;
        drawShownPair(w, 1);
        workloadQueue->processFrames(index, 0);
    }
    // The current record changes whenever a new present id arrives, so the reference has to be
    // fetched again after each run.
    SharedResources::FrameRecord& record() { return shared.frameRecords[shared.frameIndex]; }
};

TEST(WorkloadFrames, AnInterpolatedGameFrameFillsItsRecordAndTargets) {
    FramesOnly p;
    p.run(0, 1, 1, 20);
    EXPECT_EQ(p.shared.frameIndex, 1u) << "a new present id starts the other record";
    // Display rate 60 over game rate 20 gives three frames. One goes to the framebuffer's own
    // target, which leaves two for the produced count and two interpolated targets.
    EXPECT_EQ(p.record().frameCount, 3u);
    EXPECT_EQ(p.record().produced, 2u) << "the first frame draws into the framebuffer's own target";
    EXPECT_FALSE(p.record().done);
    EXPECT_EQ(p.shared.interpolatedTargets.size(), 2u);
    EXPECT_EQ(p.workloadQueue->processedWorkloadId, 1u);
    EXPECT_EQ(p.shared.gameFrameRate, 20u);
    EXPECT_EQ(p.shared.targetPresentRate, 60u);
    EXPECT_EQ(p.workloadQueue->planner.gameTicks, p.workloadQueue->planner.targetTicks);
    EXPECT_TRUE(p.shared.renderTargetManager.overrides.empty()) << "the override ends with its frame";

    // The same present id keeps the record, which the present thread has not started on.
    p.run(1, 2, 1, 20);
    EXPECT_EQ(p.shared.frameIndex, 1u);
    EXPECT_EQ(p.record().produced, 2u);

    // A new present id, with the previous record fully shown: no wait, not behind.
    p.shared.frameRecords[1].presented = 2;
    p.run(2, 3, 2, 20);
    EXPECT_EQ(p.shared.frameIndex, 0u);
    EXPECT_FALSE(p.workloadQueue->planner.fellBehind);
}

TEST(WorkloadFrames, WaitingForAShownTargetMeansFallingBehind) {
    FramesOnly p;
    p.run(0, 1, 1, 20);
    // The target is shown only once the workload thread has found it still
    // on screen: it notes that under the frame mutex and releases the mutex
    // only by waiting. A thread that never notes it is presented to after a
    // deadline, so the check below fails instead of the test hanging.
    std::thread present([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(p.shared.frameMutex);
                // The flag is read under frameMutex, the mutex the workload thread holds when it
                // sets it. Raising presented to 2, the number of frames produced, ends that
                // thread's wait.
                if (p.workloadQueue->planner.fellBehind || std::chrono::steady_clock::now() > deadline) {
                    p.shared.frameRecords[1].presented = 2;
                    break;
                }
            }
            std::this_thread::yield();
        }
        p.shared.frameCondition.notify_all();
    });
    p.run(1, 2, 2, 20);
    present.join();
    EXPECT_TRUE(p.workloadQueue->planner.fellBehind);
    // The second run filled record 0. Marking it as shown lets the third run go ahead without
    // waiting, so its shorter plan comes only from the earlier delay.
    p.shared.frameRecords[0].presented = 2;
    p.run(2, 3, 3, 20);
    EXPECT_EQ(p.record().frameCount, 2u) << "the next game frame plans one frame fewer";
}

TEST(WorkloadFrames, LateFramesAreDroppedAndANewerWorkloadEndsTheRest) {
    {
        FramesOnly p;
        // At 60 Hz a presented frame lasts about 16.7 ms, so a 30 ms step makes each interpolated
        // frame late by the time it is checked.
        FramesOnly::clockStep = 30000000;  // every reading 30 ms later: past every frame's share
        p.run(0, 1, 1, 20);
        EXPECT_EQ(p.record().produced, 0u);
        // The done flag tells the present thread not to wait for the dropped frames. The planner's
        // counters still have to advance for them, or the next game frame would plan too many.
        EXPECT_TRUE(p.record().done);
        EXPECT_EQ(p.workloadQueue->processedWorkloadId, 1u) << "frame 0 is never dropped";
        EXPECT_EQ(p.workloadQueue->planner.gameTicks, p.workloadQueue->planner.targetTicks);
    }
    {
        FramesOnly p;
        // The gap between the cursors signals waiting work. The clock is frozen again in this
        // fixture, so lateness cannot be the reason for stopping. Of three planned frames, the
        // first and one interpolated frame are drawn and the last is dropped.
        p.workloadQueue->processCursor = 1;
        p.workloadQueue->writeCursor = 2;  // a newer workload waits
        p.run(0, 1, 1, 20);
        EXPECT_EQ(p.record().produced, 1u);
        EXPECT_TRUE(p.record().done);
        EXPECT_EQ(p.workloadQueue->planner.gameTicks, p.workloadQueue->planner.targetTicks);
    }
}

TEST(WorkloadFrames, OneFramePerWorkloadWithoutATargetRate) {
    FramesOnly p;
    // Following the original rate sets the target rate to 0, which allows a single frame. That
    // frame draws into the framebuffer's own target, so nothing counts as produced and no
    // interpolated target is created.
    p.shared.userConfig.refreshRate = Config::RefreshRate::Original;
    p.run(0, 1, 1, 0);
    EXPECT_EQ(p.record().frameCount, 1u);
    EXPECT_EQ(p.record().produced, 0u);
    EXPECT_TRUE(p.shared.interpolatedTargets.empty());
    EXPECT_EQ(p.shared.targetPresentRate, 0u);
}

TEST(WorkloadProcessing, PairValuesFollowTheHighResolutionRuleAndTheTarget) {
    FramesOnly p;
    WorkloadQueue& q = *p.workloadQueue;
    Workload& w = q.workloads[0];
    w.fbPairs.resize(1);
    FramebufferPair& pair = w.fbPairs[0];
    pair.reset();
    pair.colorAddress = ShownAddress;
    pair.colorSiz = 2;
    pair.colorWidth = 320;
    // Tall pairs are drawn at half scale: 480 lines at scale 3 become 1.5, and the downsampling of
    // 2 drops to 1 with it. At 360 lines, scale 2 becomes 1 and a downsampling of 1 stays 1. A
    // scale of 1.5 is left alone, since half of it would fall below 1, and 240 lines are not tall
    // enough for the rule.
    struct Case {
        float scale;
        uint32_t downsample;
        int32_t lines;
        float expectedScale;
        uint32_t expectedDownsample;
    } cases[] = {{3.0f, 2, 480, 1.5f, 1}, {1.5f, 2, 480, 1.5f, 2}, {3.0f, 4, 240, 3.0f, 4}, {2.0f, 1, 360, 1.0f, 1}};
    for (const Case& c : cases) {
        q.renderSettings.resolutionScale[0] = c.scale;
        q.renderSettings.resolutionScale[1] = c.scale;
        q.renderSettings.downsampleMultiplier = c.downsample;
        pair.drawRect = FixedRect(0, 0, 320 * 4, c.lines * 4);
        WorkloadQueue::PairValues values;
        // The test must stop if this fails, because the values read next, above all the colour
        // target pointer, are only meaningful after a successful preparation.
        ASSERT_TRUE(q.prepareFramebufferPair(w, 0, WorkloadQueue::FrameTarget(), values));
        ASSERT_NE(values.colorTarget, nullptr);
        EXPECT_FLOAT_EQ(values.colorTarget->resolutionScale.y, c.expectedScale) << c.scale << " " << c.lines;
        EXPECT_EQ(values.colorTarget->downsampleMultiplier, c.expectedDownsample) << c.scale << " " << c.lines;
        EXPECT_EQ(values.depthTarget, nullptr);
        EXPECT_EQ(values.fbHeight, uint32_t(c.lines));
    }

    // The interpolation target stands in for the colour target and keys its own framebuffers.
    RenderTarget interpolated(ShownAddress, RenderTarget::UsageColor, RenderMultisampling(), false);
    WorkloadQueue::FrameTarget frame;
    frame.target = &interpolated;
    frame.targetNumber = 2;
    // The key repeats the pair's own address, width, pixel size and usage, so the ordinary lookup
    // for the colour target finds the interpolated one instead.
    p.shared.renderTargetManager.setOverride({ShownAddress, 320, 2, RenderTarget::UsageColor}, &interpolated);
    WorkloadQueue::PairValues values;
    ASSERT_TRUE(q.prepareFramebufferPair(w, 0, frame, values));
    EXPECT_EQ(values.colorTarget, &interpolated);
    // The target number becomes part of the framebuffer key. Without it, interpolated targets that
    // share one address would also share a cached framebuffer.
    EXPECT_EQ(values.framebufferKey.discriminator, 2u);
    // The override points to a local object and would also affect the preparations below, so it is
    // removed as soon as the check is done.
    p.shared.renderTargetManager.removeOverride({ShownAddress, 320, 2, RenderTarget::UsageColor});

    // A pair drawing into the next pair's depth image has no colour target.
    pair.colorIsDepth = true;
    ASSERT_TRUE(q.prepareFramebufferPair(w, 0, WorkloadQueue::FrameTarget(), values));
    EXPECT_EQ(values.colorTarget, nullptr);
    ASSERT_NE(values.depthTarget, nullptr);
    // The colour address moves into the depth half of the key and the colour half stays empty, so
    // the draws land in the depth image itself.
    EXPECT_EQ(values.framebufferKey.depthKey.address, ShownAddress);
    EXPECT_TRUE(values.framebufferKey.colorKey.isEmpty());

    // An empty rectangle means there is nothing to render, and the false result tells the caller
    // to pass over the pair.
    pair.drawRect = FixedRect();
    EXPECT_FALSE(q.prepareFramebufferPair(w, 0, WorkloadQueue::FrameTarget(), values)) << "a pair that drew nothing";
}

}  // namespace
