// The frame debugger's view of one draw call: its vertices, texture loads and
// tiles, combiner, other modes, geometry mode and colours, with the actions
// that start a draw-call preset and dump TMEM or the draw's shader.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <imgui.h>

#include "app/core/paths.hpp"
#include "app/frame/workload.hpp"
#include "gbi/interpreter/debugger_window.hpp"
#include "gbi/interpreter/state.hpp"
#include "gbi/vi.hpp"
#include "inspector_debug/combiner_text.hpp"
#include "presets/draw_call_presets.hpp"
#include "shaders/raster_shader.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace {

// Fills in the expanded body of one draw call, following the index ranges stored in the draw into
// the arrays the whole workload shares. drawDrawCallDetails runs its numbered sections in order
// and passes most of them to a helper of the unnamed namespace. The helpers keep nothing between
// frames: what to open or scroll to comes from the Debugger, and a preset request goes back
// through references in the context. Ranges recorded in a draw are not taken at their word, so
// loops stop at the end of the array and at() supplies a default element. The dump buttons do
// their work at once, inside the click, and finish in writeDump.
constexpr uint32_t CycleTypeShift = 20;
// Values of the two-bit cycle type once it is shifted down: a high word of 0x00200000 gives
// 0x00200000 >> 20 = 2, which is CycleCopy.
constexpr uint32_t CycleOne = 0;
constexpr uint32_t CycleTwo = 1;
constexpr uint32_t CycleCopy = 2;
constexpr uint32_t CycleFill = 3;
// Bits 12 and 13 of the high word, tested in place without shifting, so the values compared
// against are 0x2000 and 0x3000 rather than 2 and 3.
constexpr uint32_t TextureFilterMask = 0x3000;
// A bit position for bit(), not a mask like the constant above.
constexpr uint32_t ForceBlenderBit = 14;

// n has to stay below 32, because shifting a 32-bit value by its full width is undefined.
uint32_t bit(uint32_t value, uint32_t n) { return (value >> n) & 1; }
// The result is below 1 << count, which is why a two-bit field can index a four-entry name table
// with no range test. field(0x00300000, 20, 2) shifts down to 3 and masks with 3, giving 3. A
// count of 32 would make the mask's own shift undefined.
uint32_t field(uint32_t value, uint32_t first, uint32_t count) { return (value >> first) & ((1u << count) - 1); }

// Reads an element by value, or a value-initialised T when the index is past the end, so a short
// array shows up as default values instead of stopping the window. The index is 64 bits wide so
// that callers can multiply a vertex number by its component count without wrapping.
template <typename T>
T at(const std::vector<T>& values, uint64_t index) {
    return index < values.size() ? values[index] : T{};
}

// Writes the bytes under a temporary name beside the target and moves them
// into place, so a failed dump never leaves half a file under the chosen name.
void writeDump(const std::filesystem::path& path, const void* data, size_t size) {
    // Appending with += adds characters without a path separator, so dump.bin becomes dump.bin.tmp
    // in the same directory. Staying in one directory lets the later rename replace the target
    // without crossing file systems.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    // O_TRUNC discards what an interrupted earlier dump may have left under the temporary name,
    // and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fprintf(stderr, "[vidra] Could not write %s: %s\n", path.c_str(), strerror(errno));
        return;
    }
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    int error = 0;
    // A write may accept fewer bytes than asked. With 10000 bytes and a first result of 4096, the
    // next pass starts at byte 4096 and asks for the remaining 5904. A size of zero skips the loop
    // and produces an empty file.
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        // A signal arrived before anything was written, so the same range is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A result of zero sets no errno, so it is reported as EIO; treating it as progress would
        // repeat the same request forever.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        written += size_t(n);
    }
    // The data is flushed before the rename, so the chosen name does not come to stand for
    // contents that have not reached storage.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    // The descriptor is closed on the failure paths too, but an error from close is kept only if
    // nothing failed earlier, so the message names the first cause.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    // The rename replaces an existing target in one step, and it runs only after write, fsync and
    // close have all succeeded. Until then an older dump under that name stays as it was.
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    // The cause was saved in error because unlink may overwrite errno before the message is
    // printed.
    if (error != 0) {
        ::unlink(temporary.c_str());
        fprintf(stderr, "[vidra] Could not write %s: %s\n", path.c_str(), strerror(error));
    }
}

// The mode is a pair of flags, 1 for mirror and 2 for clamp, so 3 carries both names. Any larger
// value returns null, which drawAddressing takes as the sign to print the number instead.
const char* addressingName(uint32_t mode) {
    switch (mode) {
    case 0: return "G_TX_WRAP";
    case 1: return "G_TX_MIRROR";
    case 2: return "G_TX_CLAMP";
    case 3: return "G_TX_MIRROR | G_TX_CLAMP";
    default: return nullptr;
    }
}

void drawAddressing(const char* axis, uint32_t mode) {
    if (const char* name = addressingName(mode)) {
        ImGui::Text("Addressing %s: %s", axis, name);
    } else {
        ImGui::Text("Addressing %s: Unknown (%d)", axis, int(mode));
    }
}

// Shows the raw value and the same value with its two fractional bits applied: 130 prints as 130
// (32.50).
void drawCorner(const char* name, uint32_t value) { ImGui::Text("%s %u (%0.2f)", name, value, float(value) / 4.0f); }

// The addressing, mask, shift, corner, format and size lines of a tile.
void drawTileLines(const TileDescriptor& tile) {
    drawAddressing("S", tile.cms);
    drawAddressing("T", tile.cmt);
    // printf-style arguments are not converted to match the format, so each field is cast to the
    // type %u expects whatever its own type is. The corners need no cast here, as drawCorner's
    // parameter converts them.
    ImGui::Text("Mask S %u", uint32_t(tile.masks));
    ImGui::Text("Mask T %u", uint32_t(tile.maskt));
    ImGui::Text("Shift S %u", uint32_t(tile.shifts));
    ImGui::Text("Shift T %u", uint32_t(tile.shiftt));
    drawCorner("Upper left S", tile.uls);
    drawCorner("Upper left T", tile.ult);
    drawCorner("Lower right S", tile.lrs);
    drawCorner("Lower right T", tile.lrt);
    ImGui::Text("Format: %s", imageFormatName(tile.fmt));
    ImGui::Text("Size: %s", imageSizeName(tile.siz));
    ImGui::Text("Line %u", uint32_t(tile.line));
    ImGui::Text("TMEM %u", uint32_t(tile.tmem));
    ImGui::Text("Palette %u", uint32_t(tile.palette));
}

// Opens the tree forced by a selection while one is pending; scrolls the selected one up.
bool selectableTree(const Debugger& debugger, const char* id, const std::string& label, bool selected) {
    if (debugger.focusRequested) {
        // This setting applies only to the next item, so it has to stand directly before the
        // TreeNode call. It also closes the trees that are not selected, which leaves one open per
        // list.
        ImGui::SetNextItemOpen(selected);
    }
    // The fixed id keeps the open state independent of the label text. Since the id repeats for
    // each entry, the caller must push a distinct one first, and must call TreePop when the result
    // is true.
    const bool open = ImGui::TreeNode(id, "%s", label.c_str());
    // The scroll target is the position just after the node's own line, before its contents.
    // drawWindow clears focusRequested when it ends, so this happens in one frame and the user can
    // scroll freely afterwards.
    if (open && debugger.focusRequested && selected) {
        ImGui::SetScrollHereY(0.0f);
    }
    return open;
}

void drawLoadOperation(const LoadOperation& load) {
    ImGui::Text("Texture");
    ImGui::Indent();
    ImGui::Text("Address: 0x%08X", load.texture.address);
    ImGui::Text("Format: %s", imageFormatName(load.texture.fmt));
    ImGui::Text("Size: %s", imageSizeName(load.texture.siz));
    ImGui::Text("Width: %u", uint32_t(load.texture.width));
    ImGui::Unindent();
    ImGui::Text("Tile");
    ImGui::Indent();
    drawTileLines(load.tile);
    ImGui::Unindent();
    ImGui::Text("Operation");
    ImGui::Indent();
    // The texture and tile parts above are common to the load types; from here the type decides
    // how the recorded coordinates are to be read.
    switch (load.type) {
    case LoadOperationType::Tile:
    case LoadOperationType::TLUT:
        ImGui::Text("Type: %s", load.type == LoadOperationType::Tile ? "Tile" : "TLUT");
        ImGui::Text("Tile #%u", uint32_t(load.tileIndex));
        drawCorner("Upper left S", load.uls);
        drawCorner("Upper left T", load.ult);
        drawCorner("Lower right S", load.lrs);
        drawCorner("Lower right T", load.lrt);
        break;
    case LoadOperationType::Block:
        ImGui::Text("Type: Block");
        ImGui::Text("Tile #%u", uint32_t(load.tileIndex));
        drawCorner("Upper left S", load.uls);
        drawCorner("Upper left T", load.ult);
        drawCorner("Lower right S", load.lrs);
        // A block load holds its DXT value where the other loads hold the lower right T corner, so
        // it is printed as a plain integer and not divided by four.
        ImGui::Text("DXT %u", uint32_t(load.lrt));
        break;
    default:
        ImGui::Text("Type: Unknown");
        break;
    }
    ImGui::Unindent();
}

// Resolves the hash to an index and the index to an entry before opening the file dialog, so a
// texture the cache cannot supply ends the action without asking for a name.
void dumpTMEM(TextureCache* textureCache, uint64_t hash, uint64_t frame) {
    uint32_t index = 0;
    // The null test comes first and stops the evaluation there, so the lookup is not reached
    // without a cache.
    if (textureCache == nullptr || !textureCache->touchTextureIndex(hash, frame, &index)) {
        return;
    }
    const CachedTexture* texture = textureCache->textureAt(index);
    if (texture == nullptr) {
        return;
    }
    const std::filesystem::path path = FileDialog::saveFile({{"BIN Files", "bin"}});
    if (!path.empty()) {
        writeDump(path, texture->bytes.data(), texture->bytes.size());
    }
}

void drawTextureTile(const DrawCallDetailContext& c, const DrawCallTile& tile, uint32_t number) {
    drawTileLines(tile.tile);
    ImGui::Text("Sample Width %u", uint32_t(tile.sampleWidth));
    ImGui::Text("Sample Height %u", uint32_t(tile.sampleHeight));
    // A range whose minimum exceeds its maximum on either axis holds no coordinates, so both lines
    // are left out rather than printing, say, 5 to 3.
    if (tile.maxS >= tile.minS && tile.maxT >= tile.minT) {
        ImGui::Text("Min Texcoord: %d %d", tile.minS, tile.minT);
        ImGui::Text("Max Texcoord: %d %d", tile.maxS, tile.maxT);
    }
    if (tile.fromFramebuffer) {
        // A tile that samples a framebuffer carries its tile copy's id in place of a hash.
        const auto found = c.framebufferManager.tileCopies.find(tile.textureHash);
        if (found != c.framebufferManager.tileCopies.end()) {
            const TileCopy& copy = found->second;
            // The id shown in the label may change from frame to frame while the widget id stays
            // the same, so the node keeps its open state.
            if (ImGui::TreeNode("##tileCopy", "Tile Copy ID %llu", (unsigned long long)copy.id)) {
                ImGui::Text("Address %u / 0x%X", copy.address, copy.address);
                ImGui::Text("Left %u", copy.left);
                ImGui::Text("Top %u", copy.top);
                ImGui::Text("Width %u", copy.width);
                ImGui::Text("Height %u", copy.height);
                ImGui::TreePop();
            }
        }
    } else {
        // Copy mode does not filter, so the filter bits count only in the other cycle types. A
        // high word of 0x2000 has a filter and cycle type 0 and gives Auto; 0x202000 has the same
        // filter but cycle type 2 and gives None.
        const bool filtered = (c.draw.otherModeH & TextureFilterMask) != 0 &&
                              field(c.draw.otherModeH, CycleTypeShift, 2) != CycleCopy;
        c.textureSections.draw(tile.textureHash, filtered ? TextureShift::Auto : TextureShift::None);
    }
    ImGui::PushID(int(number));
    if (ImGui::Button("Dump TMEM")) {
        dumpTMEM(c.textureCache, tile.textureHash, c.workload.frameCounter);
    }
    ImGui::PopID();
}

void drawVertices(const DrawCallDetailContext& c) {
    const DrawData& d = c.workload.drawData;
    const DrawCall& draw = c.draw;
    const uint64_t start = draw.faceIndicesStart;
    // Tested before subtracting, because these are unsigned: a start beyond the end would
    // otherwise wrap to a huge count.
    const uint64_t available = start < d.faceIndices.size() ? d.faceIndices.size() - start : 0;
    // Three indices per triangle, multiplied in 64 bits and cut to what the array holds. With 4
    // triangles, a start of 30 and 36 indices, 6 remain, so 6 lines are printed instead of 12.
    const uint64_t count = std::min<uint64_t>(3ull * draw.triangleCount, available);
    ImGui::Text("Face Indices Start: %u", draw.faceIndicesStart);
    if (ImGui::TreeNode("Vertex contents")) {
        for (uint64_t i = 0; i < count; i++) {
            // The loop bound covers this read, but v comes from recorded data and may exceed any
            // of the per-vertex arrays, hence at() for the reads that follow.
            const uint32_t v = d.faceIndices[start + i];
            const float4 tf = at(d.transformedPositions, v);
            const float4 scr = at(d.screenPositions, v);
            // The vertex arrays are flat, with 3 position, 2 texture coordinate and 4 colour
            // components per vertex. Vertex 5 therefore reads positions 15 to 17, texture
            // coordinates 10 and 11 and colours 20 to 23.
            ImGui::Text("#%u: INDEX %u POS %d %d %d TC %0.2f %0.2f NORM/COL %u %u %u %u VIEWPROJ %u WORLD %u FOG %u "
                        "LIGHT %u/%u LOOKAT %u POS_TF %0.2f %0.2f %0.2f %0.2f POS_SCR %0.2f %0.2f %0.4f",
                        uint32_t(i), v, int(at(d.vertexPositions, 3ull * v)), int(at(d.vertexPositions, 3ull * v + 1)),
                        int(at(d.vertexPositions, 3ull * v + 2)), at(d.vertexTexcoords, 2ull * v),
                        at(d.vertexTexcoords, 2ull * v + 1), uint32_t(at(d.vertexColors, 4ull * v)),
                        uint32_t(at(d.vertexColors, 4ull * v + 1)), uint32_t(at(d.vertexColors, 4ull * v + 2)),
                        uint32_t(at(d.vertexColors, 4ull * v + 3)), uint32_t(at(d.viewProjIndices, v)),
                        uint32_t(at(d.worldIndices, v)), uint32_t(at(d.fogIndices, v)),
                        uint32_t(at(d.lightIndices, v)), uint32_t(at(d.lightCounts, v)),
                        uint32_t(at(d.lookAtIndices, v)), tf.x, tf.y, tf.z, tf.w, scr.x, scr.y, scr.z);
        }
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("##modelMatrices", "Min/Max model matrix: %u/%u", uint32_t(draw.minWorldIndex),
                        uint32_t(draw.maxWorldIndex))) {
        auto matrix = [&](const char* which, uint32_t index) {
            ImGui::Text("%s matrix segmented address: 0x%08X", which, at(d.worldSegmentedAddresses, index));
            ImGui::Text("%s matrix physical address: 0x%08X", which, at(d.worldPhysicalAddresses, index));
            ImGui::Text("%s matrix group:", which);
            // The group is found in two steps, from world matrix index to group index and from
            // there to the group. The second step has its own range test and falls back to a
            // default MatrixGroup.
            const uint32_t groupIndex = at(d.worldTransformGroups, index);
            const MatrixGroup group = groupIndex < d.transformGroups.size() ? d.transformGroups[groupIndex] : MatrixGroup{};
            ImGui::Text("%u (POS %u ROT %u SCA %u ORDER %u)", group.id, uint32_t(group.translationMode),
                        uint32_t(group.rotationMode), uint32_t(group.scaleMode), uint32_t(group.orderMode));
            ImGui::Text("%s matrix:", which);
            const float4x4 m = at(d.worldTransforms, index);
            for (const auto& row : m.m) {
                ImGui::Text("%f %f %f %f", row[0], row[1], row[2], row[3]);
            }
        };
        matrix("Min", draw.minWorldIndex);
        matrix("Max", draw.maxWorldIndex);
        ImGui::TreePop();
    }
}

void drawRawTriangles(const DrawCallDetailContext& c) {
    const DrawData& d = c.workload.drawData;
    // These vertices are stored in triangle order without an index list, four floats to a
    // position, so the number of vertices is the array length divided by four.
    const uint64_t vertices = d.rdpTrianglePositions.size() / 4;
    const uint64_t start = c.draw.rawIndicesStart;
    // The start is counted in vertices, as is the room left after it. A start at or past the end
    // gives zero and an empty tree.
    const uint64_t count = std::min<uint64_t>(3ull * c.draw.triangleCount, start < vertices ? vertices - start : 0);
    if (!ImGui::TreeNode("Triangle contents")) {
        return;
    }
    for (uint64_t i = 0; i < count; i++) {
        const uint64_t r = start + i;
        // Position and colour take four floats per vertex and texture coordinates two: vertex 7
        // reads entries 28 to 31 and 14 to 15.
        ImGui::Text("#%u: POS %0.3f %0.3f %0.3f %0.3f TC %0.3f %0.3f COL %0.3f %0.3f %0.3f %0.3f", uint32_t(i),
                    at(d.rdpTrianglePositions, 4 * r), at(d.rdpTrianglePositions, 4 * r + 1),
                    at(d.rdpTrianglePositions, 4 * r + 2), at(d.rdpTrianglePositions, 4 * r + 3),
                    at(d.rdpTriangleTexcoords, 2 * r), at(d.rdpTriangleTexcoords, 2 * r + 1),
                    at(d.rdpTriangleColors, 4 * r), at(d.rdpTriangleColors, 4 * r + 1),
                    at(d.rdpTriangleColors, 4 * r + 2), at(d.rdpTriangleColors, 4 * r + 3));
    }
    ImGui::TreePop();
}

void drawOtherModeLow(const DrawCall& draw) {
    const uint32_t L = draw.otherModeL;
    // The cycle type sits in the high word, but the blender lines below need it to tell how many
    // cycles are in use.
    const uint32_t cycleType = field(draw.otherModeH, CycleTypeShift, 2);
    static const char* const alphaCompare[] = {"G_AC_NONE", "G_AC_THRESHOLD", "UNKNOWN", "G_AC_DITHER"};
    static const char* const coverage[] = {"CVG_DST_CLAMP", "CVG_DST_WRAP", "CVG_DST_FULL", "CVG_DST_SAVE"};
    static const char* const zModes[] = {"ZMODE_OPA", "ZMODE_INTER", "ZMODE_XLU", "ZMODE_DEC"};
    ImGui::Text("Alpha compare: %s", alphaCompare[field(L, 0, 2)]);
    ImGui::Text("Coverage destination: %s", coverage[field(L, 8, 2)]);
    ImGui::Text("Coverage multiply alpha: %d", int(bit(L, 12)));
    ImGui::Text("Alpha coverage select: %d", int(bit(L, 13)));
    ImGui::Text("Color on coverage: %d", int(bit(L, 7)));
    ImGui::Text("Anti-aliasing enabled: %d", int(bit(L, 3)));
    ImGui::Text("Z source: %s", bit(L, 2) != 0 ? "G_ZS_PRIM" : "G_ZS_PIXEL");
    ImGui::Text("Z compare: %d", int(bit(L, 4)));
    ImGui::Text("Z update: %d", int(bit(L, 5)));
    ImGui::Text("Z mode: %s", zModes[field(L, 10, 2)]);
    const bool force = bit(L, ForceBlenderBit) != 0;
    ImGui::Text("Force blender: %d", int(force));

    const int used = cycleType == CycleTwo ? 2 : cycleType == CycleOne ? 1 : 0;
    const bool copyOrFill = cycleType == CycleCopy || cycleType == CycleFill;
    // Without force blend the last cycle in use is not computed: two-cycle mode gives 1 and
    // one-cycle mode gives 0. Copy and fill use no cycles and are singled out so that the
    // subtraction does not yield -1. With force blend the count is simply the cycles used.
    const int computed = force ? used : copyOrFill ? 0 : used - 1;
    ImGui::Text("Blender cycles used: %d", used);
    ImGui::Text("Blender cycles computed: %d", computed);
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const BlenderAnalysis analysis = analyzeBlender((uint64_t(draw.otherModeH) << 32) | L);
    ImGui::Text("Blender simple emulation: %d", int(analysis.standard));
    if (!analysis.standard) {
        ImGui::Text("Blender approximation: %d", int(analysis.fastPath));
    }

    // P and M choose from the same colour table, while A and B have a table each because their
    // selector values mean different things.
    static const char* const colors[] = {"CC_OR_BLENDER", "FRAMEBUFFER_COLOR", "BLEND_COLOR", "FOG_COLOR"};
    static const char* const alphas[] = {"CC_ALPHA", "FOG_ALPHA", "SHADE_ALPHA", "ZERO"};
    static const char* const inverse[] = {"ONE_MINUS_A", "FRAMEBUFFER_ALPHA", "ONE", "ZERO"};
    for (int cycle = 0; cycle < 2; cycle++) {
        // Each selector of the first cycle lies two bits above that of the second: P at bits 30
        // and 28, A at 26 and 24, M at 22 and 20, B at 18 and 16.
        const uint32_t shift = cycle == 0 ? 2 : 0;
        const char* P = colors[field(L, 28 + shift, 2)];
        const char* A = alphas[field(L, 24 + shift, 2)];
        const char* M = colors[field(L, 20 + shift, 2)];
        const char* B = inverse[field(L, 16 + shift, 2)];
        ImGui::Text("Cycle #%d:", cycle);
        ImGui::Indent();
        ImGui::Text("P: %s", P);
        ImGui::Text("M: %s", M);
        ImGui::Text("A: %s", A);
        ImGui::Text("B: %s", B);
        std::string equation = std::string("Color = (") + P + " * " + A + " + " + M + " * " + B + ")";
        // Only the last computed cycle shows the division by the sum of its weights. With computed
        // at 2 that is cycle 1, with 1 it is cycle 0, and with 0 neither line gets a divisor.
        if (cycle + 1 == computed) {
            equation += std::string(" / (") + A + " + " + B + ")";
        }
        ImGui::Text("%s", equation.c_str());
        if (!analysis.standard) {
            const bool passThrough = cycle == 0 ? analysis.passThrough0 : analysis.passThrough1;
            const bool overflow = cycle == 0 ? analysis.nonStandardWeights0 : analysis.nonStandardWeights1;
            const bool memory = cycle == 0 ? analysis.readsMemory0 : analysis.readsMemory1;
            ImGui::Text("Passthrough: %d", int(passThrough));
            ImGui::Text("Numerator can overflow: %d", int(overflow));
            ImGui::Text("Uses framebuffer color: %d", int(memory));
        }
        ImGui::Unindent();
    }
}

void drawOtherModeHigh(uint32_t H) {
    static const char* const cycles[] = {"G_CYC_1CYCLE", "G_CYC_2CYCLE", "G_CYC_COPY", "G_CYC_FILL"};
    static const char* const details[] = {"G_TD_CLAMP", "G_TD_SHARPEN", "G_TD_DETAIL", "G_TD_SHARPEN | G_TD_DETAIL"};
    static const char* const alphaDither[] = {"G_AD_PATTERN", "G_AD_NOTPATTERN", "G_AD_NOISE", "G_AD_DISABLE"};
    static const char* const rgbDither[] = {"G_CD_MAGICSQ", "G_CD_BAYER", "G_CD_NOISE", "G_CD_DISABLE"};
    ImGui::Text("Cycle type: %s", cycles[field(H, CycleTypeShift, 2)]);
    // Compared in place, so the one combination without a name, 0x1000, ends up as Unknown.
    const uint32_t filter = H & TextureFilterMask;
    ImGui::Text("Texture filtering: %s", filter == 0        ? "G_TF_POINT"
                                         : filter == 0x2000 ? "G_TF_BILERP"
                                         : filter == 0x3000 ? "G_TF_AVERAGE"
                                                            : "Unknown");
    ImGui::Text("Texture detail: %s", details[field(H, 17, 2)]);
    // Bits 14 and 15, also left in place. 0x4000 alone has no name and prints as Unknown.
    const uint32_t lut = H & 0xC000;
    ImGui::Text("Texture LUT: %s", lut == 0 ? "G_TT_NONE" : lut == 0x8000 ? "G_TT_RGBA16" : lut == 0xC000 ? "G_TT_IA16" : "Unknown");
    ImGui::Text("Alpha Dither: %s", alphaDither[field(H, 4, 2)]);
    ImGui::Text("RGB Dither: %s", rgbDither[field(H, 6, 2)]);
    ImGui::Text("Combiner key: %s", bit(H, 8) != 0 ? "G_CK_KEY" : "G_CK_NONE");
    ImGui::Text("Texture LOD: %s", bit(H, 16) != 0 ? "G_TL_LOD" : "G_TL_TILE");
    ImGui::Text("Texture perspective: %s", bit(H, 19) != 0 ? "G_TP_PERSP" : "G_TP_NONE");
}

void drawColors(const DrawCall& draw) {
    auto color = [](const char* name, const float4& c) { ImGui::Text("%s: %f %f %f %f", name, c.x, c.y, c.z, c.w); };
    color("Prim color", draw.primColor);
    ImGui::Text("Prim LOD (Frac/Min): %f %f", draw.primLOD.x, draw.primLOD.y);
    ImGui::Text("Prim depth (Z/DZ): %f %f", draw.primDepth.x, draw.primDepth.y);
    color("Env color", draw.envColor);
    color("Fog color", draw.fogColor);
    // The fill colour is kept as a packed 32-bit word and is unpacked here to print in the same
    // form as the other colours.
    color("Fill color", rgba32ToFloat4(draw.fillColor));
    color("Blend color", draw.blendColor);
    ImGui::Text("Convert K: %d %d %d %d %d %d", draw.convertK[0], draw.convertK[1], draw.convertK[2], draw.convertK[3],
                draw.convertK[4], draw.convertK[5]);
    ImGui::Text("Key center: %f %f %f", draw.keyCenter.x, draw.keyCenter.y, draw.keyCenter.z);
    ImGui::Text("Key scale: %f %f %f", draw.keyScale.x, draw.keyScale.y, draw.keyScale.z);
    // Raw quarter pixels, unlike the rectangle line in drawDrawCallDetails, which adds the value
    // in pixels: 1280 here is pixel 320.
    ImGui::Text("Scissor: %d %d %d %d", draw.scissor.ulx, draw.scissor.uly, draw.scissor.lrx, draw.scissor.lry);
    ImGui::Text("Scissor Mode: %u", uint32_t(draw.scissorMode));
}

void dumpShader(const DrawCall& draw, bool pixel) {
    // One call generates both stages, so the text not asked for is made as well and dropped. It is
    // generated at the click from the draw's shader description.
    const auto [vertexText, pixelText] = RasterShader::generateHLSL(draw.shaderDescription);
    const std::filesystem::path path = FileDialog::saveFile({{"HLSL", "hlsl"}});
    if (path.empty()) {
        return;
    }
    const std::string& text = pixel ? pixelText : vertexText;
    writeDump(path, text.data(), text.size());
}

}  // namespace

// Supplies the replacement context held by this object, so callers give only the hash and the
// shift meant for a new entry.
void TextureSections::draw(uint64_t hash, TextureShift newEntryShift) const {
    Debugger::drawReplacementPopup(replacement, hash, newEntryShift);
}

void drawDrawCallDetails(const DrawCallDetailContext& c) {
    const DrawCall& draw = c.draw;
    const DrawData& data = c.workload.drawData;
    ImGui::Indent();

    // 1.
    if (ImGui::Button("Create draw call mod")) {
        // The context is const, but these members refer to variables of drawWindow's caller.
        // drawWindow clears the flag each time it starts, so a click is reported for one frame,
        // with the key that belongs to it.
        c.drawCallKey = DrawCallKey(draw, data.tileReferences);
        c.createDrawCallPreset = true;
    }

    // 2.
    const DrawAttributeSet changed(draw.changedAttributes.bits);
    if (changed.any()) {
        ImGui::Text("Draw Attributes Changed");
        ImGui::Indent();
        // The bound is inclusive, so 28 attribute numbers are tested; one above 27 would not be
        // listed.
        for (uint32_t a = 0; a <= 27; a++) {
            if (changed.test(DrawAttribute(a))) {
                ImGui::Text("%s", drawAttributeName(DrawAttribute(a)).c_str());
            }
        }
        ImGui::Unindent();
    }

    // 3.
    if (c.projectionType == ProjectionType::Rectangle) {
        ImGui::NewLine();
        const FixedRect& r = draw.rect;
        ImGui::Text("Rect: %d %d %d %d (%0.2f %0.2f %0.2f %0.2f)", r.ulx, r.uly, r.lrx, r.lry, float(r.ulx) / 4.0f,
                    float(r.uly) / 4.0f, float(r.lrx) / 4.0f, float(r.lry) / 4.0f);
        // The steps have ten fractional bits, so 512 reads as 0.500000. A step of -1024 would
        // print as 4294966272 beside its float of -1.000000.
        ImGui::Text("Dsdx: %u (%0.6f)", uint32_t(int32_t(draw.dsdx)), float(draw.dsdx) / 1024.0f);
        ImGui::Text("Dtdy: %u (%0.6f)", uint32_t(int32_t(draw.dtdy)), float(draw.dtdy) / 1024.0f);
    }

    // 4.
    ImGui::NewLine();
    ImGui::Text("Triangle count: %u", draw.triangleCount);

    // 5.
    if (c.projectionType == ProjectionType::Perspective || c.projectionType == ProjectionType::Orthographic) {
        // These two projection types draw through face indices into the shared vertex arrays. The
        // others, rectangles included, store their vertices already expanded, which is why the two
        // helpers count and read differently.
        drawVertices(c);
    } else {
        drawRawTriangles(c);
    }

    // 6.
    for (uint32_t n = 0; n < draw.loadOperationCount; n++) {
        // Added in 64 bits so that a large start cannot wrap round to a valid index. The index
        // only grows, so the loop can stop at the first one past the end.
        const uint64_t index = uint64_t(draw.loadOperationIndex) + n;
        if (index >= data.loadOperations.size()) {
            break;
        }
        ImGui::PushID(int(n));
        // The selection is a position in the workload's whole array, not within this draw, so the
        // absolute index is compared. Using signed 64-bit values keeps a negative selection from
        // matching an entry.
        const bool selected = int64_t(index) == int64_t(c.debugger.selectedLoadOperation);
        if (selectableTree(c.debugger, "##load", "Load operation #" + std::to_string(n) + ":", selected)) {
            drawLoadOperation(data.loadOperations[index]);
            ImGui::TreePop();
        }
        ImGui::PopID();
    }

    // 7.
    for (uint32_t n = 0; n < draw.tileCount; n++) {
        const uint64_t index = uint64_t(draw.tileIndex) + n;
        if (index >= data.tileReferences.size()) {
            break;
        }
        // Keeps the repeated tree id, and the widgets inside it, distinct from those of the draw's
        // other tiles.
        ImGui::PushID(int(n));
        const bool selected = int64_t(index) == int64_t(c.debugger.selectedTextureTile);
        if (selectableTree(c.debugger, "##tile", "Texture tile #" + std::to_string(n) + ":", selected)) {
            drawTextureTile(c, data.tileReferences[index], n);
            ImGui::TreePop();
        }
        ImGui::PopID();
    }

    // 8.
    const uint32_t combine[2] = {uint32_t(draw.colorCombiner), uint32_t(draw.colorCombiner >> 32)};
    // The 64-bit combiner is shown as its low word and then its high word: 0x0000000200000001
    // reads as 1 2. Both cycles are listed below whatever the cycle type is.
    if (ImGui::TreeNode("##combine", "Combine: %u %u", combine[0], combine[1])) {
        for (uint32_t cycle = 0; cycle < 2; cycle++) {
            ImGui::Text("Cycle #%u:", cycle);
            ImGui::Indent();
            ImGui::Text("Color: %s", colorCombinerText(combine, cycle).c_str());
            ImGui::Text("Alpha: %s", alphaCombinerText(combine, cycle).c_str());
            ImGui::Unindent();
        }
        ImGui::TreePop();
    }

    // 9.
    if (ImGui::TreeNode("##otherModeLow", "Other mode low: %u", draw.otherModeL)) {
        drawOtherModeLow(draw);
        ImGui::TreePop();
    }

    // 10.
    if (ImGui::TreeNode("##otherModeHigh", "Other mode high: %u", draw.otherModeH)) {
        drawOtherModeHigh(draw.otherModeH);
        ImGui::TreePop();
    }

    // 11.
    if (ImGui::TreeNode("##geometryMode", "Geometry mode: %u", draw.geometryMode)) {
        const uint32_t G = draw.geometryMode;
        ImGui::Text("Lighting: %d", int(bit(G, 17)));
        ImGui::Text("Point lighting: %d", int(bit(G, 22)));
        ImGui::Text("Texture gen: %d", int(bit(G, 18)));
        ImGui::Text("Texture gen linear: %d", int(bit(G, 19)));
        ImGui::Text("Fog: %d", int(bit(G, 16)));
        // The cull and smooth shading masks come from the draw, while the other flags use fixed
        // positions. The cull bits are printed where they stand in the word, so the number is not
        // limited to 0 to 3.
        ImGui::Text("Cull flags: %u", G & draw.cullBothMask);
        ImGui::Text("Shading: %u", bit(G, 2));
        ImGui::Text("Shading smooth: %u", uint32_t((G & draw.shadingSmoothMask) != 0));
        ImGui::TreePop();
    }

    // 12.
    drawColors(draw);

    // 13.
    if (ImGui::Button("Dump Pixel Shader")) {
        dumpShader(draw, true);
    }
    if (ImGui::Button("Dump Vertex Shader")) {
        dumpShader(draw, false);
    }

    ImGui::Unindent();
}

}  // namespace Vidra
