/*
 * Prepares the process for Vulkan validation once, then gives each test its own device and helpers
 * for buffers, textures and readback. The environment sets variables and writes the layer's
 * settings before any instance exists, since the loader and the layer pick them up from there. The
 * layer's reports go to one log file, which takeValidationLog reads and empties, so the tests of a
 * process share it and must run one after another. SetUp discards old reports, and TearDown fails
 * the test if new ones are left.
 */
#include "gpu_fixture.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace gpu_test {

using namespace Vidra;

namespace {

constexpr const char* ValidationLayer = "VK_LAYER_KHRONOS_validation";
constexpr const char* LavapipeDriver = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// A function-local static is built on first use, so it does not depend on the order of static
// initialisation. It stays empty until the environment's SetUp has run.
std::filesystem::path& logPath() {
    static std::filesystem::path path;
    return path;
}

// Turns the validation layer on for every instance of this process and sends
// its reports to a log file of its own.
class ValidationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's logs.
        const auto folder = std::filesystem::temp_directory_path() / ("vidra-gpu-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        logPath() = folder / "validation.log";
        std::ofstream(logPath()).flush();
        const auto settings = folder / "vk_layer_settings.txt";
        std::ofstream(settings) << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                                << "khronos_validation.log_filename = " << logPath().string() << "\n"
                                << "khronos_validation.report_flags = error,warn\n";
        setenv("VK_INSTANCE_LAYERS", ValidationLayer, 1);
        setenv("VK_LAYER_SETTINGS_PATH", settings.c_str(), 1);
        // The CPU device, unless the caller chose the drivers.
        if (getenv("VK_DRIVER_FILES") == nullptr && getenv("VK_ICD_FILENAMES") == nullptr &&
            std::filesystem::exists(LavapipeDriver)) {
            // Reached only when neither variable is set and the driver file exists; otherwise the
            // loader's own choice stands.
            setenv("VK_DRIVER_FILES", LavapipeDriver, 1);
        }

        // The loader unloads the driver and the layer with their last instance;
        // kept loaded, what they leave at exit is reported under their names.
        for (const char* library : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"}) {
            // RTLD_NODELETE keeps the library mapped whatever is closed later, so the handle need
            // not be stored.
            dlopen(library, RTLD_NOW | RTLD_NODELETE);
        }
        // Loads the Vulkan entry points, so it must come before the first vk call below.
        ASSERT_EQ(volkInitialize(), VK_SUCCESS) << "no Vulkan loader";
        uint32_t count = 0;
        // The first call only asks for the number of layers, the second fills the array. With none
        // installed the loop is skipped and found stays false.
        vkEnumerateInstanceLayerProperties(&count, nullptr);
        std::vector<VkLayerProperties> layers(count);
        vkEnumerateInstanceLayerProperties(&count, layers.data());
        bool found = false;
        for (const VkLayerProperties& layer : layers) {
            found = found || strcmp(layer.layerName, ValidationLayer) == 0;
        }
        // Without the layer the log would stay empty and every validation check would pass without
        // having checked anything.
        ASSERT_TRUE(found) << "the GPU tests need the validation layer " << ValidationLayer;
    }

    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ignored;
        std::filesystem::remove_all(logPath().parent_path(), ignored);
    }
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership and
// deletes the object.
[[maybe_unused]] testing::Environment* const validationEnvironment =
    testing::AddGlobalTestEnvironment(new ValidationEnvironment);

}  // namespace

std::string takeValidationLog() {
    std::ifstream in(logPath());
    std::stringstream text;
    text << in.rdbuf();
    // The reader is closed before the file is truncated. An empty or absent log yields an empty
    // string.
    in.close();
    std::ofstream(logPath(), std::ios::trunc).flush();
    return text.str();
}

// Reports from before this test are dropped first so they are not blamed on it. The assertions
// return early, so derived fixtures must check for a fatal failure before using the device.
void GpuTest::SetUp() {
    takeValidationLog();
    renderInterface = createInterface();
    ASSERT_NE(renderInterface, nullptr);
    device = renderInterface->createDevice();
    ASSERT_NE(device, nullptr);
    queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    list = queue->createCommandList(RenderCommandListType::DIRECT);
    fence = device->createCommandFence();
}

std::unique_ptr<RenderInterface> GpuTest::createInterface() { return CreateVulkanInterface(); }

// Objects go in reverse order of creation, and the log is read last so that reports made during
// destruction count too. After a SetUp that stopped early the remaining pointers are null and
// reset does nothing.
void GpuTest::TearDown() {
    fence.reset();
    list.reset();
    queue.reset();
    device.reset();
    renderInterface.reset();
    // Warnings count as much as errors: the layer reports nothing for a test
    // that uses the API as it must be used.
    const std::string log = takeValidationLog();
    EXPECT_TRUE(log.empty()) << log;
}

std::unique_ptr<RenderBuffer> GpuTest::makeBuffer(uint64_t size, RenderHeapType heapType, RenderBufferFlags flags) {
    RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = heapType;
    desc.flags = flags;
    return device->createBuffer(desc);
}

// The bytes are copied before this returns, so the caller may free its data at once.
std::unique_ptr<RenderBuffer> GpuTest::upload(const void* data, uint64_t size, RenderBufferFlags flags) {
    auto buffer = makeBuffer(size, RenderHeapType::UPLOAD, flags);
    std::memcpy(buffer->map(0, nullptr), data, size);
    buffer->unmap(0, nullptr);
    return buffer;
}

std::unique_ptr<RenderTexture> GpuTest::makeTexture(uint32_t width, uint32_t height, RenderFormat format,
                                                    RenderTextureFlags flags, uint32_t sampleCount,
                                                    uint16_t mipLevels) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = mipLevels;
    desc.multisampling.sampleCount = sampleCount;
    desc.format = format;
    desc.flags = flags;
    return device->createTexture(desc);
}

std::unique_ptr<RenderPipeline> GpuTest::makeTargetPipeline(const RenderPipelineLayout* layout,
                                                            const RenderShader* vertex, const RenderShader* pixel) {
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.vertexShader = vertex;
    desc.pixelShader = pixel;
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetCount = 1;
    return device->createGraphicsPipeline(desc);
}

std::vector<uint8_t> GpuTest::readBuffer(RenderBuffer* buffer, uint64_t size) {
    const auto* data = static_cast<const uint8_t*>(buffer->map(0, nullptr));
    // A failed mapping is recorded as a test failure and gives an empty vector, so callers that
    // index the result need a successful one.
    EXPECT_NE(data, nullptr);
    std::vector<uint8_t> bytes;
    if (data != nullptr) {
        bytes.assign(data, data + size);
    }
    buffer->unmap(0, nullptr);
    return bytes;
}

std::vector<uint8_t> GpuTest::readTexture(RenderTexture* texture, uint32_t width, uint32_t height,
                                          RenderFormat format) {
    // Rows are tightly packed: 320 x 256 texels of four bytes take 327680 bytes. Widening first
    // keeps the product from overflowing 32 bits.
    const uint64_t size = uint64_t(width) * height * renderFormatBytesPerBlock(format);
    auto readback = makeBuffer(size, RenderHeapType::READBACK);
    const RenderTextureBarrier toSource(texture, RenderTextureLayout::COPY_SOURCE);
    // run() returns only after the GPU is done, so capturing locals by reference is fine and the
    // buffer is complete when it is mapped below.
    run([&](RenderCommandList& commands) {
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toSource, 1);
        commands.copyTextureRegion(
            RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, width, height, 1, width),
            RenderTextureCopyLocation::Subresource(texture), 0, 0, 0, nullptr);
    });
    return readBuffer(readback.get(), size);
}

}  // namespace gpu_test
