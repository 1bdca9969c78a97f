// The inspector host: GUI context, SDL input and the Vulkan renderer backend
// over the render interface's own device, queue and swap chain.

#include "inspector/inspector.hpp"

#include <SDL.h>
#include <imgui.h>

#include <atomic>
#include <cstdio>

#include "inspector/gizmo_context.hpp"
#include "render/render_types.hpp"
#include "render/vulkan/vulkan_backend.hpp"

// After volk: the backend's header then sees no prototypes either.
#include <backends/imgui_impl_sdl.h>
#include <backends/imgui_impl_vulkan.h>

namespace Vidra {

namespace {

// The backend's check function takes no user data, so a failure during the
// set-up is noted here and read back once the set-up call returns.
std::atomic<bool> vulkanFailureSeen{false};

void vulkanResultCallback(VkResult result) { Inspector::checkVulkanResult(static_cast<int32_t>(result)); }

PFN_vkVoidFunction loadInstanceFunction(const char* name, void* instance) {
    return vkGetInstanceProcAddr(static_cast<VkInstance>(instance), name);
}

}  // namespace

struct Inspector::VulkanObjects {
    VkDevice device = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;

    ~VulkanObjects() {
        if (renderPass != VK_NULL_HANDLE) {
            vkDestroyRenderPass(device, renderPass, nullptr);
        }
        if (descriptorPool != VK_NULL_HANDLE) {
            vkDestroyDescriptorPool(device, descriptorPool, nullptr);
        }
    }
};

const std::string& Inspector::iniFileName() {
    // Never freed before exit: the GUI library keeps a pointer to the characters.
    static std::string name;
    return name;
}

void Inspector::checkVulkanResult(int32_t result) {
    if (result == 0) {
        return;
    }
    vulkanFailureSeen = true;
    fprintf(stderr, "ImGui Vulkan Backend failed with error code 0x%X.\n", static_cast<unsigned>(result));
}

Inspector::Inspector(RenderDevice* device, RenderSwapChain* swapChain, int32_t graphicsAPI, SDL_Window* sdlWindow)
    : device(device), swapChain(swapChain), graphicsAPI(graphicsAPI), sdlWindow(sdlWindow) {
    IMGUI_CHECKVERSION();
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGui::StyleColorsDark();

    // Without an SDL window there is no native window of ours to take input from.
    if (sdlWindow != nullptr) {
        platformBackend = ImGui_ImplSDL2_InitForVulkan(sdlWindow);
    }
    // Direct3D 12 has no GUI renderer backend on this platform; other values none at all.
    if (graphicsAPI == 1) {
        setUpVulkan();
    }
}

Inspector::~Inspector() {
    ImGui::SetCurrentContext(context);
    if (rendererBackend) {
        shutDownVulkan();
    }
    vulkanObjects.reset();
    if (platformBackend) {
        ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext(context);
    fontDescriptorSet.reset();
}

void Inspector::setUpVulkan() {
    auto* vulkanDevice = dynamic_cast<VulkanDevice*>(device);
    auto* vulkanSwapChain = dynamic_cast<VulkanSwapChain*>(swapChain);
    if (vulkanDevice == nullptr || vulkanSwapChain == nullptr || vulkanSwapChain->commandQueue == nullptr ||
        vulkanSwapChain->commandQueue->sharedQueue == nullptr || vulkanDevice->parentInterface == nullptr) {
        return;
    }
    VkInstance instance = vulkanDevice->parentInterface->instanceHandle;
    if (!ImGui_ImplVulkan_LoadFunctions(&loadInstanceFunction, instance)) {
        fprintf(stderr, "ImGui Vulkan Backend could not load its Vulkan functions.\n");
        return;
    }

    vulkanObjects = std::make_unique<VulkanObjects>();
    vulkanObjects->device = vulkanDevice->vk;
    // The swap chain's framebuffers are made from its textures' format: the
    // same format keeps this pass compatible with theirs.
    const VkFormat format = renderFormatToVk(vulkanSwapChain->format);
    if (format != VK_FORMAT_UNDEFINED) {
        vulkanObjects->renderPass = createVulkanRenderPass(vulkanDevice, &format, 1, VK_FORMAT_UNDEFINED,
                                                           VK_SAMPLE_COUNT_1_BIT);
    }
    const VkDescriptorPoolSize poolSize = {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
    VkDescriptorPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &poolSize;
    vulkanCreated(vkCreateDescriptorPool(vulkanDevice->vk, &poolInfo, nullptr, &vulkanObjects->descriptorPool),
                  "vkCreateDescriptorPool", vulkanObjects->descriptorPool);
    // The backend asserts on missing objects: without them there is simply
    // nothing drawn.
    if (vulkanObjects->renderPass == VK_NULL_HANDLE || vulkanObjects->descriptorPool == VK_NULL_HANDLE) {
        vulkanObjects.reset();
        return;
    }

    ImGui_ImplVulkan_InitInfo info = {};
    info.Instance = instance;
    info.PhysicalDevice = vulkanDevice->physicalDevice;
    info.Device = vulkanDevice->vk;
    info.QueueFamily = vulkanSwapChain->commandQueue->family;
    info.Queue = vulkanSwapChain->commandQueue->sharedQueue->vk;
    info.DescriptorPool = vulkanObjects->descriptorPool;
    info.MinImageCount = 2;
    info.ImageCount = 2;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.CheckVkResultFn = &vulkanResultCallback;
    if (info.PhysicalDevice == VK_NULL_HANDLE || info.Device == VK_NULL_HANDLE || info.Queue == VK_NULL_HANDLE) {
        vulkanObjects.reset();
        return;
    }
    vulkanFailureSeen = false;
    rendererBackend = ImGui_ImplVulkan_Init(&info, vulkanObjects->renderPass) && !vulkanFailureSeen;
    if (rendererBackend) {
        rendererBackend = uploadFonts();
    }
    if (!rendererBackend) {
        if (ImGui::GetIO().BackendRendererUserData != nullptr) {
            ImGui_ImplVulkan_Shutdown();
        }
        vulkanObjects.reset();
    }
}

bool Inspector::uploadFonts() {
    // This backend version uploads no font by itself: the upload is recorded
    // into a one-time list of the swap chain's queue and waited for.
    auto* queue = static_cast<VulkanSwapChain*>(swapChain)->commandQueue;
    auto list = queue->createCommandList(RenderCommandListType::DIRECT);
    auto fence = device->createCommandFence();
    if (list == nullptr || fence == nullptr) {
        return false;
    }
    list->begin();
    vulkanFailureSeen = false;
    const bool recorded = ImGui_ImplVulkan_CreateFontsTexture(static_cast<VulkanCommandList*>(list.get())->vk);
    list->end();
    if (recorded && !vulkanFailureSeen) {
        const RenderCommandList* lists[] = {list.get()};
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
    }
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    return recorded && !vulkanFailureSeen;
}

void Inspector::shutDownVulkan() {
    // The last recorded GUI frame may still be in flight on the swap chain's
    // queue: its buffers and pipeline go only once the queue is idle.
    auto* vulkanSwapChain = static_cast<VulkanSwapChain*>(swapChain);
    VulkanSharedQueue* shared = vulkanSwapChain->commandQueue->sharedQueue;
    {
        std::lock_guard<std::mutex> lock(*shared->submitMutex);
        vkQueueWaitIdle(shared->vk);
    }
    ImGui_ImplVulkan_Shutdown();
    rendererBackend = false;
}

void Inspector::setIniPath(const std::filesystem::path& path) {
    iniPath = path;
    const std::u8string utf8 = path.u8string();
    auto& name = const_cast<std::string&>(iniFileName());
    name.assign(utf8.begin(), utf8.end());
    ImGui::SetCurrentContext(context);
    ImGui::GetIO().IniFilename = name.c_str();
}

void Inspector::newFrame() {
    frameMutex.lock();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    if (platformBackend) {
        ImGui_ImplSDL2_NewFrame();
    } else if (swapChain != nullptr) {
        io.DisplaySize = ImVec2(float(swapChain->getWidth()), float(swapChain->getHeight()));
    } else {
        io.DisplaySize = ImVec2(0.0f, 0.0f);
    }
    if (rendererBackend) {
        ImGui_ImplVulkan_NewFrame();
    } else if (!io.Fonts->IsBuilt()) {
        // No backend builds the atlas; the frame still needs one to lay out text.
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ImGui::NewFrame();
    GizmoContext::instance().newFrame();
}

void Inspector::endFrame() {
    ImGui::SetCurrentContext(context);
    ImGui::Render();
    GizmoContext::instance().endFrame();
    frameMutex.unlock();
}

void Inspector::draw(RenderCommandList* commandList) {
    std::lock_guard<std::mutex> lock(frameMutex);
    ImGui::SetCurrentContext(context);
    ImDrawData* drawData = ImGui::GetDrawData();
    if (drawData == nullptr || !rendererBackend || commandList == nullptr) {
        return;
    }
    auto* vulkanList = static_cast<VulkanCommandList*>(commandList);
    // GUI draws outside a pass are invalid: without a bound target there is nothing to draw into.
    if (vulkanList->targetFramebuffer == nullptr) {
        return;
    }
    ImGui_ImplVulkan_RenderDrawData(drawData, vulkanList->beginNativeDraws());
}

bool Inspector::handleWindowMessage(uint32_t, uint64_t, int64_t) { return false; }

bool Inspector::handleSdlEvent(const SDL_Event* event) {
    if (event == nullptr || !platformBackend) {
        return false;
    }
    ImGui::SetCurrentContext(context);
    const bool handled = ImGui_ImplSDL2_ProcessEvent(event);
    const ImGuiIO& io = ImGui::GetIO();
    switch (event->type) {
    // Motion and button-up come back unhandled from this backend version
    // although it took them: the six input types are decided by capture alone.
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return io.WantCaptureMouse;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return io.WantCaptureKeyboard;
    default:
        (void)handled;
        return false;
    }
}

}  // namespace Vidra
