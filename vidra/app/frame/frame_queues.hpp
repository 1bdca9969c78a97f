#pragma once
// The rings that carry recorded frames to the "Vidra Workload" thread and VI
// updates to the "Vidra Present" thread, with both threads. The display-list
// thread fills the slot at writeCursor and advances; each consumer takes slots
// at its own cursor and frees them by moving readCursor on. The two threads
// hand work to each other through ids and through the shared frame records.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "app/core/configuration.hpp"
#include "app/core/timing.hpp"
#include "app/frame/interpolation.hpp"
#include "app/frame/workload.hpp"
#include "framebuffers/framebuffer_renderer.hpp"
#include "framebuffers/framebuffers.hpp"
#include "framebuffers/game_frame.hpp"
#include "inspector/inspector.hpp"
#include "framebuffers/rsp_processor.hpp"
#include "gbi/vi.hpp"
#include "shaders/vi_renderer.hpp"

namespace Vidra {

class ApplicationWindow;
class PresentQueue;
struct SharedResources;
class ShaderCache;
class TextureCache;
struct ShaderLibrary;

// How many presented frames one game frame becomes, counted in ticks of
// 1 / (targetPresentRate x gameFrameRate) seconds: targetTicks (A) grows by
// the target rate per interpolated game frame, gameTicks (B) by the game rate
// per presented or dropped frame.
struct FramePlanner {
    struct Plan {
        uint32_t frameCount = 1;
        bool interpolating = false;
        float frameDuration = 1.0f / 30.0f;  // seconds of one presented frame
    };
    struct Weights {
        float prevFrameWeight = 0.0f;
        float curFrameWeight = 1.0f;
    };

    int64_t targetTicks = 0;
    int64_t gameTicks = 0;
    uint32_t lastGameFrameRate = 0;
    uint32_t lastTargetPresentRate = 0;
    bool fellBehind = false;
    // The rates of the last plan.
    uint32_t targetPresentRate = 0;
    uint32_t gameFrameRate = 0;

    // One frame without interpolation when the target rate is 0; ticks kept.
    static Plan single(uint32_t gameFrameRate);
    // For a target rate above 0. wantsInterpolation: the workload is not held
    // and has a displayed framebuffer to interpolate.
    Plan plan(uint32_t targetPresentRate, uint32_t gameFrameRate, bool wantsInterpolation);
    // The weights of the next presented frame, which it then counts as presented.
    Weights nextWeights();
    // A presented frame dropped to keep up.
    void dropFrame() { gameTicks += gameFrameRate; }
    // The rest of a game frame abandoned for a newer one.
    void abandonFrames(uint32_t count) { gameTicks += int64_t(count) * gameFrameRate; }
};

class WorkloadQueue {
public:
    static constexpr int32_t SlotCount = 4;

    struct Context {
        RenderDevice* device = nullptr;
        RenderWorker* worker = nullptr;  // "Workload Graphics", shared with the idle thread under workerMutex
        // The Application's uploaders 4, 5 and 6: the second serves frame
        // matching, the third the GPU tiles; the first is carried only.
        BufferUploader* bufferUploaders[3] = {};
        PresentQueue* presentQueue = nullptr;
        SharedResources* sharedResources = nullptr;
        ShaderCache* shaderCache = nullptr;
        TextureCache* textureCache = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        int32_t graphicsAPI = 4;
    };

    struct RenderSettings {
        float resolutionScale[2] = {1.0f, 1.0f};  // x includes the aspect widening
        uint32_t downsampleMultiplier = 1;
        float nativeAspectRatio = 4.0f / 3.0f;
        float aspectRatio = 4.0f / 3.0f;
        float aspectRatioScale = 1.0f;
        float extendedAspectPercentage = 0.0f;
        uint32_t targetPresentRate = 0;  // 0: one present per game frame
        bool rectFixLRWithScissor = false;
        bool ditherNoise = false;
        bool ditherNoiseNegative = false;
    };

    // What one rendered frame is drawn with and into.
    struct FrameTarget {
        float curFrameWeight = 1.0f;
        float prevFrameWeight = 0.0f;
        float frameDuration = 0.0f;
        RenderTargetKey presentKey;
        int32_t presentPairIndex = -1;
        RenderTarget* target = nullptr;
        uint32_t targetNumber = 0;
        bool matchUploaded = false;
        bool tilesNeedInterpolation = false;
    };

    // The working values of one framebuffer pair.
    struct PairValues {
        float2 scale;
        Framebuffer* colorFramebuffer = nullptr;
        Framebuffer* depthFramebuffer = nullptr;
        uint32_t fbWidth = 0;
        uint32_t fbHeight = 0;
        RenderFramebufferKey framebufferKey;
        RenderTarget* colorTarget = nullptr;
        RenderTarget* depthTarget = nullptr;
        uint32_t scaledWidth = 0;
        uint32_t scaledHeight = 0;
        int32_t misalignX = 0;
        uint32_t targetWidth = 0;
        uint32_t targetHeight = 0;
    };

    Context context;
    Workload workloads[SlotCount];
    // The producer can fill slots 0, 1 and 2 before it waits for the first to be freed.
    int32_t processCursor = 0;
    int32_t writeCursor = 0;
    int32_t readCursor = 3;
    std::mutex cursorMutex;
    std::condition_variable cursorChanged;
    // Signalled when the consumer frees a slot by moving readCursor on.
    std::condition_variable slotFreed;
    uint64_t processedWorkloadId = 0;
    uint64_t lastPresentId = 0;
    // The id a waitForWorkloadId caller waits for, 0 while none waits.
    uint64_t awaitedWorkloadId = 0;
    std::mutex processedIdMutex;
    std::condition_variable processedIdChanged;
    std::thread workloadThread;
    std::thread idleThread;
    bool idleRequested = false;
    std::mutex idleMutex;
    std::condition_variable idleChanged;
    std::mutex workerMutex;
    std::mutex processingMutex;
    std::atomic<bool> running{false};
    std::atomic<bool> ubershadersOnly{false};
    std::atomic<bool> ubershadersVisible{false};
    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    std::unique_ptr<RenderFramebufferCache> framebufferCache;
    // Uploads of the blended tile records, world transforms and projections
    // of a present; each batch has its own uploader so the three copy at once.
    BufferUploadBatch tileBatch;
    BufferUploadBatch transformBatch;
    BufferUploadBatch projectionBatch;
    std::unique_ptr<RSPProcessor> rspProcessor;
    std::unique_ptr<RSPWorldProcessor> rspWorldProcessor;
    std::unique_ptr<RenderTarget> spareDepthTarget;
    FramebufferChangePool changePool;
    ProfilingTimer rendererTimer{120};
    ProfilingTimer matchingTimer{120};
    ProfilingTimer workloadTimer{120};
    GameFrame gameFrames[2];
    uint32_t previousFrameIndex = 1;
    uint32_t currentFrameIndex = 0;
    // The workload thread's own state, from its start to its end.
    RenderSettings renderSettings;
    FramePlanner planner;
    // The clock frame budgets are measured with; tests give their own.
    int64_t (*nowNanoseconds)() = steadyNowNanoseconds;

    WorkloadQueue();
    ~WorkloadQueue();
    WorkloadQueue(const WorkloadQueue&) = delete;
    WorkloadQueue& operator=(const WorkloadQueue&) = delete;

    void setup(const Context& context);

    Workload& currentWorkload() { return workloads[writeCursor]; }
    // Publishes the slot at writeCursor; waits while the next slot is not yet freed.
    void advanceToNextWorkload();
    void repeatLastWorkload();
    int32_t lastWorkloadIndex() const;
    // Returns once the consumer is between workloads.
    void waitForIdle();
    // Returns at once when the queue is not running.
    void waitForWorkloadId(uint64_t id);
    // The consumer's side: publishes the id of the workload it rendered.
    void publishProcessedWorkloadId(uint64_t id);

    // Gives the three batches their uploaders on device.
    void setupUploadBatches(RenderDevice* device);
    void updateMultisampling();

    // The render settings the configuration and swap chain ask for.
    static RenderSettings computeRenderSettings(const UserConfiguration& userConfig,
                                                const EnhancementConfiguration& enhancementConfig,
                                                const EmulatorConfiguration& emulatorConfig, uint32_t swapChainWidth,
                                                uint32_t swapChainHeight, uint32_t displayRefreshRate);
    // Per pair, how many draws may become records when the debugger limits the
    // frame to viewDrawCallIndex + 1 draws (to drawCallCount with a negative index).
    static std::vector<uint32_t> drawBudgets(const std::vector<uint32_t>& pairDrawCounts, int32_t viewDrawCallIndex,
                                             uint32_t drawCallCount);

    // workloadId: the workload the settings are made for.
    void updateRenderSettings(uint64_t workloadId);
    // Plans and renders the presented frames of one workload, then completes its frame record.
    void processFrames(int32_t workloadIndex, int64_t takenTimeNs);
    void processWorkload(const Workload::DebuggerView& debuggerView, const FrameTarget& frame);
    bool prepareFramebufferPair(const Workload& workload, uint32_t pairIndex, const FrameTarget& frame,
                                PairValues& values);

private:
    void workloadLoop();
    void idleLoop();

    // Scratch of processWorkload, kept between workloads.
    std::unordered_set<RenderTarget*> resizedTargets;
    std::vector<std::pair<RenderTarget*, RenderTarget*>> targetPairs;
    std::vector<BufferUploader*> uploaders;
};

struct PresentSlot {
    VI vi;
    std::vector<uint8_t> rdramImage;
    std::vector<FramebufferOperation> framebufferOperations;
    int32_t overrideAddress = 0;
    bool overrideValid = false;
    bool paused = false;
    uint64_t presentId = 0;
    uint64_t workloadId = 0;
};

class PresentQueue {
public:
    static constexpr int32_t SlotCount = 4;
    static constexpr uint32_t NvidiaVendorId = 0x10DE;

    struct Context {
        ApplicationWindow* window = nullptr;
        RenderDevice* device = nullptr;
        RenderSwapChain* swapChain = nullptr;
        RenderWorker* presentWorker = nullptr;
        WorkloadQueue* workloadQueue = nullptr;
        SharedResources* sharedResources = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        int32_t graphicsAPI = 4;
    };

    Context context;
    PresentSlot slots[SlotCount];
    int32_t presentCursor = 0;
    int32_t writeCursor = 0;
    int32_t readCursor = 0;
    std::mutex cursorMutex;
    std::condition_variable cursorChanged;
    // Signalled when the consumer frees a slot by moving readCursor on.
    std::condition_variable slotFreed;
    uint64_t presentedId = 0;
    std::mutex presentedIdMutex;
    std::condition_variable presentedIdChanged;
    std::thread thread;
    std::mutex presentMutex;
    std::atomic<bool> running{false};
    std::recursive_mutex inspectorMutex;
    std::mutex framebufferChangeMutex;
    Framebuffer presentFramebuffer;
    FramebufferChangePool rdramChangePool;
    FramebufferChangePool framebufferChangePool;
    // Debug switches flipped by hotkeys; bit 0 holds presents back from the full sync.
    uint8_t debugToggles = 0;
    static constexpr uint8_t DebugToggleNoEarlyPresent = 0x01;
    std::atomic<bool> forceRDRAMOutput{false};
    std::vector<std::unique_ptr<RenderFramebuffer>> swapChainFramebuffers;
    std::unique_ptr<RenderCommandSemaphore> acquireSemaphore;
    std::unique_ptr<RenderCommandSemaphore> drawSemaphore;
    std::unique_ptr<VIRenderer> viRenderer;
    std::unique_ptr<Inspector> inspector;
    ProfilingTimer presentTimer{120};
    int64_t lastPresentTime = 0;
    VIHistory viHistory;
    bool usePresentWait = false;
    // The clock and the sleep presents are paced with; tests give their own.
    int64_t (*nowNanoseconds)() = steadyNowNanoseconds;
    void (*sleepUntilNanoseconds)(int64_t deadlineNs) = &PresentQueue::sleepUntil;

    PresentQueue() = default;
    ~PresentQueue();
    PresentQueue(const PresentQueue&) = delete;
    PresentQueue& operator=(const PresentQueue&) = delete;

    void setup(const Context& context);

    void advanceToNextPresent();
    void repeatLastPresent();
    int32_t lastPresentIndex() const;
    void waitForIdle();
    void waitForPresentId(uint64_t id);
    void publishPresentedId(uint64_t id);

    // Present wait is left off for Vulkan on that vendor's devices when more
    // than one monitor is attached.
    static bool presentWaitUsable(bool supported, int32_t graphicsAPI, uint32_t vendorId, int monitorCount);
    void present(PresentSlot& slot, bool& swapChainValid);

private:
    static void sleepUntil(int64_t deadlineNs) { preciseSleepUntil(deadlineNs); }
    void presentLoop();
    void computeUsePresentWait();
};

}  // namespace Vidra
