// Descriptor-set classes against the table of shader interfaces, and the
// pipeline-layout builder's copies.
#include "shaders/descriptor_sets.hpp"
#include "shaders/shader_library.hpp"

#include "support/recording_render_device.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace Vidra {
namespace {

using T = RenderDescriptorRangeType;
using namespace test_support;

// The part of a descriptor range that can be compared by value. rangesOf fills it from a set's
// description and the test table writes it by hand, in the same order. Immutable samplers are left
// out and checked on the description itself.
struct Range {
    T type;
    // Descriptors in this range, which is 1 throughout the table except for the texture array's
    // 8192.
    uint32_t count;
    uint32_t binding;
};

// Bindings first..last, all of one type.
void addRun(std::vector<Range>& out, T type, uint32_t first, uint32_t last) {
    // Both ends are included and each binding gets a range of its own, so first 1 and last 4
    // append four ranges of one descriptor, not one range of four. A first above last appends
    // nothing.
    for (uint32_t b = first; b <= last; ++b) out.push_back({type, 1, b});
}

// Copies the values out in the order the description holds them, so the result stays usable after
// the set is gone and can be compared with a table row index by index.
std::vector<Range> rangesOf(const RenderDescriptorSetBase& set) {
    std::vector<Range> out;
    for (uint32_t i = 0; i < set.setDesc.descriptorRangesCount; ++i) {
        const RenderDescriptorRange& r = set.setDesc.descriptorRanges[i];
        out.push_back({r.type, r.count, r.binding});
    }
    return out;
}

// Members are built in the order written and destroyed in reverse: the device needs the log it is
// given, and the library goes first, while the device that made its samplers still exists.
class DescriptorSets : public ::testing::Test {
protected:
    // The tests take raw sampler pointers out of the library and build sets from it, so the
    // samplers have to be made before a test body starts.
    void SetUp() override { library.createSamplers(&device); }
    RenderCallLog log;
    RecordingRenderDevice device{log};
    ShaderLibrary library{false, false};
};

// Builds each listed class without a device and compares its ranges with the table by type, count,
// binding and position. A change to a class's ranges needs the same change in its row here.
TEST_F(DescriptorSets, EveryClassHasTheRangesOfItsInterface) {
    using Make = std::function<std::unique_ptr<RenderDescriptorSetBase>()>;
    // A row holds a factory instead of a finished set, so a set is built when the loop reaches its
    // row and destroyed at the end of that turn.
    struct Case {
        const char* name;
        Make make;
        std::vector<Range> ranges;
    };
    // Eleven, six and three ranges, which cover bindings 1 to 20 without a gap.
    auto rspProcess = [] {
        std::vector<Range> r;
        addRun(r, T::FORMATTED_BUFFER, 1, 11);
        addRun(r, T::STRUCTURED_BUFFER, 12, 17);
        addRun(r, T::READ_WRITE_STRUCTURED_BUFFER, 18, 20);
        return r;
    };
    // Four, three and three ranges, covering bindings 1 to 10.
    auto rspWorld = [] {
        std::vector<Range> r;
        addRun(r, T::FORMATTED_BUFFER, 1, 4);
        addRun(r, T::STRUCTURED_BUFFER, 5, 7);
        addRun(r, T::READ_WRITE_STRUCTURED_BUFFER, 8, 10);
        return r;
    };
    // The sampler comes first because it has binding 0; the seven textures follow at 1 to 7.
    auto compose = [] {
        std::vector<Range> r{{T::SAMPLER, 1, 0}};
        addRun(r, T::TEXTURE, 1, 7);
        return r;
    };
    // Without ray tracing this gives 1 + 5 + 18 + 1 + 9 + 5 + 4 + 22 + 1 = 66 ranges, and with it
    // 67. The index test below relies on the same totals.
    auto rasterCommon = [](bool rt) {
        std::vector<Range> r{{T::CONSTANT_BUFFER, 1, 1}};
        addRun(r, T::STRUCTURED_BUFFER, 2, 6);
        addRun(r, T::SAMPLER, 7, 24);
        r.push_back({T::CONSTANT_BUFFER, 1, 25});
        // Leaving this range out does not renumber the later ones: binding 27 keeps its number and
        // only its position in the list moves up by one.
        if (rt) r.push_back({T::ACCELERATION_STRUCTURE, 1, 26});
        addRun(r, T::BYTE_ADDRESS_BUFFER, 27, 35);
        addRun(r, T::STRUCTURED_BUFFER, 36, 40);
        addRun(r, T::READ_WRITE_FORMATTED_BUFFER, 41, 44);
        addRun(r, T::READ_WRITE_TEXTURE, 45, 66);
        r.push_back({T::TEXTURE, 1, 67});
        return r;
    };
    // The factories capture this pointer and the fixture by reference, so both must outlive the
    // loop that calls them.
    const RenderSampler* viSampler = library.linearSamplers.wrapWrap.get();
    // RasterCommon has two rows because its flag changes the list of ranges. The texture array is
    // built with size 0 and is still expected to describe 8192 textures.
    const Case cases[] = {
        {"TextureFilter", [&] { return std::make_unique<TextureFilterDescriptorSet>(library); },
         {{T::TEXTURE, 1, 1}, {T::READ_WRITE_TEXTURE, 1, 2}, {T::SAMPLER, 1, 3}}},
        {"TextureDecode", [] { return std::make_unique<TextureDecodeDescriptorSet>(); },
         {{T::TEXTURE, 1, 1}, {T::READ_WRITE_TEXTURE, 1, 2}}},
        {"Compose", [&] { return std::make_unique<ComposeDescriptorSet>(library); }, compose()},
        {"FramebufferUploadCount", [] { return std::make_unique<FramebufferUploadCountDescriptorSet>(); },
         {{T::READ_WRITE_STRUCTURED_BUFFER, 1, 0}}},
        {"FramebufferUpload", [] { return std::make_unique<FramebufferUploadDescriptorSet>(); },
         {{T::FORMATTED_BUFFER, 1, 1}, {T::FORMATTED_BUFFER, 1, 2}, {T::READ_WRITE_STRUCTURED_BUFFER, 1, 3}}},
        {"FramebufferChangeWrite", [] { return std::make_unique<FramebufferChangeWriteDescriptorSet>(); },
         {{T::READ_WRITE_TEXTURE, 1, 0}, {T::READ_WRITE_TEXTURE, 1, 1}, {T::READ_WRITE_TEXTURE, 1, 2}}},
        {"FramebufferReinterpret", [] { return std::make_unique<FramebufferReinterpretDescriptorSet>(); },
         {{T::TEXTURE, 1, 1}, {T::TEXTURE, 1, 2}, {T::READ_WRITE_TEXTURE, 1, 3}}},
        {"FramebufferReadbackOutput", [] { return std::make_unique<FramebufferReadbackOutputDescriptorSet>(); },
         {{T::READ_WRITE_FORMATTED_BUFFER, 1, 1}}},
        {"FramebufferReadbackInput", [] { return std::make_unique<FramebufferReadbackInputDescriptorSet>(); },
         {{T::TEXTURE, 1, 0}}},
        {"HistogramAverage", [] { return std::make_unique<HistogramAverageDescriptorSet>(); },
         {{T::BYTE_ADDRESS_BUFFER, 1, 1}, {T::READ_WRITE_TEXTURE, 1, 2}}},
        {"HistogramClear", [] { return std::make_unique<HistogramClearDescriptorSet>(); },
         {{T::READ_WRITE_BYTE_ADDRESS_BUFFER, 1, 0}}},
        {"HistogramSet", [] { return std::make_unique<HistogramSetDescriptorSet>(); },
         {{T::READ_WRITE_TEXTURE, 1, 1}}},
        {"LuminanceHistogram", [] { return std::make_unique<LuminanceHistogramDescriptorSet>(); },
         {{T::TEXTURE, 1, 1}, {T::READ_WRITE_BYTE_ADDRESS_BUFFER, 1, 2}}},
        {"RSPModify", [] { return std::make_unique<RSPModifyDescriptorSet>(); },
         {{T::FORMATTED_BUFFER, 1, 1}, {T::READ_WRITE_STRUCTURED_BUFFER, 1, 2}}},
        {"RSPProcess", [] { return std::make_unique<RSPProcessDescriptorSet>(); }, rspProcess()},
        {"RSPSmoothNormal", [] { return std::make_unique<RSPSmoothNormalDescriptorSet>(); },
         {{T::STRUCTURED_BUFFER, 1, 1}, {T::STRUCTURED_BUFFER, 1, 2}, {T::STRUCTURED_BUFFER, 1, 3},
          {T::READ_WRITE_STRUCTURED_BUFFER, 1, 4}}},
        {"RSPWorld", [] { return std::make_unique<RSPWorldDescriptorSet>(); }, rspWorld()},
        {"TextureCopy", [] { return std::make_unique<TextureCopyDescriptorSet>(); }, {{T::TEXTURE, 1, 1}}},
        {"VI", [&] { return std::make_unique<VIDescriptorSet>(viSampler); },
         {{T::TEXTURE, 1, 1}, {T::SAMPLER, 1, 2}}},
        {"FramebufferChangeDraw", [] { return std::make_unique<FramebufferChangeDrawDescriptorSet>(); },
         {{T::TEXTURE, 1, 1}, {T::TEXTURE, 1, 2}, {T::TEXTURE, 1, 3}}},
        {"PostProcess", [&] { return std::make_unique<PostProcessDescriptorSet>(library); },
         {{T::CONSTANT_BUFFER, 1, 0}, {T::TEXTURE, 1, 1}, {T::TEXTURE, 1, 2}, {T::TEXTURE, 1, 3},
          {T::SAMPLER, 1, 4}}},
        {"RasterCommon", [&] { return std::make_unique<RasterCommonDescriptorSet>(library, false); },
         rasterCommon(false)},
        {"RasterCommon with ray tracing",
         [&] { return std::make_unique<RasterCommonDescriptorSet>(library, true); }, rasterCommon(true)},
        {"RasterTextureArray", [] { return std::make_unique<RasterTextureArrayDescriptorSet>(0); },
         {{T::TEXTURE, 8192, 0}}},
        {"RasterFramebuffer", [] { return std::make_unique<RasterFramebufferDescriptorSet>(); },
         {{T::CONSTANT_BUFFER, 1, 0}, {T::TEXTURE, 1, 1}, {T::TEXTURE, 1, 2}}},
        {"RasterIndex", [] { return std::make_unique<RasterIndexDescriptorSet>(); },
         {{T::STRUCTURED_BUFFER, 1, 1}, {T::STRUCTURED_BUFFER, 1, 2}, {T::READ_WRITE_STRUCTURED_BUFFER, 1, 3}}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<RenderDescriptorSetBase> set = c.make();
        const std::vector<Range> got = rangesOf(*set);
        // Has to stop the test on a mismatch, since the loop below uses indices of the built set
        // to read the row and would run past its end if the row were shorter.
        ASSERT_EQ(got.size(), c.ranges.size()) << c.name;
        uint32_t expectedCount = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, c.ranges[i].type) << c.name << " range " << i;
            EXPECT_EQ(got[i].count, c.ranges[i].count) << c.name << " range " << i;
            EXPECT_EQ(got[i].binding, c.ranges[i].binding) << c.name << " range " << i;
            // Sampler ranges carry their immutable samplers, others none.
            EXPECT_EQ(set->setDesc.descriptorRanges[i].immutableSampler != nullptr, got[i].type == T::SAMPLER)
                << c.name << " range " << i;
            expectedCount += c.ranges[i].count;
        }
        // This is a sum of descriptors, not of ranges: the texture array has one range but a count
        // of 8192.
        EXPECT_EQ(set->descriptorCount, expectedCount) << c.name;
        EXPECT_EQ(set->get(), nullptr) << c.name << ": a description only";
    }
}

// An index is the place of a descriptor in the set counted from 0, while a binding is the number
// the shader uses. The two differ wherever bindings start at 1 or leave a gap.
TEST_F(DescriptorSets, IndicesFollowTheRangeOrderNotTheBindings) {
    TextureDecodeDescriptorSet decode;
    // Bindings 1 and 2 become indices 0 and 1.
    EXPECT_EQ(decode.input, 0u);
    EXPECT_EQ(decode.output, 1u);
    EXPECT_EQ(decode.descriptorCount, 2u);

    VIDescriptorSet vi(library.nearestSamplers.clampClamp.get());
    EXPECT_EQ(vi.gSampler, 1u);
    EXPECT_EQ(vi.setDesc.descriptorRangesCount, 2u);
    // The field points to an array of sampler pointers, and a range of one descriptor uses element
    // 0.
    EXPECT_EQ(vi.setDesc.descriptorRanges[1].immutableSampler[0], library.nearestSamplers.clampClamp.get());

    RasterCommonDescriptorSet plain(library, false);
    // Bindings 1 to 25 give 25 ranges and 27 to 67 give 41, together 66.
    EXPECT_EQ(plain.setDesc.descriptorRangesCount, 66u);
    EXPECT_EQ(plain.descriptorCount, 66u);
    // 67 loses one because bindings start at 1 and another because 26 is absent, which leaves 65.
    EXPECT_EQ(plain.bindingIndex[67], 65u);
    // A binding without a range reads 0, which is also a valid index, so the value alone does not
    // show that a binding is missing.
    EXPECT_EQ(plain.bindingIndex[26], 0u);
    EXPECT_EQ(plain.bindingIndex[27], 25u);
    RasterCommonDescriptorSet traced(library, true);
    EXPECT_EQ(traced.setDesc.descriptorRangesCount, 67u);
    EXPECT_EQ(traced.descriptorCount, 67u);
    // With binding 26 present at index 25, everything behind it moves by one: 27 goes from 25 to
    // 26 and 67 from 65 to 66.
    EXPECT_EQ(traced.bindingIndex[67], 66u);
    EXPECT_EQ(traced.bindingIndex[26], 25u);
    EXPECT_EQ(traced.bindingIndex[27], 26u);
    // Bindings 7-15 are the linear set's first nine samplers, 16-24 the nearest set's.
    for (uint32_t s = 0; s < 9; ++s) {
        // Below binding 26 a range's index is its binding minus 1, so binding 7 + s is range 6 + s
        // and binding 16 + s is range 15 + s.
        EXPECT_EQ(plain.setDesc.descriptorRanges[6 + s].immutableSampler[0], library.linearSamplers.at(s));
        EXPECT_EQ(plain.setDesc.descriptorRanges[15 + s].immutableSampler[0], library.nearestSamplers.at(s));
    }

    RasterTextureArrayDescriptorSet arrayOnly(0);
    EXPECT_TRUE(arrayOnly.setDesc.lastRangeIsBoundless);
    // The constructor's size ends up here and leaves the range's count alone.
    EXPECT_EQ(arrayOnly.setDesc.boundlessRangeSize, 0u);
    EXPECT_EQ(arrayOnly.setDesc.descriptorRanges[0].count, 8192u);
    // Both names give index 0, as the set has a single range.
    EXPECT_EQ(arrayOnly.gTextures, 0u);
    EXPECT_EQ(arrayOnly.gTMEM, 0u);
}

// Given a device, the same constructors also create a set, and the recording device keeps what it
// was asked for.
TEST_F(DescriptorSets, WithADeviceTheSetIsCreatedFromTheSameDescription) {
    RasterTextureArrayDescriptorSet textures(32, &device);
    // The cast gives null for a missing set as well as for one of another type, so the next check
    // covers both.
    auto* recorded = dynamic_cast<RecordingDescriptorSet*>(textures.get());
    ASSERT_NE(recorded, nullptr);
    ASSERT_EQ(recorded->ranges.size(), 1u);
    // The fixed count of 8192 and the requested size of 32 must arrive as two separate values.
    EXPECT_EQ(recorded->ranges[0].count, 8192u);
    EXPECT_TRUE(recorded->lastRangeIsBoundless);
    EXPECT_EQ(recorded->boundlessRangeSize, 32u);

    RasterFramebufferDescriptorSet framebuffer(&device);
    ASSERT_NE(framebuffer.get(), nullptr);
    EXPECT_EQ(framebuffer.gBackgroundDepth, 2u);
}

TEST_F(DescriptorSets, SamplerSetsDescribeTheirAddressModes) {
    using A = RenderTextureAddressMode;
    // Rows follow the index taken by at(). Counting wrap as 0, mirror as 1 and clamp as 2, the
    // first nine are 3 * U + V: index 5 is mirror and clamp, index 7 clamp and mirror. Border
    // comes last, at 9.
    const A expected[10][2] = {{A::WRAP, A::WRAP},     {A::WRAP, A::MIRROR},   {A::WRAP, A::CLAMP},
                               {A::MIRROR, A::WRAP},   {A::MIRROR, A::MIRROR}, {A::MIRROR, A::CLAMP},
                               {A::CLAMP, A::WRAP},    {A::CLAMP, A::MIRROR},  {A::CLAMP, A::CLAMP},
                               {A::BORDER, A::BORDER}};
    for (bool linear : {true, false}) {
        const SamplerSet& set = linear ? library.linearSamplers : library.nearestSamplers;
        // The table needs a row for each index below Count, so a new sampler must be added there
        // too.
        for (uint32_t i = 0; i < SamplerSet::Count; ++i) {
            const auto* sampler = dynamic_cast<const RecordingSampler*>(set.at(i));
            ASSERT_NE(sampler, nullptr);
            const RenderSamplerDesc& d = sampler->desc;
            EXPECT_EQ(d.addressU, expected[i][0]) << i;
            EXPECT_EQ(d.addressV, expected[i][1]) << i;
            EXPECT_EQ(d.addressW, A::CLAMP);
            EXPECT_EQ(d.minFilter, linear ? RenderFilter::LINEAR : RenderFilter::NEAREST);
            EXPECT_EQ(d.magFilter, d.minFilter);
            EXPECT_EQ(d.mipmapMode, RenderMipmapMode::LINEAR);
            // Anisotropy is switched on for the linear samplers only, although both sets carry the
            // same maximum of 16.
            EXPECT_EQ(d.anisotropyEnabled, linear);
            EXPECT_EQ(d.maxAnisotropy, 16u);
            EXPECT_FLOAT_EQ(d.mipLODBias, -0.25f);
            EXPECT_FALSE(d.comparisonEnabled);
            EXPECT_EQ(d.comparisonFunc, RenderComparisonFunction::LESS_EQUAL);
            EXPECT_EQ(d.borderColor, RenderBorderColor::OPAQUE_BLACK);
            EXPECT_EQ(d.minLOD, 0.0f);
            // The largest finite float, which in effect leaves the mip level without an upper
            // limit.
            EXPECT_EQ(d.maxLOD, 3.4028235e38f);
            EXPECT_EQ(d.shaderVisibility, RenderShaderVisibility::ALL);
        }
    }
}

// The builder has to copy ranges and sampler pointers while addDescriptorSet runs. If it kept
// pointers into the sets, the layout would be made from freed memory.
TEST_F(DescriptorSets, BuilderOwnsCopiesOfWhatItWasFed) {
    RenderPipelineLayoutBuilder builder;
    builder.begin(false, true);
    builder.addPushConstant(0, 0, 0, 16, RenderShaderStage::PIXEL);
    uint32_t first, second;
    {
        // The inner scope ends the life of both sets before end() is called. The samplers belong
        // to the library and live on, so their addresses can still be compared.
        auto common = std::make_unique<RasterCommonDescriptorSet>(library, false);
        first = builder.addDescriptorSet(*common);
        VIDescriptorSet vi(library.linearSamplers.borderBorder.get());
        second = builder.addDescriptorSet(vi);
    } // both set objects are gone before the layout is made
    builder.end();
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 1u);
    const std::unique_ptr<RenderPipelineLayout> layout = device.createPipelineLayout(builder.layoutDesc);
    auto* recorded = dynamic_cast<RecordingPipelineLayout*>(layout.get());
    ASSERT_NE(recorded, nullptr);
    ASSERT_EQ(recorded->setRanges.size(), 2u);
    EXPECT_EQ(recorded->setRanges[0].size(), 66u);
    ASSERT_EQ(recorded->setRanges[1].size(), 2u);
    ASSERT_NE(recorded->setRanges[1][1].immutableSampler, nullptr);
    EXPECT_EQ(recorded->setRanges[1][1].immutableSampler[0], library.linearSamplers.borderBorder.get());
    // Range 22 is binding 23, the eighth of the nearest samplers that start at binding 16, hence
    // at(7).
    EXPECT_EQ(recorded->setRanges[0][22].immutableSampler[0], library.nearestSamplers.at(7));
    ASSERT_EQ(recorded->pushConstantRanges.size(), 1u);
    EXPECT_EQ(recorded->pushConstantRanges[0].size, 16u);
    EXPECT_TRUE(recorded->allowInputLayout);

    // Another begin starts over: the idle compute layout has nothing at all.
    builder.begin();
    builder.end();
    // The pointers must be null as well as the counts zero, so that nothing of the earlier two
    // sets and one push constant can be reached.
    EXPECT_EQ(builder.layoutDesc.pushConstantRanges, nullptr);
    EXPECT_EQ(builder.layoutDesc.pushConstantRangesCount, 0u);
    EXPECT_EQ(builder.layoutDesc.descriptorSetDescs, nullptr);
    EXPECT_EQ(builder.layoutDesc.descriptorSetDescsCount, 0u);
    EXPECT_FALSE(builder.layoutDesc.allowInputLayout);
}

} // namespace
} // namespace Vidra
