// The renderer's state object: construction and set-up, the interrupt line,
// the RDRAM check before a list, the display-list stack and S2DEX draw groups.

#include "gbi/interpreter/state.hpp"

#include "app/core/configuration.hpp"
#include "app/core/render_worker.hpp"
#include "framebuffers/framebuffer_renderer.hpp"
#include "framebuffers/rsp_processor.hpp"
#include "gbi/interpreter/interpreter.hpp"

namespace Vidra {

// Holds the renderer's shared state, built in two steps: the constructor needs only guest memory
// and the interrupt register, while setup makes the objects that depend on the device. Changes to
// guest memory and finished S2D groups are recorded in the current workload, which comes from the
// queue or, without one, from a workload owned here. S2D groups are bracketed by flushes, so that
// draws gathered before a boundary stay on their side of it.
State::State(uint8_t* rdram, uint32_t* miInterruptRegister, std::function<void()> checkInterrupts,
             uint64_t rdramSize)
    : rdram(rdram),
      miInterruptRegister(miInterruptRegister),
      checkInterrupts(std::move(checkInterrupts)),
      rdramSize(rdramSize) {
    // The parameters hide the members of the same name in this body, and checkInterrupts has
    // already been moved from; code added here has to reach the callback through
    // this->checkInterrupts.
    framebufferManager.rdramSize = rdramSize;
    rsp = std::make_unique<RSP>(this);
    rdp = std::make_unique<RDP>(this);
    rsp->reset();
    rdp->reset();
    drawCall = DrawCall{};
    drawCall.minWorldIndex = NoWorldIndex;
    drawCall.rectLeftOrigin = drawCall.rectRightOrigin = RDPOrigin::None;
    drawCall.scissorLeftOrigin = drawCall.scissorRightOrigin = RDPOrigin::None;
}

// Releasing by hand sets an order that does not depend on how the members are declared: the
// objects from setup go first, then rdp and rsp, which hold work tied to this State. Resetting a
// pointer that setup never filled does nothing.
State::~State() {
    rspProcessor.reset();
    framebufferCache.reset();
    framebufferRenderer.reset();
    rdp.reset();
    rsp.reset();
}

void State::setup(const ApplicationContext& newContext) {
    // Stored first, because everything below reads the device, library and configuration from the
    // member.
    context = newContext;
    rspProcessor = std::make_unique<RSPProcessor>(context.device);
    framebufferRenderer =
        std::make_unique<FramebufferRenderer>(context.framebufferGraphicsWorker, false, context.graphicsAPI,
                                              context.shaderLibrary);
    framebufferCache = std::make_unique<RenderFramebufferCache>(context.device);

    // The shaders and the shared targets are made for this same description,
    // which is single-sampled on a device without programmable sample
    // positions: the render-to-RAM targets must match their pipelines.
    const uint32_t sampleCount = context.userConfig != nullptr ? context.userConfig->msaaSampleCount() : 1;
    const bool sampleLocations = context.device != nullptr && context.device->getCapabilities().sampleLocations;
    renderTargetManager.setMultisampling(RenderMultisampling(sampleCount, sampleLocations));
    // The targets of the render-to-RAM passes take the colour format the
    // library's pipelines are built for; a mismatch makes every draw of those
    // passes incompatible with its render pass.
    renderTargetManager.setHighPrecisionColor(context.shaderLibrary != nullptr &&
                                              context.shaderLibrary->highPrecisionColor);

    // Uses the count the manager ended up with, not the configured one, so the index agrees with
    // the targets: 1, 2, 4 and 8 samples give 0 to 3.
    switch (renderTargetManager.multisampling.sampleCount) {
    case 1: sampleCountIndex = 0; break;
    case 2: sampleCountIndex = 1; break;
    case 4: sampleCountIndex = 2; break;
    case 8: sampleCountIndex = 3; break;
    default: break;
    }
}

// The bit is raised before the callback runs, so the callback can see it. The OR keeps other
// pending interrupts, and the test is needed because calling an empty std::function throws.
void State::dpInterrupt() {
    *miInterruptRegister |= MIInterruptDP;
    if (checkInterrupts) {
        checkInterrupts();
    }
}

void State::spInterrupt() {
    *miInterruptRegister |= MIInterruptSP;
    if (checkInterrupts) {
        checkInterrupts();
    }
}

Workload& State::currentWorkload() {
    if (context.workloadQueue != nullptr) {
        return context.workloadQueue->currentWorkload();
    }
    // Made on first use and reset only then; later calls return the same object with its contents.
    if (!ownWorkload) {
        ownWorkload = std::make_unique<Workload>();
        ownWorkload->reset();
    }
    return *ownWorkload;
}

// Runs once for each time rdramCheckPending is raised; the flag is cleared at the end.
void State::checkRDRAMChanges() {
    if (!rdramCheckPending) {
        return;
    }
    Workload& workload = currentWorkload();
    const uint32_t pairIndex = workload.currentFramebufferPairIndex();
    framebufferManager.storeRDRAMCopies(workload.rdramCopies, rdram, pairIndex);
    modifiedFramebuffers.clear();
    framebufferManager.findModifiedFramebuffers(rdram, modifiedFramebuffers, true);
    if (!modifiedFramebuffers.empty()) {
        RenderWorkerScope scope(context.framebufferGraphicsWorker);
        framebufferManager.uploadRDRAMChanges(context.framebufferGraphicsWorker, modifiedFramebuffers.data(),
                                              modifiedFramebuffers.size(), workload.changePool, rdram, true,
                                              pendingFramebufferOperations, pendingDiscardedFramebuffers,
                                              context.shaderLibrary);
    }
    // Called even if no framebuffer was modified, since the pending list is a member and may
    // already hold entries.
    framebufferManager.discardFramebuffers(pendingDiscardedFramebuffers);
    rdramCheckPending = false;
}

void State::pushReturnAddress(const DisplayList* command) { displayListStack.push_back(command); }

// Returns the latest address pushed, or null when the stack is empty, which tells the caller there
// is no list to go back to.
const DisplayList* State::popReturnAddress() {
    if (displayListStack.empty()) {
        return nullptr;
    }
    const DisplayList* command = displayListStack.back();
    displayListStack.pop_back();
    return command;
}

void State::enableExtendedGBI(uint8_t opcode) {
    if (context.interpreter != nullptr) {
        context.interpreter->extendedOpcode = opcode;
    }
}

// Opcode 0 stands for no extended opcode.
void State::disableExtendedGBI() { enableExtendedGBI(0); }

// A repeated key continues the open group, so several commands can share one. For a new key, the
// flush comes before the count is cleared, so earlier draws are not counted in the new group. The
// open group should be ended first, as its count is not stored here.
void State::beginS2DCommand(uint64_t key) {
    if (key == s2dCommand.key) {
        return;
    }
    flush();
    s2dCommand.drawCallCount = 0;
    s2dCommand.key = key;
}

void State::endS2DCommand() {
    if (s2dCommand.key == 0) {
        return;
    }
    // Flushed before the count is tested, so that draws still waiting can be included. A group
    // without draws is not stored, and clearing the key makes a second end return at once.
    flush();
    if (s2dCommand.drawCallCount > 0) {
        currentWorkload().s2dCommands.push_back(s2dCommand);
    }
    s2dCommand.key = 0;
}

void State::addSunLights(Workload& workload) const {
    if (!sunLightEnabled) {
        return;
    }
    // Both limits apply: with a count of 3 and 5 stored pairs, only the first 3 are visited, and a
    // count beyond the stored size cannot run past the end.
    for (uint32_t p = 0; p < workload.fbPairCount && p < workload.fbPairs.size(); p++) {
        FramebufferPair& pair = workload.fbPairs[p];
        for (uint32_t k = 0; k < pair.projectionCount && k < pair.projections.size(); k++) {
            Projection& projection = pair.projections[k];
            if (projection.type == ProjectionType::Perspective) {
                projection.addLight(projection.lightEstimate.estimateSunLight(sunLightIntensity, sunLightDistance));
            }
        }
    }
}

}  // namespace Vidra
