// Draw calls assembled from display lists: batching and flush, the tile
// records and their GPU words, load ranges, the end of a framebuffer pair,
// the combiner's texel use, vertex records, triangles and their rectangles,
// vertex modifications and depth branches.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "draw_fixture.hpp"

using namespace Vidra;
using vidra_test::DrawFixture;

namespace {

uint32_t gpuWord(const RDPTile& tile, uint32_t offset) {
    uint32_t word;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(&tile) + offset, 4);
    return word;
}
uint32_t floatBits(float f) {
    uint32_t word;
    std::memcpy(&word, &f, 4);
    return word;
}

const DrawCall& drawAt(Workload& w, uint32_t pair, uint32_t projection, uint32_t draw) {
    return w.fbPairs[pair].projections[projection].drawCalls[draw];
}

// One triangle over vertices 0..2 after the common set-up.
void drawTriangle(DrawFixture& f) {
    f.vertex(0, -10, 10, 0);
    f.vertex(1, 10, 10, 0);
    f.vertex(2, 0, -10, 0);
    f.loadVertices(3);
    f.triangle(0, 1, 2);
}

TEST(DrawCalls, UnchangedStateBatchesAndAColourChangeSplitsWithItsAttribute) {
    DrawFixture f;
    f.setup();
    drawTriangle(f);
    f.triangle(2, 1, 0);
    f.primColor(0x11223344);
    f.triangle(0, 1, 2);
    f.run();
    f.state->flush();
    Workload& w = f.workload();
    ASSERT_EQ(w.fbPairCount, 1u);
    ASSERT_EQ(w.fbPairs[0].projectionCount, 1u);
    ASSERT_EQ(w.fbPairs[0].projections[0].drawCount, 2);
    EXPECT_EQ(drawAt(w, 0, 0, 0).triangleCount, 2u);
    const DrawCall& second = drawAt(w, 0, 0, 1);
    EXPECT_EQ(second.triangleCount, 1u);
    EXPECT_EQ(second.changedAttributes.bits, 1u << uint32_t(DrawAttribute::PrimColor));
    EXPECT_FLOAT_EQ(second.primColor.x, 0x11 / 255.0f);
    EXPECT_EQ(second.instanceIndex, 1u);
    EXPECT_EQ(w.drawCallCount, 2u);
}

TEST(DrawCalls, FlushWithoutTrianglesChangesNothing) {
    DrawFixture f;
    f.setup();
    f.run();
    f.state->beginS2DCommand(7);
    f.state->flush();
    f.state->endS2DCommand();
    EXPECT_EQ(f.workload().drawCallCount, 0u);
    EXPECT_TRUE(f.workload().s2dCommands.empty());
}

TEST(DrawCalls, LitDrawsFeedTheLightEstimateOnlyWhenItIsSwitchedOn) {
    // Slots 0 and 1 directional, slot 1 with a point light's attenuation byte,
    // slot 2 the ambient light after them.
    const uint8_t lights[3][11] = {{255, 0, 0, 0, 255, 0, 0, 0, 127, 0, 0},
                                   {0, 128, 0, 7, 0, 128, 0, 0, 0, 0x81, 64},
                                   {51, 102, 204, 0, 51, 102, 204, 0, 0, 0, 0}};
    const struct {
        const char* name;
        bool enabled;
        bool positionalLighting;  // geometry mode bit 0x00400000 on a table with point lighting
        size_t samples;
    } cases[] = {
        {"off by default", false, false, 0},
        {"on: both directional lights and the ambient slot", true, false, 2},
        {"on, positional lighting: the point light stays out", true, true, 1},
    };
    for (const auto& c : cases) {
        DrawFixture f;
        EXPECT_FALSE(f.state->lightEstimateEnabled);
        f.state->lightEstimateEnabled = c.enabled;
        f.table->pointLighting = 1;
        for (uint32_t slot = 0; slot < 3; slot++) {
            for (uint32_t k = 0; k < 11; k++) {
                f.ram.byte(DrawFixture::LightAddress + 16 * slot + k, lights[slot][k]);
            }
            f.state->rsp->setLight(uint8_t(slot), DrawFixture::LightAddress + 16 * slot);
        }
        f.state->rsp->setLightCount(2);
        f.setup();
        // Geometry mode: lighting, and positional lighting where the case asks.
        f.cmd(0xD9000000, 0x00020000 | (c.positionalLighting ? 0x00400000u : 0u));
        drawTriangle(f);
        f.run();
        f.state->flush();
        Workload& w = f.workload();
        ASSERT_EQ(w.fbPairCount, 1u) << c.name;
        ASSERT_EQ(w.fbPairs[0].projectionCount, 1u) << c.name;
        const LightEstimate& estimate = w.fbPairs[0].projections[0].lightEstimate;
        ASSERT_EQ(estimate.samples.size(), c.samples) << c.name;
        if (c.samples > 0) {
            EXPECT_EQ(estimate.samples[0].direction, (float4{1.0f, 0.0f, 0.0f, 0.0f})) << c.name;
            EXPECT_FLOAT_EQ(estimate.samples[0].weight, 1.0f) << c.name;
        }
        if (c.samples > 1) {
            EXPECT_EQ(estimate.samples[1].direction, (float4{0.0f, -127.0f / 127.0f, 64.0f / 127.0f, 0.0f}))
                << c.name;
        }
        EXPECT_EQ(estimate.ambientCount, c.enabled ? 1u : 0u) << c.name;
        const float3 ambient = c.enabled ? float3{51 / 255.0f, 102 / 255.0f, 204 / 255.0f} : float3{};
        EXPECT_EQ(estimate.ambientSum, ambient) << c.name;
    }
}

struct CombinerCase {
    uint64_t combiner;
    uint32_t cycleType;
    bool texel0, texel1;
};

uint64_t combine(uint32_t w0, uint32_t w1) { return uint64_t(w0) | (uint64_t(w1) << 32); }

TEST(DrawCalls, CombinerTexelUseByCycleType) {
    // Selector words of the set-combine command; the raw value of an unused
    // selector is chosen to read as zero or combined.
    const uint32_t shadeOnly0 = (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u;
    const uint32_t shadeOnly1 = (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (4u << 15) | (7u << 12) |
                                (4u << 9) | (4u << 6) | (7u << 3) | 4u;
    // Second cycle colour C = texel 1 (raw 2) in an otherwise shade-only combiner.
    const uint32_t texel1InSecond = (shadeOnly0 & ~31u) | 2u;
    // First cycle colour C = texel 1: in two-cycle mode it reads texel 1.
    const uint32_t texel1InFirst = (shadeOnly0 & ~(31u << 15)) | (2u << 15);
    const CombinerCase cases[] = {
        {combine(shadeOnly0, shadeOnly1), 0, false, false},
        {combine(shadeOnly0, shadeOnly1), 1, false, false},
        {combine(shadeOnly0, shadeOnly1), 2, true, false},
        {combine(shadeOnly0, shadeOnly1), 3, false, false},
        {combine(texel1InSecond, shadeOnly1), 0, true, false},
        // In the second cycle the texels change places: texel 1 there is texel 0.
        {combine(texel1InSecond, shadeOnly1), 1, true, false},
        {combine(texel1InFirst, shadeOnly1), 1, false, true},
    };
    for (const CombinerCase& c : cases) {
        const uint64_t otherMode = uint64_t(c.cycleType << 20) << 32;
        EXPECT_EQ(combinerUsesTexel(c.combiner, otherMode, 0, false), c.texel0) << std::hex << c.combiner;
        EXPECT_EQ(combinerUsesTexel(c.combiner, otherMode, 1, false), c.texel1) << std::hex << c.combiner;
    }
    EXPECT_EQ(combinerColorInput(combine(shadeOnly0, shadeOnly1), 0, false), uint32_t(ColorZero));
    EXPECT_EQ(combinerColorInput(combine(texel1InFirst, 0), 2, false), uint32_t(ColorTexel1));
    EXPECT_EQ(combinerAlphaInput(combine(0, 0), 2, false), uint32_t(AlphaLODFraction));
}

// A draw sampling one tile: copy mode reads texel 0 whatever the combiner says.
struct TileFixture : DrawFixture {
    const DrawCallTile& tile() { return data().tileReferences[state->drawCall.tileIndex]; }
    const RDPTile& gpu() { return data().rdpTiles[state->drawCall.tileIndex]; }
    void drawWith(uint32_t setTileW0, uint32_t setTileW1, uint32_t sizeW0, uint32_t sizeW1) {
        setup();
        cmd(0xEF000000 | (2u << 20), 0);  // copy cycle
        cmd(0xF5000000 | setTileW0, setTileW1);
        cmd(0xF2000000 | sizeW0, sizeW1);
        cmd(0xD7000002, 0xFFFFFFFF);  // texture on, tile 0
        drawTriangle(*this);
        run();
    }
};

TEST(DrawCalls, TileRecordsFromTheTileDescriptor) {
    struct Case {
        uint32_t setTileW0, setTileW1, sizeW1;
        uint16_t sampleWidth, sampleHeight, lineWidth;
        uint32_t nativeSampler;
        bool beyondTMEM;
    };
    // fmt bits 21-23, siz 19-20, line 9-17; w1 cmt 18-19, maskt 14-17,
    // shiftt 10-13, cms 8-9, masks 4-7, shifts 0-3. lrs in w1 bits 12-23.
    const Case cases[] = {
        // 4-bit, masks 5, no clamp, line 4: 32 texels wide, 64 per row.
        {(0u << 19) | (4u << 9), (5u << 4) | (5u << 14), (124u << 12) | 124u, 32, 32, 64, 1, false},
        // masks 0 and lrs 124: the clamp extent, 32.
        {(0u << 19) | (4u << 9), 0, (124u << 12) | 124u, 32, 32, 64, 9, false},
        // Clamp in s, mirror in t, both masked 4 with a 16-texel clamp extent.
        {(2u << 19) | (4u << 9), (2u << 8) | (4u << 4) | (1u << 18) | (4u << 14), (60u << 12) | 60u, 16, 16, 16, 8,
         false},
        // A clamp extent of 17 texels against mask 4 is inconsistent.
        {(2u << 19) | (4u << 9), (2u << 8) | (4u << 4) | (4u << 14), (64u << 12) | 60u, 16, 16, 16, 0, false},
        // 32-bit RGBA, 32 x 32 texels over 2048 bytes is beyond TMEM.
        {(0u << 21) | (3u << 19) | (16u << 9), 0, (124u << 12) | 124u, 32, 32, 64, 9, true},
        // 16-bit, 64 x 32 texels (line 16): 128 + 31 * 128 = 4096 bytes fit.
        {(2u << 19) | (16u << 9), 0, (252u << 12) | 124u, 64, 32, 64, 9, false},
        {(2u << 19) | (17u << 9), 0, (252u << 12) | 124u, 64, 32, 68, 9, true},
        // lrs below uls: a clamp extent of 1.
        {(2u << 19) | (4u << 9), 0, (0u << 12) | 0u, 1, 1, 16, 9, false},
    };
    for (const Case& c : cases) {
        TileFixture f;
        f.drawWith(c.setTileW0, c.setTileW1, 0, c.sizeW1);
        ASSERT_EQ(f.state->drawCall.tileCount, 1u);
        EXPECT_TRUE(f.tile().valid);
        EXPECT_EQ(f.tile().sampleWidth, c.sampleWidth) << std::hex << c.setTileW0 << " " << c.setTileW1;
        EXPECT_EQ(f.tile().sampleHeight, c.sampleHeight) << std::hex << c.setTileW0 << " " << c.setTileW1;
        EXPECT_EQ(f.tile().lineWidth, c.lineWidth) << std::hex << c.setTileW0;
        EXPECT_EQ(f.tile().beyondTMEM, c.beyondTMEM) << std::hex << c.setTileW0;
        EXPECT_EQ(gpuWord(f.gpu(), 60), c.nativeSampler) << std::hex << c.setTileW0 << " " << c.setTileW1;
    }
}

TEST(DrawCalls, GPUTileWordsAtTheirOffsets) {
    TileFixture f;
    // 16-bit CI, line 8, tmem 0x40, palette 3, cms mirror masks 5 shifts 11,
    // cmt wrap maskt 0 shiftt 10; uls 4 ult 8 lrs 124 lrt 60.
    f.drawWith((2u << 21) | (2u << 19) | (8u << 9) | 0x40u, (3u << 20) | (10u << 10) | (1u << 8) | (5u << 4) | 11u,
               (4u << 12) | 8u, (124u << 12) | 60u);
    const RDPTile& g = f.gpu();
    EXPECT_EQ(gpuWord(g, 0), 2u);         // fmt
    EXPECT_EQ(gpuWord(g, 4), 2u);         // siz
    EXPECT_EQ(gpuWord(g, 8), 64u);        // stride in bytes
    EXPECT_EQ(gpuWord(g, 12), 0x200u);    // address in bytes
    EXPECT_EQ(gpuWord(g, 16), 3u);        // palette
    EXPECT_EQ(gpuWord(g, 20), 32u);       // masks
    EXPECT_EQ(gpuWord(g, 24), 0u);        // maskt
    EXPECT_EQ(gpuWord(g, 28), floatBits(32.0f));
    EXPECT_EQ(gpuWord(g, 32), floatBits(1.0f / 1024.0f));
    EXPECT_EQ(gpuWord(g, 36), floatBits(4.0f));
    EXPECT_EQ(gpuWord(g, 40), floatBits(8.0f));
    EXPECT_EQ(gpuWord(g, 44), floatBits(124.0f));
    EXPECT_EQ(gpuWord(g, 48), floatBits(60.0f));
    EXPECT_EQ(gpuWord(g, 52), 1u);        // cms mirror
    EXPECT_EQ(gpuWord(g, 56), 2u);        // cmt gets the clamp bit without a mask
    // Shift 15 gives 2.
    TileFixture g15;
    g15.drawWith(2u << 19 | 4u << 9, 15u, 0, (60u << 12) | 60u);
    EXPECT_EQ(gpuWord(g15.gpu(), 28), floatBits(2.0f));

    // With texture off the lower corner is the upper one and both clamp.
    TileFixture off;
    off.setup();
    off.cmd(0xEF000000 | (2u << 20), 0);
    off.cmd(0xF5000000 | (2u << 19) | (4u << 9), 0);
    off.cmd(0xF2000000 | (4u << 12) | 8u, (60u << 12) | 60u);
    off.cmd(0xD7000000, 0xFFFFFFFF);
    drawTriangle(off);
    off.run();
    EXPECT_EQ(gpuWord(off.gpu(), 44), floatBits(4.0f));
    EXPECT_EQ(gpuWord(off.gpu(), 48), floatBits(8.0f));
    EXPECT_EQ(gpuWord(off.gpu(), 52), 2u);
    EXPECT_EQ(gpuWord(off.gpu(), 56), 2u);
}

TEST(DrawCalls, TextureLODTakesOneRecordPerLevelWrappingTiles) {
    DrawFixture f;
    f.setup();
    f.cmd(0xEF000000 | (1u << 16), 0);  // one cycle, texture LOD
    for (uint32_t t = 0; t < 8; t++) {
        f.cmd(0xF5000000 | (2u << 19) | ((t + 1) << 9), t << 24);
    }
    f.cmd(0xD7001002 | (6u << 8) | (2u << 11), 0xFFFFFFFF);  // tile 6, level 2: three levels
    drawTriangle(f);
    f.run();
    ASSERT_EQ(f.state->drawCall.tileCount, 3u);
    const uint32_t first = f.state->drawCall.tileIndex;
    EXPECT_EQ(f.data().tileReferences[first].tile.line, 7u);
    EXPECT_EQ(f.data().tileReferences[first + 1].tile.line, 8u);
    EXPECT_EQ(f.data().tileReferences[first + 2].tile.line, 1u);
    EXPECT_EQ(f.data().rdpTiles.size(), f.data().tileReferences.size());
}

TEST(DrawCalls, ShadeOnlyDrawKeepsItsTileIndexAndLoadsGoToTheNextDraw) {
    DrawFixture f;
    f.setup();
    f.state->drawCall.tileIndex = 5;
    f.cmd(0xFC000000 | (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u,
          (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (4u << 15) | (7u << 12) | (4u << 9) | (4u << 6) |
              (7u << 3) | 4u);
    drawTriangle(f);
    f.run();
    EXPECT_EQ(f.state->drawCall.tileCount, 0u);
    EXPECT_EQ(f.state->drawCall.tileIndex, 5u);

    // Three loads recorded since the last draw took its loads.
    f.state->flush();
    for (int i = 0; i < 3; i++) {
        f.data().loadOperations.push_back(LoadOperation{});
    }
    f.primColor(1);
    f.triangle(0, 1, 2);
    f.run();
    EXPECT_EQ(f.state->drawCall.loadOperationCount, 3u);
    EXPECT_EQ(f.state->drawCall.loadOperationIndex, 0u);
}

TEST(DrawCalls, EndingAPairRegistersItsFramebuffersOnce) {
    DrawFixture f;
    f.setup();
    f.cmd(0xE200001C, 0x00000030);  // depth compare and update
    drawTriangle(f);
    f.run();
    f.state->flush();
    f.state->displayListAddress = 0x1234;
    f.state->submitFramebufferPair(FramebufferPair::ColorImageChanged);
    Workload& w = f.workload();
    EXPECT_EQ(w.submittedFbPairCount, 1u);
    EXPECT_TRUE(f.state->rdp->colorImageChanged && f.state->rdp->depthImageChanged);
    EXPECT_EQ(w.fbPairs[0].displayListAddress, 0x1234u);
    Framebuffer* color = f.state->framebufferManager.find(DrawFixture::ColorImage);
    Framebuffer* depth = f.state->framebufferManager.find(DrawFixture::DepthImage);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(color->width, 320u);
    EXPECT_EQ(color->height, 130u);  // the triangle's lowest point is y 130
    EXPECT_EQ(color->maxBytes, 640u * 130);
    EXPECT_EQ(depth->fmt, Framebuffer::DepthFormat);
    EXPECT_TRUE(w.fbPairs[0].colorFormatChanged);  // a new record changes width and size
    EXPECT_TRUE(w.fbPairs[0].rdramSync);

    const uint64_t stamp = color->lastWriteTimestamp;
    f.state->submitFramebufferPair(FramebufferPair::DepthImageChanged);
    EXPECT_EQ(w.submittedFbPairCount, 1u);
    EXPECT_EQ(w.fbPairs[0].flushReason, uint32_t(FramebufferPair::ColorImageChanged));
    EXPECT_EQ(color->lastWriteTimestamp, stamp);
}

TEST(DrawCalls, AFillOnlyPairMarksThatItClearedTheNextDepthImage) {
    DrawFixture f;
    f.cmd(0xFF100000 | (320 - 1), DrawFixture::DepthImage);
    f.cmd(0xED000000, (320u * 4 << 12) | (240u * 4));
    f.cmd(0xEF000000 | (3u << 20), 0);
    f.cmd(0xF6000000 | (1276u << 12) | 956u, 0);
    f.setup();
    f.cmd(0xE200001C, 0x00000030);
    drawTriangle(f);
    f.run();
    f.state->flush();
    f.state->submitFramebufferPair(FramebufferPair::ColorImageChanged);
    ASSERT_EQ(f.workload().fbPairCount, 2u);
    EXPECT_EQ(f.workload().fbPairs[0].flags & FramebufferPair::FlagClearedNextDepth, 1u);
    EXPECT_EQ(f.workload().fbPairs[1].flags, 0u);
}

TEST(Vertices, LoadsRecordEveryVertexOnceWithinTheBuffer) {
    DrawFixture f;
    f.setup();
    f.run();
    f.state->rsp->setVertex(DrawFixture::VertexAddress, 16, 240);
    EXPECT_EQ(f.data().worldIndices.size(), 16u);
    EXPECT_EQ(f.data().vertexPositions.size(), 48u);
    EXPECT_EQ(f.state->rsp->vertexIndices[255], 15u);
    // Start 241 with 16 vertices does not fit.
    f.state->rsp->setVertex(DrawFixture::VertexAddress, 16, 241);
    EXPECT_EQ(f.data().worldIndices.size(), 16u);
}

TEST(Vertices, PositionsColoursAndScreenPositions) {
    DrawFixture f;
    f.setup();
    f.vertex(0, -10, 20, 100, 64, 96, 0x10203040);
    f.cmd(0xD7000002, 0x80004000);  // texture scales 0.5, 0.25
    f.loadVertices(1);
    f.run();
    const DrawData& d = f.data();
    EXPECT_EQ(d.vertexPositions[0], -10);
    EXPECT_EQ(d.vertexPositions[1], 20);
    EXPECT_EQ(d.vertexPositions[2], 100);
    EXPECT_EQ(d.vertexColors[0], 0x10);
    EXPECT_EQ(d.vertexColors[3], 0x40);
    EXPECT_EQ(d.transformedPositions[0], (float4{-10, 20, 100, 1}));
    EXPECT_FLOAT_EQ(d.screenPositions[0].x, 150.0f);
    EXPECT_FLOAT_EQ(d.screenPositions[0].y, 100.0f);
    EXPECT_FLOAT_EQ(d.screenPositions[0].z, 100.0f * 0.5f + 0.5f);
    // s 64 (2.0 texels) x 0.5, t 96 (3.0) x 0.25.
    EXPECT_FLOAT_EQ(d.vertexTexcoords[0], 1.0f);
    EXPECT_FLOAT_EQ(d.vertexTexcoords[1], 0.75f);
    // The matrices and the viewport were recorded once, after the defaults.
    EXPECT_EQ(d.worldTransforms.size(), 2u);
    EXPECT_EQ(d.viewProjTransforms.size(), 2u);
    EXPECT_EQ(d.worldIndices[0], 1u);
    EXPECT_EQ(d.viewProjIndices[0], 1u);
    EXPECT_EQ(d.worldPhysicalAddresses[1], DrawFixture::MatrixAddress);
    EXPECT_EQ(d.worldFirstVertices[1], 0u);
    EXPECT_EQ(f.workload().addressTransforms.count(DrawFixture::MatrixAddress), 2u);
}

TEST(Vertices, LightsFogAndLookAtAreRecordedOncePerChange) {
    DrawFixture f;
    f.setup();
    // Two lights and the ambient one: colour bytes then a direction.
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t at = DrawFixture::LightAddress + 16 * i;
        f.ram.byte(at, uint8_t(0x40 * (i + 1)));
        f.ram.byte(at + 4, uint8_t(0x40 * (i + 1)));
        f.ram.byte(at + 8, uint8_t(int8_t(-100)));
        f.ram.byte(at + 9, 50);
        f.ram.byte(at + 10, 0);
    }
    f.cmd(0xDB020000, 2 * 24);
    f.cmd(0xDC08060A, DrawFixture::LightAddress);       // light 0 at offset 48
    f.cmd(0xDC08090A, DrawFixture::LightAddress + 16);  // light 1
    f.cmd(0xDC080C0A, DrawFixture::LightAddress + 32);  // light 2, the ambient one
    f.cmd(0xD9FFFFFF, 0x00020000 | 0x00010000 | 0x00040000 | 0x00080000);  // lighting, fog, linear texgen
    f.cmd(0xDB080000, 0x01000200);
    f.cmd(0xD7000002, 0x12345678);
    f.loadVertices(2);
    f.loadVertices(2, 2);
    f.run();
    const DrawData& d = f.data();
    ASSERT_EQ(d.lights.size(), 3u);
    EXPECT_FLOAT_EQ(d.lights[1].col.x, 0x80 / 255.0f);
    EXPECT_EQ(d.lights[0].posDir, (float3{-100, 50, 0}));
    EXPECT_EQ(d.lights[0].kc, 0u);
    EXPECT_EQ(d.lightCounts[3], 3u);
    EXPECT_EQ(d.lightIndices[3], 0u);
    ASSERT_EQ(d.fogs.size(), 1u);
    EXPECT_EQ(d.fogs[0].mul, 256.0f);
    EXPECT_EQ(d.fogIndices[0], 1u);
    EXPECT_EQ(d.lookAtIndices[0], 3u);  // 3 + 4 x record 0
    EXPECT_EQ(d.vertexTexcoords[0], float(0x1234));
    EXPECT_EQ(d.vertexTexcoords[1], float(0x5678));
    EXPECT_NE(f.state->pendingAttributes.bits & (1u << uint32_t(DrawAttribute::Lights)), 0u);
}

TEST(Vertices, FrontCullReversesTheOrderAndBackCullKeepsNegativeAreaOutOfTheRectangle) {
    DrawFixture f;
    f.setup();
    f.cmd(0xD9FFFFFF, 0x200);  // cull front
    drawTriangle(f);
    f.run();
    ASSERT_EQ(f.data().faceIndices.size(), 3u);
    EXPECT_EQ(f.data().faceIndices[0], 2u);
    EXPECT_EQ(f.data().faceIndices[2], 0u);

    DrawFixture back;
    back.setup();
    back.cmd(0xD9FFFFFF, 0x400);
    back.vertex(0, -10, 10, 0);
    back.vertex(1, 10, 10, 0);
    back.vertex(2, 0, -10, 0);
    back.loadVertices(3);
    back.triangle(0, 1, 2);
    back.run();
    EXPECT_EQ(back.data().faceIndices.size(), 3u);
    EXPECT_TRUE(back.workload().fbPairs[0].drawRect.isNull());
    EXPECT_EQ(back.state->drawCall.triangleCount, 1u);
    // Both bits drop the triangle.
    back.cmd(0xD9FFFFFF, 0x600);
    back.triangle(0, 1, 2);
    back.run();
    EXPECT_EQ(back.data().faceIndices.size(), 3u);
}

TEST(Vertices, ColourChangeOfAUsedVertexCopiesIt) {
    DrawFixture f;
    f.setup();
    drawTriangle(f);
    f.cmd(0x02100002, 0xAABBCCDD);  // slot 1 colour
    f.cmd(0x02100002, 0x01020304);  // again, before any new triangle: in place
    f.run();
    const DrawData& d = f.data();
    ASSERT_EQ(d.worldIndices.size(), 4u);
    EXPECT_EQ(d.vertexColors[4], 0xFF);
    EXPECT_EQ(d.vertexColors[12], 0x01);
    EXPECT_EQ(d.vertexColors[15], 0x04);
    EXPECT_EQ(f.state->rsp->vertexIndices[1], 3u);
    EXPECT_EQ(d.transformedPositions.size(), 4u);
}

TEST(Vertices, ZeroClipWSaturatesAndIsNotMerged) {
    DrawFixture f;
    const float zero[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
    f.ram.matrix(0x9400, zero);
    f.setup();
    f.cmd(0xDA380007, 0x9400);
    drawTriangle(f);
    f.run();
    EXPECT_EQ(f.state->drawCall.triangleCount, 1u);
    EXPECT_TRUE(f.workload().fbPairs[0].drawRect.isNull());
}

// A corner behind the camera (w < 0) lands at its mirrored screen position,
// which bounds nothing: the triangle's rectangle is the whole scissor, in
// either winding and with back culling on.
TEST(Vertices, ATriangleCrossingTheCameraPlaneMergesTheWholeScissor) {
    const float perspective[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -1}, {0, 0, 0, 0}};
    const std::array<uint32_t, 3> orders[] = {{0, 1, 2}, {1, 0, 2}};
    for (const auto& order : orders) {
        for (const uint32_t geometry : {0u, 0x400u}) {
            DrawFixture f;
            f.ram.matrix(0x9400, perspective);
            f.setup();
            f.cmd(0xDA380007, 0x9400);
            f.cmd(0xD9FFFFFF, geometry);
            f.vertex(0, -10, -10, -10);
            f.vertex(1, 10, -10, -10);
            f.vertex(2, 0, -10, 10);
            f.loadVertices(3);
            f.triangle(order[0], order[1], order[2]);
            f.run();
            EXPECT_EQ(f.workload().fbPairs[0].drawRect, (FixedRect{0, 0, 320 * 4, 240 * 4}))
                << "order " << order[0] << order[1] << order[2] << ", geometry 0x" << std::hex << geometry;
        }
    }
}

TEST(Vertices, DepthBranchesAndASlotAbove255) {
    DrawFixture f;
    f.setup();
    f.ram.command(0x3000, 0xDF000000, 0);
    drawTriangle(f);
    f.cmd(0xE1000000, 0x3000);                 // branch target
    f.cmd(0x04000000 | (0u << 1), 0xFFFFFFFF);  // z below 64: branches
    f.primColor(1);
    f.run();
    // The branch target holds nothing: the list ends there without the colour.
    EXPECT_EQ(f.state->pendingAttributes.bits & (1u << uint32_t(DrawAttribute::PrimColor)), 0u);

    DrawFixture g;
    g.setup();
    drawTriangle(g);
    g.ram.command(0x3000, 0xFA000000, 7);
    g.ram.command(0x3008, 0xDF000000, 0);
    g.cmd(0xE1000000, 0x3000);
    g.cmd(0x04000000 | (300u << 1), 0xFFFFFFFF);  // slot 300 never branches
    g.primColor(2);
    g.run();
    EXPECT_EQ(g.state->rdp->primColorStack[1].w, 2 / 255.0f);
    g.cmd(0x04000000, 0);  // z 0 never branches
    g.run();
    g.cmd(0x04000000, 0xFFFFFFFF);
    g.run();
    EXPECT_EQ(g.state->rdp->primColorStack[1].w, 7 / 255.0f);
}

TEST(Rectangles, FillCopyOffsetAndFlipCases) {
    struct Case {
        uint32_t cycle;
        uint32_t command[3][2];
        FixedRect rect;
        int16_t dsdx;
        float s1, t0, t1;
    };
    const Case cases[] = {
        {3, {{0xF6000000 | (1276u << 12) | 956u, 0}}, {0, 0, 1279, 959}, 0, 0, 0, 0},
        {0, {{0xF6000000 | (1276u << 12) | 956u, 0}}, {0, 0, 1276, 956}, 0, 0, 0, 0},
        // Copy mode, 64 x 4 pixels, dsdx 4.0 as copy mode encodes it.
        {2, {{0xE4000000 | (252u << 12) | 12u, 0}, {0xB4000000, 0}, {0xB3000000, 0x10000400}}, {0, 0, 255, 15}, 1024,
         64, 0, 4},
        {0, {{0xE4000000 | (252u << 12) | 12u, 0}, {0xB4000000, 0}, {0xB3000000, 0x10000400}}, {0, 0, 252, 12}, 4096,
         252, 0, 3},
        // uly 2 (half a pixel) with dtdy 1.0 starts one row down.
        {0, {{0xE4000000 | (64u << 12) | 34u, 2}, {0xB4000000, 0}, {0xB3000000, 0x04000400}}, {0, 2, 64, 34}, 1024,
         16, 1, 9},
        {2, {{0xE4000000 | (64u << 12) | 34u, 2}, {0xB4000000, 0}, {0xB3000000, 0x10000400}}, {0, 0, 67, 35}, 1024,
         17, 0, 9},
    };
    for (const Case& c : cases) {
        DrawFixture f;
        f.setup();
        f.cmd(0xEF000000 | (c.cycle << 20), 0);
        for (const auto& words : c.command) {
            if (words[0] != 0) {
                f.cmd(words[0], words[1]);
            }
        }
        f.run();
        const DrawCall& d = f.state->drawCall;
        EXPECT_EQ(d.rect, c.rect) << c.cycle << " " << std::hex << c.command[0][0];
        EXPECT_EQ(d.dsdx, c.dsdx);
        EXPECT_EQ(d.triangleCount, 2u);
        const std::vector<float>& tc = f.data().rdpTriangleTexcoords;
        ASSERT_EQ(tc.size(), 12u);
        EXPECT_FLOAT_EQ(tc[2], c.s1) << std::hex << c.command[0][0];
        EXPECT_FLOAT_EQ(tc[1], c.t0);
        EXPECT_FLOAT_EQ(tc[7], c.t1);
        EXPECT_EQ(f.data().rdpTrianglePositions.size(), 24u);
        EXPECT_EQ(f.data().rdpTrianglePositions[0], -1.0f);
        EXPECT_EQ(f.data().rdpTrianglePositions[1], 1.0f);
    }
    DrawFixture fill;
    fill.setup();
    fill.cmd(0xEF000000 | (3u << 20), 0);
    fill.cmd(0xF6000000 | (1276u << 12) | 956u, 0);
    fill.run();
    EXPECT_EQ(fill.state->drawCall.rect.width(true, true), 320);
}

TEST(Rectangles, FlipSwapsTheExtentsAndEmptyRectanglesDrawNothing) {
    DrawFixture f;
    f.setup();
    // 16 x 8 pixels, steps 1.0, flipped.
    f.cmd(0xE5000000 | (64u << 12) | 32u, 0);
    f.cmd(0xB4000000, 0);
    f.cmd(0xB3000000, 0x04000400);
    f.run();
    const std::vector<float>& tc = f.data().rdpTriangleTexcoords;
    ASSERT_EQ(tc.size(), 12u);
    EXPECT_FLOAT_EQ(tc[6], 8.0f);   // s1 follows the height
    EXPECT_FLOAT_EQ(tc[7], 16.0f);  // t1 the width
    EXPECT_FLOAT_EQ(tc[2], 0.0f);   // second corner (s0, t1)
    EXPECT_FLOAT_EQ(tc[3], 16.0f);

    DrawFixture e;
    e.setup();
    e.cmd(0xEF000000, 0);
    e.cmd(0xF6000000 | (10u << 12) | 20u, (10u << 12) | 0u);
    e.run();
    EXPECT_EQ(e.state->drawCall.triangleCount, 0u);
    e.cmd(0xF6000000 | (11u << 12) | 20u, (10u << 12) | 0u);
    e.run();
    EXPECT_EQ(e.state->drawCall.triangleCount, 2u);
}

TEST(Rectangles, TileBoundsOnlyCoverTexelsInsideTheScissor) {
    DrawFixture f;
    f.setup();
    f.cmd(0xED000000, (32u << 12) | 64u);  // scissor 8 x 16 pixels
    f.cmd(0xFC000000, 1u << 6);            // one cycle, colour D = texel 0
    f.cmd(0xF5000000 | (2u << 19) | (4u << 9), 0);
    f.cmd(0xE4000000 | (64u << 12) | 64u, 0);  // 16 x 16, steps 1.0
    f.cmd(0xB4000000, 0);
    f.cmd(0xB3000000, 0x04000400);
    f.run();
    ASSERT_EQ(f.state->drawCall.tileCount, 1u);
    const DrawCallTile& tile = f.data().tileReferences[f.state->drawCall.tileIndex];
    EXPECT_EQ(tile.minS, 0);
    EXPECT_EQ(tile.maxS, 8);
    EXPECT_EQ(tile.maxT, 16);
}

void rawTriangle(DrawFixture& f, uint32_t opcode, const std::vector<uint32_t>& words) {
    uint32_t at = 0x4000;
    for (uint32_t w : words) {
        f.ram.word(at, w);
        at += 4;
    }
    (void)opcode;
    f.runRaw(0x4000, at);
}

TEST(RawTriangles, PlainPerspectiveAndBatchedTriangles) {
    DrawFixture f;
    f.state->rdp->setColorImage(0, 2, 320, DrawFixture::ColorImage);
    // Edge only: YL 40, YM 20, YH 0 (quarter pixels), XL 30, XH 10, DxHDy 0.
    const std::vector<uint32_t> plain = {0x08000000 | 40u, (20u << 16) | 0u, 30u << 16, 0, 10u << 16, 0, 0, 0};
    rawTriangle(f, 0x08, plain);
    const DrawData& d = f.data();
    ASSERT_EQ(d.rdpTrianglePositions.size(), 12u);
    EXPECT_EQ(d.rdpTrianglePositions[0], 10.0f);
    EXPECT_EQ(d.rdpTrianglePositions[2], 0.0f);   // z
    EXPECT_EQ(d.rdpTrianglePositions[3], 1.0f);   // w
    EXPECT_EQ(d.rdpTrianglePositions[8], 30.0f);  // V2 at XL
    EXPECT_EQ(d.rdpTrianglePositions[9], 5.0f);   // YM
    for (float c : d.rdpTriangleColors) {
        EXPECT_EQ(c, 0.0f);
    }
    for (float t : d.rdpTriangleTexcoords) {
        EXPECT_EQ(t, 0.0f);
    }
    rawTriangle(f, 0x08, plain);
    f.state->flush();
    EXPECT_EQ(f.workload().fbPairs[0].projections[0].drawCalls[0].triangleCount, 2u);

    // Texture block with S 2.0, T 3.0, W 1.0 and no gradients.
    DrawFixture p;
    p.state->rdp->setColorImage(0, 2, 320, DrawFixture::ColorImage);
    std::vector<uint32_t> textured = plain;
    textured[0] = 0x0A000000 | 40u;
    std::vector<uint32_t> block(16, 0);
    block[0] = (2u << 16) | 3u;
    block[1] = 1u << 16;
    textured.insert(textured.end(), block.begin(), block.end());
    p.state->rdp->setOtherMode(1u << 19, 0);
    rawTriangle(p, 0x0A, textured);
    EXPECT_EQ(p.data().rdpTrianglePositions[3], 65536000.0f);
    EXPECT_EQ(p.data().rdpTriangleTexcoords[0], 2048.0f);
    EXPECT_EQ(p.data().rdpTriangleTexcoords[1], 3072.0f);
    p.state->rdp->setOtherMode(0, 0);
    rawTriangle(p, 0x0A, textured);
    EXPECT_EQ(p.data().rdpTrianglePositions[15], 1.0f);
    EXPECT_EQ(p.data().rdpTriangleTexcoords[6], 2.0f * 1024.0f / 16384.0f);
}

}  // namespace
