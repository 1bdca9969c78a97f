#pragma once
// What the frame debugger's window shares with its draw-call detail view:
// the GBI names of image formats and sizes, and the view itself.

#include <cstdint>

#include "framebuffers/framebuffers.hpp"
#include "inspector_debug/debugger.hpp"
#include "textures/texture_database.hpp"

namespace Vidra {

class Workload;
class FramebufferManager;
class TextureCache;
struct DrawCallKey;

// "G_IM_FMT_RGBA" and its siblings; fmt 5 is the renderer's depth format.
const char* imageFormatName(uint32_t fmt);
// "G_IM_SIZ_4b" to "G_IM_SIZ_32b".
const char* imageSizeName(uint32_t siz);

// The texture replacement sections of one frame of the window. They share
// the refusal popups, which live in the window's own ID scope, so the window
// makes this once per frame before anything else.
struct TextureSections {
    TextureCache* textureCache = nullptr;
    // The cache and the refusal popups' identifiers, made in the window's scope.
    ReplacementContext replacement;

    // The section of one texture hash, where texture tiles and S2D commands show it.
    void draw(uint64_t hash, TextureShift newEntryShift) const;
};

// What the detail view of one draw call reads and writes.
struct DrawCallDetailContext {
    Debugger& debugger;
    const Workload& workload;
    const DrawCall& draw;
    ProjectionType projectionType = ProjectionType::None;
    const FramebufferManager& framebufferManager;
    TextureCache* textureCache = nullptr;
    const TextureSections& textureSections;
    DrawCallKey& drawCallKey;
    bool& createDrawCallPreset;
};

// Everything the renderer recorded for one draw call, drawn inside its open header.
void drawDrawCallDetails(const DrawCallDetailContext& context);

}  // namespace Vidra
