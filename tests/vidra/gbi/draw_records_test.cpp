// The per-draw GPU records read back as raw words at the shaders' offsets, the
// default matrix group and the material merge by attribute bit.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gbi/draw_records.hpp"

namespace {

using namespace Vidra;

// Pins the byte layout and small rules of the records that describe a draw. The layout tests give
// each field a distinct value and read it back through this helper, which copies bytes so that
// neither alignment nor the field's declared type matters; it checks no bounds, so the offset plus
// the size of T must stay inside the record. The remaining tests cover the default matrix group,
// the bit-selected material merge, attribute names and masks, and the unit-step check on texture
// rectangles. Moving, widening or reordering a field breaks the offsets here, and shader code
// reading the same bytes has to change with it.
template <typename T>
T at(const void* record, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(T));
    return value;
}

// The three-component key vectors are packed without padding: keyCenter takes bytes 80 to 91 and
// keyScale starts at 92. Padding either one to 16 bytes would shift convertK away from 104.
TEST(DrawRecordsTest, RdpParamsOfADrawAtTheShaderOffsets) {
    DrawCall draw;
    draw.primColor = {0.1f, 0.2f, 0.3f, 0.4f};
    draw.primLOD = {0.5f, 0.6f};
    draw.primDepth = {0.7f, 0.8f};
    draw.envColor = {1.1f, 1.2f, 1.3f, 1.4f};
    draw.fogColor = {2.1f, 2.2f, 2.3f, 2.4f};
    draw.blendColor = {3.1f, 3.2f, 3.3f, 3.4f};
    draw.keyCenter = {4.1f, 4.2f, 4.3f};
    draw.keyScale = {5.1f, 5.2f, 5.3f};
    for (int i = 0; i < 6; i++) {
        // Negative values show that the coefficients arrive as signed integers and are not
        // converted to float.
        draw.convertK[i] = -100 - i;
    }
    const RDPParams params = draw.rdpParams();
    // For most vectors only the first and last components are listed, which is enough to fix both
    // where the vector starts and how long it is.
    const struct {
        size_t offset;
        float value;
    } floats[] = {{0, 0.1f},  {12, 0.4f}, {16, 0.5f}, {20, 0.6f}, {24, 0.7f}, {28, 0.8f}, {32, 1.1f},
                  {44, 1.4f}, {48, 2.1f}, {60, 2.4f}, {64, 3.1f}, {76, 3.4f}, {80, 4.1f}, {88, 4.3f},
                  {92, 5.1f}, {100, 5.3f}};
    for (const auto& f : floats) {
        EXPECT_EQ(at<float>(&params, f.offset), f.value) << f.offset;
    }
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(at<int32_t>(&params, 104 + 4 * i), -100 - i);
    }
}

TEST(DrawRecordsTest, TileAndIndexRecordsAtTheShaderOffsets) {
    RDPTile tile;
    tile.fmt = 1, tile.siz = 2, tile.stride = 3, tile.address = 4, tile.palette = 5, tile.masks = 6, tile.maskt = 7;
    tile.shifts = 0.5f, tile.shiftt = 0.25f, tile.uls = 8.0f, tile.ult = 9.0f, tile.lrs = 10.0f, tile.lrt = 11.0f;
    tile.cms = 12, tile.cmt = 13, tile.nativeSampler = 14;
    for (int i = 0; i < 7; i++) {
        // The seven integers fill bytes 0 to 27, so field i sits at 4 * i and holds i + 1; the
        // floats follow from 28.
        EXPECT_EQ(at<int32_t>(&tile, 4 * i), i + 1);
    }
    EXPECT_EQ(at<float>(&tile, 28), 0.5f);
    EXPECT_EQ(at<float>(&tile, 32), 0.25f);
    EXPECT_EQ(at<float>(&tile, 48), 11.0f);
    EXPECT_EQ(at<int32_t>(&tile, 52), 12);
    EXPECT_EQ(at<int32_t>(&tile, 56), 13);
    EXPECT_EQ(at<uint32_t>(&tile, 60), 14u);

    GPUTile gpu;
    gpu.ulScale = {1.0f, 2.0f};
    gpu.tcScale = {3.0f, 4.0f};
    gpu.texelShift = {5, 6};
    gpu.texelMask = {7, 8};
    gpu.textureIndex = 9;
    gpu.textureDimensions = {10.0f, 11.0f, 12.0f};
    gpu.flags = 13;
    EXPECT_EQ(at<float>(&gpu, 4), 2.0f);
    EXPECT_EQ(at<float>(&gpu, 8), 3.0f);
    EXPECT_EQ(at<uint32_t>(&gpu, 16), 5u);
    EXPECT_EQ(at<uint32_t>(&gpu, 28), 8u);
    EXPECT_EQ(at<uint32_t>(&gpu, 32), 9u);
    // The three dimensions start at 36, straight after the index at 32, and end at 47. Aligning
    // them to 16 bytes would move them to 48, where flags is expected.
    EXPECT_EQ(at<float>(&gpu, 36), 10.0f);
    EXPECT_EQ(at<float>(&gpu, 44), 12.0f);
    EXPECT_EQ(at<uint32_t>(&gpu, 48), 13u);

    const RenderIndices indices{1, 2, 3, 4, 5};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(at<uint32_t>(&indices, 4 * i), uint32_t(i + 1));
    }
    const ShaderDescription description{0x11, 0x22, 0x33, 0x44, 0x55};
    for (int i = 0; i < 5; i++) {
        // The description values are multiples of 0x11, so the fourth word must read 0x44 and two
        // swapped fields would show.
        EXPECT_EQ(at<uint32_t>(&description, 4 * i), uint32_t(0x11 * (i + 1)));
    }
}

TEST(DrawRecordsTest, DefaultMatrixGroupBytes) {
    const MatrixGroup group;
    EXPECT_EQ(at<uint32_t>(&group, 0), 0xFFFFFFFFu);
    // One byte per setting, starting right after the 32-bit word at offset 0. The raw comparison
    // fixes the order of the settings as well as their defaults.
    const uint8_t settings[12] = {1, 2, 2, 2, 2, 2, 0, 2, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&group) + 4, settings, 12), 0);
}

// Each source field gets its own number, so a value copied from the wrong field is recognisable.
// The field named reserved is set to 99 although no bit used here selects it, and it must stay 0
// in the target.
TEST(DrawRecordsTest, MaterialMergeCopiesOnlyTheSelectedFields) {
    Material source;
    source.rspLightDiffuseMix = 1, source.reserved = 99, source.ignoreNormalFactor = 2, source.uvDetailScale = 3;
    source.reflectionFactor = 4, source.reflectionFresnelFactor = 5, source.roughnessFactor = 6;
    source.refractionFactor = 7, source.shadowCatcherFactor = 8, source.specularColor = {9, 9, 9};
    source.specularExponent = 10, source.solidAlphaMultiplier = 11, source.shadowAlphaMultiplier = 12;
    source.depthOrderBias = 13, source.depthDecalBias = 14, source.shadowRayBias = 15, source.selfLight = {16, 16, 16};
    source.lightGroupMaskBits = 17, source.diffuseColorMix = {18, 18, 18, 18};

    const struct {
        uint32_t bit;
        // A pointer to member lets one loop cover all the float fields. The vector fields and the
        // unsigned light mask have other types, so they are checked separately below.
        float Material::*field;
        float value;
    } scalars[] = {
        {0x20000, &Material::rspLightDiffuseMix, 1},   {0x1, &Material::ignoreNormalFactor, 2},
        {0x2, &Material::uvDetailScale, 3},            {0x4, &Material::reflectionFactor, 4},
        {0x8, &Material::reflectionFresnelFactor, 5},  {0x10, &Material::roughnessFactor, 6},
        {0x20, &Material::refractionFactor, 7},        {0x40, &Material::shadowCatcherFactor, 8},
        {0x100, &Material::specularExponent, 10},      {0x200, &Material::solidAlphaMultiplier, 11},
        {0x400, &Material::shadowAlphaMultiplier, 12}, {0x800, &Material::depthOrderBias, 13},
        {0x40000, &Material::depthDecalBias, 14},      {0x2000, &Material::shadowRayBias, 15},
    };
    for (const auto& s : scalars) {
        Material target;
        // The target starts with a mask of its own because merge must leave it alone: the source's
        // mask only chooses what to copy.
        target.enabledAttributes = 0xABCD;
        source.enabledAttributes = s.bit;
        target.merge(source);
        // Member access binds tighter than the pointer-to-member operator, so this reads the
        // target's field that s.field points to.
        EXPECT_EQ(target.*s.field, s.value) << std::hex << s.bit;
        EXPECT_EQ(target.enabledAttributes, 0xABCDu);
        Material expected;
        expected.enabledAttributes = 0xABCD;
        expected.*s.field = s.value;
        // Comparing all the bytes against a default material with one field changed catches a
        // merge that also touches a neighbouring field.
        EXPECT_EQ(std::memcmp(&target, &expected, sizeof(Material)), 0) << "only one field moves, bit " << s.bit;
    }
    Material target;
    // These are the five bits up to 0x40000 that the scalar table leaves out, merged together in
    // one call.
    source.enabledAttributes = 0x80 | 0x4000 | 0x8000 | 0x10000 | 0x1000;
    target.merge(source);
    EXPECT_EQ(target.specularColor, (float3{9, 9, 9}));
    EXPECT_EQ(target.selfLight, (float3{16, 16, 16}));
    EXPECT_EQ(target.lightGroupMaskBits, 17u);
    EXPECT_EQ(target.diffuseColorMix, (float4{18, 18, 18, 18}));
    EXPECT_EQ(target.reserved, 0.0f);
    // The source holds 10 here, but bit 0x100 is not set, so the target keeps its 0.
    EXPECT_EQ(target.specularExponent, 0.0f);
}

}  // namespace

namespace {

// The index in the table is the attribute's number. Several numbers inside the range also give
// Unknown, so that text does not prove a value is out of range.
TEST(DrawAttributesTest, EveryValueHasItsDisplayName) {
    const char* const names[28] = {
        "Zero",     "UID",       "Tris",    "Unknown",      "Unknown",   "Scissor",  "Unknown",
        "Combine",  "Texture",   "OtherMode", "Unknown",    "GeometryMode", "PrimColor", "EnvColor",
        "FogColor", "FillColor", "BlendColor", "Unknown",   "Lights",    "Unknown",  "Unknown",
        "Unknown",  "Unknown",   "Unknown", "Unknown",      "Unknown",   "Extended", "Unknown",
    };
    for (uint32_t value = 0; value < 28; value++) {
        EXPECT_EQ(drawAttributeName(DrawAttribute(value)), names[value]) << value;
    }
    EXPECT_EQ(drawAttributeName(DrawAttribute(28)), "Unknown");
    EXPECT_EQ(drawAttributeName(DrawAttribute(200)), "Unknown");
}

TEST(DrawAttributesTest, SetOperationsOnTheMask) {
    DrawAttributeSet empty;
    EXPECT_EQ(empty.bits, 0u);
    EXPECT_FALSE(empty.any());

    // 0x180 sets bits 7 and 8, which are Combine and Texture in the name table above.
    const DrawAttributeSet changed(0x00000180);
    EXPECT_TRUE(changed.any());
    std::vector<std::string> listed;
    for (uint32_t value = 0; value < 28; value++) {
        if (changed.test(DrawAttribute(value))) listed.push_back(drawAttributeName(DrawAttribute(value)));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Combine", "Texture"}));

    DrawAttributeSet set;
    set.set(DrawAttribute::Lights);
    set.set(DrawAttribute::ExtendedFlags);
    EXPECT_EQ(set.bits, (1u << 18) | (1u << 27));
    // Bit numbers are taken modulo 32.
    EXPECT_TRUE(set.test(DrawAttribute(18 + 32)));
    set.clear();
    EXPECT_FALSE(set.any());
}

// Both steps must have a magnitude of exactly 0x0400, which is 1.0 with ten fraction bits, and
// either sign counts. As a signed 16-bit value 0xFC00 is -1024, so a mirrored rectangle still
// passes while 0x0401 does not.
TEST(DrawAttributesTest, UnitStepTextureRectangles) {
    struct Case {
        uint16_t dsdx, dtdy;
        bool unit;
    };
    const Case cases[] = {
        {0x0400, 0x0400, true},  {0x0400, 0xFC00, true},  {0xFC00, 0xFC00, true},  {0xFC00, 0x0400, true},
        {0x0400, 0x0800, false}, {0x0200, 0x0400, false}, {0x0000, 0x0400, false}, {0x0400, 0x0401, false},
    };
    for (const Case& c : cases) {
        DrawCall draw;
        draw.dsdx = int16_t(c.dsdx);
        draw.dtdy = int16_t(c.dtdy);
        EXPECT_EQ(draw.isUnitStepTexRect(), c.unit) << std::hex << c.dsdx << " " << c.dtdy;
    }
}

}  // namespace
