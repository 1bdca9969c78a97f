// The RDP's own primitives: fill and texture rectangles, each a draw of its
// own over the six-vertex quad template, and raw triangles decoded from
// their edge and attribute coefficients; both widen the texel bounds of the
// draw's tiles.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "gbi/interpreter/state.hpp"

namespace Vidra {

namespace {

// Appends rectangles and triangles to the position, texcoord and colour arrays of the current
// workload and grows the bounds of the framebuffer pair they draw to. Both kinds of rectangle end
// in drawRectangle, while a raw triangle is decoded into three vertices and handed to
// drawTriangles. These two select the framebuffer pair and projection first, then flush what is
// pending, and only then change the draw's extent and append vertices. They share state->drawCall
// and the top of the scissor stack. The three vertex arrays must grow by the same number of
// vertices, since a draw only counts its triangles.
constexpr uint32_t OtherModeHCopyOrFill = 1u << 21;
// The cycle type is a two-bit field at bits 20 and 21. Copy is 2 and fill is 3, so testing bit 21
// alone catches both, while copy by itself needs the whole field.
constexpr uint32_t OtherModeHCycleShift = 20;
constexpr uint32_t CycleCopy = 2;
constexpr uint32_t OtherModeHPerspective = 1u << 19;
constexpr uint32_t OtherModeLDepthUpdate = 0x20;
constexpr uint32_t RawShadeBit = 1u << 26;
constexpr uint32_t RawTextureBit = 1u << 25;
constexpr uint32_t RawDepthBit = 1u << 24;
constexpr uint32_t RawTriangleWords = 8;       // edge block, in 32-bit words
constexpr uint32_t RawCoefficientWords = 16;   // shade or texture block
[[maybe_unused]] constexpr uint32_t RawDepthWords = 4;  // depth block
constexpr float PerspectiveW = 65536000.0f;

// Corner order is upper left, upper right, lower left, lower right, upper right, lower left. The
// texcoord corners in drawRectangle have to follow the same order.
constexpr float4 RectanglePositions[6] = {{-1, 1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1},
                                          {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1}};

int32_t clampToInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Signed 32-bit wrap-around, as the RDP's fixed-point arithmetic behaves.
int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Float to int that saturates; NaN gives 0 and is reported.
int32_t saturate(float v, bool* nan = nullptr) {
    // NaN must be handled first, because it fails both comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(v)) {
        if (nan != nullptr) {
            *nan = true;
        }
        return 0;
    }
    // 2147483520 is the largest float below 2^31. Larger values do not fit into an int32_t, so
    // they saturate here instead of reaching the cast.
    if (v >= 2147483520.0f) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0f) {
        return INT32_MIN;
    }
    return int32_t(v);
}

// Texel coordinate at a pixel offset along a rectangle: ((d * step * 4 + c * 128) >> 7) / 32.
float rectangleTexel(int32_t offset, int16_t step, int16_t start) {
    // A step of 1024 is one texel per pixel and a start of 32 is one texel. Offset 10, step 1024
    // and start 64 give 40960 + 8192 = 49152, which shifts down to 384 and yields texel 12.
    const int32_t fixed = wrap32(int64_t(offset) * step * 4 + int64_t(start) * 128);
    return float(fixed >> 7) / 32.0f;
}

uint32_t rawWord(const DisplayList* command, uint32_t index) {
    uint32_t value;
    // The index counts 32-bit words from the start of the command and runs on into the coefficient
    // words behind it. memcpy reads them without breaking aliasing rules.
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(command) + 4 * index, sizeof(value));
    return value;
}

// A signed 16.16 number split into an integer half and a fraction half.
float splitFixed(uint32_t integerWord, uint32_t fractionWord, bool highHalf) {
    // The halves are joined as unsigned bits and only then read as signed, so the fraction counts
    // upwards from the integer part. 0x0001 and 0x8000 give 1.5, and 0xFFFF and 0x8000 give -0.5.
    const uint32_t i = highHalf ? (integerWord >> 16) : (integerWord & 0xFFFF);
    const uint32_t f = highHalf ? (fractionWord >> 16) : (fractionWord & 0xFFFF);
    return float(int32_t((i << 16) | f)) / 65536.0f;
}

// The eight values of a shade or texture block: value, Dx, De, Dy for the
// four halves (R, G, B, A or S, T, W and an unused one).
struct CoefficientBlock {
    // The Dy halves are not kept. A vertex is reached with de along the major edge and dx across
    // from it.
    float value[4], dx[4], de[4];
};

CoefficientBlock readBlock(const DisplayList* command, uint32_t at) {
    CoefficientBlock b;
    // Two values share a word, the even one in the high half. Fractions lie 4 words after their
    // integer parts, so for k = 2 the value comes from the high halves of words 1 and 5.
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t word = k / 2;
        const bool high = (k % 2) == 0;
        b.value[k] = splitFixed(rawWord(command, at + word), rawWord(command, at + 4 + word), high);
        b.dx[k] = splitFixed(rawWord(command, at + 2 + word), rawWord(command, at + 6 + word), high);
        b.de[k] = splitFixed(rawWord(command, at + 8 + word), rawWord(command, at + 12 + word), high);
    }
    return b;
}

}  // namespace

void RDP::extendTileCoordinateBounds(float s, float t) {
    const DrawCall& draw = state->drawCall;
    // Without tiles in the draw there are no bounds to widen.
    if (draw.tileCount == 0) {
        return;
    }
    std::vector<DrawCallTile>& tiles = state->currentWorkload().drawData.tileReferences;
    // The minimum drops the fraction and the maximum rounds up, so a coordinate of 3.25 widens the
    // bounds to cover 3 through 4.
    const int32_t s0 = saturate(std::trunc(s)), t0 = saturate(std::trunc(t));
    const int32_t s1 = saturate(std::ceil(s)), t1 = saturate(std::ceil(t));
    // The second condition stops the loop at the end of tileReferences if the draw's tile range
    // reaches past it.
    for (uint32_t i = 0; i < draw.tileCount && size_t(draw.tileIndex) + i < tiles.size(); i++) {
        DrawCallTile& tile = tiles[draw.tileIndex + i];
        tile.minS = std::min(tile.minS, s0);
        tile.minT = std::min(tile.minT, t0);
        tile.maxS = std::max(tile.maxS, s1);
        tile.maxT = std::max(tile.maxT, t1);
    }
}

void RDP::fillRectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    fillRectangleWithOrigin(ulx, uly, lrx, lry, rectOrigin);
}

void RDP::fillRectangleWithOrigin(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const RDPOrigin& origin) {
    // Equal edges pass, because copy and fill mode can still widen them to a pixel. In the other
    // modes drawRectangle drops such a rectangle as empty.
    if (lrx < ulx || lry < uly) {
        return;
    }
    if (otherMode.high & OtherModeHCopyOrFill) {
        // In copy and fill mode the lower right pixel belongs to the rectangle. In quarter pixels,
        // edges of 40 and 40 become 40 and 43 and so cover pixel 10.
        lrx |= 3;
        lry |= 3;
    }
    drawRectangle(ulx, uly, lrx, lry, 0, 0, 0, 0, false, origin);
}

void RDP::textureRectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                           int16_t dsdx, int16_t dtdy, bool flip) {
    textureRectangleWithOrigin(ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip, rectOrigin);
}

void RDP::textureRectangleWithOrigin(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s,
                                     int16_t t, int16_t dsdx, int16_t dtdy, bool flip, const RDPOrigin& origin) {
    DrawCall& draw = state->drawCall;
    // The texture attribute is marked only if a setting really changes, so repeated rectangles
    // with the same tile do not mark it again.
    if (draw.textureOn != 1 || draw.textureTile != tile || draw.textureLevels != 1) {
        draw.textureOn = 1;
        draw.textureTile = tile;
        draw.textureLevels = 1;
        state->markAttribute(DrawAttribute::Texture);
    }
    if (((otherMode.high >> OtherModeHCycleShift) & 3) == CycleCopy) {
        lrx |= 3;
        lry |= 3;
        // In copy mode the step is given for four pixels at a time. A dsdx of 4096 becomes 1024,
        // one texel per pixel.
        dsdx = int16_t(dsdx >> 2);
    }
    drawRectangle(ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, origin);
}

void RDP::drawRectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx,
                        int16_t dtdy, bool flip, const RDPOrigin& origin) {
    if (otherMode.high & OtherModeHCopyOrFill) {
        // Counterpart to the | 3 of the callers: the upper left edge moves down to the start of
        // its pixel, so 42 becomes 40.
        ulx &= ~3;
        uly &= ~3;
    }
    // Shifts an edge by a fraction of the colour image width, in quarter pixels. For a width of
    // 320 and an origin of 512 the shift is 320 * 512 / 256 = 640, or 160 pixels. From
    // RDPOrigin::None upwards there is no shift.
    auto adj = [&](uint16_t o) -> int64_t {
        return o >= RDPOrigin::None ? 0 : int64_t(uint32_t(colorImage.width) * o / 256);
    };
    // The sums are formed in 64 bits and then clamped, so large offsets saturate instead of
    // overflowing.
    const FixedRect R{clampToInt32(int64_t(ulx) + origin.offsetUlx + adj(origin.left)),
                      clampToInt32(int64_t(uly) + origin.offsetUly),
                      clampToInt32(int64_t(lrx) + origin.offsetLrx + adj(origin.right)),
                      clampToInt32(int64_t(lry) + origin.offsetLry)};
    // An empty rectangle leaves before anything is flushed or added, so it has no effect on the
    // workload.
    if (!(R.ulx < R.lrx && R.uly < R.lry)) {
        return;
    }

    updateFramebufferPair();
    // The flush is unconditional, so that every rectangle becomes a draw of its own. drawTriangles
    // flushes this way only when the projection changes.
    state->flush();
    Workload& workload = state->currentWorkload();
    FramebufferPair& pair = workload.fbPairs[workload.currentFramebufferPairIndex()];
    if (!pair.lastProjectionMatches(0, ProjectionType::Rectangle)) {
        pair.addProjection(0, ProjectionType::Rectangle);
    }
    const FixedRect& S = scissorStack[scissorDepth];
    // A null scissor leaves the pair's bounds alone, but the rectangle is still appended below.
    if (!S.isNull()) {
        pair.scissorRect.merge(S);
        const FixedRect C = S.intersection(R);
        if (!C.isNull()) {
            pair.drawRect.merge(C);
            if (otherMode.low & OtherModeLDepthUpdate) {
                pair.depthRect.merge(C);
            }
        }
    }
    const bool pending = state->flushIfPending();
    DrawCall& draw = state->drawCall;
    draw.minWorldIndex = 0;
    draw.maxWorldIndex = 0;
    // The rectangle's fields are set after the flush, so the previous draw is finished with its
    // own values, and before updateDrawCall runs.
    draw.rect = R;
    draw.dsdx = dsdx;
    draw.dtdy = dtdy;
    draw.rectLeftOrigin = origin.left;
    draw.rectRightOrigin = origin.right;
    if (pending) {
        state->updateDrawCall();
    }

    DrawData& data = workload.drawData;
    for (const float4& p : RectanglePositions) {
        data.rdpTrianglePositions.insert(data.rdpTrianglePositions.end(), {p.x, p.y, p.z, p.w});
    }
    // Six vertices with four zero channels each, to keep the colours in step with the positions.
    data.rdpTriangleColors.insert(data.rdpTriangleColors.end(), 24, 0.0f);

    const int32_t w = R.width(true, true);
    const int32_t h = R.height(true, true);
    // With flip, S runs down the height and T across the width, so the two extents change places.
    const int32_t es = flip ? h : w;
    const int32_t et = flip ? w : h;
    // If the top edge lies between two lines, T moves on by one full step, whatever the fraction
    // is. A dtdy of 1024 gives 1024 >> 5 = 32, or one texel.
    const float tOff = (R.uly & 3) != 0 ? float(int32_t(dtdy) >> 5) / 32.0f : 0.0f;
    const float s0 = float(s) / 32.0f;
    const float t0 = float(t) / 32.0f + tOff;
    const float s1 = rectangleTexel(es, dsdx, s);
    const float t1 = rectangleTexel(et, dtdy, t) + tOff;
    const float2 corners[6] = {{s0, t0}, flip ? float2{s0, t1} : float2{s1, t0}, flip ? float2{s1, t0} : float2{s0, t1},
                               {s1, t1}, flip ? float2{s0, t1} : float2{s1, t0}, flip ? float2{s1, t0} : float2{s0, t1}};
    for (const float2& c : corners) {
        data.rdpTriangleTexcoords.insert(data.rdpTriangleTexcoords.end(), {c.x, c.y});
    }
    draw.triangleCount += 2;

    if (draw.tileCount == 0) {
        return;
    }
    float2 a{s0, t0}, b{s1, t1};
    // Only the visible part should widen the tile bounds, so a partly clipped rectangle gets its
    // texels recomputed at the clipped corners.
    if (!S.isNull() && !S.fullyContains(R)) {
        const FixedRect C = S.intersection(R);
        if (C.isNull()) {
            return;
        }
        // Distances are measured from the unclipped rectangle, because s and t belong to its upper
        // left corner.
        const int32_t dx0 = C.left(true) - R.left(true), dy0 = C.top(true) - R.top(true);
        const int32_t dx1 = C.right(true) - R.left(true), dy1 = C.bottom(true) - R.top(true);
        auto corner = [&](int32_t dx, int32_t dy) {
            const int32_t alongS = flip ? dy : dx;
            const int32_t alongT = flip ? dx : dy;
            return float2{rectangleTexel(alongS, dsdx, s), rectangleTexel(alongT, dtdy, t) + tOff};
        };
        a = corner(dx0, dy0);
        b = corner(dx1, dy1);
    }
    // Both corners are passed in, because a negative step makes the second one the minimum.
    extendTileCoordinateBounds(a.x, a.y);
    extendTileCoordinateBounds(b.x, b.y);
}

void RDP::drawRawTriangle(const DisplayList* command, uint32_t) {
    // Cleared before the check, so a rejected command leaves the list empty.
    triangleCommands.clear();
    const uint32_t p0 = rawWord(command, 0);
    // These bits identify a raw triangle. The three bits below them say whether shade, texture and
    // depth blocks follow.
    if (((p0 >> 27) & 7) != 1) {
        return;
    }
    triangleCommands.push_back(command);
    if (trianglePositions.size() < 3) {
        trianglePositions.resize(3);
        triangleColors.resize(3);
        triangleTexcoords.resize(3);
    }
    const uint32_t p1 = rawWord(command, 1);
    const float YL = float(int16_t(p0 & 0xFFFF)) / 4.0f;
    const float YM = float(int16_t(p1 >> 16)) / 4.0f;
    const float YH = float(int16_t(p1 & 0xFFFF)) / 4.0f;
    const float XL = float(int32_t(rawWord(command, 2))) / 65536.0f;
    const float XH = float(int32_t(rawWord(command, 4))) / 65536.0f;
    const float DxHDy = float(int32_t(rawWord(command, 5))) / 65536.0f;
    // The edge and attribute values apply at the whole line at or above YH, so distances down the
    // triangle are measured from there. A YH of 10.25 gives y0 = 10 and a first distance of 0.25.
    const float y0 = std::floor(YH);
    auto xH = [&](float y) { return XH + DxHDy * (y - y0); };
    // The order is that of the vertices below: top, bottom, middle.
    const float dy[3] = {YH - y0, YL - y0, YM - y0};
    // Horizontal distance from the major edge to the middle vertex at line YM. It is negative when
    // that vertex lies to the left.
    const float dxL = XL - xH(YM);
    float4* positions = trianglePositions.data();
    float4* colors = triangleColors.data();
    float2* texcoords = triangleTexcoords.data();
    // The top and bottom vertices lie on the major edge. The middle one is where the lower minor
    // edge starts, so the slopes of the minor edges are not needed.
    positions[0] = {xH(YH), YH, 0.0f, 1.0f};
    positions[1] = {xH(YL), YL, 0.0f, 1.0f};
    positions[2] = {XL, YM, 0.0f, 1.0f};

    auto interpolate = [&](const CoefficientBlock& b, uint32_t k, uint32_t vertex) {
        float v = b.value[k] + b.de[k] * dy[vertex];
        // Vertices 0 and 1 are reached along the major edge alone. Only the middle vertex needs
        // the step across with dx.
        if (vertex == 2) {
            v += b.dx[k] * dxL;
        }
        return v;
    };
    // Absent blocks take up no room, so the offset moves on only for those present. With shade and
    // texture both there, they start at words 8 and 24 and depth at word 40.
    uint32_t at = RawTriangleWords;
    if (p0 & RawShadeBit) {
        const CoefficientBlock shade = readBlock(command, at);
        for (uint32_t v = 0; v < 3; v++) {
            colors[v] = {interpolate(shade, 0, v) / 255.0f, interpolate(shade, 1, v) / 255.0f,
                         interpolate(shade, 2, v) / 255.0f, interpolate(shade, 3, v) / 255.0f};
        }
        at += RawCoefficientWords;
    } else {
        colors[0] = colors[1] = colors[2] = float4{};
    }
    if (p0 & RawTextureBit) {
        const CoefficientBlock texture = readBlock(command, at);
        const bool perspective = (otherMode.high & OtherModeHPerspective) != 0;
        for (uint32_t v = 0; v < 3; v++) {
            const float sv = interpolate(texture, 0, v);
            const float tv = interpolate(texture, 1, v);
            if (perspective) {
                const float q = interpolate(texture, 2, v);
                // W is replaced only in perspective mode, where the texcoords are divided by the
                // same interpolated q. Otherwise it stays at 1.
                positions[v].w = PerspectiveW / q;
                texcoords[v] = {sv / q * 1024.0f, tv / q * 1024.0f};
            } else {
                texcoords[v] = {sv * 1024.0f / 16384.0f, tv * 1024.0f / 16384.0f};
            }
        }
        at += RawCoefficientWords;
    } else {
        texcoords[0] = texcoords[1] = texcoords[2] = float2{};
    }
    if (p0 & RawDepthBit) {
        // Dividing by 2^31 maps the signed 32-bit range to -1 up to 1, so 0x40000000 becomes 0.5.
        constexpr float DepthScale = 1.0f / 2147483648.0f;
        const float Z = float(int32_t(rawWord(command, at))) * DepthScale;
        const float DxZ = float(int32_t(rawWord(command, at + 1))) * DepthScale;
        const float DeZ = float(int32_t(rawWord(command, at + 2))) * DepthScale;
        for (uint32_t v = 0; v < 3; v++) {
            positions[v].z = Z + DeZ * dy[v] + (v == 2 ? DxZ * dxL : 0.0f);
        }
    }
    // The tile comes from bits 16 to 18 and the highest level from bits 19 to 21. drawTriangles
    // adds one to turn that level into a count.
    drawTriangles(1, positions, texcoords, colors, uint8_t((p0 >> 16) & 7), uint8_t((p0 >> 19) & 7));
}

void RDP::drawTriangles(uint32_t count, const float4* positions, const float2* texcoords, const float4* colors,
                        uint8_t tile, uint8_t level) {
    DrawCall& draw = state->drawCall;
    const uint8_t levels = uint8_t(level + 1);
    if (draw.textureOn != 1 || draw.textureTile != tile || draw.textureLevels != levels) {
        draw.textureOn = 1;
        draw.textureTile = tile;
        draw.textureLevels = levels;
        state->markAttribute(DrawAttribute::Texture);
    }
    updateFramebufferPair();
    Workload& workload = state->currentWorkload();
    // A flush is needed only if the last projection was of another kind, so consecutive triangles
    // can share a draw.
    if (!workload.fbPairs[workload.currentFramebufferPairIndex()].lastProjectionMatches(0, ProjectionType::Triangle)) {
        state->flush();
        workload.fbPairs[workload.currentFramebufferPairIndex()].addProjection(0, ProjectionType::Triangle);
    }
    const bool pending = state->flushIfPending();
    draw.minWorldIndex = 0;
    draw.maxWorldIndex = 0;
    if (pending) {
        state->updateDrawCall();
    }

    DrawData& data = workload.drawData;
    const uint32_t vertexCount = 3 * count;
    for (uint32_t i = 0; i < vertexCount; i++) {
        data.rdpTrianglePositions.insert(data.rdpTrianglePositions.end(),
                                         {positions[i].x, positions[i].y, positions[i].z, positions[i].w});
        data.rdpTriangleTexcoords.insert(data.rdpTriangleTexcoords.end(), {texcoords[i].x, texcoords[i].y});
        data.rdpTriangleColors.insert(data.rdpTriangleColors.end(),
                                      {colors[i].x, colors[i].y, colors[i].z, colors[i].w});
    }
    draw.triangleCount += count;

    const FixedRect& S = scissorStack[scissorDepth];
    // The triangles are already appended here. A null scissor only keeps them from widening the
    // pair's bounds.
    if (S.isNull()) {
        return;
    }
    FramebufferPair& pair = workload.fbPairs[workload.currentFramebufferPairIndex()];
    pair.scissorRect.merge(S);
    FixedRect B;
    bool nan = false;
    for (uint32_t i = 0; i < vertexCount; i++) {
        // Bounds are in quarter pixels, with the right and bottom edges rounded up to whole
        // pixels. An x of 10.3 gives 41 on the left and 4 * 11 = 44 on the right.
        B.ulx = std::min(B.ulx, saturate(4.0f * positions[i].x, &nan));
        B.uly = std::min(B.uly, saturate(4.0f * positions[i].y, &nan));
        B.lrx = std::max(B.lrx, saturate(4.0f * std::ceil(positions[i].x), &nan));
        B.lry = std::max(B.lry, saturate(4.0f * std::ceil(positions[i].y), &nan));
    }
    // saturate turns NaN into 0, which would pull the bounds to the origin, so they are dropped as
    // a whole. The scissor has been merged by then.
    if (nan) {
        return;
    }
    const FixedRect C = S.intersection(B);
    if (!C.isNull()) {
        pair.drawRect.merge(C);
        if (otherMode.low & OtherModeLDepthUpdate) {
            pair.depthRect.merge(C);
        }
    }
}

}  // namespace Vidra
