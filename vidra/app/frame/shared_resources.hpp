#pragma once
// The one object through which the Gfx, workload and present threads exchange
// configuration and per-frame results. Users lock the mutexes and read or
// write the members directly.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "app/core/configuration.hpp"
#include "framebuffers/framebuffers.hpp"

namespace Vidra {

// FNV-1a over the four bytes of a 32-bit RDRAM address.
struct AddressHash {
    size_t operator()(uint32_t address) const {
        uint64_t hash = 0xCBF29CE484222325ull;
        for (int i = 0; i < 4; i++) {
            hash = (hash ^ ((address >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
        }
        return size_t(hash);
    }
};

struct SharedResources {
    // Hand-over of interpolated frames between the workload and present threads.
    struct FrameRecord {
        uint32_t presented = 0;  // frames the present thread has shown
        uint32_t produced = 0;   // frames the workload thread has rendered
        uint32_t frameCount = 0; // frames planned for the record's workload
        bool done = false;       // no more frames will be produced
    };

    // Guarded by configurationMutex; the three sizes and rates are also read
    // without it by the port's context, so they are atomic.
    std::atomic<uint32_t> swapChainWidth{0};
    std::atomic<uint32_t> swapChainHeight{0};
    std::atomic<uint32_t> displayRefreshRate{0};
    float resolutionScale[2] = {1.0f, 1.0f};  // x includes the aspect widening
    uint32_t targetPresentRate = 0;
    UserConfiguration userConfig;
    EnhancementConfiguration enhancementConfig;
    EmulatorConfiguration emulatorConfig;
    bool swapChainSizeChanged = false;
    bool userConfigChanged = true;
    bool discardRenderTargets = true;
    bool userConfigApplied = false;
    std::mutex configurationMutex;

    FramebufferManager framebufferManager;
    RenderTargetManager renderTargetManager;

    // Guards the interpolation lists and the dropping of shared render targets.
    std::mutex interpolationMutex;
    uint32_t gameFrameRate = 0;  // guarded by configurationMutex; 0 = unknown
    std::vector<uint32_t> interpolationFramebuffers;
    std::unordered_set<uint32_t, AddressHash> interpolationFramebufferSet;
    std::vector<std::unique_ptr<RenderTarget>> interpolatedTargets;  // the vector itself under frameMutex

    FrameRecord frameRecords[2];
    uint32_t frameIndex = 0;
    std::mutex frameMutex;
    std::condition_variable frameCondition;

    // Held while a workload renders into the shared targets, and while the
    // present thread reads a shared target that is not interpolated.
    std::mutex targetMutex;

    SharedResources() = default;
    SharedResources(const SharedResources&) = delete;
    SharedResources& operator=(const SharedResources&) = delete;
};

}  // namespace Vidra
