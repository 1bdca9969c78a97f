#pragma once
// Fixture of the tests that render on the machine's Vulkan device (lavapipe on
// CI), with the Khronos validation layer on. A test fails when the layer
// reported anything, error or warning, while it ran.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/vulkan/vulkan_backend.hpp"

namespace gpu_test {

// What the validation layer wrote since the last call; the log is emptied.
std::string takeValidationLog();

class GpuTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The backend under test: Vulkan unless a fixture runs the same body on another.
    virtual std::unique_ptr<Vidra::RenderInterface> createInterface();

    Vidra::VulkanDevice& vulkanDevice() { return *static_cast<Vidra::VulkanDevice*>(device.get()); }

    std::unique_ptr<Vidra::RenderBuffer> makeBuffer(uint64_t size, Vidra::RenderHeapType heapType,
                                                    Vidra::RenderBufferFlags flags = 0);
    // An upload-heap buffer holding a copy of `size` bytes at `data`.
    std::unique_ptr<Vidra::RenderBuffer> upload(const void* data, uint64_t size, Vidra::RenderBufferFlags flags);
    std::unique_ptr<Vidra::RenderTexture> makeTexture(uint32_t width, uint32_t height, Vidra::RenderFormat format,
                                                      Vidra::RenderTextureFlags flags, uint32_t sampleCount = 1,
                                                      uint16_t mipLevels = 1);
    // A pipeline without vertex input drawing into one R8G8B8A8_UNORM target.
    std::unique_ptr<Vidra::RenderPipeline> makeTargetPipeline(const Vidra::RenderPipelineLayout* layout,
                                                              const Vidra::RenderShader* vertex,
                                                              const Vidra::RenderShader* pixel);
    // Records with `record` on the direct queue's list, submits and waits.
    template <typename Record>
    void run(Record record) {
        list->begin();
        record(*list);
        list->end();
        const Vidra::RenderCommandList* lists[] = {list.get()};
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
    }
    // The texels of mip 0 of a 2D texture, read back through a buffer; the
    // texture is left in COPY_SOURCE.
    std::vector<uint8_t> readTexture(Vidra::RenderTexture* texture, uint32_t width, uint32_t height,
                                     Vidra::RenderFormat format);
    std::vector<uint8_t> readBuffer(Vidra::RenderBuffer* buffer, uint64_t size);

    std::unique_ptr<Vidra::RenderInterface> renderInterface;
    std::unique_ptr<Vidra::RenderDevice> device;
    std::unique_ptr<Vidra::RenderCommandQueue> queue;
    std::unique_ptr<Vidra::RenderCommandList> list;
    std::unique_ptr<Vidra::RenderCommandFence> fence;
};

}  // namespace gpu_test
