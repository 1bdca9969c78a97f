// Game frame matching: projection groups, the pairing of transforms by group
// id and by equal draws, texture-tile scroll and vertex velocities.
//
// Every index read from a workload (transform sets, world slots, group
// records, vertex ranges, tiles) is checked against the stream it indexes:
// a record the display lists filled oddly matches nothing rather than being
// read past its end.

#include "framebuffers/game_frame.hpp"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "app/frame/frame_queues.hpp"
#include "app/frame/workload.hpp"
#include "gbi/matrix.hpp"

namespace Vidra {

namespace {

// Id of a slot that has no name to be looked up by: buildTransformIdMap skips it, and matchGroup
// pairs it through equal draws instead.
constexpr uint32_t AutomaticId = 0xFFFFFFFF;
// Largest matrixDifference at which two matrices still count as one in sameProjection. It is
// applied to the view and the projection matrix separately, not to their sum.
constexpr float ProjectionTolerance = 1e-6f;
// Marks a score part that was not computed: total() counts a part as zero unless it lies below
// this value.
constexpr float Unscored = 3.4028235e38f;

// What a slot or transform set without a readable group record matches as:
// no group.
const MatrixGroup& noGroupRecord() {
    // Built once and returned by reference, so callers may hold it like a record of the workload.
    // Id 0 fails isRealId and puts the slot among the ungrouped ones, and vertex and tile modes of
    // 0 keep it out of velocities and tile pairing.
    static const MatrixGroup record = [] {
        MatrixGroup r;
        r.id = 0;
        r.enabled = 0;
        r.translationMode = r.rotationMode = r.scaleMode = r.skewMode = r.perspectiveMode = 0;
        r.vertexMode = r.tileMode = r.orderMode = 0;
        return r;
    }();
    return record;
}

const float4x4& zeroMatrix() {
    // Static, because matrixAt returns a reference and matchGroups keeps pointers to the result.
    static const float4x4 zero;
    return zero;
}

// The reference points into the vector while the index is in range, so the vector must not grow
// while a caller holds it.
const float4x4& matrixAt(const std::vector<float4x4>& matrices, uint32_t index) {
    return index < matrices.size() ? matrices[index] : zeroMatrix();
}

// Two lookups in a row: the index picks an entry of groupIndices, and that entry picks the record.
// If entry 3 holds 7 and there are only 5 records, the result is the no-group record, the same as
// for a missing entry 3.
const MatrixGroup& groupRecord(const DrawData& data, const std::vector<uint32_t>& groupIndices, uint32_t index) {
    if (index >= groupIndices.size() || groupIndices[index] >= data.transformGroups.size()) {
        return noGroupRecord();
    }
    return data.transformGroups[groupIndices[index]];
}
const MatrixGroup& worldGroup(const Workload& w, uint32_t slot) {
    return groupRecord(w.drawData, w.drawData.worldTransformGroups, slot);
}
const MatrixGroup& viewGroup(const Workload& w, uint32_t transformSet) {
    return groupRecord(w.drawData, w.drawData.viewProjTransformGroups, transformSet);
}

// 0 stands for no group and AutomaticId for pairing by draws, so neither may be compared as the
// name of a particular transform.
bool isRealId(uint32_t id) { return id != 0 && id != AutomaticId; }

// Both the count and the vector size limit the index, so elements the vector holds beyond
// fbPairCount are not taken for pairs of this workload.
const FramebufferPair* pairOf(const Workload* workloads, const GameFrame::ProjectionReference& r) {
    if (r.workload >= GameFrame::EntryCount) {
        return nullptr;
    }
    const Workload& w = workloads[r.workload];
    if (r.pair >= w.fbPairCount || r.pair >= w.fbPairs.size()) {
        return nullptr;
    }
    return &w.fbPairs[r.pair];
}

const Projection* projectionOf(const Workload* workloads, const GameFrame::ProjectionReference& r) {
    const FramebufferPair* pair = pairOf(workloads, r);
    if (pair == nullptr || r.projection >= pair->projectionCount || r.projection >= pair->projections.size()) {
        return nullptr;
    }
    return &pair->projections[r.projection];
}

// UINT32_MAX for an unreadable reference fails the size checks callers make next, so it needs no
// test of its own: matrixAt falls back to its static matrix and matchGroup skips the view history.
uint32_t transformSetOf(const Workload* workloads, const GameFrame::ProjectionReference& r) {
    const Projection* projection = projectionOf(workloads, r);
    return projection != nullptr ? projection->transformsIndex : UINT32_MAX;
}

// The valid draws of a projection.
uint32_t drawCountOf(const Projection& projection) {
    // Clamped as a signed 64-bit value: a count below zero gives 0, and a count of 12 over a list
    // of 8 draws gives 8.
    return uint32_t(std::clamp<int64_t>(projection.drawCount, 0, int64_t(projection.drawCalls.size())));
}

// Copies a history but keeps the pairing fields of the destination.
void copyHistoryState(TransformHistory& destination, const TransformHistory& source) {
    // The two pairing fields are saved around a whole-struct assignment, so a field added to
    // TransformHistory is carried over without a change here. They belong to the current frame's
    // pairing and must not be replaced by those of the frame before.
    const uint32_t previousIndex = destination.previousIndex;
    const bool matched = destination.matched;
    destination = source;
    destination.previousIndex = previousIndex;
    destination.matched = matched;
}

// Null when the previous frame was never matched or had no partner for this workload; callers then
// start from fresh histories. Entries are indexed by workload number, not by position in
// workloadIndices.
const GameFrame::Entry* previousEntryOf(const GameFrame& previous, uint32_t workload) {
    if (!previous.matched || workload >= previous.entries.size() || !previous.entries[workload].valid) {
        return nullptr;
    }
    return &previous.entries[workload];
}

// Determinant of the upper left 3x3 part, expanded along the first row. Its sign tells a mirrored
// transform from an unmirrored one, which is what scoreTransformMatch uses it for.
float determinant3(const float4x4& m) {
    const float* r0 = m.m[0];
    const float* r1 = m.m[1];
    const float* r2 = m.m[2];
    const float cx = r1[1] * r2[2] - r1[2] * r2[1];
    const float cy = r1[2] * r2[0] - r1[0] * r2[2];
    const float cz = r1[0] * r2[1] - r1[1] * r2[0];
    return r0[0] * cx + r0[1] * cy + r0[2] * cz;
}

// Transforms the point as a row vector, so the translation is read from row 3, and then divides by
// w.
float4 project(const float4x4& m, float x, float y, float z) {
    float4 r;
    r.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
    r.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
    r.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
    r.w = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
    // A w close to zero would blow the result up or divide by zero; dividing by 1 keeps the screen
    // distance finite for ordinary inputs.
    const float w = std::fabs(r.w) < 1e-6f ? 1.0f : r.w;
    return {r.x / w, r.y / w, r.z / w, 1.0f};
}

// Vertices [first, end) of a world slot, or an empty range when the slot's
// bounds do not lie inside the workload's vertex streams.
std::pair<uint32_t, uint32_t> slotVertices(const Workload& w, uint32_t slot) {
    const std::vector<uint32_t>& firsts = w.drawData.worldFirstVertices;
    // The smallest of the three streams decides, as positions and velocities take three values per
    // vertex. With 100 indices, 300 position values and 270 velocity values the limit is 90, so a
    // slot ending at 95 yields an empty range.
    const uint64_t vertexCount = std::min<uint64_t>(
        {w.drawData.worldIndices.size(), w.drawData.vertexPositions.size() / 3, w.drawData.vertexVelocities.size() / 3});
    if (slot >= firsts.size()) {
        return {0, 0};
    }
    const uint64_t first = firsts[slot];
    // A slot ends where the next one begins, and the last slot ends with the index stream. The
    // test below also drops slots whose firsts are equal or run backwards.
    const uint64_t end = slot + 1 < firsts.size() ? firsts[slot + 1] : w.drawData.worldIndices.size();
    if (first >= end || end > vertexCount) {
        return {0, 0};
    }
    return {uint32_t(first), uint32_t(end)};
}

// Scratch of one thread's matching; kept from frame to frame.
struct MatchScratch {
    // A set, since the id pass and the draw pass can both report the same workload and it should
    // be uploaded once. match() clears it, and both passes add to it.
    std::set<uint32_t> velocityWorkloads;
    // Used for projection groups and, in transformScores, for world slots; the two numbers are
    // indices into whichever lists are being paired.
    struct GroupScore {
        uint32_t current;
        uint32_t previous;
        float score;
    };
    std::vector<GroupScore> groupScores;
    std::vector<bool> usedCurrentGroups;
    std::vector<bool> usedPreviousGroups;
    // The sorted draw keys of the two projection groups being paired; matchGroup clears them on
    // entry and hashDraws appends to them.
    std::vector<GameFrame::DrawKey> currentDraws;
    std::vector<GameFrame::DrawKey> previousDraws;
    // Ordered sets, as sorted lists without repeats.
    std::vector<std::pair<uint32_t, uint32_t>> transformPairs;
    std::vector<std::pair<uint32_t, uint32_t>> tilePairs;
    std::vector<GroupScore> transformScores;
};
// One instance per thread, so threads do not share these lists. Within a thread matchGroup holds
// references to them throughout, so it must not be entered again from inside itself.
thread_local MatchScratch scratch;

// Rounded coordinates of one axis are different unless they wrap to the same texel.
bool coordinatesDiffer(int32_t clampMode, int32_t mask, long current, long previous) {
    // With any clamp mode set the coordinates are reported as different even when they are equal,
    // so wrapping is only considered for mode 0.
    if (clampMode != 0) {
        return true;
    }
    const long m = 4L * mask;
    if (m == 0) {
        return current != previous;
    }
    // The second modulo brings negative values into 0..m-1, as % keeps the sign in C++. With a
    // mask of 32, m is 128: 130 and 2 both give 2 and count as equal, and -3 gives 125.
    auto wrap = [m](long v) { return ((v % m) + m) % m; };
    return wrap(current) != wrap(previous);
}

}  // namespace

float GameFrame::TransformScore::total() const {
    auto part = [](float v) { return v < Unscored ? v : 0.0f; };
    return part(screen) + (part(rotation) + part(distance));
}

// Prepares a frame for match(): it groups the projections, hands out the lights and resets the
// entries. It has to run first, because match() skips every workload while the entries are empty.
void GameFrame::set(Workload* workloads, const uint32_t* indices, uint32_t count) {
    matched = false;
    perspectiveGroups.clear();
    perspectiveGroups.shrink_to_fit();
    orthographicGroups.clear();
    orthographicGroups.shrink_to_fit();
    // Indices that are out of range stay in the list, because match() pairs two frames by position
    // and dropping one would shift those after it. The loops over the list skip them.
    workloadIndices.assign(indices, indices + count);
    for (uint32_t w : workloadIndices) {
        if (w >= EntryCount) {
            continue;
        }
        const Workload& workload = workloads[w];
        const uint32_t pairs = std::min<uint32_t>(workload.fbPairCount, uint32_t(workload.fbPairs.size()));
        for (uint32_t p = 0; p < pairs; p++) {
            const FramebufferPair& pair = workload.fbPairs[p];
            const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
            for (uint32_t k = 0; k < projections; k++) {
                const ProjectionType type = pair.projections[k].type;
                // Projections of other types join no group, so their draws are not used for
                // pairing; their world slots can still be matched by group id.
                if (type == ProjectionType::Perspective) {
                    addToProjectionGroup(workloads, {w, p, k}, perspectiveGroups);
                } else if (type == ProjectionType::Orthographic) {
                    addToProjectionGroup(workloads, {w, p, k}, orthographicGroups);
                }
            }
        }
    }
    scene = PresetScene();
    for (const ProjectionGroup& group : perspectiveGroups) {
        for (const ProjectionReference& r : group) {
            Workload& workload = workloads[r.workload];
            // Indexed directly, because every reference in these groups was made from bounded
            // indices in the loop above.
            Projection& projection = workload.fbPairs[r.pair].projections[r.projection];
            for (const SceneLight& light : workload.sceneLights) {
                projection.addLight(light);
            }
        }
    }
    // Clearing before resizing replaces every entry with a default one, so no history or valid
    // flag survives from an earlier use of this frame.
    entries.clear();
    entries.resize(EntryCount);
}

// Puts the reference into the first group that fits, or opens a new one. Groups therefore keep the
// order in which projections were met, and their front reference, which later stands for the whole
// group, is the earliest.
void GameFrame::addToProjectionGroup(const Workload* workloads, const ProjectionReference& reference,
                                     std::vector<ProjectionGroup>& groups) const {
    for (ProjectionGroup& group : groups) {
        if (sameProjection(workloads, group, reference)) {
            group.push_back(reference);
            return;
        }
    }
    groups.push_back({reference});
}

// Compares only with the group's first reference, so small differences cannot add up from member
// to member. A reference with an unreadable transform set equals nothing and ends up in a group of
// its own.
bool GameFrame::sameProjection(const Workload* workloads, const ProjectionGroup& group,
                               const ProjectionReference& reference) const {
    if (group.empty()) {
        return false;
    }
    const ProjectionReference& first = group.front();
    const FramebufferPair* a = pairOf(workloads, first);
    const FramebufferPair* b = pairOf(workloads, reference);
    if (a == nullptr || b == nullptr) {
        return false;
    }
    // Two projections of the same framebuffer pair share its images by definition; only references
    // to different pairs need the images compared.
    if (first.workload != reference.workload || first.pair != reference.pair) {
        if (a->colorAddress != b->colorAddress || a->colorFmt != b->colorFmt || a->colorSiz != b->colorSiz ||
            a->colorWidth != b->colorWidth) {
            return false;
        }
        const bool aDepth = a->depthRead || a->depthWrite;
        const bool bDepth = b->depthRead || b->depthWrite;
        // The depth address counts only when both pairs use depth; a pair that neither reads nor
        // writes it may still join the group.
        if (aDepth && bDepth && a->depthAddress != b->depthAddress) {
            return false;
        }
    }
    const DrawData& da = workloads[first.workload].drawData;
    const DrawData& db = workloads[reference.workload].drawData;
    const uint32_t ta = transformSetOf(workloads, first);
    const uint32_t tb = transformSetOf(workloads, reference);
    if (ta >= da.viewTransforms.size() || ta >= da.projTransforms.size() || tb >= db.viewTransforms.size() ||
        tb >= db.projTransforms.size()) {
        return false;
    }
    return matrixDifference(db.viewTransforms[tb], da.viewTransforms[ta]) <= ProjectionTolerance &&
           matrixDifference(db.projTransforms[tb], da.projTransforms[ta]) <= ProjectionTolerance;
}

// Maps each real id to the first slot that carries it and lists the slots with id 0. For ids 5, 0,
// 5, AutomaticId, all with order mode 0, the map holds 5 -> slot 0 and the list holds slot 1;
// slots 2 and 3 are in neither.
void GameFrame::buildTransformIdMap(Workload& workload) {
    workload.groupTransforms.clear();
    workload.ungroupedTransforms.clear();
    const uint32_t slots = uint32_t(workload.drawData.worldTransformGroups.size());
    for (uint32_t s = 0; s < slots; s++) {
        const MatrixGroup& record = worldGroup(workload, s);
        if (record.id == AutomaticId) {
            continue;
        }
        if (record.id == 0) {
            // Ids with another order mode are left out on purpose of this map: matchGroup pairs
            // those of mode 1 through their draws.
            workload.ungroupedTransforms.push_back(s);
        } else if (record.orderMode == 0 && workload.groupTransforms.find(record.id) == workload.groupTransforms.end()) {
            workload.groupTransforms.emplace(record.id, s);
        }
    }
}

// Pairs this frame with the previous one in two passes, first by group id and then by equal draws.
// The previous frame's workloads must still hold their data, as its matrices, vertices and tiles
// are read again here.
void GameFrame::match(RenderWorker* worker, WorkloadQueue* workloadQueue, GameFrame& previous,
                      BufferUploader* uploader, bool& velocitiesUploaded, bool& tilesScrolled) {
    Workload* workloads = workloadQueue->workloads;
    tilesScrolled = false;
    // Read when the next frame is matched: previousEntryOf hands out histories only from a frame
    // with this flag set.
    matched = true;
    scratch.velocityWorkloads.clear();
    // Workloads pair by position in the two lists. Those beyond the shorter list keep an invalid
    // entry, so the next frame takes no history from them.
    const size_t common = std::min(workloadIndices.size(), previous.workloadIndices.size());
    for (size_t i = 0; i < common; i++) {
        const uint32_t c = workloadIndices[i];
        const uint32_t p = previous.workloadIndices[i];
        if (c >= EntryCount || p >= EntryCount || c >= entries.size()) {
            continue;
        }
        Workload& current = workloads[c];
        Workload& prior = workloads[p];
        Entry& entry = entries[c];
        entry.previousWorkload = p;
        entry.valid = true;
        entry.viewHistories.assign(current.drawData.viewProjTransforms.size(), TransformHistory());
        entry.worldHistories.assign(current.drawData.worldTransforms.size(), TransformHistory());
        entry.tileHistories.assign(current.drawData.rdpTiles.size(), TileHistory());
        // Marks which slots of the previous workload have been taken, so the draw pass cannot give
        // one to a second current slot.
        entry.usedPreviousWorld.assign(prior.drawData.worldTransforms.size(), false);
        entry.usedPreviousTiles.assign(prior.drawData.rdpTiles.size(), false);

        buildTransformIdMap(current);
        // The previous workload's map is made again too: a frame that was not
        // matched itself never built it.
        if (p != c) {
            buildTransformIdMap(prior);
        }
        const Entry* previousEntry = previousEntryOf(previous, p);
        auto a = current.groupTransforms.begin();
        auto b = prior.groupTransforms.begin();
        bool found = false;
        // Walks both maps together, which relies on their iterating in ascending id order. With
        // ids 2, 5, 9 now and 2, 4, 9 before, 2 pairs with 2, then 4 and 5 are passed over, and 9
        // pairs with 9.
        while (a != current.groupTransforms.end() && b != prior.groupTransforms.end()) {
            if (a->first < b->first) {
                ++a;
            } else if (b->first < a->first) {
                ++b;
            } else {
                matchTransform(current, prior, entry, previousEntry, a->second, b->second, found);
                ++a;
                ++b;
            }
        }
        if (found) {
            scratch.velocityWorkloads.insert(c);
        }
        for (uint32_t s : current.ungroupedTransforms) {
            // The slot numbers come from the group list, which can be longer than the transform
            // list the histories were sized by.
            if (s < entry.worldHistories.size()) {
                entry.worldHistories[s] = TransformHistory();
            }
        }
    }

    // Runs after the id pass, because the draw pass leaves matched slots alone: a pair found by id
    // wins over one found by equal draws.
    matchGroups(workloads, previous, perspectiveGroups, previous.perspectiveGroups, tilesScrolled);
    matchGroups(workloads, previous, orthographicGroups, previous.orthographicGroups, tilesScrolled);

    velocitiesUploaded = false;
    // Without an uploader the velocities remain in the workload's own vector and the caller is
    // told that nothing was uploaded.
    if (scratch.velocityWorkloads.empty() || uploader == nullptr) {
        return;
    }
    std::vector<BufferUpload> uploads;
    for (uint32_t w : scratch.velocityWorkloads) {
        Workload& workload = workloads[w];
        BufferUpload upload;
        // A pointer into the vector, not a copy, so the vector must not be resized before submit()
        // has read it.
        upload.data = workload.drawData.vertexVelocities.data();
        upload.begin = 0;
        // Counted in 16-bit components rather than bytes or vertices, in step with the stride
        // below; the whole stream is sent even if one slot changed.
        upload.end = workload.drawData.vertexVelocities.size();
        upload.stride = sizeof(int16_t);
        upload.bufferFlags = RenderBufferFlag::FORMATTED;
        upload.formattedViewFormats = {RenderFormat::R16_SINT};
        upload.target = &workload.drawBuffers[Workload::BufferVertexVelocities];
        uploads.push_back(std::move(upload));
    }
    uploader->submit(worker, uploads);
    velocitiesUploaded = true;
}

// Scores every current group against every previous one by how far their matrices differ, then
// pairs them greedily from the smallest difference up. There is no upper limit: two very different
// groups still pair if both are left over.
void GameFrame::matchGroups(Workload* workloads, const GameFrame& previous, const std::vector<ProjectionGroup>& current,
                            const std::vector<ProjectionGroup>& previousGroups, bool& tilesScrolled) {
    std::vector<MatchScratch::GroupScore>& scores = scratch.groupScores;
    scores.clear();
    auto firstMatrices = [&](const ProjectionGroup& group, const float4x4*& view, const float4x4*& proj) {
        const DrawData& data = workloads[group.front().workload].drawData;
        // The front reference stands for the group, since every other member was found equal to it
        // within the tolerance.
        const uint32_t t = transformSetOf(workloads, group.front());
        view = &matrixAt(data.viewTransforms, t);
        proj = &matrixAt(data.projTransforms, t);
    };
    for (uint32_t i = 0; i < current.size(); i++) {
        if (current[i].empty()) continue;
        const float4x4* vi;
        const float4x4* pi;
        firstMatrices(current[i], vi, pi);
        for (uint32_t j = 0; j < previousGroups.size(); j++) {
            if (previousGroups[j].empty()) continue;
            const float4x4* vj;
            const float4x4* pj;
            firstMatrices(previousGroups[j], vj, pj);
            scores.push_back({i, j, matrixDifference(*vi, *vj) + matrixDifference(*pi, *pj)});
        }
    }
    // Stable, so equal scores keep the order of the loops above and the same input gives the same
    // pairs.
    std::stable_sort(scores.begin(), scores.end(),
                     [](const MatchScratch::GroupScore& x, const MatchScratch::GroupScore& y) {
                         return x.score < y.score;
                     });
    scratch.usedCurrentGroups.assign(current.size(), false);
    scratch.usedPreviousGroups.assign(previousGroups.size(), false);
    // matchGroup reuses the scratch lists; the pairs to match are taken first.
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    // Each group is used at most once. With (0,0) at 0.1, (1,0) at 0.2 and (1,1) at 0.5, the first
    // is taken, the second dropped because previous group 0 is gone, and the third taken.
    for (const MatchScratch::GroupScore& s : scores) {
        if (scratch.usedCurrentGroups[s.current] || scratch.usedPreviousGroups[s.previous]) {
            continue;
        }
        scratch.usedCurrentGroups[s.current] = true;
        scratch.usedPreviousGroups[s.previous] = true;
        pairs.emplace_back(s.current, s.previous);
    }
    for (const auto& [i, j] : pairs) {
        matchGroup(workloads, previous, current[i], previousGroups[j], tilesScrolled);
    }
}

// Appends one key per draw, built from its render state, triangle count and group ids, so that
// like draws of two frames get equal keys. It does not clear the list, because matchGroup gathers
// all references of a group in it.
void GameFrame::hashDraws(const Workload* workloads, uint32_t referenceIndex, const ProjectionReference& reference,
                          std::vector<DrawKey>& draws) {
    const Projection* projection = projectionOf(workloads, reference);
    if (projection == nullptr) {
        return;
    }
    const Workload& w = workloads[reference.workload];
    const uint32_t count = drawCountOf(*projection);
    for (uint32_t j = 0; j < count; j++) {
        const DrawCall& d = projection->drawCalls[j];
        uint32_t groupHash = 0;
        bool transformBit = false;
        bool tileBit = false;
        for (uint32_t s = d.minWorldIndex; s <= d.maxWorldIndex; s++) {
            const MatrixGroup& record = worldGroup(w, s);
            // The order of the slots matters to this hash: ids 5 then 7 give 5, then 5 * 33 ^ 7 =
            // 162, while 7 then 5 give another value.
            groupHash = groupHash * 33 ^ record.id;
            // Set if at least one slot of the draw wants pairing by draws. matchGroup tests each
            // slot again, as the others in the range may not.
            transformBit |= record.id == AutomaticId || (isRealId(record.id) && record.orderMode == 1);
            tileBit |= record.tileMode != 0;
        }
        // The fields are copied to fixed offsets, 8 + 8 + 4 + 4 + 4 bytes, so no struct padding
        // with undefined content gets into the hash.
        uint8_t key[28];
        const uint64_t otherMode = (uint64_t(d.otherModeH) << 32) | d.otherModeL;
        std::memcpy(key + 0, &d.colorCombiner, 8);
        std::memcpy(key + 8, &otherMode, 8);
        std::memcpy(key + 16, &d.geometryMode, 4);
        std::memcpy(key + 20, &d.triangleCount, 4);
        std::memcpy(key + 24, &groupHash, 4);
        // Packs where the draw came from: bits 0-9 the reference, bits 10-29 the draw, then the
        // transform and tile bits. Reference 2, draw 3 gives 2 + 3 * 1024 = 3074 before the flags.
        // drawOf in matchGroup unpacks the same layout, so the two must change together.
        const uint32_t value = (referenceIndex & 0x3FF) | ((j << 10) & 0x3FFFFC00) | (uint32_t(transformBit) << 30) |
                               (uint32_t(tileBit) << 31);
        draws.push_back({XXH3_64bits(key, sizeof(key)), value});
    }
}

// Rates how likely two world transforms are the same object in successive frames; lower is closer.
// The score combines distance from the predicted position, change of direction and movement on
// screen.
GameFrame::TransformScore GameFrame::scoreTransformMatch(const float4x4& world, const float4x4& viewProj,
                                                         const float4x4& previousWorld,
                                                         const float4x4& previousViewProj,
                                                         const TransformHistory* history) {
    TransformScore score;
    // Opposite signs mean that one transform is mirrored and the other is not. The untouched score
    // is returned, and the caller tests its valid flag. A zero determinant does not reject the
    // pair.
    if (determinant3(world) * determinant3(previousWorld) < 0.0f) {
        return score;
    }
    // Expects the object to repeat its last movement: from x = 10 with a last delta of 2, a
    // current x of 12 has distance 0. Without a history it is expected to stand still.
    const float4 delta = history != nullptr ? history->lastTranslationDelta : float4{};
    const float dx = world.m[3][0] - (previousWorld.m[3][0] + delta.x);
    const float dy = world.m[3][1] - (previousWorld.m[3][1] + delta.y);
    const float dz = world.m[3][2] - (previousWorld.m[3][2] + delta.z);
    score.distance = std::sqrt(dx * dx + dy * dy + dz * dz);

    float rotation = 0.0f;
    for (int r = 0; r < 3; r++) {
        const float* a = world.m[r];
        const float* b = previousWorld.m[r];
        const float la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const float lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        // A collapsed row has no direction: it shares none with the other.
        const float dot = la > 0.0f && lb > 0.0f ? (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb) : 0.0f;
        // Adds 1 minus the cosine of the angle between the rows: 0 for equal directions, 2 for
        // opposite ones, so at most about 6 in all. Dividing by the lengths keeps a change of
        // scale out of it; a quarter turn about one axis gives 2.
        rotation += 1.0f - dot;
    }
    score.rotation = rotation;

    // Each origin is projected with its own frame's matrix, so an object the camera follows scores
    // close to zero here even when it moves far in the world.
    const float4 s = project(viewProj, world.m[3][0], world.m[3][1], world.m[3][2]);
    const float4 t = project(previousViewProj, previousWorld.m[3][0], previousWorld.m[3][1], previousWorld.m[3][2]);
    const float sx = s.x - t.x, sy = s.y - t.y, sz = s.z - t.z;
    score.screen = std::sqrt(sx * sx + sy * sy + sz * sz);
    score.valid = true;
    return score;
}

// Records one pair of slots and, where asked for, writes its vertex velocities. It does not test
// whether either slot is already taken: the id pass offers each slot once, and matchGroup checks
// before calling.
void GameFrame::matchTransform(Workload& current, const Workload& previousWorkload, Entry& entry,
                               const Entry* previousEntry, uint32_t slot, uint32_t previousSlot, bool& found) {
    const DrawData& cur = current.drawData;
    const DrawData& prev = previousWorkload.drawData;
    if (slot >= entry.worldHistories.size() || slot >= cur.worldTransforms.size() ||
        previousSlot >= prev.worldTransforms.size() || previousSlot >= entry.usedPreviousWorld.size()) {
        return;
    }
    TransformHistory& h = entry.worldHistories[slot];
    if (previousEntry != nullptr && previousSlot < previousEntry->worldHistories.size()) {
        // Must come before the checks and push below, which then update the carried history;
        // copied later, it would overwrite their results.
        copyHistoryState(h, previousEntry->worldHistories[previousSlot]);
    }
    const MatrixGroup& record = worldGroup(current, slot);
    const float4x4& before = prev.worldTransforms[previousSlot];
    const float4x4& now = cur.worldTransforms[slot];
    h.checkTranslation(before, now, record.translationMode);
    h.checkRotation(before, now, record.rotationMode, record.scaleMode, record.skewMode);
    h.checkPerspective(before, now, record.perspectiveMode);
    h.push(now, record.enabled != 0);
    h.previousIndex = previousSlot;
    h.matched = true;
    // Claims the previous slot even when no velocities follow, as the transform itself is paired
    // by now.
    entry.usedPreviousWorld[previousSlot] = true;

    if (record.vertexMode == 0) {
        return;
    }
    const auto [first, end] = slotVertices(current, slot);
    const auto [previousFirst, previousEnd] = slotVertices(previousWorkload, previousSlot);
    // Vertices pair by their order within the slot, so with different counts there is no telling
    // which belongs to which, and no velocities are written.
    const uint32_t n = end - first;
    if (n == 0 || n != previousEnd - previousFirst) {
        return;
    }
    const int16_t* positions = cur.vertexPositions.data() + 3 * uint64_t(first);
    const int16_t* previousPositions = prev.vertexPositions.data() + 3 * uint64_t(previousFirst);
    const size_t bytes = 6 * size_t(n);
    // Equal hashes over 6 bytes per vertex, three 16-bit coordinates, mean the shape did not
    // change. Returning here leaves found alone, so such a slot alone causes no upload.
    if (XXH3_64bits(positions, bytes) == XXH3_64bits(previousPositions, bytes)) {
        return;
    }
    int16_t* velocities = current.drawData.vertexVelocities.data() + 3 * uint64_t(first);
    for (uint32_t k = 0; k < 3 * n; k++) {
        // Current minus previous for each coordinate: 100 after 90 gives 10.
        velocities[k] = int16_t(positions[k] - previousPositions[k]);
    }
    // Only ever raised here, so one flag can gather the result of many calls; callers set it to
    // false beforehand.
    found = true;
}

// Matches two projection groups in order: view histories, draw keys, candidate pairs from equal
// keys, then world transforms by score and tiles by scroll. The workloads of the two front
// references supply the data for the pairs.
void GameFrame::matchGroup(Workload* workloads, const GameFrame& previous, const ProjectionGroup& current,
                           const ProjectionGroup& previousGroup, bool& tilesScrolled) {
    if (current.empty() || previousGroup.empty()) {
        return;
    }
    std::vector<DrawKey>& currentDraws = scratch.currentDraws;
    std::vector<DrawKey>& previousDraws = scratch.previousDraws;
    currentDraws.clear();
    previousDraws.clear();
    const uint32_t x = current.front().workload;
    const uint32_t y = previousGroup.front().workload;
    if (x >= entries.size() || x >= EntryCount || y >= EntryCount) {
        return;
    }
    Workload& cw = workloads[x];
    const Workload& pw = workloads[y];
    Entry& entry = entries[x];
    const Entry* previousEntry = previousEntryOf(previous, y);

    // View histories: the first pair of references in the same position
    // decides; the other transform sets of the group follow it.
    int64_t source = -1;
    for (uint32_t i = 0; i < current.size(); i++) {
        const uint32_t m = transformSetOf(workloads, current[i]);
        // Done before any of the skips below, so that a reference without a usable view still
        // contributes its draws.
        hashDraws(workloads, i, current[i], currentDraws);
        if (m >= entry.viewHistories.size()) {
            continue;
        }
        if (source != -1) {
            if (uint32_t(source) < entry.viewHistories.size()) {
                entry.viewHistories[m] = entry.viewHistories[source];
            }
            continue;
        }
        if (i >= previousGroup.size()) {
            continue;
        }
        source = m;
        TransformHistory& o = entry.viewHistories[m];
        // Already decided through an earlier group. It stays the source, so the sets after it copy
        // its history.
        if (o.matched) {
            continue;
        }
        const uint32_t a = transformSetOf(workloads, previousGroup[i]);
        const MatrixGroup& record = viewGroup(cw, m);
        const MatrixGroup& previousRecord = viewGroup(pw, a);
        uint8_t interpolation, translation, rotation, scale, skew;
        // A real id has to equal the previous one and brings its own modes. An automatic id always
        // matches, with interpolation off and every mode at 1. Id 0 does not match and falls to
        // the reset below.
        if (isRealId(record.id)) {
            o.matched = record.id == previousRecord.id;
            interpolation = record.enabled;
            translation = record.translationMode;
            rotation = record.rotationMode;
            scale = record.scaleMode;
            skew = record.skewMode;
        } else {
            o.matched = record.id == AutomaticId;
            interpolation = 0;
            translation = rotation = scale = skew = 1;
        }
        if (o.matched && a < pw.drawData.viewTransforms.size() && m < cw.drawData.viewTransforms.size()) {
            if (previousEntry != nullptr && a < previousEntry->viewHistories.size()) {
                copyHistoryState(o, previousEntry->viewHistories[a]);
            }
            const float4x4& before = pw.drawData.viewTransforms[a];
            const float4x4& now = cw.drawData.viewTransforms[m];
            o.checkTranslation(before, now, translation);
            o.checkRotation(before, now, rotation, scale, skew);
            o.push(now, interpolation != 0);
            o.previousIndex = a;
        } else {
            // Takes back both the match and the source, so that the next position in the two
            // groups gets its try.
            o = TransformHistory();
            source = -1;
        }
    }
    for (uint32_t i = 0; i < previousGroup.size(); i++) {
        hashDraws(workloads, i, previousGroup[i], previousDraws);
    }
    auto byKey = [](const DrawKey& a, const DrawKey& b) { return a.key < b.key; };
    // Both lists must be in key order for the merge below.
    std::stable_sort(currentDraws.begin(), currentDraws.end(), byKey);
    std::stable_sort(previousDraws.begin(), previousDraws.end(), byKey);

    // Transform and tile pairs of draws with equal keys.
    std::vector<std::pair<uint32_t, uint32_t>>& transformPairs = scratch.transformPairs;
    std::vector<std::pair<uint32_t, uint32_t>>& tilePairs = scratch.tilePairs;
    transformPairs.clear();
    tilePairs.clear();
    auto drawOf = [&](const ProjectionGroup& group, uint32_t value) -> const DrawCall* {
        const uint32_t r = value & 0x3FF;
        const uint32_t j = (value >> 10) & 0xFFFFF;
        // The numbers are checked again after unpacking, so a value that names no draw of this
        // group is dropped instead of followed.
        if (r >= group.size()) return nullptr;
        const Projection* projection = projectionOf(workloads, group[r]);
        if (projection == nullptr || j >= drawCountOf(*projection)) return nullptr;
        return &projection->drawCalls[j];
    };
    const DrawData& cd = cw.drawData;
    const DrawData& pd = pw.drawData;
    size_t rangeStart = 0;
    for (const DrawKey& it : currentDraws) {
        // Moves past smaller keys only and stops at the first equal one, so a following current
        // draw with the same key meets the same previous draws. Current keys 4, 4 and previous
        // keys 3, 4, 4 give four combinations.
        while (rangeStart < previousDraws.size() && previousDraws[rangeStart].key < it.key) {
            rangeStart++;
        }
        for (size_t k = rangeStart; k < previousDraws.size() && previousDraws[k].key == it.key; k++) {
            const DrawKey& jt = previousDraws[k];
            const DrawCall* d = drawOf(current, it.value);
            const DrawCall* e = drawOf(previousGroup, jt.value);
            if (d == nullptr || e == nullptr) continue;
            const bool transforms = (it.value >> 30 & 1) && (jt.value >> 30 & 1);
            // Signed, so that an inverted range shows up as negative and is skipped. Ranges must
            // be equally long to pair slot by slot: 4-6 against 10-12 gives 4-10, 5-11 and 6-12.
            const int32_t n = int32_t(d->maxWorldIndex) - int32_t(d->minWorldIndex);
            if (transforms && n >= 0 && n == int32_t(e->maxWorldIndex) - int32_t(e->minWorldIndex)) {
                for (int32_t k = 0; k <= n; k++) {
                    const uint32_t cs = d->minWorldIndex + uint32_t(k);
                    const uint32_t ps = e->minWorldIndex + uint32_t(k);
                    const MatrixGroup& rc = worldGroup(cw, cs);
                    const MatrixGroup& rp = worldGroup(pw, ps);
                    // The draw's key covers the whole range and its flag may come from another
                    // slot, so each slot is tested by itself. Real ids with order mode 0 were left
                    // to the id pass.
                    if (rc.id == rp.id && (rc.id == AutomaticId || (rc.id != 0 && rc.orderMode == 1))) {
                        transformPairs.emplace_back(cs, ps);
                    }
                }
            }
            const bool tiles = (it.value >> 31 & 1) && (jt.value >> 31 & 1);
            if (tiles && d->tileCount != 0 && d->tileCount == e->tileCount) {
                for (uint32_t k = 0; k < d->tileCount; k++) {
                    // Added in 64 bits, so a large start index cannot wrap round to a small one
                    // and pass the size check.
                    const uint64_t ct = uint64_t(d->tileIndex) + k;
                    const uint64_t pt = uint64_t(e->tileIndex) + k;
                    if (ct >= cd.tileReferences.size() || pt >= pd.tileReferences.size()) break;
                    if (cd.tileReferences[ct].textureHash == pd.tileReferences[pt].textureHash) {
                        // The pair holds positions in tileReferences; the same numbers index
                        // rdpTiles and the tile histories further down.
                        tilePairs.emplace_back(uint32_t(ct), uint32_t(pt));
                    }
                }
            }
        }
    }
    for (auto* pairs : {&transformPairs, &tilePairs}) {
        // Repeated draws yield the same pair many times over. Sorting lets unique() remove the
        // repeats, and also fixes the order in which equal scores and tiles are handled.
        std::sort(pairs->begin(), pairs->end());
        pairs->erase(std::unique(pairs->begin(), pairs->end()), pairs->end());
    }

    // Transforms, the closest pairs first.
    const float4x4& viewProj = matrixAt(cd.viewProjTransforms, transformSetOf(workloads, current.front()));
    const float4x4& previousViewProj = matrixAt(pd.viewProjTransforms, transformSetOf(workloads, previousGroup.front()));
    std::vector<MatchScratch::GroupScore>& scores = scratch.transformScores;
    scores.clear();
    for (const auto& [c, p] : transformPairs) {
        if (c >= cd.worldTransforms.size() || p >= pd.worldTransforms.size()) continue;
        // The history of the previous slot, as its last movement is what predicts where the object
        // should be now.
        const TransformHistory* history = previousEntry != nullptr && p < previousEntry->worldHistories.size()
                                              ? &previousEntry->worldHistories[p]
                                              : nullptr;
        const TransformScore score =
            scoreTransformMatch(cd.worldTransforms[c], viewProj, pd.worldTransforms[p], previousViewProj, history);
        if (score.valid) {
            scores.push_back({c, p, score.total()});
        }
    }
    std::stable_sort(scores.begin(), scores.end(),
                     [](const MatchScratch::GroupScore& a, const MatchScratch::GroupScore& b) {
                         return a.score < b.score;
                     });
    bool found = false;
    for (const MatchScratch::GroupScore& s : scores) {
        // Since scores rise, the closest pair claims its slots first and any later pair sharing
        // one of them is dropped. Slots matched by id count as taken too.
        if (s.current < entry.worldHistories.size() && !entry.worldHistories[s.current].matched &&
            s.previous < entry.usedPreviousWorld.size() && !entry.usedPreviousWorld[s.previous]) {
            matchTransform(cw, pw, entry, previousEntry, s.current, s.previous, found);
        }
    }
    if (found) {
        scratch.velocityWorkloads.insert(x);
    }

    // Tiles: the scroll of each paired tile.
    for (const auto& [c, p] : tilePairs) {
        if (c >= entry.tileHistories.size() || c >= cd.rdpTiles.size() || p >= pd.rdpTiles.size() ||
            p >= entry.usedPreviousTiles.size()) {
            continue;
        }
        TileHistory& h = entry.tileHistories[c];
        // Tiles have no score: the pairs run in sorted order, and the first one to name a tile on
        // either side keeps it.
        if (h.matched || entry.usedPreviousTiles[p]) {
            continue;
        }
        const RDPTile& t = cd.rdpTiles[c];
        const RDPTile& u = pd.rdpTiles[p];
        // Only position may differ between paired tiles. With another format, size, mask, shift or
        // wrap mode, a change of coordinates would not be a scroll.
        if (t.fmt != u.fmt || t.siz != u.siz || t.stride != u.stride || t.masks != u.masks || t.maskt != u.maskt ||
            !(t.shifts == u.shifts) || !(t.shiftt == u.shiftt) || t.cms != u.cms || t.cmt != u.cmt) {
            continue;
        }
        if (previousEntry != nullptr && p < previousEntry->tileHistories.size()) {
            // Brings in the scroll deltas of the last frame, which the comparison below needs as
            // its prediction.
            h = previousEntry->tileHistories[p];
        }
        // The four arrays share one order, S and T of the upper corner, then S and T of the lower
        // one, so a single index k serves them all.
        const float now[4] = {t.uls, t.ult, t.lrs, t.lrt};
        const float before[4] = {u.uls, u.ult, u.lrs, u.lrt};
        const int32_t clampModes[4] = {t.cms, t.cmt, t.cms, t.cmt};
        const int32_t masks[4] = {t.masks, t.maskt, t.masks, t.maskt};
        bool differ[4];
        for (int k = 0; k < 4; k++) {
            // Tests whether the tile moved on by its last delta, and must finish before the loop
            // below changes the deltas. With mask 32, clamp mode 0, 120 before, delta 10 and 2
            // now, 130 and 2 both wrap to 2, so the delta stays 10 and the raw jump of -118 is
            // ignored.
            differ[k] = coordinatesDiffer(clampModes[k], masks[k], lroundf(now[k]), lroundf(before[k] + h.deltas[k]));
        }
        bool moved = false;
        for (int k = 0; k < 4; k++) {
            // The start value to scroll from: in the example above 2 - 10 = -8, which is the same
            // place as 120 after wrapping by 128.
            h.values[k] = now[k] - h.deltas[k];
            const float d = now[k] - before[k];
            // A jump of twice the mask or more is not taken as a new speed; the old delta stays.
            // With mask 32, a change of 63 is taken and one of 64 is not.
            if (differ[k] && std::fabs(d) < 2.0f * float(masks[k])) {
                h.deltas[k] = d;
            }
            // Looks at the raw change, so a tile that keeps its old delta still reports scrolling
            // if its coordinates changed.
            moved |= d != 0.0f;
        }
        h.matched = true;
        entry.usedPreviousTiles[p] = true;
        tilesScrolled |= moved;
    }
}

// True as soon as one workload of this frame has its free camera enabled; out-of-range indices,
// which set() keeps in the list, are passed over.
bool GameFrame::anyWorkloadFlagged(const Workload* workloads) const {
    for (uint32_t w : workloadIndices) {
        if (w < EntryCount && workloads[w].freeCamera.enabled) {
            return true;
        }
    }
    return false;
}

}  // namespace Vidra
