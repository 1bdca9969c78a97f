#pragma once
// Draw-call presets: what a draw looks like to the RDP, which parts of that
// count, and the library that finds the material presets a draw receives.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "gbi/draw_records.hpp"
#include "presets/material_presets.hpp"
#include "presets/preset_base.hpp"

namespace Vidra {

// What a draw looks like. Hashed as its 88-byte little-endian record.
struct DrawCallKey {
    static constexpr size_t HashCount = 8;
    static constexpr size_t TmemHashesOffset = 0;
    static constexpr size_t CombineLOffset = 64;
    static constexpr size_t CombineHOffset = 68;
    static constexpr size_t OtherModeLOffset = 72;
    static constexpr size_t OtherModeHOffset = 76;
    static constexpr size_t GeometryModeOffset = 80;
    static constexpr size_t RecordSize = 88;

    uint64_t tmemHashes[HashCount] = {};
    uint32_t combineL = 0;
    uint32_t combineH = 0;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    uint32_t reserved = 0;  // zero: part of the hashed record

    DrawCallKey() = default;
    // drawTextures is the workload's texture list the draw's tile index
    // points into. A tile that samples a framebuffer holds no hash.
    DrawCallKey(const DrawCall& draw, std::span<const DrawCallTile> drawTextures);

    // Every non-zero hash of this key occurs in other's hashes before other's first zero.
    bool containsHashes(const DrawCallKey& other) const;
    // XXH3-64, seed 0, of the record.
    uint64_t hash() const;

    friend bool operator==(const DrawCallKey&, const DrawCallKey&) = default;
};
static_assert(sizeof(DrawCallKey) == DrawCallKey::RecordSize);
static_assert(offsetof(DrawCallKey, tmemHashes) == DrawCallKey::TmemHashesOffset);
static_assert(offsetof(DrawCallKey, combineL) == DrawCallKey::CombineLOffset);
static_assert(offsetof(DrawCallKey, combineH) == DrawCallKey::CombineHOffset);
static_assert(offsetof(DrawCallKey, otherModeL) == DrawCallKey::OtherModeLOffset);
static_assert(offsetof(DrawCallKey, otherModeH) == DrawCallKey::OtherModeHOffset);
static_assert(offsetof(DrawCallKey, geometryMode) == DrawCallKey::GeometryModeOffset);

// Which bits and which tests of a key count.
struct DrawCallMask {
    // Bits of attribute that choose a test (the draw attributes of the same numbers).
    static constexpr uint64_t CombineTest = 1ull << 7;
    static constexpr uint64_t TextureTest = 1ull << 8;
    static constexpr uint64_t OtherModeTest = 1ull << 9;
    static constexpr uint64_t GeometryModeTest = 1ull << 11;

    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    uint64_t attribute = 0;

    friend bool operator==(const DrawCallMask&, const DrawCallMask&) = default;
};

void to_json(nlohmann::json& target, const DrawCallKey& key);
void from_json(const nlohmann::json& source, DrawCallKey& key);
void to_json(nlohmann::json& target, const DrawCallMask& mask);
void from_json(const nlohmann::json& source, DrawCallMask& mask);

// Picks out draws and names the material preset they receive.
class PresetDrawCall : public PresetBase {
public:
    DrawCallKey key;
    DrawCallMask mask;
    std::string materialPresetName;

    bool matches(const DrawCallKey& drawKey) const;
    // Also reads the older "filter" form.
    bool readFromJson(const nlohmann::json& source) override;
    bool writeToJson(nlohmann::json& target) override;
};

// The draw-call presets and what matching has learnt from them. The caches
// are never cleared: a key's result and a material's copy, once made, stay
// for the life of the library.
class DrawCallLibrary {
public:
    // (key hash, index into materials).
    using MaterialEntry = std::pair<uint64_t, uint32_t>;

    std::map<std::string, PresetDrawCall> presets;
    std::vector<PresetMaterial> materials;
    std::unordered_map<std::string, uint32_t> materialIndexByName;
    // The entries of each matched key lie together, in the order the presets
    // matched; seenKeys gives each matched key's run (possibly empty).
    std::vector<MaterialEntry> materialsByKey;
    struct KeyEntries {
        uint32_t first = 0;
        uint32_t count = 0;
    };
    std::unordered_map<uint64_t, KeyEntries> seenKeys;

    // The materials for a draw, to be applied in order (the last preset in
    // name order wins). A key seen before costs one hash and one look-up and
    // allocates nothing. The entries stay valid until the next call.
    std::span<const MaterialEntry> findMaterials(const DrawCallKey& key,
                                                 const std::map<std::string, PresetMaterial>& materialPresets);
};

// What the draw-call library window edits.
class DrawCallLibraryEditor {
public:
    static constexpr const char* WindowName = "Draw call library";
    char newPresetNameLabel[32] = "New preset name";
    char deletePresetLabel[32] = "Delete preset";
    char windowName[32] = "Draw call library";
    char nameBuffer[257] = {};
    PresetDrawCall preset = [] {
        PresetDrawCall p;
        p.enabled = true;
        return p;
    }();
    bool open = false;

    // A preset of the given draw, with every test on and full masks; brings
    // the window forward when a GUI frame is being built.
    void openWithKey(const DrawCallKey& key);
    // While open, the window "Draw call library" showing the edited key and
    // mask; closing the window clears the open flag. Inside a GUI frame only.
    void drawWindow();
};

}  // namespace Vidra
