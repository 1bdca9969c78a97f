// The render-to-RAM renderer of the pixel tests and their two list forms.

#include "rdp_scene_fixture.hpp"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_set>

#include "app/frame/application_context.hpp"

namespace gpu_test {

using namespace Vidra;

// Builds the renderer from the device upwards: workers, shaders, texture cache and uploaders
// first, then the state, which receives raw pointers to them through the context. Anything placed
// in the context must exist before state->setup and must outlive the state.
void RamRendererGpuTest::SetUp() {
    GpuTest::SetUp();
    // A fatal failure or a skip in the base SetUp only returns from that function, so it has to be
    // tested here before the device is used.
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    worker = std::make_unique<RenderWorker>(device.get(), "Framebuffer Graphics", RenderCommandListType::DIRECT);
    if (rendererOptions.textureWorkers) {
        textureDirect = std::make_unique<RenderWorker>(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
        textureCopy = std::make_unique<RenderWorker>(device.get(), "Texture Copy", RenderCommandListType::COPY);
    }
    // The shaders take the multisampling the application gives them for the
    // antialiasing setting on this device.
    shaders.setup(renderInterface.get(), device.get(), 2, rendererOptions.highPrecisionColor,
                  RenderMultisampling(user.msaaSampleCount(), device->getCapabilities().sampleLocations));
    textureCache = rendererOptions.textureWorkers
                       ? std::make_unique<TextureCache>(textureDirect.get(), textureCopy.get(), 1, shaders.library.get())
                       : std::make_unique<TextureCache>();
    drawDataUploader = std::make_unique<BufferUploader>(device.get());
    transformsUploader = std::make_unique<BufferUploader>(device.get());
    tilesUploader = std::make_unique<BufferUploader>(device.get());
    emulator.framebufferRenderToRAM = true;
    emulator.framebufferCopyWithGPU = true;

    // The state works directly on the test's RAM and raises interrupts in miInterrupt, which is
    // where the run methods look for the full sync.
    state = std::make_unique<State>(ram(), &miInterrupt, [] {}, memoryBytes);
    interpreter.setState(state.get());
    // Both command tables are installed, the raw RDP one and the F3DEX2 one, so that either
    // ListForm can be run on the same interpreter.
    state->rdp->setCommandTable(interpreter.gbiManager.rawRDPTable());
    GBITable& table = interpreter.gbiManager.setupTable(GBIUcode::F3DEX2);
    interpreter.activeTable = &table;
    state->rsp->setGBI(table);

    ApplicationContext context;
    context.interpreter = &interpreter;
    context.device = device.get();
    context.framebufferGraphicsWorker = worker.get();
    context.shaderLibrary = shaders.library.get();
    context.drawDataUploader = drawDataUploader.get();
    context.transformsUploader = transformsUploader.get();
    context.tilesUploader = tilesUploader.get();
    context.workloadQueue = workloadQueue.get();
    context.presentQueue = presentQueue.get();
    context.shaderCache = shaders.cache.get();
    context.textureCache = textureCache.get();
    context.emulatorConfig = &emulator;
    context.enhancementConfig = &enhancement;
    context.userConfig = &user;
    state->setup(context);
}

// The queues' workloads and the cache hold objects of the device, which goes last.
void RamRendererGpuTest::TearDown() {
    // The state goes first because it was given raw pointers to the objects released below. The
    // workers go after the cache that was built on them.
    state.reset();
    presentQueue.reset();
    workloadQueue.reset();
    textureCache.reset();
    tilesUploader.reset();
    transformsUploader.reset();
    drawDataUploader.reset();
    shaders.reset();
    textureCopy.reset();
    textureDirect.reset();
    worker.reset();
    GpuTest::TearDown();
}

// Writes the scene's commands into guest RAM at listAddress in the chosen form and has the
// interpreter run them. Each 64-bit command is stored as two 32-bit words in host byte order, high
// word first. The image is left in RAM, where expectImage can compare it with the copy from
// runOnReference.
void RdpSceneGpuTest::runOnRenderer(const rdp::Scene& scene, ListForm form) {
    uint32_t cursor = listAddress;
    auto put = [&](uint32_t w0, uint32_t w1) {
        std::memcpy(ram() + cursor, &w0, 4);
        std::memcpy(ram() + cursor + 4, &w1, 4);
        cursor += 8;
    };
    const std::vector<rdp_reference::Command>& commands = scene.commands;
    for (size_t i = 0; i < commands.size(); i++) {
        const uint32_t w0 = uint32_t(commands[i] >> 32), w1 = uint32_t(commands[i]);
        put(w0, w1);
        // Only the low six bits of the top byte tell commands apart here, so a first word starting
        // with 0xE4 gives 0x24.
        const uint32_t op = (w0 >> 24) & 0x3F;
        // Texture rectangles take two 64-bit entries, so the second is consumed here and is never
        // read as a command of its own. A rectangle that ends the list without its second entry is
        // written as it stands.
        if ((op == 0x24 || op == 0x25) && i + 1 < commands.size()) {
            i++;
            const uint32_t st = uint32_t(commands[i] >> 32), steps = uint32_t(commands[i]);
            if (form == ListForm::RawRdp) {
                put(st, steps);
            } else {
                // A display list carries the two halves of the second entry in the low words of
                // two further commands, so a rectangle takes 24 bytes here against 16 in the raw
                // form.
                put(0xE1000000, st);
                put(0xF1000000, steps);
            }
        }
    }
    // A display list is ended by a command of its own, while the raw form is bounded by the end
    // pointer passed to processRDPLists.
    if (form == ListForm::F3dex2) {
        put(0xDF000000, 0);
    }
    // 0x7000 bytes hold 3584 entries of 8 bytes, and the strict comparison allows at most 3583,
    // counting the end command and the extra rectangle commands. On failure the list is not run.
    ASSERT_LT(cursor, listAddress + 0x7000) << "the list runs into the scene's data";
    const auto* list = reinterpret_cast<const DisplayList*>(ram() + listAddress);
    if (form == ListForm::RawRdp) {
        interpreter.processRDPLists(listAddress, list, reinterpret_cast<const DisplayList*>(ram() + cursor));
    } else {
        interpreter.processDisplayLists(listAddress, list);
    }
    EXPECT_NE(miInterrupt & State::MIInterruptDP, 0u) << "the full sync did not run";
}

// Runs commands that are already in display-list form. Unlike runOnRenderer it does not split
// texture rectangles, so the caller supplies their extra commands; the end command is added here.
// The commands must include a full sync, or the interrupt check fails.
void RdpSceneGpuTest::runDisplayList(const std::vector<rdp_reference::Command>& commands) {
    uint32_t cursor = listAddress;
    for (const rdp_reference::Command c : commands) {
        const uint32_t words[2] = {uint32_t(c >> 32), uint32_t(c)};
        std::memcpy(ram() + cursor, words, 8);
        cursor += 8;
    }
    const uint32_t end[2] = {0xDF000000, 0};
    std::memcpy(ram() + cursor, end, 8);
    interpreter.processDisplayLists(listAddress, reinterpret_cast<const DisplayList*>(ram() + listAddress));
    EXPECT_NE(miInterrupt & State::MIInterruptDP, 0u) << "the full sync did not run";
}

// Runs the scene on the reference model over a copy of all guest RAM, so the renderer's memory is
// untouched and guest addresses index the result directly. The copy is taken at the call, so
// anything the renderer has already written is part of the model's input.
std::vector<uint8_t> RdpSceneGpuTest::runOnReference(const rdp::Scene& scene) {
    std::vector<uint8_t> copy(ram(), ram() + memoryBytes);
    rdp_reference::Rdp model(copy.data(), uint32_t(copy.size()));
    model.run(scene.commands);
    std::ostringstream notes;
    for (const std::string& note : model.unsupported) {
        notes << "\n  " << note;
    }
    // A command the model does not support would make its image worthless as a reference, so the
    // test fails here with the model's notes instead of only on differing pixels.
    EXPECT_TRUE(model.unsupported.empty()) << "the scene leaves the reference's subset:" << notes.str();
    return copy;
}

// Empties the shader cache's request queue on the calling thread, building each requested pipeline
// before returning. The next frame can then rely on finding them. The queue's mutex is held
// throughout, so nobody who takes it can add a request halfway.
void RdpSceneGpuTest::buildRequestedShaders() {
    ShaderCache& cache = *shaders.cache;
    std::lock_guard lock(cache.queueMutex);
    while (!cache.requestQueue.empty()) {
        // Copied rather than referenced, because pop_front destroys the queue's element while the
        // description is still needed for the build and for the hash.
        const ShaderDescription description = cache.requestQueue.front();
        cache.requestQueue.pop_front();
        auto shader = std::make_unique<RasterShader>(device.get(), description, cache.uberShader->pipelineLayout.get(),
                                                     cache.shaderFormat, cache.multisampling, cache.compiler.get(),
                                                     cache.specializableModules);
        // Taken after the build, so the map is locked only for the insertion. The order is
        // queueMutex first, then shadersMutex; code taking both the other way round could deadlock
        // with this.
        std::lock_guard shadersLock(cache.shadersMutex);
        cache.rasterShaders[description.hash()] = std::move(shader);
    }
}

// Renders the same scene with the ubershader alone and then with specialised pipelines allowed,
// and returns the given range of RAM from each. The callback must run exactly one complete frame
// and may be called repeatedly: it runs four times here.
RdpSceneGpuTest::UberAndSpecialised RdpSceneGpuTest::renderUberAndSpecialised(const std::function<void()>& run,
                                                                             uint32_t address, uint32_t bytes) {
    const std::vector<uint8_t> before(ram(), ram() + memoryBytes);
    auto frame = [&](bool ubershadersOnly) {
        // Each frame starts from the RAM as it was on entry, so a frame neither blends over nor
        // samples from memory the previous one wrote.
        std::memcpy(ram(), before.data(), before.size());
        workloadQueue->ubershadersOnly = ubershadersOnly;
        // No workload thread takes the frames: free the slots as it would.
        workloadQueue->readCursor = workloadQueue->lastWorkloadIndex();
        run();
        // Pipelines are built after the frame that asked for them, so they serve later frames. By
        // the last call the earlier frames have made their requests and had them built.
        buildRequestedShaders();
        return std::vector<uint8_t>(ram() + address, ram() + address + bytes);
    };
    // A first frame leaves framebuffers and cached textures that the next
    // one finds (a tile may then come from a copy of a framebuffer, with a
    // description of its own), so two frames first, and the two compared
    // each start where a frame of the scene left the renderer.
    frame(true);
    frame(false);
    UberAndSpecialised images;
    images.uber = frame(true);
    images.specialised = frame(false);
    // Every draw of the second frame found its specialised pipeline; fill
    // draws clear and use none.
    const Workload& w = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
    uint32_t specialisedDraws = 0;
    for (uint32_t p = 0; p < w.fbPairCount; p++) {
        for (uint32_t j = 0; j < w.fbPairs[p].projectionCount; j++) {
            const Projection& projection = w.fbPairs[p].projections[j];
            for (int32_t d = 0; d < projection.drawCount; d++) {
                const DrawCall& call = projection.drawCalls[d];
                // The cycle type sits in bits 20 and 21 of the high mode word: 0x300000 shifted
                // right by 20 gives 3, which is fill.
                if (((call.otherModeH >> 20) & 3) == 3) continue;
                EXPECT_NE(shaders.cache->getRasterShader(call.shaderDescription), nullptr)
                    << "draw " << call.instanceIndex << " has no specialised pipeline";
                specialisedDraws++;
            }
        }
    }
    // Without this count, a frame holding only fill draws, or none, would pass the loop above
    // without testing a pipeline.
    EXPECT_GT(specialisedDraws, 0u) << "the frame has no draw a specialised pipeline draws";
    return images;
}

// Compares an image in the renderer's RAM with the same addresses in the expected copy, which must
// therefore be a copy of RAM from address 0 and not a cut-out. Pixels are 32-bit when siz is 3 and
// 16-bit otherwise.
void RdpSceneGpuTest::expectImage(const std::vector<uint8_t>& expected, uint32_t address, uint32_t width,
                                  uint32_t height, uint32_t siz, const std::string& what) {
    using rdp_reference::guestHalf;
    using rdp_reference::guestWord;
    const uint32_t bytesPerPixel = siz == 3 ? 4 : 2;
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            // For a 16-bit image 320 wide at 0x100000, pixel (2, 1) is number 322 and lies 644
            // bytes in, at 0x100284.
            const uint32_t a = address + (y * width + x) * bytesPerPixel;
            const uint32_t got = siz == 3 ? guestWord(ram(), a) : guestHalf(ram(), a);
            const uint32_t want = siz == 3 ? guestWord(expected.data(), a) : guestHalf(expected.data(), a);
            // The counter moves only on a mismatch, so the first ten are printed in full and the
            // rest are just counted.
            if (got != want && wrong++ < 10) {
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is 0x" << std::hex << got << ", want 0x"
                              << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << what << ": pixels that differ";
    // The four words after the image are compared too, which catches a renderer that writes back
    // more than the image holds.
    const uint32_t end = address + width * height * bytesPerPixel;
    for (uint32_t a = end; a < end + 16; a += 4) {
        EXPECT_EQ(guestWord(ram(), a), guestWord(expected.data(), a)) << what << ": past the image at 0x" << std::hex
                                                                      << a;
    }
}


// Stores a matrix in the guest's fixed-point layout: sixteen signed integer halves in the first 32
// bytes, then sixteen fraction halves in the next 32. For example, -1.5 becomes 0xFFFE8000, stored
// as 0xFFFE and 0x8000. Returns the values after rounding to 1/65536, so expected results can be
// computed from what the guest memory really holds.
GuestMatrix writeGuestMatrix(uint8_t* ram, uint32_t address, const GuestMatrix& m) {
    GuestMatrix stored{};
    for (uint32_t r = 0; r < 4; r++) {
        for (uint32_t c = 0; c < 4; c++) {
            const uint32_t fixed = uint32_t(int32_t(std::lround(m[r][c] * 65536.0)));
            rdp_reference::setGuestHalf(ram, address + (r * 4 + c) * 2, uint16_t(fixed >> 16));
            rdp_reference::setGuestHalf(ram, address + 32 + (r * 4 + c) * 2, uint16_t(fixed));
            stored[r][c] = double(int32_t(fixed)) / 65536.0;
        }
    }
    return stored;
}

// Shorthand for a frame with a single framebuffer pair. It checks that the last workload is such a
// frame and draws to the given address, then passes the size and scale to the full version.
std::vector<uint8_t> RdpSceneGpuTest::renderScaled(uint32_t address, uint32_t width, uint32_t height, uint32_t factor,
                                                   uint32_t divisor) {
    const Workload& w = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
    EXPECT_EQ(w.fbPairCount, 1u);
    EXPECT_EQ(w.fbPairs[0].colorAddress, address);
    ScaledRender render;
    render.width = width;
    render.height = height;
    render.factor = factor;
    render.divisor = divisor;
    return renderScaled(render);
}

// Draws one framebuffer pair of the last workload again at another resolution, into targets of its
// own, and returns the pixels as RGBA8. A frame must have been run first, since the draws, tiles
// and buffers come from that workload.
std::vector<uint8_t> RdpSceneGpuTest::renderScaled(const ScaledRender& r) {
    Workload& w = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
    EXPECT_LT(r.pairIndex, w.fbPairCount);
    FramebufferPair& pair = w.fbPairs[r.pairIndex];
    // The division comes last and truncates: a width of 321 with factor 3 and divisor 2 gives 481,
    // while the scale is exactly 1.5.
    const uint32_t targetW = r.width * r.factor / r.divisor, targetH = r.height * r.factor / r.divisor;
    const float scale = float(r.factor) / float(r.divisor);
    FramebufferManager& manager = state->framebufferManager;
    RenderTargetManager copySources;
    std::vector<FramebufferOperation> reinterpretations;
    const bool operations = !pair.startOperations.empty();
    if (operations) {
        std::unordered_set<RenderTarget*> resized;
        manager.resetReinterpretDescriptorSets();
        // Prepares the tile copies at the new scale. This has to precede fillCopy, which looks the
        // copies up by id, and performOperations, which is passed the same copySources.
        manager.prepareOperations(worker.get(), pair.startOperations, {scale, scale}, copySources, resized);
        for (const FramebufferOperation& op : pair.startOperations) {
            if (op.type == FramebufferOperationType::CreateTileCopy && r.fillCopy) {
                // Lets the test put known texels in a copy before the draws that sample it are
                // recorded.
                r.fillCopy(manager.tileCopies.at(op.createTileCopy.tileCopyId));
            } else if (op.type == FramebufferOperationType::ReinterpretTile) {
                reinterpretations.push_back(op);
            }
        }
    }

    // Both targets, like the framebuffer cache and the renderer below, live only for this call, so
    // the worker must be idle before the function returns.
    RenderTarget color(pair.colorAddress, RenderTarget::UsageColor, RenderMultisampling(), false);
    RenderTarget depth(0, RenderTarget::UsageDepth, RenderMultisampling(), false);
    color.setupColor(worker.get(), targetW, targetH);
    depth.setupDepth(worker.get(), targetW, targetH);
    RenderFramebufferCache framebufferCache(device.get());
    // The keys carry the unscaled width; only the textures themselves have the scaled size.
    const RenderTargetKey colorKey{color.id, r.width, r.colorSiz, RenderTarget::UsageColor};
    const RenderTargetKey depthKey{depth.id, r.width, rdp::Bits16, RenderTarget::UsageDepth};
    RenderFramebufferCache::Entry& entry =
        framebufferCache.get(RenderFramebufferKey::make(colorKey, &depthKey), &color, &depth);
    FramebufferRenderer renderer(worker.get(), false, 0, shaders.library.get());
    BufferUploader tileUploader(device.get());

    renderer.resetFramebuffers(worker.get(), false, 1.0f, RenderMultisampling());
    FramebufferPassParams p;
    p.worker = worker.get();
    p.framebufferEntry = &entry;
    p.workload = &w;
    p.pairIndex = r.pairIndex;
    p.framebufferWidth = int32_t(r.width);
    p.framebufferHeight = int32_t(r.height);
    p.targetWidth = targetW;
    p.targetHeight = targetH;
    p.shaderCache = shaders.cache.get();
    p.resolutionScale = {scale, scale, 0.0f, 0.0f};
    p.extendedOriginRatio = 1.0f;
    p.ubershadersOnly = r.ubershadersOnly;
    p.drawBudget = pair.drawCount;
    renderer.addFramebuffer(p);
    // This renderer's texture array names the cache's textures by entries of its own.
    renderer.updateTextureCache(textureCache.get());
    DrawData& data = w.drawData;
    renderer.resolveTextureReferences(data.tileReferences.data(), uint32_t(data.tileReferences.size()),
                                      data.gpuTiles.data(), &manager, textureCache.get(), w.frameCounter);
    // Uploaded after the references are resolved, so the buffer receives the tiles with this
    // renderer's entries. It is the workload's own buffer, so its former contents are replaced.
    BufferUpload tiles;
    tiles.data = data.gpuTiles.data();
    tiles.end = data.gpuTiles.size();
    tiles.stride = sizeof(GPUTile);
    tiles.bufferFlags = RenderBufferFlag::STORAGE;
    tiles.target = &w.drawBuffers[Workload::BufferGpuTiles];
    tileUploader.submit(worker.get(), {tiles});

    worker->commandList->begin();
    renderer.endFramebuffers(worker.get(), w.drawBuffers, w.outputBuffers);
    renderer.recordSetup(worker.get(), {&tileUploader}, nullptr, nullptr, w.outputBuffers);
    // Recorded ahead of the framebuffer, because its draws may sample the results of these
    // operations.
    if (operations) {
        manager.performOperations(worker.get(), manager.changePool, nullptr, shaders.library.get(),
                                  textureCache.get(), reinterpretations, copySources, 0, w.frameCounter);
    }
    renderer.recordFramebuffer(worker.get(), 0);
    worker->commandList->end();
    // Both waits come before execute, so the upload work is finished by the time the GPU runs the
    // list that reads the buffers.
    renderer.waitForUploads();
    tileUploader.waitForIdle();
    worker->execute();
    worker->wait();
    return readTexture(color.texture.get(), targetW, targetH, RenderFormat::R8G8B8A8_UNORM);
}

// Replaces a tile copy's texels with texel(x, y), packed row by row without padding, four bytes
// each in Rgba order. The texture is moved to the copy layout for the write and then to the
// shader-read layout, in which the draws sample it.
void RdpSceneGpuTest::fillCopyTexels(TileCopy& copy, const RgbaAt& texel) {
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < copy.height; y++) {
        for (uint32_t x = 0; x < copy.width; x++) {
            const Rgba c = texel(x, y);
            bytes.insert(bytes.end(), c.begin(), c.end());
        }
    }
    auto staging = upload(bytes.data(), bytes.size(), RenderBufferFlag::NONE);
    run([&](RenderCommandList& commands) {
        const RenderTextureBarrier toCopy(copy.texture.get(), RenderTextureLayout::COPY_DEST);
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        commands.copyTextureRegion(
            RenderTextureCopyLocation::Subresource(copy.texture.get()),
            RenderTextureCopyLocation::PlacedFootprint(staging.get(), RenderFormat::R8G8B8A8_UNORM, copy.width,
                                                       copy.height, 1, copy.width),
            0, 0, 0, nullptr);
        const RenderTextureBarrier toRead(copy.texture.get(), RenderTextureLayout::SHADER_READ);
        commands.barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
    });
}

// Writes a texture pack in which each hash names the same square image, as a PNG or as an
// uncompressed DDS with mipmaps. On return, levels holds the texels a test should expect: one
// level for PNG, the full chain for DDS. It needs ImageMagick's convert on the path, and failed
// assertions only leave this function, so the caller has to check for them.
void RdpSceneGpuTest::writeReplacementPack(const std::filesystem::path& pack, const std::set<uint64_t>& hashes,
                                           const char* shift, uint32_t side, bool dds, const RgbaAt& texel,
                                           std::vector<std::vector<Rgba>>& levels) {
    namespace fs = std::filesystem;
    fs::create_directories(pack);
    {
        // The stream lives in its own block, so the file is flushed and closed when the block
        // ends. The entries name the image without an extension, so the same JSON serves both
        // formats.
        std::ofstream json(pack / "vidra.json");
        json << R"({"textures": [)";
        const char* separator = "";
        for (const uint64_t hash : hashes) {
            // Sixteen digits and the terminator. The width is padded with zeros: 0x1f is written
            // as 000000000000001f.
            char hex[17];
            std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(hash));
            json << separator << R"({"path": "replaced", "hashes": {"vidra": ")" << hex
                 << R"("}, "operation": "stall", "shift": ")" << shift << R"("})";
            separator = ", ";
        }
        json << "]}";
    }
    levels.assign(1, {});
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < side; y++) {
        for (uint32_t x = 0; x < side; x++) {
            const Rgba t = texel(x, y);
            levels[0].push_back(t);
            raw.insert(raw.end(), t.begin(), t.end());
        }
    }
    const fs::path rawPath = pack.parent_path() / "replaced.rgba";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // convert reads it.
    std::ofstream(rawPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
    const std::string sizeText = std::to_string(side) + "x" + std::to_string(side);
    // The mipmap count leaves out the first level: a side of 8 has bit width 4 and so asks for 3
    // more levels, of side 4, 2 and 1. Compression is off so that the texels can be compared
    // exactly.
    const std::string command =
        dds ? "convert -size " + sizeText + " -depth 8 'rgba:" + rawPath.string() +
                  "' -alpha set -define dds:compression=none -define dds:mipmaps=" +
                  std::to_string(std::bit_width(side) - 1) + " 'DDS:" + (pack / "replaced.dds").string() + "'"
            : "convert -size " + sizeText + " -depth 8 'rgba:" + rawPath.string() + "' 'PNG32:" +
                  (pack / "replaced.png").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    if (!dds) {
        return;
    }
    // The DDS holds B, G, R, A per texel, its levels one after the other.
    std::ifstream file(pack / "replaced.dds", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A DDS file starts with 128 bytes of magic and header, so with a side of 8 the first level
    // ends at byte 384.
    ASSERT_GE(bytes.size(), 128u + size_t(side) * side * 4);
    for (size_t i = 0; i < size_t(side) * side; i++) {
        const uint8_t* t = &bytes[128 + 4 * i];
        // Confirms the assumed header size and channel order against the known image before the
        // smaller levels are read by the same rule.
        ASSERT_EQ(levels[0][i], (Rgba{t[2], t[1], t[0], t[3]})) << "the DDS's first level is the image, texel " << i;
    }
    size_t offset = 128 + size_t(side) * side * 4;
    // The smaller levels are taken from the file, since their texels depend on convert's filter.
    // With a side of 8 the offset runs 384, 448, 464 and ends at 468; halving 1 gives 0, which
    // stops the loop.
    for (uint32_t s = side / 2; s >= 1; s /= 2) {
        std::vector<Rgba> level;
        for (uint32_t i = 0; i < s * s; i++, offset += 4) {
            ASSERT_LE(offset + 4, bytes.size());
            level.push_back({bytes[offset + 2], bytes[offset + 1], bytes[offset], bytes[offset + 3]});
        }
        levels.push_back(level);
    }
}

// Loads the pack and waits until its image is bound to each of the hashes, then checks the size
// and level count. The hashes must already have slots in the texture table, so the tiles have to
// be cached before this is called.
void RdpSceneGpuTest::bindReplacementPack(const std::filesystem::path& pack, const std::set<uint64_t>& hashes,
                                          uint32_t side, size_t levelCount) {
    textureCache->setPoolLimit(uint64_t(1) << 30);
    ASSERT_TRUE(textureCache->loadReplacementSource({pack, ""}));
    auto unbound = [&]() {
        // Held only for the count. The wait loop sleeps without the lock, which leaves other
        // threads free to take it and bind the image.
        std::lock_guard<std::mutex> lock(textureCache->tableMutex);
        const TextureTable& table = textureCache->textureTable;
        uint32_t count = 0;
        for (const uint64_t hash : hashes) {
            count += table.replacements[table.slotByHash.at(hash)] == nullptr ? 1 : 0;
        }
        return count;
    };
    // Binding is not finished when loadReplacementSource returns, so it is polled every
    // millisecond for up to 60 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (unbound() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Counts once more, since the loop also ends on the deadline. Leaving here on failure keeps
    // the checks below from dereferencing a null replacement.
    ASSERT_EQ(unbound(), 0u) << "the pack's image was never bound to every tile";
    // Taken only after the last call of unbound, which locks the same non-recursive mutex and
    // would otherwise deadlock.
    std::lock_guard<std::mutex> lock(textureCache->tableMutex);
    const TextureTable& table = textureCache->textureTable;
    for (const uint64_t hash : hashes) {
        const CachedTexture* bound = table.replacements[table.slotByHash.at(hash)];
        EXPECT_EQ(bound->width, side);
        EXPECT_EQ(bound->mipLevels, levelCount);
    }
}

}  // namespace gpu_test
