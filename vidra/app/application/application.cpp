// The Application's construction, its set-up sequence with the vendor rules,
// its configuration file, and the release of everything it built.

#include "app/application/application.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "app/frame/application_context.hpp"
#include "app/frame/frame_queues.hpp"
#include "app/frame/shared_resources.hpp"
#include "framebuffers/framebuffers.hpp"
#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"
#include "platform/window.hpp"
#include "shaders/shader_cache.hpp"
#include "shaders/shader_library.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace {

// Below this NVIDIA driver, Direct3D 12 is left for Vulkan when the API is automatic.
const uint64_t NVIDIAMinimumD3D12Driver = Application::driverVersion(30, 0, 14, 7515);
// Hardware resolve stays on for NVIDIA drivers whose version plus one is below this.
const uint64_t NVIDIAHardwareResolveBound = Application::driverVersion(32, 0, 15, 6591);

// A plain, case-sensitive substring search, so whatever follows the 7 is accepted: "AMD Radeon RX
// 7900 XTX" matches and "AMD Radeon RX 6800" does not.
bool nameShowsRadeonRX7(const std::string& name) {
    return name.find("AMD Radeon RX 7") != std::string::npos || name.find("AMD Radeon(TM) RX 7") != std::string::npos;
}

// Hands the result back unchanged, so a step of setup can report and return in one statement.
// fputs adds no newline, so the message must bring its own.
SetupResult fail(SetupResult result, const char* message) {
    fputs(message, stderr);
    return result;
}

// Writes the whole file under a temporary name, syncs it and renames it over
// the target; on any failure the target is left as it was.
bool replaceFile(const std::filesystem::path& target, const std::string& contents) {
    std::filesystem::path temporary = target;
    // Appending to the full name keeps the temporary file in the target's own folder, and so
    // normally on the same file system, which rename needs.
    temporary += ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fprintf(stderr, "Unable to write %s.\n", temporary.c_str());
        return false;
    }
    size_t written = 0;
    bool good = true;
    // write may take fewer bytes than it was given, so the loop goes on from the count so far: if
    // 600 of 1000 bytes went out, the next call offers the 400 from offset 600. Empty contents
    // skip the loop and give an empty file.
    while (good && written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        // A signal arrived before anything was written: the same bytes are offered again, and it
        // does not count as a failure.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A return of zero counts as failure too; otherwise the loop could spin without making
        // progress.
        good = n > 0;
        written += good ? size_t(n) : 0;
    }
    // The data must reach storage before the rename, or a crash could leave the target's name on a
    // file whose contents were never stored.
    good = good && ::fsync(fd) == 0;
    // close stands on the left of the && so that the descriptor is released even after a failed
    // write or sync. Its own result counts because it can report a late write error.
    good = ::close(fd) == 0 && good;
    if (good && ::rename(temporary.c_str(), target.c_str()) == 0) {
        return true;
    }
    fprintf(stderr, "Unable to replace %s.\n", target.c_str());
    // The error_code overload keeps the clean-up from throwing; a temporary file that cannot be
    // removed does not change the outcome.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
}

}  // namespace

// Packs the four parts with the first one highest, so comparing two results as integers orders the
// versions part by part: 30.0.14.7515 becomes 0x001E0000000E1D5B. The parts are widened before the
// shift because a uint16_t promotes to int, which is too narrow for a shift by 48.
uint64_t Application::driverVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    return (uint64_t(a) << 48) | (uint64_t(b) << 32) | (uint64_t(c) << 16) | uint64_t(d);
}

uint32_t Application::shaderWorkerCount(uint32_t threads) { return ShaderCache::workerCountFor(threads); }

uint32_t Application::uberShaderThreadCount(uint32_t threads) { return ShaderCache::uberThreadCountFor(threads); }

// A quarter of the threads rounded down, but at least one: 16 gives 4, 7 gives 1, and 3, where the
// division would give 0, gives 1.
uint32_t Application::streamThreadCount(uint32_t threads) { return threads >= 4 ? threads / 4 : 1; }

// Two thirds of the video memory with a floor of 512 MiB, which takes over below 768 MiB: a 512
// MiB card would get about 341 MiB and is raised to 512. A reported size of zero also ends at the
// floor.
uint64_t Application::texturePoolLimit(uint64_t dedicatedVideoMemory) {
    return std::max(dedicatedVideoMemory * 2 / 3, MinimumTexturePoolLimit);
}

// Works from its arguments alone and changes nothing; setup acts on the answer. The fall-back is
// reserved for an automatic API choice, so a user who names Direct3D 12 keeps it whatever the
// driver or card.
DeviceDecision Application::decideDeviceRules(UserConfiguration::GraphicsAPI configuredAPI, int32_t createdAPI,
                                              UserConfiguration::HardwareResolve hardwareResolve,
                                              UserConfiguration::InternalColorFormat internalColorFormat,
                                              const RenderDeviceDescription& description,
                                              const RenderDeviceCapabilities& capabilities) {
    using API = UserConfiguration::GraphicsAPI;
    DeviceDecision decision;
    // Automatic starts out as on, like an explicit enable; only the NVIDIA rule below can still
    // turn it off.
    decision.hardwareResolve = hardwareResolve != UserConfiguration::HardwareResolve::Disabled;
    const bool createdD3D12 = createdAPI == int32_t(API::D3D12);
    if (description.vendorId == VendorNVIDIA && createdD3D12) {
        if (hardwareResolve == UserConfiguration::HardwareResolve::Automatic) {
            // The sum must stay strictly below the bound, so 32.0.15.6589 keeps hardware resolve
            // and 32.0.15.6590, whose sum equals the bound, loses it.
            decision.hardwareResolve = description.driverVersion + 1 < NVIDIAHardwareResolveBound;
        }
        if (configuredAPI == API::Automatic && description.driverVersion < NVIDIAMinimumD3D12Driver) {
            decision.fallBackToVulkan = true;
        }
    } else if (description.vendorId == VendorAMD) {
        // All of these must hold together. A user who picks a colour format explicitly stays on
        // Direct3D 12 even with a matching card, as does a device that does not prefer HDR.
        decision.fallBackToVulkan = configuredAPI == API::Automatic && createdD3D12 &&
                                    internalColorFormat == UserConfiguration::InternalColorFormat::Automatic &&
                                    nameShowsRadeonRX7(description.name) && capabilities.preferHDR;
    }
    return decision;
}

// Returns true when the folder is there at the end and throws filesystem_error when it cannot be
// examined or made. Both callers, the constructor and saveConfiguration, catch that and go on.
bool Application::createDataFolder(const ApplicationPaths& applicationPaths) {
    const std::filesystem::path& path = applicationPaths.dataPath;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // A missing folder is the ordinary first-run case and goes on to be created. Other errors,
    // such as a parent folder that may not be searched, are thrown with the path.
    if (error && error != std::errc::no_such_file_or_directory) {
        throw std::filesystem::filesystem_error("status", path, error);
    }
    if (std::filesystem::is_directory(status)) {
        return true;
    }
    std::filesystem::create_directories(path, error);
    if (error) {
        throw std::filesystem::filesystem_error("create_directories", path, error);
    }
    // Asks again instead of using the result of create_directories, which is false when the folder
    // already exists, for example because another process made it in the meantime.
    return std::filesystem::is_directory(path, error);
}

// Only stores the settings and settles the paths. No renderer object exists until setup runs, and
// the configuration file is not read before then either.
Application::Application(const Core& newCore, const ApplicationConfiguration& configuration) {
    initializeCOM();
    core = newCore;
    appId = configuration.appId;
    dataPath = configuration.dataPath;
    useLocalAppData = configuration.useLocalAppData;
    useConfigurationFile = configuration.useConfigurationFile;
    // hardware_concurrency may return 0 when the count is unknown; the worker counts that setup
    // derives from this start from at least 1.
    threadCount = std::max(std::thread::hardware_concurrency(), 1u);
    inspectorJustOpened = false;
    if (useLocalAppData) {
        // Replaces the path copied from the configuration above, so it has to come before
        // paths.set derives the file locations.
        dataPath = getLocalAppDataPath(configuration);
    }
    paths.set(dataPath);
    if (!paths.isEmpty()) {
        // A folder that cannot be made must not take the Gfx Thread down: the
        // renderer runs on without any file of its own.
        try {
            createDataFolder(paths);
        } catch (const std::filesystem::filesystem_error& error) {
            fprintf(stderr, "Unable to create the renderer's data folder, going on without it: %s\n", error.what());
            // With the paths emptied, loadConfiguration and saveConfiguration return false before
            // touching the disk, and setup continues with the values already in userConfig.
            paths = ApplicationPaths{};
        }
    }
}

Application::~Application() {
    {
        // Waits for a listener call in progress to finish, so none is still using the renderer
        // objects when they are released below. If end has already run, the resets find empty
        // pointers and do nothing.
        std::lock_guard<std::mutex> lock(listenerMutex);
        ended = true;
    }
    // Not in reverse declaration order: that would free the interface and the
    // shared resources while the queues' threads still run on them.
    releaseRenderObjects();
    // The present queue was given this window and the swap chain was made from it, so it goes
    // after both. The interpreter follows the state, which was handed a pointer to it.
    appWindow.reset();
    interpreter.reset();
}

// False covers a disabled file, empty paths, a file that does not open and a failed read alike;
// setup answers each by trying to save.
bool Application::loadConfiguration() {
    if (!useConfigurationFile || paths.isEmpty()) {
        return false;
    }
    std::ifstream in(paths.userConfigPath);
    if (!in.is_open()) {
        return false;
    }
    const bool result = UserConfiguration::read(userConfig, in);
    // Runs whatever read returned, because setup goes on with these values, and may write them
    // out, after a failed read as well.
    userConfig.validate();
    return result;
}

bool Application::saveConfiguration() {
    if (!useConfigurationFile || paths.isEmpty()) {
        return false;
    }
    // The folder is checked again at each save, since it may have been removed after the
    // constructor made it.
    try {
        if (!createDataFolder(paths)) {
            return false;
        }
    } catch (const std::filesystem::filesystem_error& error) {
        fprintf(stderr, "%s\n", error.what());
        return false;
    }
    // The text is completed in memory first, so a failure to produce it leaves the existing file
    // untouched.
    std::ostringstream out;
    if (!UserConfiguration::write(userConfig, out)) {
        return false;
    }
    return replaceFile(paths.userConfigPath, out.str());
}

// Builds the objects in dependency order, since later ones take raw pointers to earlier ones. Each
// failure returns at once and happens before step 8, so no worker or queue exists yet; whatever
// was already built stays in the members for end or the destructor to release.
SetupResult Application::setup(uint32_t windowThreadId) {
    using API = UserConfiguration::GraphicsAPI;

    // 1. Libraries the shader compilers need.
    if (!DynamicLibraries::load()) {
        return fail(SetupResult::DynamicLibrariesNotFound,
                    "Failed to load dynamic libraries. Make sure the dependencies are next to the Plugin's DLL.\n");
    }

    // 2. A missing or unreadable file is written out with the values in force.
    if (!loadConfiguration()) {
        // The result is ignored on purpose of continuing: an unwritable file does not stop set-up.
        // With the configuration file turned off, this call returns without doing anything.
        saveConfiguration();
    }

    // 3. The interpreter and its state.
    interpreter = std::make_unique<Interpreter>();
    // Only tied to the core's memory and the interpreter here; the state gets the renderer objects
    // in step 20, once they exist.
    state = std::make_unique<State>(core.rdram, core.miIntrReg, core.checkInterrupts);
    interpreter->setState(state.get());

    // 4. The window.
    appWindow = std::make_unique<ApplicationWindow>();
    // The window has to exist before step 12, which makes the swap chain from it. The thread id
    // matters only for a host's window.
    if (core.window != nullptr) {
        appWindow->attach(*core.window, this, windowThreadId);
    } else {
        appWindow->setup("Vidra", this);
    }
    appWindow->detectRefreshRate();

    // 5-6. The API, its interface and a device.
    createdGraphicsAPI = int32_t(UserConfiguration::resolveGraphicsAPI(userConfig.graphicsAPI));
    switch (API(createdGraphicsAPI)) {
    case API::Metal:
        return fail(SetupResult::InvalidGraphicsAPI,
                    "Metal is not supported on this platform. Please select a different Graphics API.\n");
    case API::Vulkan: renderInterface = CreateVulkanInterface(); break;
    case API::D3D12: renderInterface = CreateD3D12Interface(); break;
    default: return fail(SetupResult::InvalidGraphicsAPI, "Unknown Graphics API specified in configuration.\n");
    }
    if (renderInterface == nullptr) {
        return fail(SetupResult::GraphicsAPINotFound, "Unable to initialize graphics API.\n");
    }
    // An interface whose shader format the renderer carries no shaders for
    // (Direct3D 12 here: its shaders would be DXIL) could make a device but
    // never draw: it counts as an interface that cannot be made.
    if (!ShaderLibrary::carriesShaderFormat(renderInterface->getCapabilities().shaderFormat)) {
        renderInterface.reset();
        std::fprintf(stderr, "The renderer has no shaders for this graphics API on this platform.\n");
        return fail(SetupResult::GraphicsAPINotFound, "Unable to initialize graphics API.\n");
    }
    device = renderInterface->createDevice();
    if (device == nullptr) {
        return fail(SetupResult::GraphicsDeviceNotFound, "Unable to find compatible graphics device.\n");
    }

    // 7. Vendor rules: hardware resolve and the fall-back to Vulkan.
    const DeviceDecision decision =
        decideDeviceRules(userConfig.graphicsAPI, createdGraphicsAPI, userConfig.hardwareResolve,
                          userConfig.internalColorFormat, device->getDescription(), device->getCapabilities());
    // Decided from the first device and not taken again after a fall-back. An NVIDIA driver
    // 30.0.14.7000 on automatic settings, for instance, is below both bounds, so it moves to
    // Vulkan with hardware resolve still on.
    const bool hardwareResolve = decision.hardwareResolve;
    if (decision.fallBackToVulkan) {
        // The device goes before the interface that made it, the same order as in
        // releaseRenderObjects.
        device.reset();
        renderInterface.reset();
        renderInterface = CreateVulkanInterface();
        if (renderInterface == nullptr) {
            return fail(SetupResult::GraphicsAPINotFound, "Unable to initialize graphics API.\n");
        }
        // Must follow the switch, because both queues and the state are told the API from this
        // member in step 20.
        createdGraphicsAPI = int32_t(API::Vulkan);
        device = renderInterface->createDevice();
        if (device == nullptr) {
            return fail(SetupResult::GraphicsDeviceNotFound, "Unable to find compatible graphics device.\n");
        }
    }

    // 8. Colour precision.
    const RenderDeviceCapabilities& capabilities = device->getCapabilities();
    // Read from the device finally in use, after any fall-back. The sample count query, the shader
    // library and the render target manager all take this one value, so their target formats
    // agree.
    bool highPrecisionColor = false;
    switch (userConfig.internalColorFormat) {
    case UserConfiguration::InternalColorFormat::High: highPrecisionColor = true; break;
    case UserConfiguration::InternalColorFormat::Automatic: highPrecisionColor = capabilities.preferHDR; break;
    default: break;
    }

    // 9. The host's render hook.
    if (RenderHookInit initHook = getRenderHookInit()) {
        // The hook receives raw pointers, so it must wait until the fall-back can no longer
        // replace the interface and device. Its counterpart is called in end.
        initHook(renderInterface.get(), device.get());
    }

    // 10-11. Buffer uploaders and render workers.
    for (std::unique_ptr<BufferUploader>& uploader : bufferUploaders) {
        uploader = std::make_unique<BufferUploader>(device.get());
    }
    framebufferGraphicsWorker =
        std::make_unique<RenderWorker>(device.get(), "Framebuffer Graphics", RenderCommandListType::DIRECT);
    textureDirectWorker = std::make_unique<RenderWorker>(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
    textureCopyWorker = std::make_unique<RenderWorker>(device.get(), "Texture Copy", RenderCommandListType::COPY);
    workloadGraphicsWorker =
        std::make_unique<RenderWorker>(device.get(), "Workload Graphics", RenderCommandListType::DIRECT);
    presentGraphicsWorker =
        std::make_unique<RenderWorker>(device.get(), "Present Graphics", RenderCommandListType::DIRECT);

    // 12. The swap chain.
    const uint32_t textureCount =
        userConfig.displayBuffering == 1 ? SwapChainTexturesBuffered : SwapChainTexturesDefault;
    // Made from the present worker's own command queue, with three textures when displayBuffering
    // is 1 and two otherwise. The worker must therefore exist first.
    swapChain = presentGraphicsWorker->commandQueue->createSwapChain(appWindow->window, textureCount,
                                                                     RenderFormat::B8G8R8A8_UNORM);

    // 13-14. Multisampling the device can give both target formats.
    const RenderSampleCounts colorCounts =
        device->getSampleCountsSupported(RenderTarget::colorBufferFormat(highPrecisionColor));
    const RenderSampleCounts depthCounts = device->getSampleCountsSupported(RenderTarget::depthBufferFormat());
    const uint32_t configuredSamples = userConfig.msaaSampleCount();
    // Sample counts are single bits in these masks. With colour 1|2|4|8, depth 1|2 and 4
    // configured, the result is 0 and antialiasing goes off; with 2 configured, bit 2 survives and
    // it stays.
    if ((colorCounts & depthCounts & configuredSamples) == 0) {
        // Changes the live configuration, so step 19 publishes the reduced setting.
        // configuredSamples keeps the earlier count for the report below.
        userConfig.antialiasing = UserConfiguration::Antialiasing::None;
    }
    const RenderMultisampling multisampling(userConfig.msaaSampleCount(), capabilities.sampleLocations);
    reportAntialiasing(configuredSamples, multisampling.sampleCount);

    // 15-17. Shaders and textures.
    shaderLibrary = std::make_unique<ShaderLibrary>(highPrecisionColor, hardwareResolve);
    // The library is filled before the shader cache and texture cache receive its pointer.
    shaderLibrary->setupCommonShaders(renderInterface.get(), device.get());
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
    shaderCache = std::make_unique<ShaderCache>(shaderWorkerCount(threadCount), uberShaderThreadCount(threadCount));
    shaderCache->setup(device.get(), renderInterface->getCapabilities().shaderFormat, shaderLibrary.get(),
                       multisampling);
    textureCache = std::make_unique<TextureCache>(textureDirectWorker.get(), textureCopyWorker.get(),
                                                  streamThreadCount(threadCount), shaderLibrary.get());
    textureCache->setPoolLimit(texturePoolLimit(device->getDescription().dedicatedVideoMemory));

    // 18. The queues and what they share.
    workloadQueue = std::make_unique<WorkloadQueue>();
    presentQueue = std::make_unique<PresentQueue>();
    sharedResources = std::make_unique<SharedResources>();

    // 19. The configuration in force, published before any reader runs.
    {
        // The copy and its changed flag are set under one lock, so a reader holding the mutex
        // cannot see one without the other.
        std::lock_guard<std::mutex> lock(sharedResources->configurationMutex);
        sharedResources->userConfig = userConfig;
        sharedResources->userConfigChanged = true;
        sharedResources->discardRenderTargets = false;
        sharedResources->userConfigApplied = false;
    }
    {
        std::lock_guard<std::mutex> lock(sharedResources->configurationMutex);
        sharedResources->emulatorConfig = emulatorConfig;
    }
    {
        std::lock_guard<std::mutex> lock(sharedResources->configurationMutex);
        sharedResources->enhancementConfig = enhancementConfig;
    }
    {
        std::lock_guard<std::mutex> lock(sharedResources->configurationMutex);
        const uint32_t width = swapChain->getWidth();
        const uint32_t height = swapChain->getHeight();
        // The change flag is raised only for a size that differs from the stored one; otherwise it
        // is left as it is.
        if (width != sharedResources->swapChainWidth || height != sharedResources->swapChainHeight) {
            sharedResources->swapChainWidth = width;
            sharedResources->swapChainHeight = height;
            sharedResources->swapChainSizeChanged = true;
        }
    }
    {
        std::lock_guard<std::mutex> lock(sharedResources->configurationMutex);
        sharedResources->displayRefreshRate = appWindow->getRefreshRate();
    }
    // Must be the same multisampling and colour precision that the shaders were set up with, since
    // those shaders draw into these targets.
    sharedResources->renderTargetManager.setMultisampling(multisampling);
    sharedResources->renderTargetManager.setHighPrecisionColor(highPrecisionColor);

    // 20. The renderer's threads, then the state.
    WorkloadQueue::Context workloadContext;
    workloadContext.device = device.get();
    workloadContext.worker = workloadGraphicsWorker.get();
    // Uploaders 3 to 5 belong to the workload queue and 0 to 2 go to the state below, so the two
    // do not share one.
    workloadContext.bufferUploaders[0] = bufferUploaders[3].get();
    workloadContext.bufferUploaders[1] = bufferUploaders[4].get();
    workloadContext.bufferUploaders[2] = bufferUploaders[5].get();
    workloadContext.presentQueue = presentQueue.get();
    workloadContext.sharedResources = sharedResources.get();
    workloadContext.shaderCache = shaderCache.get();
    workloadContext.textureCache = textureCache.get();
    workloadContext.shaderLibrary = shaderLibrary.get();
    workloadContext.graphicsAPI = createdGraphicsAPI;
    // The two queues point at each other. That works because both were constructed in step 18,
    // although the present queue is not set up yet at this point.
    workloadQueue->setup(workloadContext);
    PresentQueue::Context presentContext;
    presentContext.window = appWindow.get();
    presentContext.device = device.get();
    presentContext.swapChain = swapChain.get();
    presentContext.presentWorker = presentGraphicsWorker.get();
    presentContext.workloadQueue = workloadQueue.get();
    presentContext.sharedResources = sharedResources.get();
    presentContext.shaderLibrary = shaderLibrary.get();
    presentContext.graphicsAPI = createdGraphicsAPI;
    presentQueue->setup(presentContext);
    ApplicationContext context;
    context.application = this;
    context.window = appWindow.get();
    context.interpreter = interpreter.get();
    context.device = device.get();
    context.swapChain = swapChain.get();
    context.framebufferGraphicsWorker = framebufferGraphicsWorker.get();
    context.shaderLibrary = shaderLibrary.get();
    context.drawDataUploader = bufferUploaders[0].get();
    context.transformsUploader = bufferUploaders[1].get();
    context.tilesUploader = bufferUploaders[2].get();
    context.workloadQueue = workloadQueue.get();
    context.presentQueue = presentQueue.get();
    context.sharedResources = sharedResources.get();
    context.shaderCache = shaderCache.get();
    context.textureCache = textureCache.get();
    // These are addresses of the Application's own members, not copies like those in
    // SharedResources, so the state sees later changes and must be gone before the Application is.
    context.emulatorConfig = &emulatorConfig;
    context.enhancementConfig = &enhancementConfig;
    context.userConfig = &userConfig;
    context.presentTimer = &displayListTimer;
    context.workloadTimer = &screenUpdateTimer;
    context.displayListTimer = &displayListTimer;
    context.screenUpdateTimer = &screenUpdateTimer;
    context.inspectorOpened = &inspectorJustOpened;
    context.updateMultisampling = [](Application* application) { application->updateMultisampling(); };
    context.graphicsAPI = uint32_t(createdGraphicsAPI);
    state->setup(context);
    state->rdp->setCommandTable(interpreter->gbiManager.rawRDPTable());

    return SetupResult::Success;
}

// Silent when no multisampling was asked for, when the request was met, or after the first report:
// 4 configured and 1 drawn prints the message, 4 and 4 does not.
void Application::reportAntialiasing(uint32_t configuredSamples, uint32_t drawnSamples) {
    if (configuredSamples <= 1 || drawnSamples == configuredSamples || antialiasingReported) {
        return;
    }
    fprintf(stderr, "Antialiasing %ux is not available on this device; the picture is drawn without it.\n",
            configuredSamples);
    antialiasingReported = true;
}

// The state and queues go first because they hold raw pointers to nearly everything after them.
// The texture cache precedes its two workers, the swap chain the worker whose queue made it, and
// the shader library outlasts both caches. The device and then its interface come last. Calling
// this again is harmless, as the pointers are then empty.
void Application::releaseRenderObjects() {
    state.reset();
    workloadQueue.reset();
    presentQueue.reset();
    for (std::unique_ptr<BufferUploader>& uploader : bufferUploaders) {
        uploader.reset();
    }
    sharedResources.reset();
    shaderCache.reset();
    textureCache.reset();
    framebufferGraphicsWorker.reset();
    textureDirectWorker.reset();
    textureCopyWorker.reset();
    swapChain.reset();
    workloadGraphicsWorker.reset();
    presentGraphicsWorker.reset();
    shaderLibrary.reset();
    device.reset();
    renderInterface.reset();
}

void Application::end() {
    {
        std::lock_guard<std::mutex> lock(listenerMutex);
        ended = true;
    }
    // The state and queues are gone before the host's hook is told to finish, but the device and
    // interface it was given still exist. releaseRenderObjects must therefore come after the hook;
    // it finds these three pointers already empty.
    state.reset();
    workloadQueue.reset();
    presentQueue.reset();
    if (RenderHookDeinit deinitHook = getRenderHookDeinit()) {
        deinitHook();
    }
    releaseRenderObjects();
    // Balances the initializeCOM call in the constructor, and comes after the device and interface
    // have been released. The window and interpreter stay until the destructor.
    uninitializeCOM();
}

}  // namespace Vidra
