// Draw-call presets, their matching and their JSON forms.

#include "presets/draw_call_presets.hpp"

#include <algorithm>

#include <imgui.h>
#include <xxhash.h>

namespace Vidra {

namespace {

using nlohmann::json;

// A missing key gives the fallback, but a present key of the wrong type, null included, throws the
// library's type error. So does a read from a source that is not an object.
template <typename T>
T readOr(const json& source, const char* key, T fallback) {
    return source.value(key, fallback);
}

// containsHashes(A, B) for A.containsHashes(B).
bool hashesContained(const uint64_t (&a)[DrawCallKey::HashCount], const uint64_t (&b)[DrawCallKey::HashCount]) {
    for (uint64_t hash : a) {
        // A zero on this side is an unused slot and is skipped; in b the first zero ends the
        // search.
        if (hash == 0) {
            continue;
        }
        bool found = false;
        for (uint64_t other : b) {
            if (other == 0) {
                break;
            }
            if (other == hash) {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

}  // namespace

DrawCallKey::DrawCallKey(const DrawCall& draw, std::span<const DrawCallTile> drawTextures) {
    combineL = uint32_t(draw.colorCombiner);
    // The cast keeps the low half and the shift the high half: 0x1122334455667788 gives combineL
    // 0x55667788 and combineH 0x11223344.
    combineH = uint32_t(draw.colorCombiner >> 32);
    otherModeL = draw.otherModeL;
    otherModeH = draw.otherModeH;
    geometryMode = draw.geometryMode;
    // A draw has one texture per tile, eight at most; a count beyond that or
    // beyond the list is bad data, not more hashes.
    const size_t first = draw.tileIndex;
    // Comparing before subtracting keeps the unsigned result from wrapping: index 5 into 3 tiles
    // gives 0, not a huge count. With index 7, 10 tiles and a tile count of 8, three tiles are
    // read.
    const size_t available = first < drawTextures.size() ? drawTextures.size() - first : 0;
    const size_t count = std::min<size_t>({draw.tileCount, HashCount, available});
    for (size_t i = 0; i < count; i++) {
        const DrawCallTile& texture = drawTextures[first + i];
        // Slot i belongs to the draw's tile i, so a tile without a usable hash leaves its slot
        // zero and later hashes do not move up.
        if (!texture.fromFramebuffer && texture.textureHash != 0) {
            tmemHashes[i] = texture.textureHash;
        }
    }
}

bool DrawCallKey::containsHashes(const DrawCallKey& other) const {
    return hashesContained(tmemHashes, other.tmemHashes);
}

uint64_t DrawCallKey::hash() const {
    // Eight 8-byte hashes and six 4-byte fields fill the 88 bytes without padding, so equal keys
    // give equal hashes. findMaterials relies on this to recognise a key.
    return XXH3_64bits(this, RecordSize);
}

void to_json(json& target, const DrawCallKey& key) {
    target = json::object();
    json hashes = json::array();
    for (uint64_t hash : key.tmemHashes) {
        hashes.push_back(hash);
    }
    target["tmemHashes"] = std::move(hashes);
    target["combineL"] = key.combineL;
    target["combineH"] = key.combineH;
    target["otherModeL"] = key.otherModeL;
    target["otherModeH"] = key.otherModeH;
    target["geometryMode"] = key.geometryMode;
}

void from_json(const json& source, DrawCallKey& key) {
    if (source.contains("textureHashes")) {
        // Hashes stored under this name are not taken over. All-ones slots stand in for them, so
        // with the texture test on the key fits only draws whose non-zero hashes are themselves
        // all ones.
        std::fill(std::begin(key.tmemHashes), std::end(key.tmemHashes), ~uint64_t(0));
    } else {
        const std::vector<uint64_t> hashes = readOr(source, "tmemHashes", std::vector<uint64_t>());
        for (size_t i = 0; i < DrawCallKey::HashCount; i++) {
            // A short list is padded with zeros, and entries after the eighth are ignored.
            key.tmemHashes[i] = i < hashes.size() ? hashes[i] : 0;
        }
    }
    if (source.contains("combine")) {
        const uint64_t combine = source.at("combine").get<uint64_t>();
        key.combineL = uint32_t(combine);
        key.combineH = uint32_t(combine >> 32);
    } else {
        key.combineL = readOr<uint32_t>(source, "combineL", 0);
        key.combineH = readOr<uint32_t>(source, "combineH", 0);
    }
    key.otherModeL = readOr<uint32_t>(source, "otherModeL", 0);
    key.otherModeH = readOr<uint32_t>(source, "otherModeH", 0);
    key.geometryMode = readOr<uint32_t>(source, "geometryMode", 0);
}

void to_json(json& target, const DrawCallMask& mask) {
    target = json::object();
    target["otherModeL"] = mask.otherModeL;
    target["otherModeH"] = mask.otherModeH;
    target["geometryMode"] = mask.geometryMode;
    target["attribute"] = mask.attribute;
}

void from_json(const json& source, DrawCallMask& mask) {
    mask.otherModeL = readOr<uint32_t>(source, "otherModeL", 0);
    mask.otherModeH = readOr<uint32_t>(source, "otherModeH", 0);
    mask.geometryMode = readOr<uint32_t>(source, "geometryMode", 0);
    mask.attribute = readOr<uint64_t>(source, "attribute", 0);
}

bool PresetDrawCall::matches(const DrawCallKey& k) const {
    const uint64_t tests = mask.attribute;
    // Containment both ways compares the hashes as sets, whatever their order or repeats: {A, B}
    // fits {B, A}, while {A} against {A, B} fails in the second direction.
    if ((tests & DrawCallMask::TextureTest) != 0 && !(key.containsHashes(k) && k.containsHashes(key))) {
        return false;
    }
    if ((tests & DrawCallMask::CombineTest) != 0 && k.combineL != key.combineL && k.combineH != key.combineH) {
        return false;
    }
    // XOR leaves the differing bits and the mask keeps those that count. Values 0x0C and 0x04
    // differ in 0x08: a mask of 0x03 lets the draw through, a mask of 0x08 rejects it.
    if ((tests & DrawCallMask::OtherModeTest) != 0 &&
        (((k.otherModeL ^ key.otherModeL) & mask.otherModeL) != 0 ||
         ((k.otherModeH ^ key.otherModeH) & mask.otherModeH) != 0)) {
        return false;
    }
    if ((tests & DrawCallMask::GeometryModeTest) != 0 &&
        ((k.geometryMode ^ key.geometryMode) & mask.geometryMode) != 0) {
        return false;
    }
    return true;
}

bool PresetDrawCall::readFromJson(const json& source) {
    PresetBase::readFromJson(source);
    if (!source.contains("filter")) {
        // Without "mask" the default mask has no test bit set, so matches() accepts every draw.
        const auto keyIt = source.find("key");
        key = keyIt == source.end() ? DrawCallKey() : keyIt->get<DrawCallKey>();
        const auto maskIt = source.find("mask");
        mask = maskIt == source.end() ? DrawCallMask() : maskIt->get<DrawCallMask>();
    } else {
        const json& filter = source.at("filter");
        // The same reader serves both forms, since it also accepts "textureHashes" and "combine".
        // This form has no bit masks of its own, so full masks make each enabled test compare
        // whole words.
        key = filter.get<DrawCallKey>();
        mask.otherModeL = 0xFFFFFFFFu;
        mask.otherModeH = 0xFFFFFFFFu;
        mask.geometryMode = 0xFFFFFFFFu;
        // The 32-bit value is sign-extended to 64 bits: 0x00000180 stays as it is and turns on the
        // combine and texture tests, while 0x80000180 becomes 0xFFFFFFFF80000180.
        mask.attribute = uint64_t(int64_t(int32_t(readOr<uint32_t>(filter, "enabledAttributes", 0))));
    }
    materialPresetName = readOr(source, "materialPresetName", std::string());
    return true;
}

bool PresetDrawCall::writeToJson(json& target) {
    PresetBase::writeToJson(target);
    // Only the "key" and "mask" form is written, so a preset read from "filter" is saved in the
    // newer form.
    target["key"] = key;
    target["mask"] = mask;
    target["materialPresetName"] = materialPresetName;
    return true;
}

std::span<const DrawCallLibrary::MaterialEntry> DrawCallLibrary::findMaterials(
    const DrawCallKey& key, const std::map<std::string, PresetMaterial>& materialPresets) {
    const uint64_t h = key.hash();
    auto seen = seenKeys.find(h);
    if (seen == seenKeys.end()) {
        // The run starts at the current end of materialsByKey. Nothing else may append there until
        // the loop ends, or the run would no longer be contiguous.
        KeyEntries entries{uint32_t(materialsByKey.size()), 0};
        for (const auto& [presetName, preset] : presets) {
            if (!preset.enabled || !preset.matches(key)) {
                continue;
            }
            const auto material = materialPresets.find(preset.materialPresetName);
            if (material == materialPresets.end()) {
                continue;
            }
            // Presets that share a material share one copy. If the first two matches both name the
            // same new material, materials grows by one and both entries carry its index.
            auto [index, added] = materialIndexByName.try_emplace(preset.materialPresetName, uint32_t(materials.size()));
            if (added) {
                materials.push_back(material->second);
            }
            materialsByKey.emplace_back(h, index->second);
            entries.count++;
        }
        // An empty run is recorded too, so a draw that matches nothing does not walk the presets
        // again.
        seen = seenKeys.emplace(h, entries).first;
    }
    return std::span<const MaterialEntry>(materialsByKey).subspan(seen->second.first, seen->second.count);
}

void DrawCallLibraryEditor::openWithKey(const DrawCallKey& key) {
    preset.key = key;
    preset.mask.otherModeL = 0xFFFFFFFFu;
    preset.mask.otherModeH = 0xFFFFFFFFu;
    preset.mask.geometryMode = 0xFFFFFFFFu;
    preset.mask.attribute = ~uint64_t(0);
    open = true;
    // Only inside a GUI frame; the window comes forward when it is next drawn otherwise.
    if (ImGui::GetCurrentContext() != nullptr) {
        // ImGui finds windows by name, so WindowName must stay the same text as the windowName
        // buffer that drawWindow() passes to Begin.
        ImGui::SetWindowCollapsed(WindowName, false);
        ImGui::SetWindowFocus(WindowName);
    }
}

void DrawCallLibraryEditor::drawWindow() {
    if (!open) {
        return;
    }
    // Shows what a new preset would test for; naming, listing and saving
    // presets have no window yet.
    if (ImGui::Begin(windowName, &open)) {
        const DrawCallKey& key = preset.key;
        const DrawCallMask& mask = preset.mask;
        ImGui::Text("Key");
        ImGui::Indent();
        for (size_t i = 0; i < DrawCallKey::HashCount; i++) {
            // uint64_t is not the same type on every platform; the cast makes the argument fit
            // %llX.
            ImGui::Text("TMEM Hash #%zu: 0x%016llX", i, (unsigned long long)key.tmemHashes[i]);
        }
        ImGui::Text("Combine: 0x%08X 0x%08X", key.combineL, key.combineH);
        ImGui::Text("Other Mode: 0x%08X 0x%08X", key.otherModeL, key.otherModeH);
        ImGui::Text("Geometry Mode: 0x%08X", key.geometryMode);
        ImGui::Unindent();
        ImGui::Text("Mask");
        ImGui::Indent();
        ImGui::Text("Other Mode: 0x%08X 0x%08X", mask.otherModeL, mask.otherModeH);
        ImGui::Text("Geometry Mode: 0x%08X", mask.geometryMode);
        ImGui::Text("Attribute: 0x%016llX", (unsigned long long)mask.attribute);
        ImGui::Unindent();
    }
    // ImGui requires End after each Begin, even when Begin returned false for a collapsed window.
    ImGui::End();
}

}  // namespace Vidra
