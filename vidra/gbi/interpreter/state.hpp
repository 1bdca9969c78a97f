#pragma once
// Vidra::State: the display-list side's central object. It binds guest memory
// and the interrupt line to the RSP and RDP halves, the draw call being
// assembled, the display-list stack, the extended settings and the frame
// bookkeeping of the full sync and the screen update.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/timing.hpp"
#include "app/frame/application_context.hpp"
#include "app/frame/frame_queues.hpp"
#include "app/frame/workload.hpp"
#include "framebuffers/framebuffers.hpp"
#include "gbi/draw_records.hpp"
#include "gbi/interpreter/gbi.hpp"
#include "gbi/interpreter/rdp.hpp"
#include "gbi/interpreter/rsp.hpp"
#include "gbi/interpreter/state_records.hpp"
#include "gbi/vi.hpp"

namespace Vidra {

class Inspector;
struct InspectorChanges;

class State {
public:
    static constexpr uint32_t MIInterruptSP = 0x01;
    static constexpr uint32_t MIInterruptDP = 0x20;
    static constexpr uint64_t DefaultRDRAMSize = 0x00800000;

    uint8_t* rdram = nullptr;
    uint32_t* miInterruptRegister = nullptr;
    std::function<void()> checkInterrupts;
    uint32_t rdpHalf1 = 0;
    uint32_t rdpHalf2 = 0;
    std::unique_ptr<RSP> rsp;
    std::unique_ptr<RDP> rdp;
    TextureTracker textureTracker;
    FramebufferManager framebufferManager;
    FramebufferChangePool framebufferChangePool;
    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    RenderTargetManager renderTargetManager;
    std::unique_ptr<RenderFramebufferCache> framebufferCache;
    std::unique_ptr<RSPProcessor> rspProcessor;
    uint64_t frameCounter = 0;
    std::vector<uint64_t> evictedTextureHashes;
    std::unique_ptr<RenderTarget> dummyDepthTarget;
    DrawCall drawCall;
    DrawAttributeSet pendingAttributes{AllDrawAttributes};
    S2DCommandRecord s2dCommand;
    bool drawUsesLights = false;
    std::vector<FramebufferOperation> pendingFramebufferOperations;
    std::vector<uint32_t> pendingDiscardedFramebuffers;
    std::vector<const DisplayList*> displayListStack;
    std::vector<Framebuffer*> modifiedFramebuffers;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    bool rdramCheckPending = true;
    uint32_t lastWorkloadIndex = 0;
    VI vi;
    uint64_t lastScreenHash = 0;
    uint32_t viUpdatesSinceChange = 0;
    VIHistory viHistory;
    DrawCallLibrary drawCallLibrary;
    std::map<std::string, PresetLights> lightPresets;
    std::map<std::string, PresetMaterial> materialPresets;
    DrawCallLibraryEditor drawCallLibraryEditor;
    FreeCamera freeCamera;
    Debugger debugger;
    ProfilingTimer displayListTimer{120};
    ProfilingTimer screenUpdateTimer{120};
    ProfilingTimer viChangedTimer{120};
    std::string dumpTexturesPath;
    bool configSaveRequested = false;
    uint64_t workloadId = 0;
    uint64_t presentId = 0;
    uint32_t readbackCounter = 0;
    uint32_t sampleCountIndex = 0;
    ApplicationContext context;
    uint16_t gameFrameRateOverride = 0xFFFF;
    uint8_t renderToRAMOverride = 0xFF;
    bool vertexTestZActive = false;
    float ditherNoiseStrength = 1.0f;
    // Whether each lit draw feeds its projection's light estimate; nothing
    // switches it on yet.
    bool lightEstimateEnabled = false;
    // The sun each perspective projection may get from its estimated lights
    // at the frame's end. Nothing switches it on yet.
    bool sunLightEnabled = false;
    float sunLightIntensity = 1.5f;
    float sunLightDistance = 25000.0f;
    bool extendedRDRAM = false;
    // Bytes of guest memory at rdram that reads may touch; records beyond it are refused.
    uint64_t rdramSize = DefaultRDRAMSize;

    State(uint8_t* rdram, uint32_t* miInterruptRegister, std::function<void()> checkInterrupts,
          uint64_t rdramSize = DefaultRDRAMSize);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void setup(const ApplicationContext& context);
    void dpInterrupt();
    void spInterrupt();
    void markAttribute(DrawAttribute attribute) { pendingAttributes.bits |= 1u << uint32_t(attribute); }
    void checkRDRAMChanges();
    void pushReturnAddress(const DisplayList* command);
    const DisplayList* popReturnAddress();
    uint8_t* rdramPointer(uint32_t address) const { return rdram + address; }
    // True when [address, address + bytes) lies inside guest memory.
    bool rdramRange(uint64_t address, uint64_t bytes) const {
        return address <= rdramSize && bytes <= rdramSize - address;
    }
    void enableExtendedGBI(uint8_t opcode);
    void disableExtendedGBI();
    void setGameFrameRate(uint16_t rate) { gameFrameRateOverride = rate; }
    void setRenderToRAM(uint8_t value) { renderToRAMOverride = value; }
    void setDitherNoiseStrength(float value) { ditherNoiseStrength = value; }
    void setExtendedRDRAM(bool value) { extendedRDRAM = value; }
    void beginS2DCommand(uint64_t key);
    void endS2DCommand();

    // The workload at the workload queue's write index; the State's own when
    // no queue is set up.
    Workload& currentWorkload();
    static constexpr uint16_t NoWorldIndex = 0xFFFF;

    // Moves the current draw call, when it has triangles, into the workload.
    void flush();
    // Flushes when attributes are pending; the caller then applies them with updateDrawCall.
    bool flushIfPending();
    // Copies every pending attribute from the RSP and RDP into the draw call.
    void updateDrawCall();
    // Ends the current framebuffer pair with a flush reason; an ended pair stays ended.
    void submitFramebufferPair(uint32_t flushReason);
    // ---- Frame end: full sync, screen updates, render to RAM ----
    // Ends the frame: completes every draw, uploads the draw data, renders to
    // RAM when that is on and hands the workload to the workload queue.
    void fullSync();
    // Replays the pair's TMEM loads in draw order and resolves its draw tiles'
    // textures; both cursors carry over from pair to pair.
    void replayTextureLoads(Workload& workload, FramebufferPair& pair, uint32_t& loadCursor, uint32_t& tileCursor);
    // presentEarly is true only for the full sync's own call.
    void updateScreen(const VI& vi, bool presentEarly);
    // Rebuilds the render targets after the sample count changed.
    void updateMultisampling();
    // Renders and reads back the pairs from the first unprocessed one up to end - 1.
    void processFramebufferPairs(uint32_t end);
    // The developer GUI of one frame: the game editor window, the draw-call
    // picker and the draw-call library window. Nothing without an inspector.
    void drawInspector();
    // ---- end of frame end ----
    // With the sun switch on, appends to every perspective projection of the
    // workload the sun its light estimate gives.
    void addSunLights(Workload& workload) const;

private:
    void analyzeTiles(Workload& workload, bool developerMode);
    void completeDrawCalls(Workload& workload, bool developerMode);
    void applyMaterials(Workload& workload);
    void presentEarly(Workload& workload);
    void renderToRAM(Workload& workload, uint32_t& loadCursor, uint32_t& tileCursor);
    // The game editor's parts.
    void pickAt(const Workload& workload, float mouseX, float mouseY);
    void drawConfigurationTab(const Inspector& inspector, InspectorChanges& changed);
    void drawAntialiasingCombo(UserConfiguration& user, InspectorChanges& changed);
    void drawTexturesTab();
    void drawRenderTab(const Inspector& inspector);
    void copyDebuggerView(Workload& workload) const;
    void copyDebuggerView(PresentSlot& slot) const;
    // Re-submits the last workload and present; true while the debugger still holds.
    bool holdDebuggedFrame();

    // The tile records of the draw, rebuilt when the combiner, other mode or texture state changed.
    void updateDrawTiles();

    std::unique_ptr<Workload> ownWorkload;
};

// Combiner inputs of one selector (0 A, 1 B, 2 C, 3 D) of a cycle.
enum CombinerColorInput : uint32_t {
    ColorCombined = 0, ColorTexel0, ColorTexel1, ColorPrimitive, ColorShade, ColorEnvironment, ColorCenter,
    ColorScale, ColorCombinedAlpha, ColorTexel0Alpha, ColorTexel1Alpha, ColorPrimitiveAlpha, ColorShadeAlpha,
    ColorEnvironmentAlpha, ColorLODFraction, ColorPrimLODFraction, ColorNoise, ColorK4, ColorK5, ColorOne, ColorZero,
};
enum CombinerAlphaInput : uint32_t {
    AlphaCombined = 0, AlphaTexel0, AlphaTexel1, AlphaPrimitive, AlphaShade, AlphaEnvironment, AlphaLODFraction,
    AlphaPrimLODFraction, AlphaOne, AlphaZero,
};
// ---- Blender analysis (frame end) ----
struct BlenderAnalysis {
    bool passThrough0 = false;
    bool nonStandardWeights0 = false;
    bool readsMemory0 = false;
    bool passThrough1 = false;
    bool nonStandardWeights1 = false;
    bool readsMemory1 = false;
    bool standard = false;
    int32_t fastPath = 0;  // 1 and 2: the two two-cycle blends with a shader path of their own
};
// otherMode is (otherModeH << 32) | otherModeL.
BlenderAnalysis analyzeBlender(uint64_t otherMode);
// ---- end of blender analysis ----

uint32_t combinerColorInput(uint64_t colorCombiner, uint32_t slot, bool secondCycle);
uint32_t combinerAlphaInput(uint64_t colorCombiner, uint32_t slot, bool secondCycle);
// otherMode is (otherModeH << 32) | otherModeL.
bool combinerUsesTexel(uint64_t colorCombiner, uint64_t otherMode, uint32_t texel, bool oneCycleAsCycle0);

}  // namespace Vidra
