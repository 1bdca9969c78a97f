/*
 * Sets up a small rendering scene and turns it into draw records that tests can compare. SetUp
 * creates the targets, their framebuffer entries, a workload with one pair and the renderer. A
 * test then adds draws and viewport origins to the workload, adjusts a copy of the default
 * parameters if needed, and calls build, which runs the renderer and collects the records of the
 * newest pass. The workload has to be complete before build, because the renderer reads it through
 * a pointer in the parameters.
 */
#pragma once
// A framebuffer renderer on the recording device, with a 320 x 240 pair drawn
// into a colour and a depth target of 960 x 480 (resolution scale (3, 2)).

#include <memory>

#include "framebuffer_fixture.hpp"
#include "framebuffers/framebuffer_renderer.hpp"
#include "gbi/vi.hpp"
#include "shaders/shader_cache.hpp"
#include "support/renderer_shaders.hpp"

// Comparisons for the tests' expectations; the records themselves have none.
namespace Vidra {
inline bool operator==(const RenderRect& a, const RenderRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Fields are compared exactly, with no tolerance, so an expected viewport must come from the same
// float arithmetic as the renderer's.
inline bool operator==(const RenderViewport& a, const RenderViewport& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.minDepth == b.minDepth &&
           a.maxDepth == b.maxDepth;
}
// GoogleTest uses these stream operators to print readable values when an expectation fails.
inline std::ostream& operator<<(std::ostream& out, const RenderRect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline std::ostream& operator<<(std::ostream& out, const RenderViewport& v) {
    return out << "(" << v.x << ", " << v.y << ", " << v.width << ", " << v.height << ", " << v.minDepth << ", "
               << v.maxDepth << ")";
}

}  // namespace Vidra

namespace framebuffer_test {

// Quarter pixels of the whole 320 x 240 native framebuffer.
constexpr FixedRect WholePair{0, 0, 1280, 960};
// 3 x 320 = 960 across and 2 x 240 = 480 down. The two factors differ so that a mix-up of the axes
// shows in the results.
constexpr float4 PairScale{3.0f, 2.0f, 0.0f, 0.0f};
constexpr float FullWidth = 960.0f;    // 3 x 320
constexpr float NativeWidth = 640.0f;  // 2 x 320
// The space on each side of a centred strip of NativeWidth: (960 - 640) / 2.
constexpr float Margin = 160.0f;
// 4:3 content on a 16:9 target, as the renderer computes it (0.75 but for rounding).
const float Squeeze = 1.0f / ((16.0f / 9.0f) / (4.0f / 3.0f));
// The bit of OmHCopy is also set in OmHFill, so testing that bit alone does not tell the two
// apart.
constexpr uint32_t OmHFill = 0x300000;
constexpr uint32_t OmHCopy = 0x200000;

class FramebufferRendererFixture : public FramebufferFixture {
protected:
    void SetUp() override {
        FramebufferFixture::SetUp();
        test_support::setupShaderCache(shaderCache, &device, library);
        color.setupColor(&worker, 960, 480);
        depth.setupDepth(&worker, 960, 480);
        const RenderTargetKey colorKey{0x100000, 320, 2, RenderTarget::UsageColor};
        const RenderTargetKey depthKey{0x200000, 320, 2, RenderTarget::UsageDepth};
        // The address of this entry is kept across the second get, so the cache has to hold its
        // entries at stable addresses.
        entry = &framebufferCache.get(RenderFramebufferKey::make(colorKey, &depthKey), &color, &depth);
        depthOnlyEntry = &framebufferCache.get(RenderFramebufferKey::make(depthKey, nullptr), nullptr, &depth);
        workload.fbPairs.resize(1);
        workload.fbPairCount = 1;
        workload.fbPairs[0].colorSiz = 2;
        workload.fbPairs[0].scissorRect = WholePair;
        renderer = std::make_unique<FramebufferRenderer>(&worker, false, 0, &library);
        renderer->resetFramebuffers(&worker, false, 1.0f, RenderMultisampling());
        // Drops what the setup recorded, so a test's log starts with its own calls.
        log.clear();
    }
    void TearDown() override {
        // The renderer was given the worker and the library, so it goes before the base fixture
        // tears down.
        renderer.reset();
        FramebufferFixture::TearDown();
    }

    FramebufferPassParams params() {
        FramebufferPassParams p;
        p.worker = &worker;
        p.framebufferEntry = entry;
        p.workload = &workload;
        p.pairIndex = 0;
        p.framebufferWidth = 320;
        p.framebufferHeight = 240;
        p.targetWidth = 960;
        p.targetHeight = 480;
        p.shaderCache = &shaderCache;
        p.resolutionScale = PairScale;
        // The aspects are set on their own and do not follow from the target size, as 960 / 480 is
        // 2, not 16:9.
        p.nativeAspect = 4.0f / 3.0f;
        p.targetAspect = 16.0f / 9.0f;
        p.extendedOriginRatio = 1.0f;
        p.misalignment = 0.0f;
        p.drawBudget = 1000;
        return p;
    }
    // A draw over the whole pair, added to a new projection unless the last one matches.
    DrawCall& draw(ProjectionType type, uint32_t transformsIndex = 0) {
        FramebufferPair& pair = workload.fbPairs[0];
        // Only the last projection is compared. Going from one type to another and back therefore
        // opens a third projection instead of returning to the first.
        if (!pair.lastProjectionMatches(transformsIndex, type)) {
            pair.addProjection(transformsIndex, type);
        }
        DrawCall d;
        d.scissor = WholePair;
        d.rect = WholePair;
        d.triangleCount = 2;
        d.rectLeftOrigin = d.rectRightOrigin = FramebufferRenderer::NoOrigin;
        d.scissorLeftOrigin = d.scissorRightOrigin = FramebufferRenderer::NoOrigin;
        pair.addDrawCall(d);
        // The stored draw is returned so that a test can edit it in place. It is found through
        // drawCount because the vector can hold stale elements past it. A later draw that makes
        // the vector grow invalidates the reference, so edits belong before the next call.
        Projection& projection = pair.projections[pair.projectionCount - 1];
        return projection.drawCalls[size_t(projection.drawCount) - 1];
    }
    void setOrigin(uint32_t transformsIndex, uint16_t origin) {
        if (workload.drawData.viewportOrigins.size() <= transformsIndex) {
            // Gaps are filled with NoOrigin: setting index 2 on an empty list also creates entries
            // 0 and 1 without an origin.
            workload.drawData.viewportOrigins.resize(transformsIndex + 1, FramebufferRenderer::NoOrigin);
        }
        workload.drawData.viewportOrigins[transformsIndex] = origin;
    }
    // Builds the pass of the pair and returns its records in list order.
    std::vector<DrawRecord> build(const FramebufferPassParams& p) {
        renderer->addFramebuffer(p);
        std::vector<DrawRecord> records;
        // Taking the pass at passCount - 1 lets a test call build repeatedly and get the latest
        // pass each time.
        const FramebufferPass& pass = renderer->passes[renderer->passCount - 1];
        // The lists hold indices into the shared drawRecords and are visited in listOrder, so the
        // result can differ from the order in which draws were added.
        for (const FramebufferPass::ListOrder& order : pass.listOrder) {
            for (uint32_t index : pass.drawLists[order.listIndex]) {
                records.push_back(renderer->drawRecords[index]);
            }
        }
        return records;
    }
    std::vector<DrawRecord> build() { return build(params()); }
    RenderPipeline* uberPipeline(uint32_t index) { return shaderCache.getUberShader()->pipelines[index].get(); }
    static RenderColor color4(const float4& c) { return {c.x, c.y, c.z, c.w}; }

    ShaderCache shaderCache{0, 1};
    RenderTarget color{0x100000, RenderTarget::UsageColor, RenderMultisampling(), false};
    RenderTarget depth{0x200000, RenderTarget::UsageDepth, RenderMultisampling(), false};
    RenderFramebufferCache framebufferCache{&device};
    RenderFramebufferCache::Entry* entry = nullptr;
    RenderFramebufferCache::Entry* depthOnlyEntry = nullptr;
    Workload workload;
    std::unique_ptr<FramebufferRenderer> renderer;
};

}  // namespace framebuffer_test
