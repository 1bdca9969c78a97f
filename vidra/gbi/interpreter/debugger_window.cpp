// The frame debugger's window: pausing and viewing controls, the frame's
// statistics and highlight overlays, the VI registers, warnings, S2D commands,
// the RSP state lists and the tree of framebuffer pairs, projections and draws.

#include "gbi/interpreter/debugger_window.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>

#include <imgui.h>

#include "app/frame/workload.hpp"
#include "gbi/matrix.hpp"
#include "gbi/vi.hpp"

namespace Vidra {

namespace {

// F4 as the inspector host maps keys: the GUI's key state is indexed by SDL scancode.
constexpr int F4Scancode = 61;

// The result is below 1 << count, which lets the two-bit status fields index four-entry tables
// directly. Both first and count have to stay below 32 for the shifts to be defined.
uint32_t bits(uint32_t value, uint32_t first, uint32_t count) { return (value >> first) & ((1u << count) - 1); }

// The recorded count and the length of the vector can differ, and the smaller one bounds both: 3
// recorded pairs in a vector of 8 give 3. Loops that go through these three helpers index the
// vectors without further tests.
uint32_t pairCountOf(const Workload& workload) {
    return std::min<uint32_t>(workload.fbPairCount, uint32_t(workload.fbPairs.size()));
}
uint32_t projectionCountOf(const FramebufferPair& pair) {
    return std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
}
// The draw count is signed. A negative one is raised to zero before the cast, as -1 would
// otherwise become 4294967295 and the minimum would then admit the whole vector.
uint32_t drawCountOf(const Projection& projection) {
    return std::min<uint32_t>(uint32_t(std::max(projection.drawCount, 0)), uint32_t(projection.drawCalls.size()));
}

// Calls f(pair index, projection index, call index, draw) for every draw of the workload.
template <typename F>
void forEachDraw(Workload& workload, F&& f) {
    for (uint32_t i = 0; i < pairCountOf(workload); i++) {
        FramebufferPair& pair = workload.fbPairs[i];
        for (uint32_t j = 0; j < projectionCountOf(pair); j++) {
            Projection& projection = pair.projections[j];
            for (uint32_t k = 0; k < drawCountOf(projection); k++) {
                // Nothing is taken back from the callback, so a return inside it skips one draw
                // and the walk goes on. The draw is passed by reference, which is how the overlay
                // pass writes its colours.
                f(i, j, k, projection, projection.drawCalls[k]);
            }
        }
    }
}

// Replaces the colour that the overlay pass of drawWindow gave these draws earlier in the same
// frame. That pass assigns colours anew on the next call, so the mark ends with the hovering.
void highlightProjection(Projection& projection) {
    for (uint32_t k = 0; k < drawCountOf(projection); k++) {
        projection.drawCalls[k].highlightColor = DebuggerHighlights::get().hovered;
    }
}
void highlightPair(FramebufferPair& pair) {
    for (uint32_t j = 0; j < projectionCountOf(pair); j++) {
        highlightProjection(pair.projections[j]);
    }
}
// The draws of one S2D command, as far as its projection holds them.
void highlightS2DCommand(Workload& workload, const S2DCommandRecord& command) {
    // The indices were recorded with the command and are checked at each level; a command pointing
    // outside the workload marks nothing.
    if (command.framebufferPairIndex >= pairCountOf(workload)) {
        return;
    }
    FramebufferPair& pair = workload.fbPairs[command.framebufferPairIndex];
    if (command.projectionIndex >= projectionCountOf(pair)) {
        return;
    }
    Projection& projection = pair.projections[command.projectionIndex];
    // Summed in 64 bits and cut to the draws present. Index 5 with a count of 10 in a projection
    // of 8 draws marks 5, 6 and 7, and an index past the end marks none.
    const uint64_t end = std::min<uint64_t>(uint64_t(command.drawCallIndex) + command.drawCallCount, drawCountOf(projection));
    for (uint64_t k = command.drawCallIndex; k < end; k++) {
        projection.drawCalls[k].highlightColor = DebuggerHighlights::get().hovered;
    }
}

uint32_t nativeSamplerColor(const Workload& workload, const DrawCall& draw) {
    const DebuggerHighlights& h = DebuggerHighlights::get();
    // Handled first because a draw without tiles would otherwise compare 0 with 0 below and be
    // shown as having all native samplers.
    if (draw.tileCount == 0) {
        return h.noTextures;
    }
    const std::vector<RDPTile>& tiles = workload.drawData.rdpTiles;
    uint32_t native = 0;
    for (uint64_t t = draw.tileIndex; t < uint64_t(draw.tileIndex) + draw.tileCount; t++) {
        // A tile past the end of the array is left uncounted, so it weighs as one without a native
        // sampler.
        if (t < tiles.size() && tiles[t].nativeSampler != 0) {
            native++;
        }
    }
    // Of 3 tiles, 3 native ones give the "all" colour, 1 or 2 give "some" and 0 gives "none".
    if (native == draw.tileCount) {
        return h.allNativeSamplers;
    }
    return native > 0 ? h.someNativeSamplers : h.noNativeSamplers;
}

// The colour of the matrix group of the draw's model transform.
uint32_t transformGroupColor(const Workload& workload, const DrawCall& draw) {
    const DrawData& data = workload.drawData;
    // One transform stands for the whole draw. A draw that spans several world matrices takes its
    // colour from the lowest index.
    const uint32_t transform = draw.minWorldIndex;
    // Stays at NoGroup if either lookup below is out of range, so such a draw is coloured as an
    // ungrouped one.
    uint32_t groupId = MatrixGroup::NoGroup;
    if (transform < data.worldTransformGroups.size() &&
        data.worldTransformGroups[transform] < data.transformGroups.size()) {
        groupId = data.transformGroups[data.worldTransformGroups[transform]].id;
    }
    // Group zero has a fixed colour of its own and does not go through the generated ones.
    if (groupId == 0) {
        return DebuggerHighlights::get().transformGroupZero;
    }
    const bool grouped = groupId != MatrixGroup::NoGroup;
    // The seed is the group id, or the transform index for an ungrouped draw. Draws with the same
    // seed therefore start from the same state, wherever they stand in the tree.
    uint32_t state = grouped ? groupId : transform;
    const float r1 = nextRandom(state);
    const float r2 = nextRandom(state);
    // Ungrouped draws vary in blue and grouped ones in red, so the two kinds can be told apart.
    // With r1 = 0.5 and r2 = 0.2 an ungrouped draw gets (0, 0.05, 0.625) and a grouped one (0.4,
    // 0.125, 0), both at half opacity.
    if (!grouped) {
        return float4ToRgba32({0.0f, 0.25f * r2, 0.25f + 0.75f * r1, 0.5f});
    }
    return float4ToRgba32({0.25f + 0.75f * r2, 0.25f * r1, 0.0f, 0.5f});
}

void drawVI(const VI& vi) {
    static const char* const types[] = {"BLANK", "RESERVED", "16_BIT", "TYPE_32_BIT"};
    static const char* const antialiasing[] = {"RESAMP_ALWAYS_FETCH", "RESAMP_FETCH_IF_NEEDED", "RESAMP_ONLY", "Unknown"};
    ImGui::Indent();
    ImGui::Text("Status:");
    ImGui::Indent();
    ImGui::Text("Type: %s", types[bits(vi.status, 0, 2)]);
    ImGui::Text("Gamma Dither Enable: %u", bits(vi.status, 2, 1));
    ImGui::Text("Gamma Correction Enable: %u", bits(vi.status, 3, 1));
    ImGui::Text("Divot Enable: %u", bits(vi.status, 4, 1));
    ImGui::Text("V Bus Clock Enable: %u", bits(vi.status, 5, 1));
    ImGui::Text("Serrate: %u", bits(vi.status, 6, 1));
    ImGui::Text("Test Mode: %u", bits(vi.status, 7, 1));
    ImGui::Text("Anti-Aliasing Mode: %s", antialiasing[bits(vi.status, 8, 2)]);
    ImGui::Text("Reserved: %u", bits(vi.status, 10, 1));
    ImGui::Text("Diagnostics: %u", bits(vi.status, 11, 1));
    ImGui::Text("Pixel Advance: %u", bits(vi.status, 12, 4));
    ImGui::Text("Dither Filter: %u", bits(vi.status, 16, 1));
    ImGui::Unindent();
    // Only the low 24 bits are shown, in decimal and in hexadecimal, in the same style as the
    // framebuffer addresses in the tree.
    const uint32_t origin = bits(vi.origin, 0, 24);
    ImGui::Text("Origin: %u / 0x%X", origin, origin);
    ImGui::Text("Width: %u", bits(vi.width, 0, 12));
    ImGui::Text("Intr: %u", bits(vi.intr, 0, 10));
    ImGui::Text("V Current Line: %u", bits(vi.current, 0, 10));
    // Splits one register word into four fields. For example 0x03E52239 gives an H sync width of
    // 57, a colour width of 34, a V sync width of 5 and a colour start of 62.
    auto burst = [](const char* title, uint32_t value) {
        ImGui::Text("%s", title);
        ImGui::Indent();
        ImGui::Text("H Sync Width: %u", bits(value, 0, 8));
        ImGui::Text("Color Width: %u", bits(value, 8, 8));
        ImGui::Text("V Sync Width: %u", bits(value, 16, 4));
        ImGui::Text("Color Start: %u", bits(value, 20, 10));
        ImGui::Unindent();
    };
    // Takes fields that are already extracted, since the registers shown this way differ in width
    // and in which half comes first.
    auto pair = [](const char* title, const char* first, uint32_t a, const char* second, uint32_t b) {
        ImGui::Text("%s", title);
        ImGui::Indent();
        ImGui::Text("%s: %u", first, a);
        ImGui::Text("%s: %u", second, b);
        ImGui::Unindent();
    };
    burst("Burst:", vi.burst);
    ImGui::Text("V Sync: %u", bits(vi.vSync, 0, 10));
    pair("H Sync:", "H Sync", bits(vi.hSync, 0, 12), "Leap", bits(vi.hSync, 16, 5));
    // Leap A lies in the upper half of the word and Leap B in the lower.
    pair("Leap:", "Leap A", bits(vi.leap, 16, 12), "Leap B", bits(vi.leap, 0, 12));
    // The start is in the upper half and the end in the lower: 0x006C02EC reads as start 108 and
    // end 748.
    pair("H Region:", "H Start", bits(vi.hStart, 16, 10), "H End", bits(vi.hStart, 0, 10));
    pair("V Region:", "V Start", bits(vi.vStart, 16, 10), "V End", bits(vi.vStart, 0, 10));
    burst("V Burst:", vi.vBurst);
    ImGui::Text("X Transform:");
    ImGui::Indent();
    // Scale and offset share a word, 12 bits each with ten of them fractional, so a raw scale of
    // 512 prints as 0.500000.
    ImGui::Text("X Scale: %f", float(bits(vi.xScale, 0, 12)) / 1024.0f);
    ImGui::Text("X Offset: %f", float(bits(vi.xScale, 16, 12)) / 1024.0f);
    ImGui::Unindent();
    ImGui::Text("Y Transform:");
    ImGui::Indent();
    ImGui::Text("Y Scale: %f", float(bits(vi.yScale, 0, 12)) / 1024.0f);
    ImGui::Text("Y Offset: %f", float(bits(vi.yScale, 16, 12)) / 1024.0f);
    ImGui::Unindent();
    ImGui::Unindent();
}

void drawOperation(const FramebufferOperation& op) {
    // The type says which member of the operation to look at, and each case reads only its own. An
    // operation type added without a case here shows as Unknown.
    switch (op.type) {
    case FramebufferOperationType::WriteChanges:
        ImGui::Text("WriteChanges");
        ImGui::Text("Address: 0x%08X", op.writeChanges.address);
        ImGui::Text("Tile ID: %llu", (unsigned long long)op.writeChanges.changeId);
        break;
    // The braces give the local reference its own scope; without them the later case labels would
    // jump over its initialisation, which does not compile.
    case FramebufferOperationType::CreateTileCopy: {
        const FramebufferOperation::CreateTileCopy& c = op.createTileCopy;
        ImGui::Text("CreateTileCopy");
        // Two addresses are printed because the operation carries one of its own besides the one
        // in the region it copies.
        ImGui::Text("Address (Operation): 0x%08X", c.address);
        ImGui::Text("Tile ID: %llu", (unsigned long long)c.tileCopyId);
        ImGui::Text("Address (Tile): 0x%08X", c.region.address);
        ImGui::Text("Left: %u", c.region.left);
        ImGui::Text("Top: %u", c.region.top);
        ImGui::Text("Right: %u", c.region.right);
        ImGui::Text("Bottom: %u", c.region.bottom);
        ImGui::Text("Pixel Size: %s", imageSizeName(c.region.siz));
        ImGui::Text("Pixel Format: %s", imageFormatName(c.region.fmt));
        break;
    }
    case FramebufferOperationType::ReinterpretTile: {
        const FramebufferOperation::ReinterpretTile& r = op.reinterpretTile;
        ImGui::Text("ReinterpretTile");
        ImGui::Text("Source Tile ID: %llu", (unsigned long long)r.srcTileCopyId);
        ImGui::Text("Source Pixel Size: %s", imageSizeName(r.srcSiz));
        ImGui::Text("Source Pixel Format: %s", imageFormatName(r.srcFmt));
        ImGui::Text("Destination Tile ID: %llu", (unsigned long long)r.dstTileCopyId);
        ImGui::Text("Destination Pixel Size: %s", imageSizeName(r.dstSiz));
        ImGui::Text("Destination Pixel Format: %s", imageFormatName(r.dstFmt));
        ImGui::Text("UL Scale S: %d", int(r.ulScaleS));
        ImGui::Text("UL Scale T: %d", int(r.ulScaleT));
        ImGui::Text("Texel Shift: %u %u", r.texelShift.x, r.texelShift.y);
        ImGui::Text("Texel Mask: 0x%X 0x%X", r.texelMask.x, r.texelMask.y);
        ImGui::Text("TLUT Hash: 0x%016llx", (unsigned long long)r.tlutHash);
        break;
    }
    default:
        ImGui::Text("Unknown");
        break;
    }
}

void drawOperations(const char* label, const std::vector<FramebufferOperation>& operations) {
    // The emptiness test comes first, so an empty list adds no node at all. Neither early exit has
    // opened a tree, so neither needs a TreePop.
    if (operations.empty() || !ImGui::TreeNode(label)) {
        return;
    }
    for (size_t i = 0; i < operations.size(); i++) {
        const std::string name = "Operation #" + std::to_string(i);
        if (ImGui::TreeNode(name.c_str())) {
            drawOperation(operations[i]);
            ImGui::TreePop();
        }
    }
    ImGui::TreePop();
}

void drawMatrix(const float4x4& m) {
    for (const auto& row : m.m) {
        ImGui::Text("%f %f %f %f", row[0], row[1], row[2], row[3]);
    }
}

}  // namespace

// Returns string literals and no null, so callers can pass the result straight to %s, even for a
// value outside the table.
const char* imageFormatName(uint32_t fmt) {
    switch (fmt) {
    case 0: return "G_IM_FMT_RGBA";
    case 1: return "G_IM_FMT_YUV";
    case 2: return "G_IM_FMT_CI";
    case 3: return "G_IM_FMT_IA";
    case 4: return "G_IM_FMT_I";
    case 5: return "G_IM_FMT_DEPTH";
    default: return "Unknown";
    }
}

// Each step doubles the texel: the size is 4 << siz bits, so 0 is 4 bits and 3 is 32 bits.
const char* imageSizeName(uint32_t siz) {
    switch (siz) {
    case 0: return "G_IM_SIZ_4b";
    case 1: return "G_IM_SIZ_8b";
    case 2: return "G_IM_SIZ_16b";
    case 3: return "G_IM_SIZ_32b";
    default: return "Unknown";
    }
}

// Draws the whole window and writes debugging state back into the workload as it goes. The
// statistics walk first gives the draws their overlay colour, then hovering over a header further
// down replaces it, so that order matters. A selection made in the warnings list only stores
// indices and sets focusRequested; the tree at the end acts on it within the same call. Results
// for the caller leave through drawCallKey and createDrawCallPreset, and the view settings stay in
// the members.
void Debugger::drawWindow(const VI& vi, Workload& workload, const FramebufferManager& framebufferManager,
                          TextureCache* textureCache, DrawCallKey& drawCallKey, bool& createDrawCallPreset) {
    // Cleared before the early return as well, so a hidden window cannot repeat the request of an
    // earlier frame.
    createDrawCallPreset = false;
    // ImGui wants EndChild after every BeginChild, even when the result is false, which is why the
    // early exit calls it too.
    const bool visible = ImGui::BeginChild("##debugger");
    if (!visible) {
        ImGui::EndChild();
        // The request is dropped along with the skipped tree, so it does not force headers open
        // when the window becomes visible again.
        focusRequested = false;
        return;
    }
    const uint32_t pairCount = pairCountOf(workload);
    // Built once, before the PushID calls below, and shared by the S2D commands and the draw
    // details.
    const TextureSections textureSections{textureCache, ReplacementContext::inCurrentScope(textureCache)};

    // 1. Pause.
    if (ImGui::Button(paused ? "Resume (F4)" : "Pause (F4)") || ImGui::IsKeyPressed(F4Scancode, true)) {
        // The button and the key share one condition, so using both in a frame toggles once. The
        // key test has repeat switched on, so holding F4 toggles again at the repeat rate.
        paused = !paused;
    }

    // 2. What the frame pipeline shows.
    ImGui::SliderInt("View Framebuffer", &viewFramebuffer, -1, int(pairCount) - 1, "%d");
    // The number of pairs can shrink between frames while the setting persists. A view of 4 with 3
    // pairs drops to 2, and with no pairs it becomes -1, the value for no framebuffer.
    viewFramebuffer = std::min(viewFramebuffer, int32_t(pairCount) - 1);
    ImGui::SameLine();
    // The depth option only chooses between the two addresses of the viewed pair, so it is greyed
    // out while none is viewed.
    ImGui::BeginDisabled(viewFramebuffer < 0);
    ImGui::Checkbox("View Depth Buffer", &viewDepthBuffer);
    ImGui::EndDisabled();
    ImGui::SliderInt("View Draw Call", &viewDrawCall, -1, int(workload.drawCallCount));
    // Here the top value is the count itself and not one less: with 10 draw calls the slider runs
    // from -1 to 10.
    viewDrawCall = std::min(viewDrawCall, int32_t(workload.drawCallCount));
    ImGui::SliderFloat("Interpolation Weight", &interpolationWeight, 0.0f, 1.0f, "%.3f");
    ImGui::Checkbox("View Transform Groups", &viewTransformGroups);
    ImGui::Checkbox("View Native Samplers", &viewNativeSamplers);
    ImGui::NewLine();

    // 3. Statistics and the highlight overlays.
    uint32_t drawCalls = 0;
    uint32_t triangles = 0;
    uint32_t synchronizations = 0;
    for (uint32_t i = 0; i < pairCount; i++) {
        const FramebufferPair& pair = workload.fbPairs[i];
        // Compared as signed so that -1 matches no pair. In that case the address keeps the value
        // it had before.
        if (int32_t(i) == viewFramebuffer) {
            viewFramebufferAddress = viewDepthBuffer ? pair.depthAddress : pair.colorAddress;
        }
        // The last pair counts as a synchronization whether or not it is flagged, and only once if
        // it is. Of 3 pairs with only the first flagged, the result is 2.
        if (pair.rdramSync || i + 1 == pairCount) {
            synchronizations++;
        }
    }
    forEachDraw(workload, [&](uint32_t i, uint32_t j, uint32_t k, const Projection& projection, DrawCall& draw) {
        drawCalls++;
        triangles += draw.triangleCount;
        // This draw has been counted already; returning here leaves its present colour alone, so
        // no overlay covers it.
        if (callHovered && i == hoveredFramebufferPair && j == hoveredProjection && k == hoveredCall) {
            return;
        }
        // With both boxes ticked the sampler overlay wins, because the group colour is considered
        // only when this one is off.
        if (viewNativeSamplers) {
            draw.highlightColor = nativeSamplerColor(workload, draw);
        } else if (viewTransformGroups && projection.usesViewport()) {
            draw.highlightColor = transformGroupColor(workload, draw);
        } else {
            // Written even without an overlay. The hover code below only sets colours, so without
            // this reset a header's highlight would stay after the pointer has left it.
            draw.highlightColor = 0;
        }
    });

    // 4.
    ImGui::Text("Frame stats");
    ImGui::Text("Draw calls: %u", drawCalls);
    ImGui::Text("Triangles: %u", triangles);
    ImGui::Text("Framebuffer Pairs: %u", pairCount);
    ImGui::Text("RDRAM Synchronizations: %u", synchronizations);
    ImGui::NewLine();

    // 5. The camera of the last pair with a perspective projection.
    if (ImGui::Checkbox("Free Camera Enabled", &camera.enabled) && camera.enabled) {
        // Reached only in the frame in which the box is switched on, so the camera is taken from
        // the game's projection once and not on each frame.
        for (uint32_t i = 0; i < pairCount; i++) {
            const FramebufferPair& pair = workload.fbPairs[i];
            for (uint32_t j = 0; j < projectionCountOf(pair); j++) {
                if (pair.projections[j].type == ProjectionType::Perspective) {
                    takeCameraFromProjection(workload, i, j);
                    // Leaves only the loop over projections. Each pair offers its first
                    // perspective projection and a later pair replaces an earlier one: if pairs 0
                    // and 2 have one, pair 2 is taken last.
                    break;
                }
            }
        }
    }

    // 6.
    if (ImGui::CollapsingHeader("VI")) {
        drawVI(vi);
    }

    // 7.
    if (!workload.debuggerMessages.empty() && ImGui::CollapsingHeader("Warnings")) {
        for (size_t m = 0; m < workload.debuggerMessages.size(); m++) {
            const Workload::DebuggerMessage& message = workload.debuggerMessages[m];
            // Warnings may repeat the same text, and the text alone would give them the same
            // widget id. The id is popped before the click is examined, so the continue below
            // leaves the stack balanced.
            ImGui::PushID(int(m));
            const bool clicked = ImGui::Selectable(message.text.c_str());
            ImGui::PopID();
            if (!clicked) {
                continue;
            }
            // This kind names its draw directly. Kinds 0 and 1 hold a position in the load
            // operation or tile array, so the draw that owns the entry has to be searched for.
            if (message.kind == 2) {
                selectCall(message.fbPairIndex, message.projectionIndex, message.drawCallIndex);
            } else if (message.kind == 0 || message.kind == 1) {
                const bool loads = message.kind == 0;
                (loads ? selectedLoadOperation : selectedTextureTile) = int32_t(message.index);
                // The walk does not stop at a match, so if several draws share the entry the last
                // one is selected. If none covers it, the pair, projection and call selected
                // before remain.
                forEachDraw(workload, [&](uint32_t i, uint32_t j, uint32_t k, const Projection&, const DrawCall& draw) {
                    const uint64_t first = loads ? draw.loadOperationIndex : draw.tileIndex;
                    const uint64_t count = loads ? draw.loadOperationCount : draw.tileCount;
                    // A half-open range: a first index of 12 with a count of 3 covers 12, 13 and
                    // 14, and a count of 0 covers nothing. The 64-bit values keep the sum from
                    // wrapping.
                    if (message.index >= first && message.index < first + count) {
                        selectedFramebufferPair = i;
                        selectedProjection = j;
                        selectedCall = k;
                    }
                });
                // Set before the tree is drawn further down, so the chosen entry opens in this
                // same frame.
                focusRequested = true;
            }
        }
    }

    // 8.
    if (!workload.s2dCommands.empty()) {
        const bool open = ImGui::CollapsingHeader("S2D Commands");
        // Refers to the item drawn last, so it has to follow the header directly; the open state
        // is kept in a variable for that reason. It works on a closed header too and marks the
        // draws of all the commands.
        if (ImGui::IsItemHovered()) {
            for (const S2DCommandRecord& command : workload.s2dCommands) {
                highlightS2DCommand(workload, command);
            }
        }
        if (open) {
            ImGui::Indent();
            for (size_t c = 0; c < workload.s2dCommands.size(); c++) {
                const S2DCommandRecord& command = workload.s2dCommands[c];
                const std::string label = "Command #" + std::to_string(c);
                const bool commandOpen = ImGui::CollapsingHeader(label.c_str());
                if (ImGui::IsItemHovered()) {
                    highlightS2DCommand(workload, command);
                }
                if (commandOpen) {
                    // The texture section uses the same widgets for each command, so the command
                    // number keeps their ids apart.
                    ImGui::PushID(int(c));
                    textureSections.draw(command.key, TextureShift::Auto);
                    ImGui::PopID();
                }
            }
            ImGui::Unindent();
        }
    }

    // 9. The RSP state lists of the frame.
    const DrawData& data = workload.drawData;
    if (!data.fogs.empty() && ImGui::CollapsingHeader("Fog")) {
        for (size_t f = 0; f < data.fogs.size(); f++) {
            ImGui::Text("Fog #%zu: Mul %f Offset %f", f, data.fogs[f].mul, data.fogs[f].offset);
        }
    }
    if (!data.lights.empty() && ImGui::CollapsingHeader("Lights")) {
        for (size_t l = 0; l < data.lights.size(); l++) {
            const RSPLight& light = data.lights[l];
            ImGui::Text("Light #%zu: DirPos %f %f %f COL %f %f %f COLC %f %f %f KC %u KL %u KQ %u", l, light.posDir.x,
                        light.posDir.y, light.posDir.z, light.col.x, light.col.y, light.col.z, light.colc.x,
                        light.colc.y, light.colc.z, light.kc, light.kl, light.kq);
        }
    }
    if (!data.lookAts.empty() && ImGui::CollapsingHeader("LookAt")) {
        for (size_t l = 0; l < data.lookAts.size(); l++) {
            const RSPLookAt& lookAt = data.lookAts[l];
            ImGui::Text("LookAt #%zu: X %f %f %f Y %f %f %f", l, lookAt.x.x, lookAt.x.y, lookAt.x.z, lookAt.y.x,
                        lookAt.y.y, lookAt.y.z);
        }
    }
    // A command takes two words, so fewer than two means there is nothing to list. The loop
    // condition also needs the second word to exist, which leaves an unpaired last word unread.
    if (data.modifyEntries.size() >= 2 && ImGui::CollapsingHeader("Modify")) {
        // Two words per command: twice the vertex index (plus one for depth), then the raw value.
        for (size_t e = 0; e + 1 < data.modifyEntries.size(); e += 2) {
            // A word of 11 is odd and 11 >> 1 is 5, so it prints as Modify Z #5; a word of 10 is
            // Modify XY for the same vertex.
            const uint32_t where = data.modifyEntries[e];
            ImGui::Text("%s #%u: %u (Raw value)", (where & 1) != 0 ? "Modify Z" : "Modify XY", where >> 1,
                        data.modifyEntries[e + 1]);
        }
    }

    // 10. The tree of the frame's draws.
    ImGui::NewLine();
    for (uint32_t i = 0; i < pairCount; i++) {
        FramebufferPair& pair = workload.fbPairs[i];
        // Projection and call numbers start again at zero under each parent. The pushed pair,
        // projection and call indices together make each header's id unique.
        ImGui::PushID(int(i));
        if (focusRequested) {
            // While a selection is pending, the header on its path is opened and its siblings are
            // closed. The projection and call levels repeat this, so a single path through the
            // tree is left open.
            ImGui::SetNextItemOpen(i == selectedFramebufferPair);
        }
        const bool pairOpen = ImGui::CollapsingHeader(framebufferPairName(i).c_str());
        if (ImGui::IsItemHovered()) {
            highlightPair(pair);
        }
        if (pairOpen) {
            ImGui::Indent();
            ImGui::Text("Display List Address: 0x%08X", pair.displayListAddress);
            ImGui::Text("Display List Counter: %llu", (unsigned long long)pair.displayListCounter);
            ImGui::Text("Flush Reason: %s", FramebufferPair::flushReasonText(pair.flushReason));
            ImGui::Text("Color:");
            ImGui::Indent();
            ImGui::Text("Address: %u / 0x%X", pair.colorAddress, pair.colorAddress);
            ImGui::Text("Color format: %s", imageFormatName(pair.colorFmt));
            ImGui::Text("Pixel size: %s", imageSizeName(pair.colorSiz));
            ImGui::Text("Width: %u", uint32_t(pair.colorWidth));
            ImGui::Unindent();
            ImGui::Text("Depth:");
            ImGui::Indent();
            ImGui::Text("Address: %u / 0x%X", pair.depthAddress, pair.depthAddress);
            ImGui::Text("Read: %d", int(pair.depthRead));
            ImGui::Text("Write: %d", int(pair.depthWrite));
            ImGui::Unindent();
            // Raw quarter pixels. A rectangle that is still null prints its extremes, 2147483647
            // for the upper left values and -2147483648 for the lower right ones.
            ImGui::Text("Draw Color Area: %d %d %d %d", pair.drawRect.ulx, pair.drawRect.uly, pair.drawRect.lrx,
                        pair.drawRect.lry);
            ImGui::Text("Draw Depth Area: %d %d %d %d", pair.depthRect.ulx, pair.depthRect.uly, pair.depthRect.lrx,
                        pair.depthRect.lry);
            // Each label doubles as its node's id, so the two lists need different texts to open
            // separately.
            drawOperations("Framebuffer Operations(Start)", pair.startOperations);
            drawOperations("Framebuffer Operations(End)", pair.endOperations);

            for (uint32_t j = 0; j < projectionCountOf(pair); j++) {
                Projection& projection = pair.projections[j];
                ImGui::PushID(int(j));
                if (focusRequested) {
                    // Both indices are compared, since the same projection number can occur under
                    // other pairs.
                    ImGui::SetNextItemOpen(i == selectedFramebufferPair && j == selectedProjection);
                }
                const bool projectionOpen = ImGui::CollapsingHeader(projectionName(workload, i, j).c_str());
                if (ImGui::IsItemHovered()) {
                    highlightProjection(projection);
                }
                if (projectionOpen) {
                    ImGui::Indent();
                    const FixedRect& scissor = projection.rect;
                    ImGui::Text("Scissor: %d %d %d %d", scissor.ulx, scissor.uly, scissor.lrx, scissor.lry);
                    if (projection.usesViewport()) {
                        // One index serves the viewport and the three matrix arrays. Each array is
                        // tested against its own length, so a short one falls back to a default
                        // value without hiding the others.
                        const uint32_t t = projection.transformsIndex;
                        const RSPViewport viewport = t < data.viewports.size() ? data.viewports[t] : RSPViewport{};
                        ImGui::Text("Viewport Scale: %f %f %f", viewport.scale.x, viewport.scale.y, viewport.scale.z);
                        ImGui::Text("Viewport Translate: %f %f %f", viewport.translate.x, viewport.translate.y,
                                    viewport.translate.z);
                        // The area the viewport maps clip space to, in quarter pixels as the scissor.
                        const auto edge = [](float translate, float scale, float sign) {
                            // The absolute scale keeps the left edge from passing the right one
                            // when an axis is flipped. With translate 160 and scale 160 the edges
                            // are 4 * 0 = 0 and 4 * 320 = 1280, or 320 pixels. Clamping to a
                            // billion either way keeps the rounded result inside int32_t.
                            return int32_t(std::lround(std::clamp(4.0f * (translate + sign * std::fabs(scale)),
                                                                  -1.0e9f, 1.0e9f)));
                        };
                        ImGui::Text("Viewport Rect: %d %d %d %d", edge(viewport.translate.x, viewport.scale.x, -1.0f),
                                    edge(viewport.translate.y, viewport.scale.y, -1.0f),
                                    edge(viewport.translate.x, viewport.scale.x, 1.0f),
                                    edge(viewport.translate.y, viewport.scale.y, 1.0f));
                        const float4x4 none;
                        ImGui::Text("View (estimate):");
                        drawMatrix(t < data.viewTransforms.size() ? data.viewTransforms[t] : none);
                        ImGui::Text("Projection (estimate):");
                        drawMatrix(t < data.projTransforms.size() ? data.projTransforms[t] : none);
                        ImGui::Text("Merged projection (RSP):");
                        drawMatrix(t < data.viewProjTransforms.size() ? data.viewProjTransforms[t] : none);
                    }
                    for (uint32_t k = 0; k < drawCountOf(projection); k++) {
                        DrawCall& draw = projection.drawCalls[k];
                        const bool selected =
                            i == selectedFramebufferPair && j == selectedProjection && k == selectedCall;
                        ImGui::PushID(int(k));
                        if (focusRequested) {
                            ImGui::SetNextItemOpen(selected);
                        }
                        const std::string label = "Call #" + std::to_string(k);
                        const bool callOpen = ImGui::CollapsingHeader(label.c_str());
                        if (ImGui::IsItemHovered()) {
                            // Comes after the overlay pass, and after the wider highlights of the
                            // pair and projection, so the hovered colour is the one that remains.
                            draw.highlightColor = DebuggerHighlights::get().hovered;
                        }
                        // Puts the header just drawn at the top of the view. If the selection also
                        // names a load operation or tile in this draw, the details drawn next set
                        // a later scroll target, which replaces this one.
                        if (focusRequested && selected) {
                            ImGui::SetScrollHereY(0.0f);
                        }
                        if (callOpen) {
                            // The context is filled by position, so this order has to match the
                            // order of its members. It is a temporary that lasts for the call only
                            // and must not be kept by the callee.
                            drawDrawCallDetails({*this, workload, draw, projection.type, framebufferManager,
                                                 textureCache, textureSections, drawCallKey, createDrawCallPreset});
                        }
                        ImGui::PopID();
                    }
                    ImGui::Unindent();
                }
                ImGui::PopID();
            }
            ImGui::Unindent();
        }
        ImGui::PopID();
    }

    // 11.
    ImGui::EndChild();
    // Cleared only after the tree has used it. Left set, it would force the headers open and
    // closed on each frame and the user could not open another; the selected indices themselves
    // are kept.
    focusRequested = false;
}

}  // namespace Vidra
