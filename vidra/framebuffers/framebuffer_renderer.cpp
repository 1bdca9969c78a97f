// The framebuffer renderer's passes and draw records.

#include "framebuffers/framebuffer_renderer.hpp"

#include <cmath>
#include <cstring>

#include "gbi/vi.hpp"
#include "shaders/raster_shader_uber.hpp"
#include "shaders/shader_cache.hpp"
#include "shaders/shader_library.hpp"

namespace Vidra {

namespace {

// Other-mode bits the records are built from.
constexpr uint32_t CycleTypeMask = 0x300000;   // H: fill mode when both are set
constexpr uint32_t CycleTypeCopy = 0x200000;   // H
constexpr uint32_t RGBDitherMask = 0xC0;       // H
constexpr uint32_t RGBDitherNoise = 0x80;      // H
constexpr uint32_t ZCompare = 0x10;            // L
constexpr uint32_t ZUpdate = 0x20;             // L
// Both the mask and the value of its field: decal needs the two bits set together, so the masked
// bits are compared with the constant rather than tested for being non-zero.
constexpr uint32_t ZModeDecal = 0xC00;         // L
constexpr uint32_t CoverageAdd = 0x100;        // L

// Quarter pixels: a rectangle whose lower-right edge misses the scissor's by
// at most one pixel is stretched onto it.
constexpr int32_t LowerRightSlack = 4;

constexpr uint64_t ScreenPositionBytes = 16;
constexpr uint64_t ScreenTexcoordBytes = 8;
constexpr uint64_t ScreenColorBytes = 16;
constexpr uint64_t RawPositionBytes = 16;
constexpr uint64_t RawTexcoordBytes = 8;
constexpr uint64_t RawColorBytes = 16;
constexpr uint32_t FaceIndexOutput = 6;

// A vertex view holds at most 4 GiB; a larger buffer is seen in part.
uint32_t viewSize(uint64_t bytes) {
    // A plain cast would wrap: exactly 4 GiB would turn into a view of 0 bytes.
    return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

RenderColor toColor(const float4& c) {
    return {c.x, c.y, c.z, c.w};
}

// Treats each axis on its own and in both directions, as the difference is absolute. Against a
// scissor edge of 1280, an lrx of 1276 or 1284 becomes 1280, while 1275 stays. The test of the
// upper-left edge keeps a rectangle that starts at or past the scissor's edge from being turned
// empty or inside out.
FixedRect fixLowerRight(FixedRect r, const FixedRect& s) {
    if (std::abs(s.lrx - r.lrx) <= LowerRightSlack && r.ulx < s.lrx) {
        r.lrx = s.lrx;
    }
    if (std::abs(s.lry - r.lry) <= LowerRightSlack && r.uly < s.lry) {
        r.lry = s.lry;
    }
    return r;
}

void createDummy(RenderDevice* device, const RenderMultisampling& multisampling, RenderFormat format,
                 RenderTextureFlags flags, const char* name, std::unique_ptr<RenderTexture>& texture,
                 std::unique_ptr<RenderTextureView>& view) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = FramebufferRenderer::DummySize;
    desc.height = FramebufferRenderer::DummySize;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.multisampling = multisampling;
    desc.format = format;
    desc.flags = flags;
    texture = device->createTexture(desc);
    if (texture == nullptr) {
        return;
    }
    texture->setName(name);
    RenderTextureViewDesc viewDesc;
    viewDesc.format = format;
    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    view = texture->createTextureView(viewDesc);
}

// A null texture leaves its binding as it was last written, which matters because the passes and
// their sets are reused from batch to batch.
void bindFramebufferSet(RasterFramebufferDescriptorSet& set, const RenderBuffer* params,
                        const RenderTexture* colorTexture, const RenderTextureView* colorView,
                        const RenderTexture* depthTexture, const RenderTextureView* depthView) {
    RenderDescriptorSet* s = set.get();
    if (s == nullptr) {
        return;
    }
    s->setBuffer(set.FbParams, params, sizeof(FramebufferParams));
    if (colorTexture != nullptr) {
        s->setTexture(set.binding1, colorTexture, RenderTextureLayout::SHADER_READ, colorView);
    }
    if (depthTexture != nullptr) {
        s->setTexture(set.gBackgroundDepth, depthTexture, RenderTextureLayout::DEPTH_READ, depthView);
    }
}

}  // namespace

// Accepts a null worker or shader library: the device is then null, or no common set is made. The
// two unnamed parameters have no effect.
FramebufferRenderer::FramebufferRenderer(RenderWorker* worker, bool, uint32_t, ShaderLibrary* shaderLibrary)
    : shaderLibrary(shaderLibrary) {
    device = worker != nullptr ? worker->device : nullptr;
    // The slots are position, texture coordinate and colour. addFramebuffer fills the RSP and the
    // RDP vertex views in this order and with these strides, so one layout fits both.
    rspInputSlots[0] = {0, 16, RenderInputSlotClassification::PER_VERTEX_DATA};
    rspInputSlots[1] = {1, 8, RenderInputSlotClassification::PER_VERTEX_DATA};
    rspInputSlots[2] = {2, 16, RenderInputSlotClassification::PER_VERTEX_DATA};
    faceIndexView.format = RenderFormat::R32_UINT;
    testZIndexView.format = RenderFormat::R32_UINT;
    uploader = std::make_unique<BufferUploader>(device);
    if (shaderLibrary != nullptr) {
        commonSet = std::make_unique<RasterCommonDescriptorSet>(*shaderLibrary, false, device);
    }
}

FramebufferRenderer::~FramebufferRenderer() {
    releaseDummyTargets();
    textureArrayDummy.reset();
    textureArrayDummyUpload.reset();
    tmemDummy.reset();
    passes.clear();
    commonSet.reset();
    textureSet.reset();
    tmemSet.reset();
    indexSet.reset();
    uploader.reset();
}

// Each view goes before the texture it was created from. Since resetFramebuffers creates dummies
// only where none exist, they have to be released here before a new multisampling setting can
// reach them.
void FramebufferRenderer::releaseDummyTargets() {
    colorDummyView.reset();
    colorDummy.reset();
    depthDummyView.reset();
    depthDummy.reset();
}

// Starts a new batch: records and render indices are emptied, while the passes keep their buffers
// and descriptor sets and only passCount returns to zero, so that addFramebuffer can reuse them.
// It has to run before the first addFramebuffer, which binds the dummies.
void FramebufferRenderer::resetFramebuffers(RenderWorker* worker, bool viewUbershaders, float ditherNoiseStrength,
                                            const RenderMultisampling& multisampling) {
    drawRecords.clear();
    renderIndices.clear();
    recordTexturePage.clear();
    frameParams.viewUbershaders = viewUbershaders ? 1 : 0;
    frameParams.ditherNoiseStrength = ditherNoiseStrength;
    passCount = 0;
    RenderDevice* workerDevice = worker->device;
    if (colorDummy == nullptr) {
        const bool highPrecision = shaderLibrary != nullptr && shaderLibrary->highPrecisionColor;
        createDummy(workerDevice, multisampling, RenderTarget::colorBufferFormat(highPrecision),
                    RenderTextureFlag::RENDER_TARGET, "Framebuffer Renderer Color Dummy", colorDummy, colorDummyView);
        colorDummyReady = false;
    }
    if (depthDummy == nullptr) {
        createDummy(workerDevice, multisampling, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET,
                    "Framebuffer Renderer Depth Dummy", depthDummy, depthDummyView);
        depthDummyReady = false;
    }
}

// Takes the next pass slot, writes its constants and descriptor sets, then turns the pair's draw
// calls into records. The pair scissor, squeeze and width values are members that each call
// overwrites and buildRecord reads. Call it between resetFramebuffers and endFramebuffers, which
// uploads the render indices gathered here.
void FramebufferRenderer::addFramebuffer(const FramebufferPassParams& p) {
    passCount += 1;
    const uint32_t n = passCount;
    RenderDevice* workerDevice = p.worker->device;
    while (passes.size() < n) {
        FramebufferPass& added = passes.emplace_back();
        added.paramsBuffer =
            workerDevice->createBuffer({ParamsBufferSize, RenderHeapType::UPLOAD, RenderBufferFlag::CONSTANT, false});
        added.depthReadSet = std::make_unique<RasterFramebufferDescriptorSet>(workerDevice);
        added.depthWriteSet = std::make_unique<RasterFramebufferDescriptorSet>(workerDevice);
    }
    FramebufferPass& pass = passes[n - 1];

    const float scaleX = p.resolutionScale.x;
    const float scaleY = p.resolutionScale.y;
    if (pass.paramsBuffer != nullptr) {
        FramebufferParams fbParams;
        // The resolution goes back to native pixels: a target 1440 wide at a scale of 2.25 gives
        // 640.
        fbParams.resolution = {float(p.targetWidth) / scaleX, float(p.targetHeight) / scaleY};
        fbParams.resolutionScale = {scaleX, scaleY};
        fbParams.horizontalMisalignment = p.misalignment;
        void* mapped = pass.paramsBuffer->map(0, nullptr);
        if (mapped != nullptr) {
            std::memcpy(mapped, &fbParams, sizeof(fbParams));
        }
        pass.paramsBuffer->unmap(0, nullptr);
    }

    RenderFramebufferCache::Entry* entry = p.framebufferEntry;
    const RenderTexture* colorTexture = colorDummy.get();
    const RenderTextureView* colorView = colorDummyView.get();
    if (entry->colorTarget != nullptr) {
        colorTexture = entry->colorTarget->getResolvedTexture();
        colorView = entry->colorTarget->getResolvedTextureView();
    }
    const RenderTarget* depthTarget = entry->depthTarget;
    bindFramebufferSet(*pass.depthReadSet, pass.paramsBuffer.get(), colorTexture, colorView,
                       depthTarget != nullptr ? depthTarget->texture.get() : nullptr,
                       depthTarget != nullptr ? depthTarget->textureView.get() : nullptr);
    // A depth buffer cannot be sampled while it is being written, so the set for depth writes gets
    // the dummy in place of the target's own depth.
    bindFramebufferSet(*pass.depthWriteSet, pass.paramsBuffer.get(), colorTexture, colorView, depthDummy.get(),
                       depthDummyView.get());

    if (RasterShaderUber* uber = p.shaderCache != nullptr ? p.shaderCache->getUberShader() : nullptr) {
        rasterLayout = uber->pipelineLayout.get();
        postBlendPipelines[0] = uber->postBlendNoiseAddPipeline.get();
        postBlendPipelines[1] = uber->postBlendNoiseSubtractPipeline.get();
        postBlendPipelines[2] = uber->postBlendNoiseSubtractNegativePipeline.get();
    }

    const Workload& workload = *p.workload;
    const DrawData& data = workload.drawData;
    const BufferPair* buffers = workload.drawBuffers;
    const Workload::OutputBuffer* outputs = workload.outputBuffers;
    const uint64_t v = data.worldIndices.size();
    rspVertexViews[0] = {RenderBufferReference(outputs[OutputScreenPositions].buffer.get()),
                         viewSize(ScreenPositionBytes * v)};
    rspVertexViews[1] = {RenderBufferReference(outputs[OutputScreenTexcoords].buffer.get()),
                         viewSize(ScreenTexcoordBytes * v)};
    rspVertexViews[2] = {RenderBufferReference(outputs[OutputScreenColors].buffer.get()),
                         viewSize(ScreenColorBytes * v)};
    // Positions are stored flat, four values to a vertex: 12 entries make 3 vertices, hence views
    // of 48 bytes for positions and 24 for texture coordinates.
    const uint64_t r = data.rdpTrianglePositions.size() / 4;
    rdpVertexViews[0] = {RenderBufferReference(buffers[Workload::BufferRdpTrianglePositions].gpuBuffer.get()),
                         viewSize(RawPositionBytes * r)};
    rdpVertexViews[1] = {RenderBufferReference(buffers[Workload::BufferRdpTriangleTexcoords].gpuBuffer.get()),
                         viewSize(RawTexcoordBytes * r)};
    rdpVertexViews[2] = {RenderBufferReference(buffers[Workload::BufferRdpTriangleColors].gpuBuffer.get()),
                         viewSize(RawColorBytes * r)};
    const uint64_t faceBytes = data.faceIndices.size() * sizeof(uint32_t);
    faceIndexView = {RenderBufferReference(buffers[Workload::RangeFaceIndices].gpuBuffer.get()),
                     viewSize(faceBytes & ~uint64_t(3)), RenderFormat::R32_UINT};
    // The view spans the buffer's whole capacity, because the number of rewritten indices is only
    // known once buildRecord has gone through the draws below.
    testZIndexBuffer = outputs[FaceIndexOutput].buffer.get();
    testZIndexView = {RenderBufferReference(testZIndexBuffer), viewSize(outputs[FaceIndexOutput].capacity),
                      RenderFormat::R32_UINT};

    pass.drawLists.clear();
    pass.listOrder.clear();
    pass.framebufferEntry = entry;

    const FramebufferPair& pair = workload.fbPairs[p.pairIndex];
    pairScissor = pair.scissorRect;
    const float sw = float(pairScissor.width(false, true));
    const float sh = float(pairScissor.height(false, true));
    // fullWidth follows the horizontal scale and nativeWidth the vertical one, so they differ when
    // the image is widened. A framebuffer 320 wide at scales of 4 and 3 gives 1280 and 960; margin
    // is then the 160 pixels left on either side.
    fullWidth = scaleX * float(p.framebufferWidth);
    nativeWidth = scaleY * float(p.framebufferWidth);
    const float margin = fullWidth * 0.5f - nativeWidth * 0.5f;
    squeeze = 1.0f;
    // Only a scissor whose shape lies within 10 percent of the native aspect sets a squeeze. For
    // 4:3 shown at 16:9 the factor is 0.75. Testing sh first keeps the division away from zero.
    if (sh > 0.0f && std::fabs((sw / sh) / p.nativeAspect - 1.0f) < 0.1f) {
        squeeze = 1.0f / (p.targetAspect / p.nativeAspect);
    }
    targetHeight = float(p.targetHeight);
    const float blended = (1.0f - p.extendedOriginRatio) * margin;

    std::vector<uint32_t> list;
    // These two carry the vertex depth test from draw to draw: testZRecord is the record of the
    // open test, or -1 for none, and testZCursor is the next free place in the rewritten index
    // buffer.
    int32_t testZRecord = -1;
    uint32_t testZCursor = 0;
    uint32_t added = 0;
    for (uint32_t i = 0; i < pair.projectionCount && i < pair.projections.size() && added < p.drawBudget; i++) {
        const Projection& projection = pair.projections[i];
        uint16_t origin = NoOrigin;
        if (projection.transformsIndex < data.viewportOrigins.size()) {
            origin = data.viewportOrigins[projection.transformsIndex];
        }
        float offset = margin;
        if (origin < NoOrigin) {
            // With a margin of 160 and a ratio of 1, an origin of 0 gives offset 0, 512 gives 160,
            // which is centred, and 1024 gives 320, flush right. A smaller ratio pulls the offset
            // towards the centre, and at 0 it equals margin whatever the origin.
            offset = float(origin) * margin * (1.0f / 512.0f) * p.extendedOriginRatio + blended;
        }
        // Clamped while still signed, since a negative count would otherwise turn into a huge
        // unsigned one.
        const uint32_t drawCount = uint32_t(std::max(projection.drawCount, 0));
        for (uint32_t d = 0; d < drawCount && d < projection.drawCalls.size() && added < p.drawBudget; d++) {
            added += 1;
            const DrawCall& draw = projection.drawCalls[d];
            const uint32_t recordIndex = uint32_t(drawRecords.size());
            DrawRecord& record = drawRecords.emplace_back();
            buildRecord(record, draw, p, pair, projection.type, origin, offset, testZRecord, testZCursor);
            // Pushed once per record, clears included, so that a record's index also finds its
            // render indices.
            renderIndices.push_back(
                {draw.instanceIndex, draw.faceIndicesStart, draw.tileIndex, draw.tileCount, draw.highlightColor});
            list.push_back(recordIndex);
        }
    }
    if (!list.empty()) {
        pass.listOrder.push_back({uint32_t(pass.drawLists.size()), 0});
        pass.drawLists.push_back(std::move(list));
    }
}

// Decides in order: fill mode becomes a clear, a vertex test mode opens or closes a test, and the
// rest becomes a draw with viewport, scissor and pipeline. The first two return early without
// touching the draw fields. No record may be added in here, as the one passed in is a reference
// into drawRecords.
void FramebufferRenderer::buildRecord(DrawRecord& r, const DrawCall& d, const FramebufferPassParams& p,
                                      const FramebufferPair& pair, ProjectionType t, uint16_t origin, float offset,
                                      int32_t& testZRecord, uint32_t& testZCursor) {
    const FixedRect& S = pairScissor;
    const RenderFramebufferCache::Entry& entry = *p.framebufferEntry;
    if ((d.otherModeH & CycleTypeMask) == CycleTypeMask) {
        r.type = DrawRecordType::Clear;
        if (d.highlightColor != 0) {
            r.clearColor = toColor(rgba32ToFloat4(d.highlightColor));
        } else if (entry.colorTarget != nullptr) {
            // A colorSiz of 3 uses all 32 bits as one colour; otherwise the lower half is read as
            // a 16-bit colour. Without a colour target the same lower half is a depth value.
            r.clearColor = toColor(pair.colorSiz == 3 ? rgba32ToFloat4(d.fillColor)
                                                      : rgba16ToFloat4(uint16_t(d.fillColor)));
        } else {
            r.clearDepth = depthToFloat(uint16_t(d.fillColor & 0xFFFF));
        }
        const FixedRect R = p.rectFixLRWithScissor ? fixLowerRight(d.rect, S) : d.rect;
        float ratio = 1.0f;
        int32_t misalignment = 0;
        // A rectangle that reaches both sides of the scissor is a full-width clear and stays
        // unsqueezed, so that no strip is left uncleared at the sides.
        if (R.ulx > S.ulx || R.lrx < S.lrx) {
            ratio = squeeze;
            misalignment = int32_t(p.misalignment);
        }
        r.clearRect = computeScissorRect(R, p.resolutionScale, p.framebufferWidth, ratio, p.extendedOriginRatio,
                                         misalignment, d.rectLeftOrigin, d.rectRightOrigin);
        return;
    }

    if (d.vertexTestZMode == 2) {
        r.type = DrawRecordType::None;
        testZRecord = -1;
        return;
    }
    if (d.vertexTestZMode == 1) {
        r.type = DrawRecordType::VertexTestZ;
        r.testZ.resolutionScale = {p.resolutionScale.x, p.resolutionScale.y};
        r.testZ.vertexIndex = d.vertexTestZIndex;
        // The source range starts past the first three indices, one triangle's worth. indexCount
        // begins at zero and grows with the RSP draws that follow, until a mode of 2 closes the
        // test.
        r.testZ.srcIndexStart = d.faceIndicesStart + 3;
        r.testZ.dstIndexStart = testZCursor;
        r.testZ.indexCount = 0;
        testZRecord = int32_t(drawRecords.size() - 1);
        return;
    }

    const ShaderDescription& desc = d.shaderDescription;
    r.shaderDescription = desc;
    r.pipeline = nullptr;
    // The pipeline made for this exact description is preferred. While there is none, the uber
    // shader's pipeline stands in, and with no shader cache the record keeps a null pipeline.
    if (!p.ubershadersOnly && p.shaderCache != nullptr) {
        if (RasterShader* shader = p.shaderCache->getRasterShader(desc)) {
            r.pipeline = shader->pipeline.get();
        }
    }
    if (r.pipeline == nullptr && p.shaderCache != nullptr) {
        if (RasterShaderUber* uber = p.shaderCache->getUberShader()) {
            bool a = false;
            bool b = false;
            // Copy mode asks for neither depth compare nor depth update. A decal draw drops the
            // compare but keeps its update bit.
            if ((desc.omH & CycleTypeMask) != CycleTypeCopy) {
                a = (desc.omL & ZCompare) != 0 && (desc.omL & ZModeDecal) != ZModeDecal;
                b = (desc.omL & ZUpdate) != 0;
            }
            const bool c = (desc.omL & CoverageAdd) != 0;
            r.pipeline = uber->getPipeline(a, b, c);
        }
    }
    r.triangleCount = d.triangleCount;
    r.flags = testZRecord >= 0 ? DrawRecord::FlagTestZIndices : 0;

    float ratio = 1.0f;
    float misalignment = 0.0f;
    switch (t) {
    case ProjectionType::Perspective:
    case ProjectionType::Orthographic: {
        r.type = DrawRecordType::RSPTriangles;
        // Under an open test the draw reads the rewritten indices at the cursor, otherwise its own
        // original ones.
        r.start = testZRecord >= 0 ? testZCursor : d.faceIndicesStart;
        // Without an explicit origin an orthographic draw fills the whole width. A perspective one
        // does so only if its scissor spans the pair's scissor; a narrower view keeps the native
        // width and is placed at offset, with its scissor squeezed to match.
        bool wide = origin == NoOrigin;
        if (wide && t == ProjectionType::Perspective) {
            wide = d.scissor.ulx <= S.ulx && d.scissor.lrx >= S.lrx;
        }
        if (wide) {
            r.viewport = {0.0f, 0.0f, fullWidth, targetHeight, 0.0f, 1.0f};
            ratio = 1.0f;
        } else {
            r.viewport = {offset, 0.0f, nativeWidth, targetHeight, 0.0f, 1.0f};
            ratio = squeeze;
        }
        break;
    }
    case ProjectionType::Rectangle: {
        r.type = DrawRecordType::Rectangles;
        r.start = d.rawIndicesStart;
        const FixedRect R = p.rectFixLRWithScissor ? fixLowerRight(d.rect, S) : d.rect;
        bool framebufferTile = false;
        const std::vector<DrawCallTile>& tiles = p.workload->drawData.tileReferences;
        // The end is summed in 64 bits so that it cannot wrap. One usable tile copy in the range
        // is enough.
        for (uint64_t k = d.tileIndex; k < uint64_t(d.tileIndex) + d.tileCount && k < tiles.size(); k++) {
            framebufferTile = framebufferTile || tiles[k].tileCopyUsable;
        }
        const bool wholeRow = d.rectLeftOrigin == NoOrigin && d.rectRightOrigin == NoOrigin && R.ulx <= S.ulx &&
                              S.lrx <= R.lrx;
        // Rectangles that show a framebuffer copy or span the whole row are laid out over the full
        // width; others are squeezed along with the native-width image.
        if (framebufferTile || wholeRow) {
            ratio = 1.0f;
            misalignment = 0.0f;
        } else {
            ratio = squeeze;
            misalignment = p.misalignment;
        }
        r.viewport = computeViewportRect(R, p.resolutionScale, p.framebufferWidth, ratio, p.extendedOriginRatio,
                                         misalignment, d.rectLeftOrigin, d.rectRightOrigin);
        // Not upscaled, the raster shader reads a rectangle's texels on the
        // native pixel grid, which the rounded edges of a scale that is not a
        // whole number leave. Its coordinates then span the exact native edges;
        // the small shift keeps the coverage of the rounded ones (a pixel whose
        // centre lies on a native edge belongs to the native pixel before it).
        // Multisampled targets keep the rounded edges, whose samples the shift
        // would split, and such a rectangle is drawn at the output resolution.
        const float k = p.resolutionScale.y;
        const bool singleSample = (desc.flags >> RenderFlags::sampleCountLog2Shift) == 0;
        if ((desc.flags & RenderFlags::upscale2D) == 0 && singleSample && p.resolutionScale.x == k &&
            k != std::floor(k) && ratio == 1.0f && d.rectLeftOrigin == NoOrigin && d.rectRightOrigin == NoOrigin) {
            // At a scale of 2.25, a rectangle from 10 to 20 spans exactly 22.5 to 45 here, a width
            // of 22.5. The conditions above leave out whole-number scales, where the native edges
            // already fall on output pixels.
            const float left = float(R.left(true)) * k;
            const float top = float(R.top(true)) * k;
            r.viewport.x = left + NativeRectangleEdgeShift;
            r.viewport.y = top + NativeRectangleEdgeShift;
            r.viewport.width = float(R.right(true)) * k - left;
            r.viewport.height = float(R.bottom(true)) * k - top;
        }
        if (p.ditherNoise) {
            // Noise is reserved for rectangles that neither test nor write depth. The whole dither
            // field is compared, because 0xC0 contains the noise bit too.
            if ((desc.omH & RGBDitherMask) == RGBDitherNoise && (desc.omL & (ZCompare | ZUpdate)) == 0) {
                r.flags |= DrawRecord::FlagPostBlendNoise;
            }
            if (p.ditherNoiseNegative) {
                r.flags |= DrawRecord::FlagPostBlendNegative;
            }
        }
        break;
    }
    case ProjectionType::Triangle:
    default:
        r.type = DrawRecordType::RawTriangles;
        r.start = d.rawIndicesStart;
        // The viewport covers the full width, so for these triangles the squeeze acts on the
        // scissor alone.
        r.viewport = {0.0f, 0.0f, fullWidth, targetHeight, 0.0f, 1.0f};
        ratio = squeeze;
        break;
    }
    r.scissor = computeScissorRect(d.scissor, p.resolutionScale, p.framebufferWidth, ratio, p.extendedOriginRatio,
                                   int32_t(misalignment), d.scissorLeftOrigin, d.scissorRightOrigin);
    if ((r.flags & DrawRecord::FlagTestZIndices) != 0 && r.type == DrawRecordType::RSPTriangles) {
        // In a pass's first test, draws of 2 and 4 triangles start at 0 and 6 and leave both
        // cursor and count at 18. The record is reached by index because drawRecords may have
        // moved since the test was opened.
        drawRecords[uint32_t(testZRecord)].testZ.indexCount += 3 * r.triangleCount;
        testZCursor += 3 * r.triangleCount;
    }
}

// Call it after the last addFramebuffer, as it uploads the render indices of the whole batch at
// once. The descriptor sets are updated after the submit, so that they pick up the buffers as the
// upload left them.
void FramebufferRenderer::endFramebuffers(RenderWorker* worker, BufferPair* drawBuffers,
                                          Workload::OutputBuffer* outputs) {
    // Kept across workloads so that submitting allocates nothing in steady state.
    thread_local std::vector<BufferUpload> uploads;
    uploads.resize(2);
    uploads[0].data = renderIndices.data();
    uploads[0].begin = 0;
    uploads[0].end = renderIndices.size();
    uploads[0].stride = sizeof(RenderIndices);
    uploads[0].bufferFlags = RenderBufferFlag::STORAGE;
    uploads[0].target = &renderIndicesBuffers;
    uploads[1].data = &frameParams;
    uploads[1].begin = 0;
    uploads[1].end = 1;
    uploads[1].stride = sizeof(FrameParams);
    uploads[1].bufferFlags = RenderBufferFlag::CONSTANT;
    uploads[1].target = &frameParamsBuffers;
    uploader->submit(worker, uploads);
    updateTextureDescriptorSet(worker, drawBuffers);
    updateIndexDescriptorSet(worker, drawBuffers, outputs);
}

}  // namespace Vidra
