// The Application after set-up: display lists and screen updates from the Gfx
// Thread, configuration updates, and the window's input for the inspector and
// the developer hotkeys.

#include <cstdio>

#include "app/application/application.hpp"
#include "app/frame/frame_queues.hpp"
#include "app/frame/shared_resources.hpp"
#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"
#include "shaders/raster_shader_uber.hpp"
#include "shaders/shader_cache.hpp"
#include "shaders/shader_library.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

// Runs the Application's per-frame work around three locks. Display lists go to the interpreter,
// or are answered with interrupts alone while the debugger is paused, and a screen update hands
// the state a masked copy of the VI registers. Configuration changes are published under
// configurationMutex with userConfigApplied cleared, and a requested save waits in
// processDisplayLists until that flag is set again. Window events enter through sdlEventFilter
// under listenerMutex, go first to the inspector under inspectorMutex, and only then to the
// hotkeys. A multisampling change drains both queues before it rebuilds anything.
void Application::processDisplayLists(uint8_t* rdram, uint32_t dlStartAddress, uint32_t dlEndAddress, bool isHLE) {
    if (state->debugger.paused) {
        // The debugger holds the frame: the game still sees its task end.
        state->dpInterrupt();
        if (isHLE) {
            state->spInterrupt();
        }
    } else if (isHLE) {
        displayListTimer.logAndRestart();
        interpreter->processDisplayLists(dlStartAddress, reinterpret_cast<const DisplayList*>(rdram + dlStartAddress));
        state->spInterrupt();
    } else {
        // A zero end address becomes a null end pointer, so the interpreter gets no limit for the
        // list.
        const DisplayList* end =
            dlEndAddress != 0 ? reinterpret_cast<const DisplayList*>(rdram + dlEndAddress) : nullptr;
        interpreter->processRDPLists(dlStartAddress, reinterpret_cast<const DisplayList*>(rdram + dlStartAddress),
                                     end);
    }

    // An inspector edit is saved only once the workload thread applied it.
    if (state->configSaveRequested) {
        bool applied = false;
        {
            // The lock covers only the read of the flag, so saving does not hold up other users of
            // the shared configuration.
            std::lock_guard<std::mutex> lock(sharedResources->configurationMutex);
            applied = sharedResources->userConfigApplied;
        }
        // While the flag is still false the request stays set, and the next display list tries
        // again.
        if (applied) {
            saveConfiguration();
            state->configSaveRequested = false;
        }
    }
}

// Reads each register once through its mask and then assigns by position, so core.viRegs, VIMasks
// and the assignments below must keep the same order: index 1 is origin in all three, index 13 is
// yScale.
VI Application::viSnapshot() const {
    uint32_t values[VI::RegisterCount];
    for (uint32_t i = 0; i < VI::RegisterCount; i++) {
        values[i] = *core.viRegs[i] & VIMasks[i];
    }
    VI vi;
    vi.status = values[0];
    vi.origin = values[1];
    vi.width = values[2];
    vi.intr = values[3];
    vi.current = values[4];
    vi.burst = values[5];
    vi.vSync = values[6];
    vi.hSync = values[7];
    vi.leap = values[8];
    vi.hStart = values[9];
    vi.vStart = values[10];
    vi.vBurst = values[11];
    vi.xScale = values[12];
    vi.yScale = values[13];
    return vi;
}

void Application::updateScreen() {
    // Repeated on each update because the filter can only go in once a window and a filtering
    // listener are known; after it is installed the call returns at once.
    appWindow->sdlEventFilterSetup();
    screenUpdateTimer.logAndRestart();
    state->updateScreen(viSnapshot(), false);
}

// Rebuilds what depends on the sample count. Without sample locations it reports the requested
// count with 1 beside it and leaves shaders and targets as they are.
void Application::updateMultisampling() {
    const bool sampleLocations = device->getCapabilities().sampleLocations;
    if (!sampleLocations) {
        reportAntialiasing(userConfig.msaaSampleCount(), 1);
        return;
    }

    // Both queues must be empty first: the steps below destroy shaders and render targets that
    // queued work may still use.
    workloadQueue->waitForWorkloadId(state->workloadId);
    presentQueue->waitForPresentId(state->presentId);
    workloadQueue->waitForIdle();
    presentQueue->waitForIdle();

    // Compilation is stopped before the cache is cleared, so no job can add a shader for the old
    // sample count afterwards.
    shaderCache->cancelAndWait();
    shaderCache->clear();

    const RenderMultisampling multisampling(userConfig.msaaSampleCount(), sampleLocations);
    // The library comes before the cache, which is set up from it with the same multisampling
    // value.
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
    shaderCache->setup(device.get(), renderInterface->getCapabilities().shaderFormat, shaderLibrary.get(),
                       multisampling);

    {
        // A present thread waiting for interpolated frames must not wait on.
        std::lock_guard<std::mutex> lock(sharedResources->frameMutex);
        sharedResources->frameRecords[0].done = true;
        sharedResources->frameRecords[1].done = true;
    }
    // Notified after frameMutex is released, so a woken thread can take the mutex straight away
    // and find both records done.
    sharedResources->frameCondition.notify_all();
    sharedResources->renderTargetManager.destroyAll();
    sharedResources->renderTargetManager.setMultisampling(multisampling);

    workloadQueue->updateMultisampling();
    state->updateMultisampling();

    // Waits for the uber shader's pipelines, if there is one, before returning.
    if (RasterShaderUber* uber = shaderCache->getUberShader()) {
        uber->waitForPipelines();
    }
}

// The copy and its three flags change under one lock, so a reader holding the mutex cannot see the
// new settings together with an old userConfigApplied.
void Application::updateUserConfig() {
    std::lock_guard<std::mutex> lock(sharedResources->configurationMutex);
    sharedResources->userConfig = userConfig;
    sharedResources->userConfigChanged = true;
    sharedResources->discardRenderTargets = true;
    sharedResources->userConfigApplied = false;
}

void Application::updateEnhancementConfig() {
    std::lock_guard<std::mutex> lock(sharedResources->configurationMutex);
    sharedResources->enhancementConfig = enhancementConfig;
}

void Application::setFullScreen(bool fullScreen) { appWindow->setFullScreen(fullScreen); }

bool Application::filtersInput() { return userConfig.developerMode; }

bool Application::sdlEventFilter(const SDL_Event* event) {
    // Held for the whole event, so code that sets ended under this mutex knows that no event is
    // still being handled once it has the lock.
    std::lock_guard<std::mutex> lock(listenerMutex);
    if (ended) {
        return false;
    }
    if (userConfig.developerMode && presentQueue != nullptr && state != nullptr && !FileDialog::isOpen) {
        // Taken while listenerMutex is held. Code that already holds inspectorMutex must not wait
        // for listenerMutex, or the two threads block each other.
        std::lock_guard<std::recursive_mutex> inspectorLock(presentQueue->inspectorMutex);
        Inspector* inspector = presentQueue->inspector.get();
        if (inspector != nullptr && inspector->handleSdlEvent(event)) {
            return true;
        }
    }
    if (event->type == KeyDown) {
        const int32_t scancode = event->key.keysym.scancode;
        // The hotkeys are one contiguous scancode range, and the offset in it is the action: the
        // first key gives 0, the third gives 2. A key in the range counts as consumed even when
        // its action does nothing.
        if (scancode >= FirstHotkeyScancode && scancode <= LastHotkeyScancode) {
            handleHotkey(uint32_t(scancode - FirstHotkeyScancode));
            return true;
        }
    }
    return false;
}

void Application::handleHotkey(uint32_t action) {
    switch (action) {
    case 0: {
        if (!userConfig.developerMode) {
            fputs("Inspector is not available: developer mode is not enabled in the configuration.\n", stdout);
            fflush(stdout);
            return;
        }
        if (presentQueue == nullptr) {
            return;
        }
        // sdlEventFilter uses the inspector's raw pointer under this mutex, so the inspector
        // cannot be destroyed in the middle of an event.
        std::lock_guard<std::recursive_mutex> lock(presentQueue->inspectorMutex);
        if (presentQueue->inspector != nullptr) {
            presentQueue->inspector.reset();
        } else {
            SDL_Window* sdlWindow = appWindow != nullptr ? appWindow->window.sdlWindow : nullptr;
            auto inspector = std::make_unique<Inspector>(device.get(), swapChain.get(), createdGraphicsAPI, sdlWindow);
            if (!paths.isEmpty()) {
                inspector->setIniPath(paths.imguiPath);
            }
            presentQueue->inspector = std::move(inspector);
            inspectorJustOpened = true;
        }
        break;
    }
    case 1: break;
    case 2:
        if (presentQueue != nullptr) {
            bool expected = presentQueue->forceRDRAMOutput.load();
            // A failed exchange reloads expected, so the retry flips the value another thread has
            // just stored and no toggle is lost.
            while (!presentQueue->forceRDRAMOutput.compare_exchange_weak(expected, !expected)) {
            }
        }
        break;
    case 3:
        if (textureCache != nullptr) {
            std::lock_guard<std::mutex> lock(textureCache->tableMutex);
            textureCache->textureTable.replacementsEnabled = !textureCache->textureTable.replacementsEnabled;
        }
        break;
    default: break;
    }
}

}  // namespace Vidra
