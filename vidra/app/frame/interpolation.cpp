// Tile, world-transform and projection blending for in-between presents, and
// the batches that upload the blended arrays.

#include "app/frame/interpolation.hpp"

#include <algorithm>

#include "app/frame/frame_queues.hpp"
#include "framebuffers/game_frame.hpp"
#include "gbi/matrix.hpp"

namespace Vidra {

namespace {

constexpr uint64_t MatrixStride = sizeof(float4x4);
// Marks a transform without a viewport origin of its own. Only such transforms are considered for
// the widescreen scale in interpolateProjectionGroup.
constexpr uint16_t NoViewportOrigin = 0x800;

float4x4 transposed(const float4x4& m) {
    float4x4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            r.m[i][j] = m.m[j][i];
        }
    }
    return r;
}

// Cofactors over the determinant. A singular world matrix is not tested for:
// its normals come out unusable either way.
float4x4 inverse(const float4x4& m) {
    const float(*a)[4] = m.m;
    // s0 to s5 are the 2x2 determinants of the upper two rows and c0 to c5 those of the lower two.
    // Each s is paired with the c of the two remaining columns, which gives the determinant and
    // lets all sixteen cofactors share the same twelve products.
    const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    const float inv = 1.0f / det;
    float4x4 r;
    r.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
    r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
    r.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
    r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;
    r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
    r.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
    r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
    r.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;
    r.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
    r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
    r.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
    r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;
    r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
    r.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
    r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
    r.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;
    return r;
}

// View is multiplied by projection in that order, so vectors are rows and column 0 yields the x of
// the result. Scaling it changes the horizontal extent and leaves y, z and w alone.
void scaleColumn0(float4x4& m, float factor) {
    for (int row = 0; row < 4; row++) {
        m.m[row][0] *= factor;
    }
}

// Frame matching only lists ring slots that have an entry; anything else is passed over.
bool outsideRing(const InterpolationParams& p, uint32_t slot) {
    // Both limits are needed: the first guards the queue's workloads array, the second the frame's
    // entries, which may be shorter.
    return slot >= uint32_t(WorkloadQueue::SlotCount) || slot >= p.frame->entries.size();
}

// The workload has a counterpart in the previous game frame, and that one is in the ring.
bool workloadMatched(const InterpolationParams& p, uint32_t slot) {
    // The ring test must come before the entry is read. A previousWorkload of SlotCount or more
    // counts as having no counterpart.
    if (p.previousFrame == nullptr || outsideRing(p, slot)) {
        return false;
    }
    const GameFrame::Entry& entry = p.frame->entries[slot];
    return entry.valid && entry.previousWorkload < uint32_t(WorkloadQueue::SlotCount);
}

// A history for index i that frame matching paired, else null.
const TransformHistory* matchedHistory(const std::vector<TransformHistory>& histories, size_t i) {
    return i < histories.size() && histories[i].matched ? &histories[i] : nullptr;
}


// Does no range check, so callers first test the slot with outsideRing, or take a previousWorkload
// that workloadMatched has accepted.
Workload& workloadAt(const InterpolationParams& p, uint32_t slot) { return p.queue->workloads[slot]; }

// The uploader's thread reads [0, end) of the array, so end never passes its size.
BufferUpload matrixUpload(const std::vector<float4x4>& data, uint64_t count, BufferPair* target) {
    BufferUpload upload;
    // This is a plain pointer into the vector, so the vector must not be resized or reassigned
    // while the uploader may still read it.
    upload.data = data.data();
    upload.begin = 0;
    upload.end = std::min<uint64_t>(count, data.size());
    upload.stride = MatrixStride;
    upload.bufferFlags = RenderBufferFlag::STORAGE;
    upload.target = target;
    return upload;
}

}  // namespace

// Writes the tiles that uploadTiles sends, so it runs first. Workloads without a counterpart are
// skipped by the same test in both, so their older blended tiles are never sent.
void interpolateTiles(const InterpolationParams& p) {
    for (uint32_t slot : p.frame->workloadIndices) {
        if (outsideRing(p, slot)) {
            continue;
        }
        if (!workloadMatched(p, slot)) {
            continue;
        }
        DrawData& data = workloadAt(p, slot).drawData;
        const std::vector<GameFrame::TileHistory>& histories = p.frame->entries[slot].tileHistories;
        // Copying everything first gives the output its size and the current value of each field
        // that is not blended. Tiles without a matched history keep this copy unchanged.
        data.rdpTilesInterpolated = data.rdpTiles;
        const size_t count = std::min(histories.size(), data.rdpTiles.size());
        for (size_t i = 0; i < count; i++) {
            const GameFrame::TileHistory& h = histories[i];
            if (!h.matched) {
                continue;
            }
            // values holds the previous frame's coordinates.
            const RDPTile& c = data.rdpTiles[i];
            RDPTile& out = data.rdpTilesInterpolated[i];
            // Weight 0 gives the previous coordinate and weight 1 the current one; from 10 to 20
            // at weight 0.5 the result is 15.
            out.uls = h.values[0] + (c.uls - h.values[0]) * p.curWeight;
            out.ult = h.values[1] + (c.ult - h.values[1]) * p.curWeight;
            out.lrs = h.values[2] + (c.lrs - h.values[2]) * p.curWeight;
            out.lrt = h.values[3] + (c.lrt - h.values[3]) * p.curWeight;
        }
    }
}

// Rebuilds three arrays with one entry per world transform, so an index into worldTransforms is
// valid in each of them. It also does this for workloads without a counterpart, because
// uploadTransforms reads invTWorldTransforms in every case.
void interpolateTransforms(const InterpolationParams& p) {
    for (uint32_t slot : p.frame->workloadIndices) {
        if (outsideRing(p, slot)) {
            continue;
        }
        DrawData& data = workloadAt(p, slot).drawData;
        data.worldTransformsInterpolated.clear();
        data.invTWorldTransforms.clear();
        data.prevWorldTransforms.clear();
        const bool matched = workloadMatched(p, slot);
        const GameFrame::Entry& entry = p.frame->entries[slot];
        // Null when the workload has no counterpart. The history below is null in that case too,
        // so previous is not dereferenced.
        const DrawData* previous = matched ? &workloadAt(p, entry.previousWorkload).drawData : nullptr;
        for (size_t j = 0; j < data.worldTransforms.size(); j++) {
            const float4x4& m = data.worldTransforms[j];
            const TransformHistory* h = matched ? matchedHistory(entry.worldHistories, j) : nullptr;
            // A counterpart index past the previous workload's transforms has nothing to blend from.
            if (h != nullptr && h->previousIndex < previous->worldTransforms.size()) {
                const float4x4& prev = previous->worldTransforms[h->previousIndex];
                const float4x4 cur = h->interpolate(p.curWeight, prev, m, true);
                data.worldTransformsInterpolated.push_back(cur);
                // Taken from the blended matrix and not the recorded one, so that normals agree
                // with the pose that is drawn.
                data.invTWorldTransforms.push_back(transposed(inverse(cur)));
                // This is not the previous game frame's matrix but the same pair blended at
                // prevWeight. With weights 0.25 and 0.5, the two arrays hold the poses a quarter
                // and half of the way between the game frames.
                data.prevWorldTransforms.push_back(h->interpolate(p.prevWeight, prev, m, true));
            } else {
                data.worldTransformsInterpolated.push_back(m);
                data.invTWorldTransforms.push_back(transposed(inverse(m)));
                // The same matrix serves as current and previous, so an object without a history
                // shows no movement between the two.
                data.prevWorldTransforms.push_back(m);
            }
        }
    }
}

// Works in two passes. The first gives every listed workload plain copies of its recorded
// matrices; the second lets the projection groups overwrite the entries they refer to. The copies
// must come first, since the groups write by index into arrays that get their size here, and
// transforms that no group reaches keep the recorded values.
void interpolateProjections(const InterpolationParams& p) {
    for (uint32_t slot : p.frame->workloadIndices) {
        if (outsideRing(p, slot)) {
            continue;
        }
        DrawData& data = workloadAt(p, slot).drawData;
        data.viewTransformsInterpolated = data.viewTransforms;
        data.prevViewTransformsInterpolated = data.viewTransforms;
        data.projTransformsInterpolated = data.projTransforms;
        data.prevProjTransformsInterpolated = data.projTransforms;
        data.viewProjTransformsAdjusted = data.viewProjTransforms;
        data.prevViewProjTransformsAdjusted = data.viewProjTransforms;
    }
    for (size_t i = 0; i < p.frame->perspectiveGroups.size(); i++) {
        interpolateProjectionGroup(p, p.frame->perspectiveGroups[i], uint32_t(i), true);
    }
    for (size_t j = 0; j < p.frame->orthographicGroups.size(); j++) {
        interpolateProjectionGroup(p, p.frame->orthographicGroups[j], uint32_t(j), false);
    }
}

// Handles each referenced projection in a fixed order: choose the widescreen scale, start from the
// recorded matrices, put in the free camera, scale, blend with the previous game frame, and
// multiply view by projection. A skipped reference keeps the copies made by
// interpolateProjections.
void interpolateProjectionGroup(const InterpolationParams& p, const GameFrame::ProjectionGroup& group,
                                uint32_t groupIndex, bool perspective) {
    for (const GameFrame::ProjectionReference& ref : group) {
        // References come from frame matching of the same frames; one that
        // names nothing recorded is skipped rather than read past an array.
        if (outsideRing(p, ref.workload)) {
            continue;
        }
        Workload& w = workloadAt(p, ref.workload);
        // fbPairCount is checked along with the vector's size so that a pair that is stored but
        // not in use is not read.
        if (ref.pair >= w.fbPairCount || ref.pair >= w.fbPairs.size()) {
            continue;
        }
        const FramebufferPair& pair = w.fbPairs[ref.pair];
        // The projections vector keeps old entries after a pair is reset, so the count in use has
        // to be checked as well as the size.
        if (ref.projection >= pair.projectionCount || ref.projection >= pair.projections.size()) {
            continue;
        }
        const Projection& q = pair.projections[ref.projection];
        DrawData& data = w.drawData;
        const uint32_t t = q.transformsIndex;
        // The interpolated arrays are copies of the recorded ones, so these size tests also cover
        // the writes below.
        if (q.rect.isNull() || t >= data.viewProjTransforms.size() || t >= data.viewTransforms.size() ||
            t >= data.projTransforms.size() || t >= data.viewTransformsInterpolated.size()) {
            continue;
        }
        const uint16_t origin = t < data.viewportOrigins.size() ? data.viewportOrigins[t] : NoViewportOrigin;

        // Stays 1 for a transform with its own viewport origin, which leaves its projection
        // unscaled.
        float e = 1.0f;
        if (origin == NoViewportOrigin) {
            // Orthographic projections always qualify. A perspective one must span the scissor
            // from left to right and be wider than tall: a rectangle from 0 to 160 under a scissor
            // from 0 to 320 keeps its shape, as a smaller inset view would.
            const bool widescreen = !perspective ||
                                    (q.rect.ulx <= pair.scissorRect.ulx && pair.scissorRect.lrx <= q.rect.lrx &&
                                     q.rect.height(true, true) < q.rect.width(true, true));
            if (widescreen) {
                // An aspectScale of 4/3 gives 0.75, which narrows x so that the picture keeps its
                // proportions on the wider target.
                e = 1.0f / p.aspectScale;
            }
        }

        float4x4& curView = data.viewTransformsInterpolated[t];
        float4x4& curProj = data.projTransformsInterpolated[t];
        float4x4& prevView = data.prevViewTransformsInterpolated[t];
        float4x4& prevProj = data.prevProjTransformsInterpolated[t];
        // Several projections may share one transform index. Starting again from the recorded
        // matrices keeps the scale from piling up; a second visit with 0.75 would otherwise leave
        // 0.5625.
        curView = data.viewTransforms[t];
        curProj = data.projTransforms[t];
        data.viewProjTransformsAdjusted[t] = data.viewProjTransforms[t];

        // Perspective and orthographic groups are numbered separately, both from 0, so the index
        // alone could also name an orthographic group. The type test rules that out.
        if (w.freeCamera.enabled && q.type == ProjectionType::Perspective &&
            w.freeCamera.projectionGroupIndex == groupIndex) {
            curView = w.freeCamera.viewMatrix;
            curProj = w.freeCamera.projMatrix;
        }
        // Comes after the free camera so that its projection gets the same widescreen scale as a
        // recorded one.
        scaleColumn0(curProj, e);

        const GameFrame::Entry& entry = p.frame->entries[ref.workload];
        const TransformHistory* history = nullptr;
        // An enabled free camera turns blending off for the whole workload, not just for the
        // projection it replaces.
        if (workloadMatched(p, ref.workload) && !w.freeCamera.enabled) {
            history = matchedHistory(entry.viewHistories, t);
        }
        const DrawData* previous = history != nullptr ? &workloadAt(p, entry.previousWorkload).drawData : nullptr;
        // Drops a history whose index lies outside the previous workload's arrays. The code below
        // tests history, not previous, and so takes the path without blending.
        if (previous != nullptr && (history->previousIndex >= previous->viewTransforms.size() ||
                                    history->previousIndex >= previous->projTransforms.size())) {
            history = nullptr;
        }
        if (history != nullptr) {
            const TransformHistory& h = *history;
            const float4x4& vp = previous->viewTransforms[h.previousIndex];
            // Copies are needed because curView and curProj refer to the stored results: the next
            // blend overwrites them, while the blend for prevWeight still needs the original
            // values.
            const float4x4 vc = curView;
            const float4x4 pc = curProj;
            curView = h.interpolate(p.curWeight, vp, vc, true);
            prevView = h.interpolate(p.prevWeight, vp, vc, true);
            // The projection is blended only when the view's translation or rotation is. Otherwise
            // both presents use the current projection.
            if (h.interpolateTranslation || h.interpolateRotation) {
                float4x4 pp = previous->projTransforms[h.previousIndex];
                // The current projection is already scaled, so the previous one needs the same
                // factor. With a factor of 0.75 and a weight of 0.5, an unscaled one would give
                // 0.875 and the width would change during the blend.
                scaleColumn0(pp, e);
                curProj = lerpMatrix(pp, pc, p.curWeight);
                prevProj = lerpMatrix(pp, pc, p.prevWeight);
            } else {
                prevProj = pc;
            }
        } else {
            // Without a history both products below come out equal, so the camera shows no
            // movement.
            prevView = curView;
            prevProj = curProj;
        }
        data.viewProjTransformsAdjusted[t] = multiply(curView, curProj);
        data.prevViewProjTransformsAdjusted[t] = multiply(prevView, prevProj);
    }
}

BufferUploadBatch::~BufferUploadBatch() {
    uploads.clear();
    uploads.shrink_to_fit();
    uploader.reset();
}

void BufferUploadBatch::setup(RenderDevice* device) {
    // The new uploader exists before the old one goes, so a batch always has one once set up.
    std::unique_ptr<BufferUploader> next = std::make_unique<BufferUploader>(device);
    std::swap(uploader, next);
    next.reset();
}

// The batch can still be called afterwards: the upload methods fill their list but submit nothing
// until setup creates a new uploader.
void BufferUploadBatch::release() {
    uploader.reset();
    uploads.clear();
    uploads.shrink_to_fit();
}

// Runs after interpolateTiles and passes over the same slots, so it sends only tiles blended for
// this present. It submits nothing when no workload has a counterpart.
void BufferUploadBatch::uploadTiles(const InterpolationParams& p) {
    uploads.clear();
    for (uint32_t slot : p.frame->workloadIndices) {
        if (outsideRing(p, slot)) {
            continue;
        }
        if (!workloadMatched(p, slot)) {
            continue;
        }
        Workload& w = workloadAt(p, slot);
        BufferUpload upload;
        upload.data = w.drawData.rdpTilesInterpolated.data();
        upload.begin = 0;
        upload.end = std::min(w.drawData.rdpTiles.size(), w.drawData.rdpTilesInterpolated.size());
        upload.stride = sizeof(RDPTile);
        upload.bufferFlags = RenderBufferFlag::STORAGE;
        upload.target = &w.drawBuffers[Workload::BufferRdpTiles];
        uploads.push_back(std::move(upload));
    }
    if (!uploads.empty() && uploader != nullptr) {
        uploader->submit(p.worker, uploads);
    }
}

// Runs after interpolateTransforms, even without a previous frame, because the inverse transposes
// have no recorded form to fall back on.
void BufferUploadBatch::uploadTransforms(const InterpolationParams& p) {
    uploads.clear();
    for (uint32_t slot : p.frame->workloadIndices) {
        if (outsideRing(p, slot)) {
            continue;
        }
        Workload& w = workloadAt(p, slot);
        DrawData& data = w.drawData;
        const uint64_t count = data.worldTransforms.size();
        // Without a previous frame the recorded matrices go into both the current and the previous
        // buffer.
        const bool blended = p.previousFrame != nullptr;
        uploads.push_back(matrixUpload(blended ? data.worldTransformsInterpolated : data.worldTransforms, count,
                                       &w.drawBuffers[Workload::BufferWorldTransforms]));
        uploads.push_back(matrixUpload(blended ? data.prevWorldTransforms : data.worldTransforms, count,
                                       &w.drawBuffers[Workload::BufferPrevWorldTransforms]));
        uploads.push_back(
            matrixUpload(data.invTWorldTransforms, count, &w.drawBuffers[Workload::BufferInvTWorldTransforms]));
    }
    // A batch that was never set up has no thread to copy with.
    if (uploader != nullptr) {
        uploader->submit(p.worker, uploads);
    }
}

// Runs after interpolateProjections, which fills the adjusted products for every slot in the ring.
// That is why no counterpart is required here, unlike for tiles, and why the widescreen scale and
// free camera reach the buffer without blending too.
void BufferUploadBatch::uploadProjections(const InterpolationParams& p) {
    uploads.clear();
    for (uint32_t slot : p.frame->workloadIndices) {
        if (outsideRing(p, slot)) {
            continue;
        }
        Workload& w = workloadAt(p, slot);
        uploads.push_back(matrixUpload(w.drawData.viewProjTransformsAdjusted, w.drawData.viewProjTransforms.size(),
                                       &w.drawBuffers[Workload::BufferViewProjTransforms]));
    }
    // A batch that was never set up has no thread to copy with.
    if (uploader != nullptr) {
        uploader->submit(p.worker, uploads);
    }
}

}  // namespace Vidra
