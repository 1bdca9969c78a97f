// The Direct3D 12 backend on the machine's Vulkan device through vkd3d:
// device choice, descriptor heaps and sets, root signatures, resources,
// queues and fences, and a clear read back.

#include <gtest/gtest.h>

#include <cstring>

#include "gpu_fixture.hpp"
#include "render/d3d12/d3d12_backend.hpp"
#include "render/d3d12/d3d12_mapping.hpp"

namespace {

using namespace Vidra;

// One device serves all tests of a suite, since creating it for each test would repeat the whole
// start-up. The derived fixtures further down are suites of their own: GoogleTest calls the
// inherited suite set-up again for each, and they can share these static pointers because suites
// run one after the other.
class D3D12Test : public testing::Test {
protected:
    // Ownership is released into raw static pointers, so the teardown decides when and in which
    // order they are destroyed. If the interface is null the assertion returns at once and no
    // device is asked for.
    static void SetUpTestSuite() {
        renderInterface = CreateD3D12Interface().release();
        ASSERT_NE(renderInterface, nullptr);
        device = renderInterface->createDevice().release();
        ASSERT_NE(device, nullptr);
    }
    // The device came from the interface and is deleted first. Deleting null does nothing, so this
    // also works after a set-up that stopped halfway. Resetting the pointers leaves the statics
    // ready for the next suite.
    static void TearDownTestSuite() {
        delete device;
        device = nullptr;
        delete renderInterface;
        renderInterface = nullptr;
    }
    // Whatever was logged earlier is taken and dropped, so the check in TearDown holds a test
    // responsible for its own messages only.
    void SetUp() override { gpu_test::takeValidationLog(); }
    // vkd3d's Vulkan device runs under the validation layer, as the Vulkan tests do.
    void TearDown() override {
        const std::string log = gpu_test::takeValidationLog();
        EXPECT_TRUE(log.empty()) << log;
    }
    // The cast is unchecked and rests on the suite set-up having made the device through
    // CreateD3D12Interface.
    D3D12Device& d3d12() { return *static_cast<D3D12Device*>(device); }

    static RenderInterface* renderInterface;
    static RenderDevice* device;
};

RenderInterface* D3D12Test::renderInterface = nullptr;
RenderDevice* D3D12Test::device = nullptr;

TEST_F(D3D12Test, DeviceReportsItsAdapterAndFixedCapabilities) {
    const RenderDeviceCapabilities& caps = device->getCapabilities();
    EXPECT_FALSE(caps.raytracing);
    EXPECT_FALSE(caps.raytracingStateUpdate);
    EXPECT_TRUE(caps.descriptorIndexing);
    EXPECT_TRUE(caps.scalarBlockLayout);
    EXPECT_TRUE(caps.presentWait);
    EXPECT_FALSE(caps.displayTiming);
    EXPECT_EQ(caps.maxTextureSize, 16384u);
    // With ray tracing off the two layouts stay null.
    EXPECT_EQ(d3d12().rtDummyGlobalPipelineLayout, nullptr);
    EXPECT_EQ(d3d12().rtDummyLocalPipelineLayout, nullptr);
    const RenderDeviceDescription& description = device->getDescription();
    EXPECT_NE(description.name, "Unknown");
    EXPECT_NE(description.name, "");
    // The limit is 512 MiB and must be exceeded: an adapter with exactly that much does not prefer
    // HDR, which the adapter test below checks.
    EXPECT_EQ(caps.preferHDR, description.dedicatedVideoMemory > 536870912ull);
    EXPECT_EQ(d3d12().viewHeapAllocator->capacity, 65536u);
    EXPECT_EQ(d3d12().samplerHeapAllocator->capacity, 1024u);
    EXPECT_EQ(d3d12().colorTargetHeapAllocator->capacity, 16384u);
    EXPECT_EQ(d3d12().depthTargetHeapAllocator->capacity, 16384u);
    // Views and samplers are read by shaders and therefore have a shader-visible heap. Direct3D 12
    // allows no such heap for colour and depth targets, so those two allocators have none.
    EXPECT_NE(d3d12().viewHeapAllocator->shaderHeap, nullptr);
    EXPECT_NE(d3d12().samplerHeapAllocator->shaderHeap, nullptr);
    EXPECT_EQ(d3d12().colorTargetHeapAllocator->shaderHeap, nullptr);
    EXPECT_EQ(d3d12().depthTargetHeapAllocator->shaderHeap, nullptr);
    const RenderSampleCounts counts = device->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM);
    EXPECT_TRUE(counts & RenderSampleCount::COUNT_1);
    EXPECT_EQ(device->getSampleCountsSupported(RenderFormat::UNKNOWN) & RenderSampleCount::COUNT_4, 0u);
}

TEST(D3D12AdapterChoice, SkipsSoftwareAndKeepsTheFirstOfEqualMemory) {
    dxgi::Factory* factory = nullptr;
    ASSERT_EQ(dxgi::CreateDXGIFactory2(0, &factory), S_OK);
    ASSERT_FALSE(factory->adapters.empty());
    // A copy, not a reference: the adapter list is cleared further down, and the copy then serves
    // as the template for the made-up entries. Each of them keeps a working physical device unless
    // the test takes it away.
    dxgi::AdapterEntry real = factory->adapters[0];

    {
        dxgi::Factory* softwareOnly = nullptr;
        ASSERT_EQ(dxgi::CreateDXGIFactory2(0, &softwareOnly), S_OK);
        // Every real adapter is marked as software and a remote one is appended, so no candidate
        // is left. createDevice must then return null and print its message instead of falling
        // back to one of them.
        for (auto& entry : softwareOnly->adapters) entry.desc.flags = dxgi::AdapterFlagSoftware;
        softwareOnly->adapters.push_back(real);
        softwareOnly->adapters.back().desc.flags = dxgi::AdapterFlagRemote;
        D3D12Interface renderInterface(softwareOnly);
        testing::internal::CaptureStderr();
        EXPECT_EQ(renderInterface.createDevice(), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Unable to create a D3D12 device with the required features.\n");
    }

    factory->adapters.clear();
    for (const char* name : {"first", "second"}) {
        factory->adapters.push_back(real);
        factory->adapters.back().desc.description = name;
        // Both entries have 536870912 bytes, so only the order can decide. The first wins, which
        // requires a later adapter to have strictly more memory to replace it. The amount also
        // sits exactly on the limit that preferHDR must exceed.
        factory->adapters.back().desc.dedicatedVideoMemory = 512ull << 20;
    }
    factory->adapters.push_back(real);
    factory->adapters.back().desc.description = "unusable";
    // One TiB would win by memory. The entry has no physical device, so it must be passed over and
    // the choice must fall back to the two usable ones.
    factory->adapters.back().desc.dedicatedVideoMemory = 1ull << 40;
    factory->adapters.back().physicalDevice = VK_NULL_HANDLE;
    D3D12Interface renderInterface(factory);
    auto device = renderInterface.createDevice();
    ASSERT_NE(device, nullptr);
    // All entries are copies of one adapter, so the description is what tells which of them was
    // chosen.
    EXPECT_EQ(device->getDescription().name, "first");
    EXPECT_EQ(device->getDescription().dedicatedVideoMemory, 512ull << 20);
    EXPECT_FALSE(device->getCapabilities().preferHDR);
}

TEST_F(D3D12Test, HeapAllocatorTakesTheBestFitAndMergesFrees) {
    // A separate allocator of 16 slots, so each offset can be predicted without regard to what the
    // device's own heaps already hold.
    D3D12DescriptorHeapAllocator heap(&d3d12(), 16, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    EXPECT_EQ(heap.allocate(16), 0u);
    // A full heap answers with InvalidOffset, a value callers have to check before they use it.
    EXPECT_EQ(heap.allocate(1), D3D12DescriptorHeapAllocator::InvalidOffset);
    heap.free(0, 16);

    // Free ranges of sizes 3 and 5: the 3 is taken whole, then 4 of the 5.
    struct Step {
        // 'a' allocates count slots and compares the result with expected; 'f' frees count slots
        // at offset and ignores expected.
        char op;
        uint32_t offset;
        uint32_t count;
        uint32_t expected;
    };
    // After the two frees, 0..5 and 8..11 are open. A request for 3 goes to 8, where a first-fit
    // search would have cut up the range at 0. The next 4 come from 0 and leave slot 4, which the
    // request for 1 takes; the last request finds nothing.
    const Step steps[] = {
        {'a', 0, 16, 0}, {'f', 0, 5, 0}, {'f', 8, 3, 0}, {'a', 0, 3, 8}, {'a', 0, 4, 0},
        {'a', 0, 1, 4},  {'a', 0, 1, D3D12DescriptorHeapAllocator::InvalidOffset},
    };
    for (const Step& step : steps) {
        if (step.op == 'a') {
            EXPECT_EQ(heap.allocate(step.count), step.expected) << "allocate " << step.count;
        } else {
            heap.free(step.offset, step.count);
        }
    }
    // Eight slots were freed and 3 + 4 + 1 were taken again, so the running count must be back at
    // zero.
    EXPECT_EQ(heap.freeCount, 0u);

    // {0,4} and {8,4} free with 4..8 freed between them merge into one {0,12}.
    heap.free(0, 16);
    // One free has returned what several allocations had taken, so blocks need not come back in
    // the pieces in which they were handed out. Getting all 16 slots at offset 0 shows that they
    // were joined.
    EXPECT_EQ(heap.allocate(16), 0u);
    heap.free(0, 4);
    heap.free(8, 4);
    heap.free(4, 4);
    // The free ranges are kept twice, by offset for merging and by size for the best fit. Both
    // maps must end with the single range: an old size entry left behind could hand out slots that
    // already belong to the merged one.
    ASSERT_EQ(heap.offsetFreeMap.size(), 1u);
    EXPECT_EQ(heap.offsetFreeMap.begin()->first, 0u);
    EXPECT_EQ(heap.offsetFreeMap.begin()->second, 12u);
    ASSERT_EQ(heap.sizeFreeMap.size(), 1u);
    EXPECT_EQ(heap.sizeFreeMap.begin()->first, 12u);
    EXPECT_EQ(heap.freeCount, 12u);
    // One slot more than the merged range holds is refused, while exactly 12 is granted from its
    // start.
    EXPECT_EQ(heap.allocate(13), D3D12DescriptorHeapAllocator::InvalidOffset);
    EXPECT_EQ(heap.allocate(12), 0u);

    const auto start = heap.getCPUHandleAt(0).ptr;
    // A handle is the heap's start plus the index times descriptorSize. The same step applies to
    // the CPU handles and to the GPU handles of the shader-visible heap.
    EXPECT_EQ(heap.getCPUHandleAt(3).ptr, start + 3 * heap.descriptorSize);
    EXPECT_EQ(heap.getShaderGPUHandleAt(2).ptr, heap.getShaderGPUHandleAt(0).ptr + 2 * heap.descriptorSize);
}

TEST_F(D3D12Test, DescriptorSetBlocksPositionsAndDirtyRanges) {
    RenderSamplerDesc samplerDesc;
    auto sampler = device->createSampler(samplerDesc);
    const RenderSampler* immutable[] = {sampler.get()};
    {
        // A fixed sampler keeps its index in the set but takes no slot in the sampler heap. Hence
        // one view slot, no sampler slot, and lastIndex 1 for the sampler range.
        const RenderDescriptorRange ranges[] = {
            {RenderDescriptorRangeType::TEXTURE, 1, 1, nullptr},
            {RenderDescriptorRangeType::SAMPLER, 1, 2, immutable},
        };
        D3D12DescriptorSet set(&d3d12(), {ranges, 2, false, 0});
        EXPECT_EQ(set.viewAllocation.count, 1u);
        EXPECT_EQ(set.samplerAllocation.count, 0u);
        EXPECT_EQ(set.lastIndex, 1u);
    }
    // Views and samplers are numbered separately within their blocks. Index 0 is view slot 0,
    // indices 1 and 2 are sampler slots 0 and 1, and index 3 is view slot 1, which gives the
    // positions {0, 0, 1, 1}.
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr},
        {RenderDescriptorRangeType::SAMPLER, 2, 1, nullptr},
        {RenderDescriptorRangeType::TEXTURE, 1, 2, nullptr},
    };
    D3D12DescriptorSet set(&d3d12(), {ranges, 3, true, 8192});
    RenderDescriptorSet& renderSet = set;
    // The boundless size replaces the count of the last range, so the view block is the one
    // constant buffer plus 8192 textures.
    EXPECT_EQ(set.viewAllocation.count, 1u + 8192u);
    EXPECT_EQ(set.samplerAllocation.count, 2u);
    EXPECT_EQ(set.lastIndex, 3u);
    const std::vector<uint32_t> positions = {0, 0, 1, 1};
    EXPECT_EQ(set.descriptorHeapIndices, positions);

    RenderBufferDesc bufferDesc;
    // One hundred bytes is not a multiple of 256, which Direct3D 12 requires of the size of a
    // constant buffer view.
    bufferDesc.size = 100;
    bufferDesc.heapType = RenderHeapType::UPLOAD;
    bufferDesc.flags = RenderBufferFlag::CONSTANT;
    auto buffer = device->createBuffer(bufferDesc);
    renderSet.setBuffer(0, buffer.get(), 0);
    EXPECT_EQ(set.viewDirty.first, 0u);
    EXPECT_EQ(set.viewDirty.count, 1u);
    // Index 2 is sampler slot 1, so the dirty range starts at 1. Writing index 1 afterwards
    // extends it downwards to slot 0, giving first 0 and count 2.
    set.setSampler(2, sampler.get());
    EXPECT_EQ(set.samplerDirty.first, 1u);
    EXPECT_EQ(set.samplerDirty.count, 1u);
    set.setSampler(1, sampler.get());
    EXPECT_EQ(set.samplerDirty.first, 0u);
    EXPECT_EQ(set.samplerDirty.count, 2u);

    RenderTextureDesc textureDesc;
    textureDesc.dimension = RenderTextureDimension::TEXTURE_2D;
    textureDesc.width = textureDesc.height = 4;
    textureDesc.format = RenderFormat::R8G8B8A8_UNORM;
    auto texture = device->createTexture(textureDesc);
    // Indices past the last range run on through the boundless range.
    renderSet.setTexture(3 + 8191, texture.get(), RenderTextureLayout::SHADER_READ);
    // Index 3 + 8191 lands in view slot 1 + 8191 = 8192, the last of the block. There is one dirty
    // range per block, so joining it with slot 0 spans all 8193 slots, including those not
    // written.
    EXPECT_EQ(set.viewDirty.first, 0u);
    EXPECT_EQ(set.viewDirty.count, 8193u);
    // One past the block has no slot and is dropped rather than written into a neighbour's.
    renderSet.setTexture(3 + 8192, texture.get(), RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(set.viewDirty.count, 8193u);
    // Null resources are accepted for both kinds of view. Nothing is compared here: the calls must
    // simply return and leave the validation log empty for TearDown.
    renderSet.setBuffer(0, nullptr);
    renderSet.setTexture(1, nullptr, RenderTextureLayout::SHADER_READ);
}

TEST_F(D3D12Test, ExhaustedViewHeapIsReported) {
    // The request for 70000 views exceeds the heap's 65536 slots, so it fails whatever else is
    // allocated at the time.
    const RenderDescriptorRange range = {RenderDescriptorRangeType::TEXTURE, 70000, 0, nullptr};
    testing::internal::CaptureStderr();
    D3D12DescriptorSet set(&d3d12(), {&range, 1, false, 0});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Allocator was unable to find free space for the set.");
    // The set exists all the same. Its count stays zero, so it does not claim a range that it was
    // never given.
    EXPECT_EQ(set.viewAllocation.count, 0u);
}

TEST_F(D3D12Test, RootSignatureOrdersConstantsThenTablesPerSet) {
    RenderSamplerDesc samplerDesc;
    auto sampler = device->createSampler(samplerDesc);
    const RenderSampler* immutable[] = {sampler.get()};
    // The second range is 6 bytes long, while root constants are measured in 32-bit values, so the
    // size does not divide evenly.
    const RenderPushConstantRange constants[] = {{0, 0, 0, 16, RenderShaderStage::VERTEX},
                                                 {1, 0, 0, 6, RenderShaderStage::PIXEL}};
    const RenderDescriptorRange set0[] = {
        {RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr},
        {RenderDescriptorRangeType::TEXTURE, 2, 1, nullptr},
        {RenderDescriptorRangeType::SAMPLER, 1, 3, nullptr},
    };
    const RenderDescriptorRange set1[] = {{RenderDescriptorRangeType::SAMPLER, 1, 0, immutable}};
    const RenderDescriptorRange set2[] = {{RenderDescriptorRangeType::TEXTURE, 1, 0, nullptr}};
    // Not const, because the last entry is changed further down to ask for a boundless range.
    RenderDescriptorSetDesc sets[] = {{set0, 3, false, 0}, {set1, 1, false, 0}, {set2, 1, false, 0}};
    RenderPipelineLayoutDesc desc;
    desc.pushConstantRanges = constants;
    desc.pushConstantRangesCount = 2;
    desc.descriptorSetDescs = sets;
    desc.descriptorSetDescsCount = 3;
    auto layout = device->createPipelineLayout(desc);
    const auto& d3dLayout = static_cast<const D3D12PipelineLayout&>(*layout);
    ASSERT_NE(d3dLayout.rootSignature, nullptr);
    EXPECT_EQ(d3dLayout.rootParameterCount, 5u);
    // The two constant ranges are parameters 0 and 1. Set 0 adds a view table at 2 and a sampler
    // table at 3; set 1 has only a fixed sampler and adds nothing; set 2 adds a view table at 4. A
    // table that a set lacks still gets the next free number, so an index means something only
    // when the set really has that kind of table.
    EXPECT_EQ(d3dLayout.viewTableRootIndex, (std::vector<uint32_t>{2, 4, 4}));
    EXPECT_EQ(d3dLayout.samplerTableRootIndex, (std::vector<uint32_t>{3, 4, 5}));
    EXPECT_EQ(d3dLayout.pushConstantRanges.size(), 2u);

    // A boundless last range asks for an unbounded table, which vkd3d cannot
    // make: the layout exists without a root signature, with the call's code.
    sets[2].lastRangeIsBoundless = true;
    sets[2].boundlessRangeSize = 64;
    testing::internal::CaptureStderr();
    auto boundless = device->createPipelineLayout(desc);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CreateRootSignature failed with error code 0x80004001.\n"),
              std::string::npos);
    EXPECT_EQ(static_cast<const D3D12PipelineLayout&>(*boundless).rootSignature, nullptr);
    // The parameters are counted independently of the call's success, so the layout has its five
    // even though the root signature is null. Code that uses a layout must therefore look at
    // rootSignature, not at the count.
    EXPECT_EQ(static_cast<const D3D12PipelineLayout&>(*boundless).rootParameterCount, 5u);

    // A layout without constants and sets is valid and still gets a real root signature with no
    // parameters.
    RenderPipelineLayoutDesc plain;
    auto empty = device->createPipelineLayout(plain);
    EXPECT_NE(static_cast<const D3D12PipelineLayout&>(*empty).rootSignature, nullptr);
    EXPECT_EQ(static_cast<const D3D12PipelineLayout&>(*empty).rootParameterCount, 0u);
}

TEST_F(D3D12Test, ResourcesStartInTheirStatesAndTargetsOwnTheirDescriptors) {
    struct Case {
        RenderHeapType heap;
        RenderBufferFlags flags;
        uint32_t state;
    };
    // Direct3D 12 prescribes the starting state for two of the heap types: 0xAC3 is GENERIC_READ
    // for UPLOAD and 0x400 is COPY_DEST for READBACK, and neither may change later. The other
    // buffers start in COMMON, which is 0, even with the unordered-access flag.
    const Case cases[] = {
        {RenderHeapType::UPLOAD, 0, 0xAC3},
        {RenderHeapType::READBACK, 0, 0x400},
        {RenderHeapType::DEFAULT, 0, 0},
        {RenderHeapType::UNKNOWN, RenderBufferFlag::UNORDERED_ACCESS, 0},
    };
    for (const Case& c : cases) {
        RenderBufferDesc desc;
        desc.size = 256;
        desc.heapType = c.heap;
        desc.flags = c.flags;
        auto buffer = device->createBuffer(desc);
        const auto& d3dBuffer = static_cast<const D3D12Buffer&>(*buffer);
        EXPECT_NE(d3dBuffer.resource, nullptr);
        EXPECT_EQ(d3dBuffer.resourceState, c.state);
    }

    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = desc.height = 8;
    desc.format = RenderFormat::D32_FLOAT;
    desc.flags = RenderTextureFlag::DEPTH_TARGET;
    auto depth = device->createTexture(desc);
    const auto& d3dDepth = static_cast<const D3D12Texture&>(*depth);
    EXPECT_NE(d3dDepth.resource, nullptr);
    // A depth target takes two slots in the depth heap, where a colour target below takes one in
    // the colour heap. targetHeapIsDepth records which of the two allocators the slots belong to.
    EXPECT_EQ(d3dDepth.targetHeapCount, 2u);
    EXPECT_EQ(d3dDepth.targetHeapIsDepth, 1u);
    EXPECT_EQ(d3dDepth.resourceState, 0u);
    RenderTextureViewDesc viewDesc;
    viewDesc.format = RenderFormat::D32_FLOAT;
    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    auto view = depth->createTextureView(viewDesc);
    // Shaders cannot read through a depth format, so the view turns D32_FLOAT into R32_FLOAT. The
    // component mapping 0x1688 is Direct3D 12's default one, which passes the four channels
    // through in order.
    EXPECT_EQ(static_cast<const D3D12TextureView&>(*view).format, uint32_t(DXGI_FORMAT_R32_FLOAT));
    EXPECT_EQ(static_cast<const D3D12TextureView&>(*view).componentMapping, 0x1688u);

    desc.format = RenderFormat::R8G8B8A8_UNORM;
    desc.flags = RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::DEPTH_TARGET;
    // The log is emptied first so that the next take holds only what creating this texture
    // produced. That second take also removes the expected message, which would otherwise fail the
    // check in TearDown.
    gpu_test::takeValidationLog();
    auto both = device->createTexture(desc);
    // A colour format cannot be a depth target; the layer says so, and only that.
    const std::string bothLog = gpu_test::takeValidationLog();
    EXPECT_NE(bothLog.find("does not support usage that includes VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT"),
              std::string::npos)
        << bothLog;
    // With both target flags set, the colour side wins: one slot, not marked as depth.
    EXPECT_EQ(static_cast<const D3D12Texture&>(*both).targetHeapCount, 1u);
    EXPECT_EQ(static_cast<const D3D12Texture&>(*both).targetHeapIsDepth, 0u);

    // The count is compared around a scope: creating the target takes one slot and its destructor
    // has to give it back, otherwise the heap would run dry over time.
    const uint32_t freeBefore = d3d12().colorTargetHeapAllocator->freeCount;
    {
        desc.flags = RenderTextureFlag::RENDER_TARGET;
        auto target = device->createTexture(desc);
        EXPECT_EQ(d3d12().colorTargetHeapAllocator->freeCount, freeBefore - 1);
    }
    EXPECT_EQ(d3d12().colorTargetHeapAllocator->freeCount, freeBefore);

    // The bytes are stored without being parsed, so three arbitrary ones will do. A null entry
    // point becomes an empty name.
    auto shader = device->createShader("abc", 3, nullptr, RenderShaderFormat::DXIL);
    EXPECT_EQ(static_cast<const D3D12Shader&>(*shader).bytes.size(), 3u);
    EXPECT_EQ(static_cast<const D3D12Shader&>(*shader).entryPointName, "");
}

TEST_F(D3D12Test, PoolsPlaceBuffersInTheirBlocks) {
    RenderPoolDesc poolDesc;
    poolDesc.heapType = RenderHeapType::UPLOAD;
    // Minimum and maximum are both one. The block therefore exists as soon as the pool does, and
    // the pool cannot grow by a second one, which the overflow at the end relies on.
    poolDesc.minBlockCount = 1;
    poolDesc.maxBlockCount = 1;
    poolDesc.useLinearAlgorithm = true;
    poolDesc.allowOnlyBuffers = true;
    auto pool = device->createPool(poolDesc);
    const auto& d3dPool = static_cast<const D3D12Pool&>(*pool);
    ASSERT_NE(d3dPool.d3dmaPool, nullptr);
    ASSERT_EQ(d3dPool.d3dmaPool->blocks.size(), 1u);
    RenderBufferDesc desc;
    desc.size = 1024;
    desc.heapType = RenderHeapType::UPLOAD;
    auto first = pool->createBuffer(desc);
    auto second = pool->createBuffer(desc);
    const auto& a = static_cast<const D3D12Buffer&>(*first);
    const auto& b = static_cast<const D3D12Buffer&>(*second);
    ASSERT_NE(a.resource, nullptr);
    ASSERT_NE(b.resource, nullptr);
    // Both buffers share the block, and the linear algorithm places the later one behind the
    // earlier one.
    EXPECT_EQ(a.allocation->block, b.allocation->block);
    EXPECT_LT(a.allocation->offset, b.allocation->offset);
    auto* mapped = static_cast<uint8_t*>(first->map());
    ASSERT_NE(mapped, nullptr);
    // The whole of the first buffer is written, so the mapped range has to be at least the 1024
    // bytes asked for.
    memset(mapped, 0x5A, 1024);
    first->unmap();

    // A block-limited pool that is full reports the failure and keeps the object.
    desc.size = D3D12MemoryAllocator::DefaultBlockSize;
    testing::internal::CaptureStderr();
    // The two buffers are still alive, so a request as large as a whole default block cannot fit
    // beside them, and the limit allows no other block.
    auto tooLarge = pool->createBuffer(desc);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CreateResource failed with error code 0x"),
              std::string::npos);
    EXPECT_EQ(static_cast<const D3D12Buffer&>(*tooLarge).resource, nullptr);
}

TEST_F(D3D12Test, QueueTypesFencesAndSemaphores) {
    testing::internal::CaptureStderr();
    // An unknown type yields a queue object without a native queue, and without a message.
    auto none = device->createCommandQueue(RenderCommandListType::UNKNOWN);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(static_cast<const D3D12CommandQueue&>(*none).d3d, nullptr);
    for (auto type : {RenderCommandListType::DIRECT, RenderCommandListType::COMPUTE, RenderCommandListType::COPY}) {
        auto queue = device->createCommandQueue(type);
        EXPECT_NE(static_cast<const D3D12CommandQueue&>(*queue).d3d, nullptr) << uint32_t(type);
    }
    auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto list = queue->createCommandList(RenderCommandListType::DIRECT);
    auto fence = device->createCommandFence();
    auto signal = device->createCommandSemaphore();
    auto wait = device->createCommandSemaphore();
    auto& d3dFence = static_cast<D3D12CommandFence&>(*fence);
    auto& d3dSignal = static_cast<D3D12CommandSemaphore&>(*signal);
    // The two counters are read differently. The fence holds the value the next submission will
    // signal, starting at 1, whereas the semaphore holds the value last signalled, starting at 0.
    EXPECT_EQ(d3dFence.fenceValue, 1u);
    EXPECT_EQ(d3dSignal.semaphoreValue, 0u);
    // Nothing is recorded, but the list must still be opened and closed, since Direct3D 12
    // executes only closed lists.
    list->begin();
    list->end();
    // The array has two entries while the call below passes a count of one, so a single list is
    // submitted.
    const RenderCommandList* lists[] = {list.get(), list.get()};
    // No submission has signalled this semaphore. Its value is still 0, which counts as reached,
    // so the queue goes on at once instead of waiting forever.
    RenderCommandSemaphore* waits[] = {wait.get()};
    RenderCommandSemaphore* signals[] = {signal.get()};
    queue->executeCommandLists(lists, 1, waits, 1, signals, 1, fence.get());
    queue->waitForCommandFence(fence.get());
    // The submission signalled 1 and then moved the fence on to 2, so the completed value stays
    // one behind fenceValue. The semaphore is raised first and then signalled, so its two numbers
    // agree.
    EXPECT_EQ(d3dFence.fenceValue, 2u);
    EXPECT_EQ(d3dFence.d3d->GetCompletedValue(), 1u);
    EXPECT_EQ(d3dSignal.semaphoreValue, 1u);
    EXPECT_EQ(d3dSignal.d3d->GetCompletedValue(), 1u);
    // An empty submission still signals.
    queue->executeCommandLists(nullptr, 0, nullptr, 0, signals, 1, fence.get());
    queue->waitForCommandFence(fence.get());
    EXPECT_EQ(d3dFence.d3d->GetCompletedValue(), 2u);
    EXPECT_EQ(d3dSignal.semaphoreValue, 2u);
}

TEST_F(D3D12Test, ClearsATargetAndReadsItBackWithTrackedStates) {
    auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto list = queue->createCommandList(RenderCommandListType::DIRECT);
    auto fence = device->createCommandFence();
    constexpr uint32_t size = 8;
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = desc.height = size;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    desc.flags = RenderTextureFlag::RENDER_TARGET;
    auto target = device->createTexture(desc);
    const RenderTexture* attachments[] = {target.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    EXPECT_EQ(framebuffer->getWidth(), size);
    RenderBufferDesc readbackDesc;
    // Eight rows of eight texels at four bytes each, 256 bytes in all.
    readbackDesc.size = size * size * 4;
    readbackDesc.heapType = RenderHeapType::READBACK;
    auto readback = device->createBuffer(readbackDesc);

    list->begin();
    RenderTextureBarrier toTarget(target.get(), RenderTextureLayout::COLOR_WRITE);
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
    list->setFramebuffer(framebuffer.get());
    // The whole target turns red first, then the rectangle turns blue. In the other order the full
    // clear would wipe out the small one.
    list->clearColor(0, {1.0f, 0.0f, 0.0f, 1.0f});
    const RenderRect rect = {2, 2, 4, 4};
    list->clearColor(0, {0.0f, 0.0f, 1.0f, 1.0f}, &rect, 1);
    // The copy needs the target as a source. The barrier also orders the copy after the clears.
    RenderTextureBarrier toCopy(target.get(), RenderTextureLayout::COPY_SOURCE);
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    list->copyTextureRegion(
        RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM, size, size, 1, size),
        RenderTextureCopyLocation::Subresource(target.get()));
    list->end();
    const RenderCommandList* lists[] = {list.get()};
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    // The CPU may read the buffer only once the fence is reached. Before that the copy may still
    // be running.
    queue->waitForCommandFence(fence.get());

    const auto& d3dTarget = static_cast<const D3D12Texture&>(*target);
    // The tracked state is that of the last barrier recorded, and it stays in the texture after
    // execution. A later barrier takes it as its starting point.
    EXPECT_EQ(d3dTarget.resourceState, uint32_t(D3D12_RESOURCE_STATE_COPY_SOURCE));
    EXPECT_EQ(d3dTarget.textureLayout, RenderTextureLayout::COPY_SOURCE);
    const auto* texels = static_cast<const uint8_t*>(readback->map());
    ASSERT_NE(texels, nullptr);
    for (uint32_t y = 0; y < size; y++) {
        for (uint32_t x = 0; x < size; x++) {
            // Right and bottom are excluded, so the rectangle {2, 2, 4, 4} covers the four texels
            // with x and y in 2..3; the texel at 4, 4 is red again.
            const bool inRect = x >= 2 && x < 4 && y >= 2 && y < 4;
            // The footprint was given a row width of eight texels, so row y begins 32 * y bytes
            // into the buffer.
            const uint8_t* texel = texels + (y * size + x) * 4;
            EXPECT_EQ(texel[0], inRect ? 0 : 255) << x << "," << y;
            EXPECT_EQ(texel[2], inRect ? 255 : 0) << x << "," << y;
            EXPECT_EQ(texel[3], 255) << x << "," << y;
        }
    }
    readback->unmap();
}

}  // namespace

namespace {

using namespace Vidra;

// A suite of its own with the inherited set-up and log check, running on a new device.
class D3D12BarrierTest : public D3D12Test {};

// The states are updated while commands are recorded, not when the queue executes them, which is
// why they can be checked between the calls. Lists therefore have to be executed in the order in
// which they were recorded.
TEST_F(D3D12BarrierTest, BarriersTrackStatesInTheResources) {
    auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto list = queue->createCommandList(RenderCommandListType::DIRECT);
    auto fence = device->createCommandFence();
    RenderBufferDesc bufferDesc;
    bufferDesc.size = 256;
    bufferDesc.heapType = RenderHeapType::DEFAULT;
    bufferDesc.flags = RenderBufferFlag::UNORDERED_ACCESS | RenderBufferFlag::STORAGE;
    auto storage = device->createBuffer(bufferDesc);
    // The description is reused with other flags. The flags matter below, because they take part
    // in turning a read request into a state.
    bufferDesc.flags = RenderBufferFlag::VERTEX;
    auto vertices = device->createBuffer(bufferDesc);
    RenderTextureDesc textureDesc;
    textureDesc.dimension = RenderTextureDimension::TEXTURE_2D;
    textureDesc.width = textureDesc.height = 4;
    textureDesc.format = RenderFormat::R8G8B8A8_UNORM;
    auto texture = device->createTexture(textureDesc);
    auto& d3dStorage = static_cast<D3D12Buffer&>(*storage);
    auto& d3dVertices = static_cast<D3D12Buffer&>(*vertices);
    auto& d3dTexture = static_cast<D3D12Texture&>(*texture);

    list->begin();
    // A single call handles two resources with different results. The storage buffer goes to
    // UNORDERED_ACCESS, while reading a vertex buffer in the compute stage asks for no state of
    // its own and leaves it in COMMON.
    RenderBufferBarrier writes[] = {{storage.get(), RenderBufferAccess::WRITE}, {vertices.get(), RenderBufferAccess::READ}};
    list->barriers(RenderBarrierStage::COMPUTE, writes, 2, nullptr, 0);
    EXPECT_EQ(d3dStorage.resourceState, uint32_t(D3D12_RESOURCE_STATE_UNORDERED_ACCESS));
    EXPECT_EQ(d3dVertices.resourceState, uint32_t(D3D12_RESOURCE_STATE_COMMON));
    // The same request again: an unordered-access barrier, no state change.
    list->barriers(RenderBarrierStage::COMPUTE, writes, 1, nullptr, 0);
    EXPECT_EQ(d3dStorage.resourceState, uint32_t(D3D12_RESOURCE_STATE_UNORDERED_ACCESS));
    RenderBufferBarrier vertexRead(vertices.get(), RenderBufferAccess::READ);
    // The same buffer and the same READ access, but now for the graphics stage: together with the
    // VERTEX flag this gives the vertex buffer state.
    list->barriers(RenderBarrierStage::GRAPHICS, &vertexRead, 1, nullptr, 0);
    EXPECT_EQ(d3dVertices.resourceState, uint32_t(D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER));
    // A layout whose state is the current one is still recorded in the texture.
    RenderTextureBarrier general(texture.get(), RenderTextureLayout::GENERAL);
    list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &general, 1);
    EXPECT_EQ(d3dTexture.resourceState, 0u);
    EXPECT_EQ(d3dTexture.textureLayout, RenderTextureLayout::GENERAL);
    RenderTextureBarrier read(texture.get(), RenderTextureLayout::SHADER_READ);
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, &read, 1);
    // 0xC0 joins the pixel (0x80) and non-pixel (0x40) shader resource states. SHADER_READ asks
    // for both even though the stage passed here is COPY.
    EXPECT_EQ(d3dTexture.resourceState, 0xC0u);
    EXPECT_EQ(d3dTexture.textureLayout, RenderTextureLayout::SHADER_READ);
    list->end();
    const RenderCommandList* lists[] = {list.get()};
    // Running the list exposes the recorded barriers to the validation layer, whose messages
    // TearDown reads. The wait keeps the resources alive until the queue is done with them.
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
}

}  // namespace

namespace {

using namespace Vidra;

// Another separate suite, since one of its tests temporarily replaces the native device inside the
// shared one.
class D3D12RaytracingTest : public D3D12Test {};

// Produces the usual lower-case notation, 32 hex digits and 4 hyphens. With the terminator that is
// 37 characters, so the buffer of 40 is enough.
std::string iidText(const IID& iid) {
    char text[40];
    snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", iid.Data1, iid.Data2, iid.Data3,
             iid.Data4[0], iid.Data4[1], iid.Data4[2], iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6],
             iid.Data4[7]);
    return text;
}

// The identifiers are written out as text so that the binary constants of the backend can be
// compared with an independent spelling, and so that AnsweringDevice's record is easy to read when
// a check fails.
constexpr const char* Device5Id = "8b4f173b-2fea-4b80-8f58-4307191ab95d";
constexpr const char* Device7Id = "5c014b53-68a1-4b9b-8bd1-dd6046b9358b";
constexpr const char* CommandList4Id = "8754318e-d3a9-4541-98cf-645b50dc4874";

// vkd3d as it is: it knows the base interfaces and answers for none of the
// ray-tracing ones, so the device claims no ray tracing whatever its tier says.
TEST_F(D3D12RaytracingTest, VkD3DAnswersForNoRayTracingInterface) {
    // These checks come first for a reason: a mistyped identifier would also be answered with
    // E_NOINTERFACE, and the refusals below would then prove nothing.
    EXPECT_EQ(iidText(D3D12IidDevice5), Device5Id);
    EXPECT_EQ(iidText(D3D12IidDevice7), Device7Id);
    EXPECT_EQ(iidText(D3D12IidGraphicsCommandList4), CommandList4Id);
    ID3D12Device* native = d3d12().d3d;
    // The base interfaces serve as the control. They show that both query functions can succeed,
    // so a later E_NOINTERFACE is a real answer.
    EXPECT_EQ(d3d12InterfaceAnswer(native, d3d12Iid<ID3D12Device>()), S_OK);
    EXPECT_EQ(d3d12CommandListAnswer(native, d3d12Iid<ID3D12GraphicsCommandList>()), S_OK);
    const HRESULT device5 = d3d12InterfaceAnswer(native, D3D12IidDevice5);
    const HRESULT device7 = d3d12InterfaceAnswer(native, D3D12IidDevice7);
    const HRESULT commandList4 = d3d12CommandListAnswer(native, D3D12IidGraphicsCommandList4);
    EXPECT_EQ(device5, E_NOINTERFACE);
    EXPECT_EQ(device7, E_NOINTERFACE);
    EXPECT_EQ(commandList4, E_NOINTERFACE);
    // Even a device claiming the highest tier would not pass with these answers.
    const D3D12RaytracingSupport support = d3d12RaytracingSupport(true, 0xb, device5, commandList4, device7);
    EXPECT_FALSE(support.raytracing);
    EXPECT_FALSE(support.stateUpdate);
    EXPECT_FALSE(device->getCapabilities().raytracing);
}

// Each row spoils one condition. Ray tracing needs the options query to have worked, at least tier
// 1.0, and both the device and the command list interface. State updates need all of that plus
// tier 1.1 and the newer device interface. Any failing code counts as a missing interface, as the
// row with E_OUTOFMEMORY shows.
TEST(D3D12RaytracingCapability, TierAndBothInterfacesAreNeeded) {
    constexpr uint32_t None = D3D12_RAYTRACING_TIER_NOT_SUPPORTED, Tier10 = D3D12_RAYTRACING_TIER_1_0, Tier11 = 0xb;
    const struct {
        bool options5;
        uint32_t tier;
        // The answers stand in the order in which d3d12RaytracingSupport takes them.
        HRESULT device5, commandList4, device7;
        bool raytracing, stateUpdate;
    } cases[] = {
        {true, Tier10, S_OK, S_OK, S_OK, true, false},
        {true, Tier11, S_OK, S_OK, S_OK, true, true},
        {true, Tier11, S_OK, S_OK, E_NOINTERFACE, true, false},
        {true, Tier11, E_NOINTERFACE, S_OK, S_OK, false, false},
        {true, Tier11, S_OK, E_NOINTERFACE, S_OK, false, false},
        {true, Tier10, S_OK, E_OUTOFMEMORY, S_OK, false, false},
        {true, None, S_OK, S_OK, S_OK, false, false},
        {false, Tier11, S_OK, S_OK, S_OK, false, false},
    };
    for (const auto& c : cases) {
        const D3D12RaytracingSupport support = d3d12RaytracingSupport(c.options5, c.tier, c.device5, c.commandList4,
                                                                      c.device7);
        EXPECT_EQ(support.raytracing, c.raytracing) << std::hex << c.tier << " " << c.device5 << " " << c.commandList4;
        EXPECT_EQ(support.stateUpdate, c.stateUpdate) << std::hex << c.tier << " " << c.device7;
    }
}

// A device that answers every interface query the same way and keeps what it
// was asked for.
class AnsweringDevice : public IUnknown {
public:
    explicit AnsweringDevice(HRESULT answer) : answer_(answer) {}
    // The identifier is noted before the answer is given, so refused requests are recorded too. As
    // COM requires, a failure sets the result to null and a success adds a reference that the
    // caller has to release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        asked.push_back(iidText(iid));
        if (FAILED(answer_)) {
            *object = nullptr;
            return answer_;
        }
        AddRef();
        *object = this;
        return answer_;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Counts down without deleting anything: the object lives on the test's stack, and the count
    // is there to be checked.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    std::vector<std::string> asked;
    // Starts at one for the test's own hold, so a caller that released all it obtained leaves it
    // at one.
    ULONG references = 1;

private:
    HRESULT answer_;
};

// The pipeline's failure is the device's own answer for the interface it
// needs; a device that has it still makes no state object here.
TEST_F(D3D12RaytracingTest, CreationFailureIsTheDevicesAnswer) {
    const RenderRaytracingPipelineLibrarySymbol symbols[] = {{"RayGen", 1, nullptr, nullptr, 0}};
    const RenderRaytracingPipelineLibrary library{nullptr, symbols, 1};
    RenderRaytracingPipelineDesc desc;
    desc.libraries = &library;
    desc.librariesCount = 1;
    desc.stateUpdateEnabled = true;
    testing::internal::CaptureStderr();
    // The pipeline to be extended is made on the real device before any replacement. Its own
    // failure is not the subject here, so the output is captured and dropped; the capture must end
    // before the loop starts another.
    auto previous = device->createRaytracingPipeline(desc, nullptr);
    testing::internal::GetCapturedStderr();

    // A new pipeline asks for Device5 and an addition for Device7. The first three codes have to
    // appear unchanged in the message. For S_OK the code is 0x80004001, E_NOTIMPL, since having
    // the interface is not enough here.
    const struct {
        HRESULT answer;
        bool addition;
        const char* asked;
        const char* message;
    } cases[] = {
        {E_NOINTERFACE, false, Device5Id, "CreateStateObject failed with error code 0x80004002.\n"},
        {E_OUTOFMEMORY, false, Device5Id, "CreateStateObject failed with error code 0x8007000E.\n"},
        {HRESULT(0x887A0005), true, Device7Id, "AddToStateObject failed with error code 0x887A0005.\n"},
        {S_OK, false, Device5Id, "CreateStateObject failed with error code 0x80004001.\n"},
        {S_OK, true, Device7Id, "AddToStateObject failed with error code 0x80004001.\n"},
    };
    ID3D12Device* native = d3d12().d3d;
    for (const auto& c : cases) {
        AnsweringDevice answering(c.answer);
        // Only the three IUnknown methods exist behind this pointer, and they occupy the same
        // first places in the real interface's method table. Any other call through it would run
        // past the end of that table, so the replacement works only while pipeline creation stops
        // at the interface query.
        d3d12().d3d = reinterpret_cast<ID3D12Device*>(static_cast<IUnknown*>(&answering));
        testing::internal::CaptureStderr();
        auto pipeline = device->createRaytracingPipeline(desc, c.addition ? previous.get() : nullptr);
        const std::string message = testing::internal::GetCapturedStderr();
        // The real device is put back before anything is checked, because the replacement dies at
        // the end of this pass while the shared device goes on to serve later tests.
        d3d12().d3d = native;
        EXPECT_EQ(message, c.message);
        // Exactly one query, and for the right interface.
        EXPECT_EQ(answering.asked, std::vector<std::string>{c.asked}) << c.message;
        // On success the query added a reference, so being back at one means that the pipeline
        // released it.
        EXPECT_EQ(answering.references, 1u) << c.message;
        // The failed pipeline is still an object that can be asked for a program. It answers
        // UnknownProgram, which cannot be confused with the valid index 0.
        EXPECT_EQ(pipeline->getProgram("RayGen").programIndex, D3D12RaytracingPipeline::UnknownProgram);
    }
}

// Without DXR the pipeline reports the missing interface; the binding table is
// still laid out, its root arguments naming the sets' blocks in the shader heaps.
TEST_F(D3D12RaytracingTest, PipelineReportsTheMissingInterfaceAndTablesCarryTheSetsHandles) {
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::TEXTURE, 2, 0, nullptr},
                                            {RenderDescriptorRangeType::SAMPLER, 1, 2, nullptr}};
    const RenderDescriptorSetDesc setDesc{ranges, 2, false, 0};
    const RenderPushConstantRange constants{0, 0, 0, 16, RenderShaderStage::COMPUTE};
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &constants;
    layoutDesc.pushConstantRangesCount = 1;
    layoutDesc.descriptorSetDescs = &setDesc;
    layoutDesc.descriptorSetDescsCount = 1;
    auto layout = device->createPipelineLayout(layoutDesc);
    const auto& d3dLayout = static_cast<const D3D12PipelineLayout&>(*layout);
    // One parameter for the constants, one for the view table and one for the sampler table. The
    // arguments array below has three entries and is indexed by these numbers, so the test must
    // not go on with another count.
    ASSERT_EQ(d3dLayout.rootParameterCount, 3u);

    const RenderRaytracingPipelineLibrarySymbol symbols[] = {{"RayGen", 1, nullptr, nullptr, 0}};
    const RenderRaytracingPipelineLibrary library{nullptr, symbols, 1};
    RenderRaytracingPipelineDesc desc;
    desc.libraries = &library;
    desc.librariesCount = 1;
    desc.pipelineLayout = layout.get();
    testing::internal::CaptureStderr();
    auto pipeline = device->createRaytracingPipeline(desc, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CreateStateObject failed with error code 0x80004002.\n");
    // The same description with state updates allowed and a previous pipeline given takes the
    // addition path, whose message names the other call.
    desc.stateUpdateEnabled = true;
    testing::internal::CaptureStderr();
    auto addition = device->createRaytracingPipeline(desc, pipeline.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "AddToStateObject failed with error code 0x80004002.\n");
    EXPECT_EQ(pipeline->getProgram("RayGen").programIndex, D3D12RaytracingPipeline::UnknownProgram);
    // The plan of subobjects is built before the device is asked, so it is complete even though no
    // state object came of it.
    EXPECT_EQ(static_cast<const D3D12RaytracingPipeline&>(*pipeline).plan.subobjects.size(), 9u);

    auto set = device->createDescriptorSet(setDesc);
    const auto& d3dSet = static_cast<const D3D12DescriptorSet&>(*set);
    RenderDescriptorSet* sets[] = {set.get()};
    // The index is written by hand, because getProgram has no valid one to offer for this
    // pipeline.
    const RenderPipelineProgram rayGen[] = {{0}};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGen, 1};
    RenderShaderBindingTableInfo info;
    device->setShaderBindingTableInfo(info, groups, pipeline.get(), sets, 1);
    ASSERT_EQ(info.tableBufferData.size(), 256u);
    // A record is the 32-byte shader identifier followed by three root arguments of 8 bytes, 56 in
    // all, rounded up to the 32-byte record alignment of DXR: 64.
    EXPECT_EQ(info.groups.rayGen.stride, 64u);
    uint64_t arguments[3];
    // The arguments begin directly after the 32-byte identifier, one 8-byte entry for each root
    // parameter.
    memcpy(arguments, info.tableBufferData.data() + 32, sizeof(arguments));
    // Parameter 0 belongs to the push constants, and its entry is left at zero.
    EXPECT_EQ(arguments[0], 0u);
    // A table argument is the GPU address of the set's first descriptor in the shader-visible
    // heap, so it depends on where the set was allocated and not on the order of its ranges.
    EXPECT_EQ(arguments[d3dLayout.viewTableRootIndex[0]],
              d3d12().viewHeapAllocator->getShaderGPUHandleAt(d3dSet.viewAllocation.offset).ptr);
    EXPECT_EQ(arguments[d3dLayout.samplerTableRootIndex[0]],
              d3d12().samplerHeapAllocator->getShaderGPUHandleAt(d3dSet.samplerAllocation.offset).ptr);
    // Entry 1 is the view table. The comparison above would also hold if both sides were zero, and
    // this check rules that out.
    EXPECT_NE(arguments[1], 0u);

    RenderBufferDesc bufferDesc;
    bufferDesc.size = 256;
    bufferDesc.heapType = RenderHeapType::DEFAULT;
    auto vertices = device->createBuffer(bufferDesc);
    RenderBottomLevelASMesh mesh;
    // The offset of 16 bytes is chosen non-zero so that its being added to the buffer's address
    // can be seen below.
    mesh.vertexBuffer = {vertices.get(), 16};
    mesh.vertexCount = 3;
    RenderBottomLevelASBuildInfo buildInfo;
    device->setBottomLevelASBuildInfo(buildInfo, &mesh, 1, true, false);
    // One mesh makes one geometry description of 56 bytes, the size of Direct3D 12's structure.
    ASSERT_EQ(buildInfo.buildData.size(), 56u);
    uint64_t vertexAddress;
    // Forty bytes come before the vertex address: type and flags (8), the transform address (8),
    // two formats and two counts (16) and the index buffer address (8).
    memcpy(&vertexAddress, buildInfo.buildData.data() + 40, 8);
    EXPECT_EQ(vertexAddress, static_cast<const D3D12Buffer&>(*vertices).resource->GetGPUVirtualAddress() + 16);
    // Direct3D 12 places acceleration structures and their scratch memory at multiples of 256
    // bytes. Rounded sizes allow several of them to be laid one behind the other in one buffer
    // without further padding.
    EXPECT_EQ(buildInfo.scratchSize % 256, 0u);
    EXPECT_EQ(buildInfo.accelerationStructureSize % 256, 0u);
}

}  // namespace
