// The end of a frame: the full sync that completes the workload and hands it
// on, the blender analysis, the replay of TMEM loads and Present Early.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include "app/core/configuration.hpp"
#include "app/core/render_worker.hpp"
#include "framebuffers/framebuffer_renderer.hpp"
#include "framebuffers/rsp_processor.hpp"
#include "gbi/format_string.hpp"
#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"
#include "shaders/raster_shader.hpp"
#include "shaders/raster_shader_uber.hpp"
#include "shaders/shader_cache.hpp"
#include "shaders/shader_library.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace {

// Tested against otherModeH. The other flag below, bit 14, is tested against the low word, so the
// two must not be swapped.
constexpr uint32_t OtherModeHTextureLOD = 1u << 16;
constexpr uint32_t OtherModeLForceBlend = 1u << 14;
constexpr uint32_t CycleTypeOne = 0;
constexpr uint32_t CycleTypeTwo = 1;
constexpr uint32_t CycleTypeFill = 3;
constexpr uint8_t ClampBit = 2;
// RGBA32 texels are split between the two halves of TMEM, so a tile of that format has only 2048
// bytes per half to span.
constexpr uint32_t RGBA32TMEMLimit = 2048;
constexpr uint32_t TMEMLimit = 4096;
// In texels. A recorded sample size above 4096 in either direction makes analyzeTiles work the
// size out again from the coordinates.
constexpr uint32_t SampledExtentLimit = 0x1000;

// Blender selector values.
constexpr uint32_t BlendPixelColor = 0, BlendMemoryColor = 1;
// The value 0 or 3 has a different meaning for each selector, so compare the A selector only with
// the BlendA names and B only with the BlendB names.
constexpr uint32_t BlendAPixelAlpha = 0, BlendAZero = 3;
constexpr uint32_t BlendBOneMinusA = 0, BlendBZero = 3;


// Given to both the order bias and the decal bias of decal draws in applyMaterials.
constexpr float DecalDepthBias = 0.02f;

// The width must stay below 32, or the shift that builds the mask is undefined. For example,
// field(word, 20, 2) returns bits 20 and 21 as a value from 0 to 3.
uint32_t field(uint32_t word, uint32_t shift, uint32_t width) { return (word >> shift) & ((1u << width) - 1u); }

uint32_t cycleType(const DrawCall& draw) { return field(draw.otherModeH, 20, 2); }

// The shift factor of a tile's shift field, as the draw tiles apply it.
float shiftFactor(uint8_t shift) {
    // Shifts 0 to 10 divide the coordinate and 11 to 15 multiply it: shift 1 gives 0.5, shift 11
    // gives 32 and shift 15 gives 2.
    if (shift <= 10) {
        return 1.0f / float(1u << shift);
    }
    // The cap at 15 keeps the shift count at 1 or more for a larger field value, which would
    // otherwise reach zero or wrap around.
    return float(1u << (16 - std::min<uint32_t>(shift, 15)));
}

// With a mask of zero there is no power of two to wrap at, so the tile counts as clamped even
// without the clamp bit. An unclamped tile therefore has a nonzero mask.
bool clamps(uint8_t cm, uint8_t mask) { return (cm & ClampBit) != 0 || mask == 0; }

// The texels a tile can sample in one direction, from the coordinates the draw used.
int64_t sampledExtent(int32_t minCoord, int32_t maxCoord, uint8_t shift, uint16_t ul, uint16_t lr, uint8_t cm,
                      uint8_t mask) {
    int64_t c0;
    int64_t c1;
    // A minimum above the maximum means there is no usable coordinate range. The full 32-bit range
    // then stands in, so that only the clamp and the mask limit the result.
    if (minCoord <= maxCoord) {
        const float f = shiftFactor(shift);
        // Tile corners carry two fraction bits, hence the shift by 2. Rounding down to zero and up
        // at the other end keeps partly covered texels: coordinates 0 to 39 with shift 1 and ul 8
        // give c0 = -2 and c1 = 18.
        c0 = int64_t(std::trunc(double(minCoord) * f)) - (ul >> 2);
        c1 = int64_t(std::ceil(double(maxCoord) * f)) - (ul >> 2);
    } else {
        c0 = std::numeric_limits<int32_t>::min();
        c1 = std::numeric_limits<int32_t>::max();
    }
    int64_t extent = c1;
    if (clamps(cm, mask)) {
        c0 = std::max<int64_t>(c0, 0);
        // The tile size rounds up to whole texels: ul 0 and lr 125 give 32. When lr lies far
        // enough below ul the result is negative, which toSampleExtent later turns into 0.
        extent = std::min<int64_t>(c1, (int64_t(lr) - int64_t(ul) + 3) >> 2);
    }
    if (mask != 0) {
        const int64_t m = int64_t(1) << std::min<uint32_t>(mask, 15);
        // A negative start wraps round to the far end of the mask, so the whole period counts.
        // With mask 5 the period is 32: c0 = -2 gives 32, while c0 = 0 with an extent of 18 stays
        // 18. Clamping has already raised c0 to 0, so only unclamped tiles take the full period
        // this way.
        extent = std::min<int64_t>(m, c0 < 0 ? m : extent);
    }
    return extent;
}

// The same rule the draw tiles use when they are recorded.
bool spansBeyondTMEM(const TileDescriptor& t, uint16_t sampleWidth, uint16_t sampleHeight) {
    const bool rgba32 = t.siz == 3 && t.fmt == 0;
    // Texel sizes 0, 1 and 2 take 4, 8 and 16 bits, so the shifted width is in half bytes. Size 3
    // is counted as 16 bits because each half of TMEM holds 16 bits of the texel.
    const int64_t rowBytes = (int64_t(sampleWidth) << std::min<uint32_t>(t.siz, 2)) / 2;
    const int64_t spanBytes = rowBytes + (int64_t(sampleHeight) * 8 - 8) * t.line;
    return spanBytes > int64_t(rgba32 ? RGBA32TMEMLimit : TMEMLimit);
}

// A plain cast would keep only the low 16 bits, turning 65536 into 0. Negative extents become 0
// here.
uint16_t toSampleExtent(int64_t extent) { return uint16_t(std::clamp<int64_t>(extent, 0, 0xFFFF)); }

// The base that applyMaterials gives a draw before library presets are merged over it. A value
// changed here reaches each draw whose presets leave that field alone.
Material startMaterial() {
    Material m;
    m.rspLightDiffuseMix = 0.0f;
    m.ignoreNormalFactor = 0.0f;
    m.uvDetailScale = 1.0f;
    m.reflectionFactor = 0.0f;
    m.reflectionFresnelFactor = 1.0f;
    m.roughnessFactor = 0.0f;
    m.refractionFactor = 0.0f;
    m.shadowCatcherFactor = 0.0f;
    m.specularColor = {0.5f, 0.5f, 0.5f};
    m.specularExponent = 5.0f;
    m.solidAlphaMultiplier = 1.0f;
    m.shadowAlphaMultiplier = 1.0f;
    m.depthOrderBias = 0.0f;
    m.depthDecalBias = 0.0f;
    m.shadowRayBias = 1.0f;
    m.selfLight = {0.0f, 0.0f, 0.0f};
    m.lightGroupMaskBits = 0xFFFFFFFF;
    m.diffuseColorMix = {0.0f, 0.0f, 0.0f, 0.0f};
    return m;
}

// Kind 1 is used for tile messages, where the index is the tile's and the draw position stays 0.
// Kind 2 is used for blender messages, which pass pair, projection and draw instead.
void addMessage(Workload& workload, uint32_t kind, std::string text, uint32_t index, uint32_t pair = 0,
                uint32_t projection = 0, uint32_t draw = 0) {
    Workload::DebuggerMessage message;
    message.kind = kind;
    message.text = std::move(text);
    message.index = index;
    message.fbPairIndex = pair;
    message.projectionIndex = projection;
    message.drawCallIndex = draw;
    workload.debuggerMessages.push_back(std::move(message));
}

// A missing user configuration counts as developer mode off.
bool developerModeOn(const ApplicationContext& context) {
    return context.userConfig != nullptr && context.userConfig->developerMode;
}

}  // namespace

// Decides whether the blend counts as standard and, if not, whether one of two fast paths fits.
// completeDrawCalls puts fastPath into the shader flags and reports draws that are neither
// standard nor on a fast path.
BlenderAnalysis analyzeBlender(uint64_t otherMode) {
    const uint32_t low = uint32_t(otherMode);
    const uint32_t high = uint32_t(otherMode >> 32);
    // The selectors of the two cycles are interleaved: each first-cycle field sits two bits above
    // its second-cycle partner, as with P at bit 30 and bit 28.
    const uint32_t p0 = field(low, 30, 2), a0 = field(low, 26, 2), m0 = field(low, 22, 2), b0 = field(low, 18, 2);
    const uint32_t p1 = field(low, 28, 2), a1 = field(low, 24, 2), m1 = field(low, 20, 2), b1 = field(low, 16, 2);
    const uint32_t cycle = field(high, 20, 2);

    BlenderAnalysis a;
    uint32_t cycles;
    // Counts the cycles that blend regardless of coverage. Force blend gives 1 in one-cycle mode
    // and 2 in two-cycle mode; without it the last cycle is left out, giving 0 and 1. Copy and
    // fill modes give 0.
    if (low & OtherModeLForceBlend) {
        cycles = cycle == CycleTypeOne ? 1 : (cycle == CycleTypeTwo ? 2 : 0);
    } else {
        cycles = cycle == CycleTypeTwo ? 1 : 0;
    }
    // With no cycle to look at, the remaining fields keep the defaults of BlenderAnalysis.
    if (cycles == 0) {
        a.standard = true;
        return a;
    }

    auto analyzeCycle = [](uint32_t p, uint32_t alpha, uint32_t m, uint32_t b, bool& passThrough,
                           bool& nonStandard, bool& readsMemory) {
        // A cycle mixes P weighted by A with M weighted by B. It counts as passing one input
        // through when either weight is zero, or when both inputs are the same and the weights A
        // and 1 - A add up to one.
        passThrough = b == BlendBZero || alpha == BlendAZero || (b == BlendBOneMinusA && p == m);
        // What remains are the B selectors 1 and 2, whose weight need not add up to one with A.
        nonStandard = !passThrough && b != BlendBOneMinusA;
        readsMemory = p == BlendMemoryColor || m == BlendMemoryColor;
    };
    analyzeCycle(p0, a0, m0, b0, a.passThrough0, a.nonStandardWeights0, a.readsMemory0);
    if (cycles == 1) {
        // Odd weights only matter when memory colour takes part, so a cycle that does not read
        // memory is standard whatever its weights are.
        a.standard = a.passThrough0 || b0 == BlendBOneMinusA || !a.readsMemory0;
        return a;
    }
    analyzeCycle(p1, a1, m1, b1, a.passThrough1, a.nonStandardWeights1, a.readsMemory1);
    // Two cycles are standard when the first does not mix memory colour into its result and the
    // second does not apply odd weights to memory.
    if ((a.passThrough0 || !a.readsMemory0) && !(a.nonStandardWeights1 && a.readsMemory1)) {
        a.standard = true;
        return a;
    }
    a.standard = false;
    const bool bothMemory = m0 == BlendMemoryColor && m1 == BlendMemoryColor;
    const bool bothOneMinusA = b0 == BlendBOneMinusA && b1 == BlendBOneMinusA;
    // Both cycles blend over memory with 1 - A. Path 1 needs pixel colour and pixel alpha in both.
    // It must be tested first, because such a blend also meets the looser condition of path 2.
    if (bothMemory && bothOneMinusA && p0 == BlendPixelColor && a0 == BlendAPixelAlpha && p1 == BlendPixelColor &&
        a1 == BlendAPixelAlpha) {
        a.fastPath = 1;
    } else if (bothMemory && bothOneMinusA && p1 == BlendPixelColor && p0 != BlendMemoryColor) {
        a.fastPath = 2;
    }
    return a;
}

// Runs as one fixed sequence: close the last framebuffer pair, complete tiles and draws, upload,
// replay the loads or render to RAM, add lights and materials, then advance the queue and begin
// the next workload. Whatever a draw needs must be written before the queue advances.
void State::fullSync() {
    flush();
    submitFramebufferPair(FramebufferPair::ProcessedAllDisplayLists);

    Workload& workload = currentWorkload();
    addSunLights(workload);
    // Pending operations can only travel on a framebuffer pair. A frame that drew nothing gets a
    // pair made from the current colour and depth images, which also keeps the index fbPairCount -
    // 1 below from wrapping at zero.
    if (!pendingFramebufferOperations.empty() || !pendingDiscardedFramebuffers.empty()) {
        if (workload.fbPairCount == 0) {
            const ColorImage& color = rdp->colorImage;
            workload.addFramebufferPair(color.address, color.fmt, color.siz, color.width, rdp->depthImageAddress);
        }
        FramebufferPair& last = workload.fbPairs[workload.fbPairCount - 1];
        last.startOperations.insert(last.startOperations.end(), pendingFramebufferOperations.begin(),
                                    pendingFramebufferOperations.end());
        last.discardAddresses.insert(last.discardAddresses.end(), pendingDiscardedFramebuffers.begin(),
                                     pendingDiscardedFramebuffers.end());
        // Both lists have been copied to the pair. Leaving them filled would apply the same
        // operations again at the next full sync.
        pendingFramebufferOperations.clear();
        pendingDiscardedFramebuffers.clear();
    }

    workload.ditherNoiseStrength = ditherNoiseStrength;
    // An override of 0xFF means none was set, so the configuration decides, and a missing
    // configuration means off. Of the other values, 0 turns it off and the rest turn it on.
    const bool renderToRAMOn = renderToRAMOverride != 0xFF
                                   ? renderToRAMOverride != 0
                                   : (context.emulatorConfig != nullptr && context.emulatorConfig->framebufferRenderToRAM);
    const bool developerMode = developerModeOn(context);
    // This must come before completeDrawCalls, which reads the beyondTMEM and tileCopyUsable
    // values settled here to build shader flags and to request an RDRAM sync.
    analyzeTiles(workload, developerMode);
    completeDrawCalls(workload, developerMode);

    DrawData& data = workload.drawData;
    // Keeps one GPU tile for each tile reference, so that the same index works in both arrays.
    data.gpuTiles.resize(data.tileReferences.size(), GPUTile{});
    RenderWorker* worker = context.framebufferGraphicsWorker;
    // Must follow completeDrawCalls, which appends the draw parameters and shader descriptions,
    // and precede the uploads, which take their begin and end from these ranges.
    workload.updateDrawDataRanges();
    if (worker != nullptr && context.drawDataUploader != nullptr) {
        workload.uploadDrawData(worker, context.drawDataUploader);
        workload.updateOutputBuffers(worker->device);
    }
    if (worker != nullptr && context.transformsUploader != nullptr) {
        const Workload::DrawRange& viewProj = workload.drawDataRanges[Workload::RangeViewProjTransforms];
        const Workload::DrawRange& world = workload.drawDataRanges[Workload::RangeWorldTransforms];
        // The entries hold raw pointers into the transform vectors, so those vectors must not grow
        // while the uploader may still read them.
        std::vector<BufferUpload> transforms(2);
        transforms[0] = {data.viewProjTransforms.data(), viewProj.begin, viewProj.end, sizeof(float4x4),
                         RenderBufferFlag::STORAGE, {}, &workload.drawBuffers[Workload::BufferViewProjTransforms]};
        transforms[1] = {data.worldTransforms.data(), world.begin, world.end, sizeof(float4x4),
                         RenderBufferFlag::STORAGE, {}, &workload.drawBuffers[Workload::BufferWorldTransforms]};
        context.transformsUploader->submit(worker, transforms);
    }
    if (renderToRAMOn && rspProcessor != nullptr) {
        VertexPassParams params;
        params.drawData = &data;
        params.drawBuffers = workload.drawBuffers;
        params.outputs = workload.outputBuffers;
        // The weights 0 and 1 use the current frame's data alone, with no blending from the
        // previous frame.
        params.prevFrameWeight = 0.0f;
        params.curFrameWeight = 1.0f;
        rspProcessor->update(params);
    }

    // Both cursors are read before commitDrawDataRanges, so that the replay starts where this
    // batch of loads and tiles begins.
    uint32_t loadCursor = uint32_t(workload.drawDataRanges[Workload::RangeLoadOperations].begin);
    uint32_t tileCursor = uint32_t(workload.drawDataRanges[Workload::RangeTileReferences].begin);
    workload.commitDrawDataRanges();
    if (context.shaderCache != nullptr && context.shaderCache->getUberShader() != nullptr) {
        context.shaderCache->getUberShader()->waitForPipelines();
    }

    // Without rendering to RAM, the loads of all pairs are replayed here in order, sharing the two
    // cursors. Otherwise renderToRAM receives the same cursors.
    if (!renderToRAMOn) {
        for (uint32_t i = 0; i < workload.fbPairCount; i++) {
            replayTextureLoads(workload, workload.fbPairs[i], loadCursor, tileCursor);
        }
        if (worker != nullptr) {
            BufferUploader* uploaders[2] = {context.drawDataUploader, context.transformsUploader};
            worker->commandList->begin();
            // The three loops are separate so that both uploaders record their barriers before the
            // first copy, and the closing barriers after the last one.
            for (BufferUploader* uploader : uploaders) {
                if (uploader != nullptr) uploader->recordPreCopyBarriers(worker);
            }
            for (BufferUploader* uploader : uploaders) {
                if (uploader != nullptr) uploader->recordCopies(worker);
            }
            for (BufferUploader* uploader : uploaders) {
                if (uploader != nullptr) uploader->recordPostCopyBarriers(worker);
            }
            worker->commandList->end();
            // Recording only notes the copies. The uploaders must have finished their own work
            // before the command list runs, or the GPU could copy data that is still being
            // written.
            for (BufferUploader* uploader : uploaders) {
                if (uploader != nullptr) uploader->waitForIdle();
            }
            worker->execute();
            worker->wait();
        }
        if (context.textureCache != nullptr) {
            context.textureCache->waitForUploadQueueEmpty();
        }
    } else {
        renderToRAM(workload, loadCursor, tileCursor);
    }

    if (context.textureCache != nullptr) {
        evictedTextureHashes.clear();
        // The tracker must forget evicted hashes, or it would go on treating textures that have
        // left the cache as present.
        if (context.textureCache->evictUnused(frameCounter, &evictedTextureHashes)) {
            textureTracker.forgetHashes(evictedTextureHashes);
        }
    }
    if (renderToRAMOn) {
        if (context.textureCache != nullptr) {
            context.textureCache->releaseEvictedTextures();
        }
        framebufferManager.hashFramebuffers(rdram);
        if (framebufferRenderer != nullptr) {
            framebufferRenderer->advanceFrame();
        }
        rdramCheckPending = true;
    }

    // 0xFFFF means no override, so the rate is estimated from the VI history.
    workload.gameFrameRate = gameFrameRateOverride != 0xFFFF ? gameFrameRateOverride : viHistory.estimateFrameRate();
    displayListTimer.end();
    displayListTimer.log();
    screenUpdateTimer.log();
    screenUpdateTimer.clear();
    // Read before the queue advances, so it names the slot of the workload being finished and not
    // the next one.
    lastWorkloadIndex = context.workloadQueue != nullptr ? uint32_t(context.workloadQueue->writeCursor) : 0;
    if (developerMode) {
        drawInspector();
    }

    // A light is added only if both its preset and the light itself are enabled. Lights that
    // depend on a matched draw are added after these, in applyMaterials.
    for (const auto& [name, preset] : lightPresets) {
        if (!preset.enabled) {
            continue;
        }
        for (const auto& [lightName, light] : preset.lights) {
            if (light.enabled) {
                workload.sceneLights.push_back(light.description);
            }
        }
    }
    // Must run after completeDrawCalls, which sets interpolationEnabled back to true for each draw
    // and would undo what a matching preset chose.
    applyMaterials(workload);

    workloadId += 1;
    workload.workloadId = workloadId;
    workload.presentId = presentId;
    copyDebuggerView(workload);
    workload.paused = false;
    if (context.workloadQueue != nullptr) {
        // This hands the workload on, so its identifiers, lights and materials must be in place by
        // now.
        context.workloadQueue->advanceToNextWorkload();
    }
    displayListTimer.clear();
    displayListTimer.start();

    // A missing present queue or enhancement configuration turns early presenting off, as does the
    // debug toggle.
    const bool earlyMode = context.presentQueue != nullptr &&
                           (context.presentQueue->debugToggles & PresentQueue::DebugToggleNoEarlyPresent) == 0 &&
                           context.enhancementConfig != nullptr &&
                           context.enhancementConfig->presentationMode ==
                               EnhancementConfiguration::PresentationMode::PresentEarly;
    if (earlyMode && workload.fbPairCount > 0) {
        presentEarly(workload);
    }

    // Fetched again because the queue has advanced; the earlier reference still names the finished
    // workload.
    Workload& next = currentWorkload();
    next.begin(rdram, frameCounter);
    frameCounter += 1;
    framebufferManager.nextGeneration();
    framebufferManager.resetFrameTracking();
    if (context.interpreter != nullptr) {
        context.interpreter->extendedOpcode = 0;
    }
    // Overrides last for one frame. Both go back to the values that mean "not set", so the next
    // frame follows the configuration unless it sets them again.
    gameFrameRateOverride = 0xFFFF;
    renderToRAMOverride = 0xFF;
    vertexTestZActive = false;
    ditherNoiseStrength = 1.0f;
    extendedRDRAM = false;
    rsp->resetExtended();
    rdp->resetOrigins();
}

// Settles, for tiles with a framebuffer copy or a size beyond TMEM, whether the copy covers what
// is sampled and whether the span really exceeds TMEM. Other valid tiles keep their recorded
// values and at most get a developer message.
void State::analyzeTiles(Workload& workload, bool developerMode) {
    std::vector<DrawCallTile>& tiles = workload.drawData.tileReferences;
    for (uint32_t k = 0; k < tiles.size(); k++) {
        DrawCallTile& D = tiles[k];
        if (!D.valid) {
            continue;
        }
        const TileDescriptor& T = D.tile;
        const bool clampS = clamps(T.cms, T.masks);
        const bool clampT = clamps(T.cmt, T.maskt);
        if (developerMode) {
            std::string text;
            if (clampS && T.lrs < T.uls) {
                formatString(text,
                             "Texture tile #%u: The tile uses horizontal clamp, but the left coordinate is a higher "
                             "value than the right coordinate. Only one column of pixels can be used.",
                             k);
                addMessage(workload, 1, text, k);
            }
            if (clampT && T.lrt < T.ult) {
                formatString(text,
                             "Texture tile #%u: The tile uses vertical clamp, but the top coordinate is a higher "
                             "value than the bottom coordinate. Only one row of pixels can be used.",
                             k);
                addMessage(workload, 1, text, k);
            }
        }
        // The extents below are needed only to check a copy or to recheck a TMEM overrun.
        if (!D.tileCopyUsable && !D.beyondTMEM) {
            continue;
        }
        const bool beyond = D.beyondTMEM;
        const int64_t ws = sampledExtent(D.minS, D.maxS, T.shifts, T.uls, T.lrs, T.cms, T.masks);
        const int64_t wt = sampledExtent(D.minT, D.maxT, T.shiftt, T.ult, T.lrt, T.cmt, T.maskt);
        if (D.tileCopyUsable) {
            // The copy is kept only if it covers the sampled area in both directions: a 64 by 32
            // copy serves extents of 64 by 32 but not 65 by 32. A tile that reads from a copy no
            // longer depends on what fits in TMEM, so beyondTMEM is cleared.
            if (ws <= D.copyWidth && wt <= D.copyHeight) {
                D.beyondTMEM = false;
                continue;
            }
            // The tile samples past the copy: it takes the texture its load
            // left in TMEM, and the copy id is no hash the cache knows.
            D.tileCopyUsable = false;
            D.textureHash = 0;
        }
        if (!beyond) {
            continue;
        }
        // Only oversized records are replaced by the extents from the coordinates and tested
        // again, which can clear beyondTMEM. Sizes up to 4096 keep their recorded flag.
        if (D.sampleWidth > SampledExtentLimit || D.sampleHeight > SampledExtentLimit) {
            // The extents are kept as 16-bit texel counts; an unbounded one saturates.
            D.sampleWidth = toSampleExtent(ws);
            D.sampleHeight = toSampleExtent(wt);
            D.beyondTMEM = spansBeyondTMEM(T, D.sampleWidth, D.sampleHeight);
        }
        if (D.beyondTMEM && developerMode) {
            std::string text;
            formatString(text,
                         "Texture tile #%u: The tile can sample more bytes than what TMEM can hold due to using a big "
                         "mask or big clamp coordinates. Unable to provide a fast path for texture sampling.",
                         k);
            addMessage(workload, 1, text, k);
        }
    }
}

// Gives each draw its index start, shader flags and shader description, and appends its
// parameters. Relies on analyzeTiles having settled the tiles and leaves materials to
// applyMaterials.
void State::completeDrawCalls(Workload& workload, bool developerMode) {
    DrawData& data = workload.drawData;
    uint32_t viewportCounter = uint32_t(workload.drawDataRanges[Workload::RangeFaceIndices].begin);
    // The range counts four values per position while rawIndicesStart counts vertices, hence the
    // division. A begin of 48 gives 12, and a draw of 2 triangles moves the counter on to 18.
    uint32_t screenCounter = uint32_t(workload.drawDataRanges[Workload::RangeRdpTrianglePositions].begin / 4);
    const UserConfiguration* user = context.userConfig;
    const bool threePointFiltering = user == nullptr || user->threePointFiltering;
    const UserConfiguration::Upscale2D upscale2D =
        user != nullptr ? user->upscale2D : UserConfiguration::Upscale2D::ScaledOnly;
    const bool scaleLOD = context.enhancementConfig != nullptr && context.enhancementConfig->texturesScaleLOD;
    const bool highPrecision = context.shaderLibrary != nullptr && context.shaderLibrary->highPrecisionColor;

    for (uint32_t p = 0; p < workload.fbPairCount; p++) {
        FramebufferPair& pair = workload.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            const bool viewport = projection.usesViewport();
            const bool rect = projection.type == ProjectionType::Rectangle;
            for (int32_t d = 0; d < projection.drawCount; d++) {
                DrawCall& C = projection.drawCalls[d];
                C.interpolationEnabled = true;
                C.highlightColor = 0;
                // Draws with a viewport and draws in screen space use separate index streams, so
                // each draw advances only its own counter, by three per triangle.
                if (viewport) {
                    C.faceIndicesStart = viewportCounter;
                    viewportCounter += 3 * C.triangleCount;
                } else {
                    C.rawIndicesStart = screenCounter;
                    screenCounter += 3 * C.triangleCount;
                }
                // The 64-bit combiner is split into its low and high words. The flags stay 0 until
                // they are complete further down.
                C.shaderDescription = {uint32_t(C.colorCombiner), uint32_t(C.colorCombiner >> 32), C.otherModeL,
                                       C.otherModeH, 0};
                const uint64_t otherMode = (uint64_t(C.otherModeH) << 32) | C.otherModeL;
                const BlenderAnalysis blender = analyzeBlender(otherMode);
                if (developerMode && !blender.standard && blender.fastPath == 0) {
                    addMessage(workload, 2,
                               "Unable to provide a fast rendering path for blender with non-standard behavior. "
                               "The render mode might not be intentional.",
                               0, p, j, uint32_t(d));
                }

                uint32_t flags = 0;
                if (rect) flags |= RenderFlags::rectangle;
                // A value of 2 forces linear filtering, and 1 forces it only when the draw's own
                // filter field selects bilinear. With 0 the user's three-point setting decides
                // alone.
                const uint32_t filterFlags = field(C.extendedFlags, 1, 2);
                if (!threePointFiltering || filterFlags == 2 ||
                    (filterFlags == 1 && (C.otherModeH & 0x3000) == 0x2000)) {
                    flags |= RenderFlags::linearFiltering;
                }
                const bool oneCycle = cycleType(C) == CycleTypeOne;
                if (combinerUsesTexel(C.colorCombiner, otherMode, 0, oneCycle)) flags |= RenderFlags::usesTexel0;
                if (combinerUsesTexel(C.colorCombiner, otherMode, 1, oneCycle)) flags |= RenderFlags::usesTexel1;
                flags |= (uint32_t(blender.fastPath) & 3) << RenderFlags::blenderFastPathShift;
                if (highPrecision) flags |= RenderFlags::highPrecisionColor;
                flags |= (sampleCountIndex & 3) << RenderFlags::sampleCountLog2Shift;
                const bool textureLOD = (C.otherModeH & OtherModeHTextureLOD) != 0;
                if (textureLOD && (scaleLOD || (C.extendedFlags & 0x8) != 0)) flags |= RenderFlags::scaleLOD;
                // Only rectangles can lose upscaling. Under ScaledOnly, a texture rectangle that
                // steps one texel per pixel stays native unless its extended flag asks for
                // upscaling.
                bool upscale = true;
                if (rect) {
                    const bool extendedUpscale = (C.extendedFlags & 0x1) != 0;
                    switch (upscale2D) {
                    case UserConfiguration::Upscale2D::All: upscale = true; break;
                    case UserConfiguration::Upscale2D::ScaledOnly:
                        upscale = extendedUpscale || !C.isUnitStepTexRect();
                        break;
                    default: upscale = extendedUpscale; break;
                    }
                }
                if (upscale) flags |= RenderFlags::upscale2D;
                if (viewport) {
                    if (C.NoN) flags |= RenderFlags::noDepthClip;
                    if (C.geometryMode & C.cullBothMask) flags |= RenderFlags::culling;
                    if (C.geometryMode & C.shadingSmoothMask) flags |= RenderFlags::smoothShading;
                } else {
                    // Screen-space draws ignore the geometry mode: they get no culling flag, no
                    // depth clipping and smooth shading.
                    flags |= RenderFlags::noDepthClip | RenderFlags::smoothShading;
                }

                // The sums are made in 64 bits so that a large index cannot wrap and pass the
                // test. If the tiles are not all recorded, the draw gets no tile flags.
                const bool tilesRecorded = uint64_t(C.tileIndex) + C.tileCount <= data.tileReferences.size() &&
                                           uint64_t(C.tileIndex) + C.tileCount <= data.rdpTiles.size();
                if (C.tileCount != 0 && tilesRecorded) {
                    for (uint32_t t = 0; t < C.tileCount; t++) {
                        const DrawCallTile& tile = data.tileReferences[C.tileIndex + t];
                        if (tile.beyondTMEM) flags |= RenderFlags::tileBeyondTMEM;
                        // Without a usable copy, the texture must come from RDRAM, which holds the
                        // rendered pixels only after a sync. This includes copies that
                        // analyzeTiles has just rejected.
                        if (tile.fromFramebuffer && !tile.tileCopyUsable) pair.rdramSync = true;
                    }
                    const RDPTile& g0 = data.rdpTiles[C.tileIndex];
                    // A draw with one tile uses it in both slots, so the second set of fields is
                    // still defined.
                    const RDPTile& g1 = C.tileCount >= 2 ? data.rdpTiles[C.tileIndex + 1] : g0;
                    auto tileFields = [](const RDPTile& a, const RDPTile& b) {
                        return ((uint32_t(a.cms) & 3) << RenderFlags::tile0CmsShift) |
                               ((uint32_t(a.cmt) & 3) << RenderFlags::tile0CmtShift) |
                               ((a.nativeSampler & 0xF) << RenderFlags::tile0NativeSamplerShift) |
                               ((uint32_t(b.cms) & 3) << RenderFlags::tile1CmsShift) |
                               ((uint32_t(b.cmt) & 3) << RenderFlags::tile1CmtShift) |
                               ((b.nativeSampler & 0xF) << RenderFlags::tile1NativeSamplerShift);
                    };
                    if (!textureLOD || C.tileCount < 2) {
                        flags |= tileFields(g0, g1);
                    } else {
                        // With LOD a pixel may sample any of the draw's tiles. If all agree with
                        // the first in wrap modes, format and size, its fields serve both slots;
                        // otherwise the shader is told to look the tiles up at run time.
                        bool uniform = true;
                        for (uint32_t t = 1; t < C.tileCount; t++) {
                            const RDPTile& g = data.rdpTiles[C.tileIndex + t];
                            uniform = uniform && g.cms == g0.cms && g.cmt == g0.cmt && g.fmt == g0.fmt &&
                                      g.siz == g0.siz;
                        }
                        flags |= uniform ? tileFields(g0, g0) : RenderFlags::dynamicTiles;
                    }
                }
                C.shaderDescription.flags = flags;

                // Fill draws write a fixed colour without the combiner, so no specialised shader
                // is requested for them.
                if (cycleType(C) != CycleTypeFill && context.shaderCache != nullptr) {
                    context.shaderCache->submit(C.shaderDescription);
                }
                // One entry is appended per draw in pair, projection and draw order.
                // applyMaterials walks the draws in the same order, so its materials line up with
                // these entries.
                data.rdpParams.push_back(C.rdpParams());
                data.shaderDescriptions.push_back(C.shaderDescription);
            }
        }
    }
}

// Builds a material for each draw from the base, the draw's depth mode and the matching library
// presets, in that order, so a preset can override the first two. Lights attached to a preset go
// to the workload's scene lights.
void State::applyMaterials(Workload& workload) {
    DrawData& data = workload.drawData;
    for (uint32_t p = 0; p < workload.fbPairCount; p++) {
        FramebufferPair& pair = workload.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            for (int32_t d = 0; d < projection.drawCount; d++) {
                DrawCall& C = projection.drawCalls[d];
                Material material = startMaterial();
                // Bits 10 and 11 hold the depth mode, and 3 is decal: a surface lying on another
                // one, which needs a bias to be told apart from it.
                if (field(C.otherModeL, 10, 2) == 3) {
                    material.depthOrderBias = DecalDepthBias;
                    material.depthDecalBias = DecalDepthBias;
                } else if ((C.otherModeL & 0x30) == 0) {
                    // With neither depth compare nor depth update the draw has no dependable place
                    // in the scene. It lights itself fully and belongs to no light group.
                    material.selfLight = {1.0f, 1.0f, 1.0f};
                    material.lightGroupMaskBits = 0;
                }
                C.material = material;
                const DrawCallKey key(C, data.tileReferences);
                // Several presets may match one draw. They are merged in the order returned, and
                // the last match decides interpolationEnabled.
                for (const DrawCallLibrary::MaterialEntry& entry : drawCallLibrary.findMaterials(key, materialPresets)) {
                    const PresetMaterial& match = drawCallLibrary.materials[entry.second];
                    C.material.merge(match.description);
                    C.interpolationEnabled = match.interpolationEnabled;
                    const auto lights = lightPresets.find(match.lightPresetName);
                    // A preset without a known light preset skips only the lights; its material
                    // has already been merged.
                    if (lights == lightPresets.end()) {
                        continue;
                    }
                    // An index outside the transform list falls back to the identity matrix, which
                    // leaves the light where its description puts it.
                    const float4x4 world = C.maxWorldIndex < data.worldTransforms.size()
                                               ? data.worldTransforms[C.maxWorldIndex]
                                               : float4x4::identity();
                    for (const auto& [name, light] : lights->second.lights) {
                        if (light.enabled) {
                            // Lights are added per matching draw: three draws that match a preset
                            // with two enabled lights add six.
                            workload.sceneLights.push_back(
                                match.lightForDraw(light.description, world, C.primColor, C.envColor));
                        }
                    }
                }
                data.drawMaterials.push_back(C.material);
            }
        }
    }
}

// Looks for the newest framebuffer that matches a screen the VI has shown before, and presents it
// without waiting for the next screen update. If nothing matches, nothing is presented.
void State::presentEarly(Workload& workload) {
    thread_local std::unordered_set<uint32_t> seenColorAddresses;
    seenColorAddresses.clear();
    // The test lowers i before the body runs, so the body sees fbPairCount - 1 down to 0 and the
    // unsigned counter never indexes with a wrapped value.
    for (uint32_t i = workload.fbPairCount; i-- > 0;) {
        const FramebufferPair& pair = workload.fbPairs[i];
        // Only the last pair drawn to an address is considered. The address is noted before the
        // other tests, so an earlier pair at the same address is not tried when the last one fails
        // them.
        if (!seenColorAddresses.insert(pair.colorAddress).second) {
            continue;
        }
        if (!pair.isNotBlendColorRectangle()) {
            continue;
        }
        for (const VIHistory::Entry& entry : viHistory.entries) {
            const VI& record = entry.vi;
            // Address, width and pixel size must all agree, since a buffer reused at the same
            // address with another layout is not the same screen.
            if (record.framebufferAddress() == pair.colorAddress &&
                record.framebufferSize().width == pair.colorWidth && record.pixelType() == pair.colorSiz) {
                updateScreen(record, true);
                return;
            }
        }
    }
}

// Walks the draws in order and rebuilds TMEM as each one saw it, then resolves the draw's tiles to
// texture hashes. The cursors are references so that the next pair goes on where this one stopped.
void State::replayTextureLoads(Workload& workload, FramebufferPair& pair, uint32_t& loadCursor,
                               uint32_t& tileCursor) {
    DrawData& data = workload.drawData;
    TextureCache* cache = context.textureCache;
    const uint64_t frame = workload.frameCounter;
    const bool fixULS = context.enhancementConfig == nullptr ||
                        context.enhancementConfig->framebufferReinterpretationFixULS;
    for (uint32_t j = 0; j < pair.projectionCount; j++) {
        Projection& projection = pair.projections[j];
        for (int32_t d = 0; d < projection.drawCount; d++) {
            DrawCall& C = projection.drawCalls[d];
            if (C.loadOperationCount != 0) {
                const uint64_t loadEnd =
                    std::min<uint64_t>(uint64_t(C.loadOperationIndex) + C.loadOperationCount,
                                       data.loadOperations.size());
                // The cursor only moves forward, so a load shared by several draws is replayed
                // once. After a draw with loads 0 and 1, a draw with index 1 and count 2 replays
                // only load 2. The loads must come before the tiles below, which read TMEM.
                while (loadCursor < loadEnd) {
                    rdp->replayLoadOperation(data.loadOperations[loadCursor]);
                    loadCursor += 1;
                }
            }
            if (C.tileCount == 0) {
                continue;
            }
            const uint64_t tileEnd =
                std::min<uint64_t>(uint64_t(C.tileIndex) + C.tileCount, data.tileReferences.size());
            // A tile shared with an earlier draw has already been passed by the cursor and is not
            // resolved twice, which matters because the reinterpretation below replaces its hash.
            for (; tileCursor < tileEnd; tileCursor++) {
                DrawCallTile& D = data.tileReferences[tileCursor];
                if (!D.valid) {
                    continue;
                }
                const TileDescriptor& T = D.tile;
                if (!D.tileCopyUsable) {
                    if (cache == nullptr) {
                        continue;
                    }
                    // A known hash is enough to request the upload. With a hash of 0 the texture
                    // has to be read from TMEM as it stands now, either the whole 4096 bytes or
                    // just the tile.
                    if (D.textureHash != 0) {
                        textureTracker.requestUploadByHash(*this, *cache, frame, D.sampleWidth, D.sampleHeight,
                                                           D.textureHash);
                    } else if (D.beyondTMEM) {
                        D.textureHash = textureTracker.uploadTmemRange(*this, T, *cache, frame, 0, 4096,
                                                                       D.sampleWidth, D.sampleHeight, D.tlut);
                    } else {
                        D.textureHash = textureTracker.uploadTileTexture(*this, T, *cache, frame, D.sampleWidth,
                                                                         D.sampleHeight, D.tlut);
                    }
                } else if (D.needsReinterpretation) {
                    uint32_t texelShift = 0;
                    uint32_t texelMask = 0xFFFFFFFF;
                    bool fix = true;
                    const uint32_t dsdx = uint16_t(C.dsdx);
                    const uint32_t step = dsdx >> 10;
                    // dsdx has ten fraction bits, so this accepts whole steps of 2 or more that
                    // are powers of two: 4096 is a step of 4 and passes, 6144 is a step of 6 and
                    // fails.
                    const bool powerOfTwoStep = (dsdx & 0x3FF) == 0 && dsdx >= 2048 && (step & (step - 1)) == 0;
                    if (T.siz < D.copySiz && powerOfTwoStep && (T.uls & 3) == 0) {
                        const uint32_t uls = T.uls / 4;
                        // Keeps the sampled column aligned to the step. With T.uls 20 and a step
                        // of 4, uls is 5, the shift is 1 and the mask is 0xFFFFFFFC.
                        texelShift = uls % step;
                        texelMask = uint32_t(-int32_t(step));
                        // One copied texel holds several of the tile's smaller ones. Reading 8-bit
                        // texels from a 16-bit copy compares 2 with uls, so uls 5 keeps the fix
                        // and uls 2 drops it. With fixULS off the fix stays on.
                        fix = !fixULS || (1u << (D.copySiz - T.siz)) < uls;
                    }
                    uint64_t tlutHash = 0;
                    uint16_t tlutStart = 0;
                    if (D.tlut != 0 && cache != nullptr) {
                        const bool eightBit = T.siz == 1;
                        // Palettes lie in the upper half of TMEM. An 8-bit tile starts at 2048,
                        // while a 4-bit tile picks one of 16 banks 128 bytes apart: palette 3
                        // starts at 2432.
                        const uint16_t start = eightBit ? 2048 : uint16_t(2048 + (T.palette & 15) * 128);
                        tlutStart = start;
                        const uint16_t size = eightBit ? 2048 : 256;
                        // A palette range has no size of its own: it is never dumped as a texture.
                        tlutHash = textureTracker.uploadTmemRange(*this, T, *cache, frame, start, size, 0, 0, 0);
                    }
                    const uint64_t newId = framebufferManager.allocateTileCopyId(D.copyWidth, D.copyHeight);
                    pair.startOperations.push_back(FramebufferManager::makeReinterpretTile(
                        D.textureHash, D.copySiz, D.copyFmt, newId, T.siz, T.fmt, fix, true, {texelShift, 0},
                        {texelMask, 0xFFFFFFFF}, tlutHash, D.tlut));
                    pair.startOperations.back().reinterpretTile.tlutStart = tlutStart;
                    // The new id may replace the hash only after the operation above has taken the
                    // old one as its source. From here on the tile refers to the reinterpreted
                    // copy.
                    D.textureHash = newId;
                }
            }
        }
    }
}

}  // namespace Vidra
