// The replacement section of a texture hash: the hash with "Replace" and
// "Copy hash", the popups that explain a refused replacement, and the
// replacing pack's path, shift and operation.

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>

#include <imgui.h>
#include <imgui_internal.h>

#include "inspector_debug/debugger.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace fs = std::filesystem;

namespace {

// The texture filter field is bits 12 and 13; any value other than zero counts as filtering.
constexpr uint32_t OtherModeHTextureFilterMask = 0x3000;
constexpr uint32_t OtherModeHCycleTypeShift = 20;
constexpr uint32_t CycleTypeCopy = 2;
// Databases from hash version 4 down cannot take entries of today's hashes.
constexpr uint32_t LastOutdatedHashVersion = 4;

// The popup string is both the modal's title and the name its ID is hashed from, so it must match
// the name used in inCurrentScope.
struct Refusal {
    const char* popup;
    const char* text;
    const char* button;
};

const Refusal Refusals[] = {
    {ReplacementContext::ErrorPopup,
     "The texture must be relative to the current texture pack's directory.", "Close##replaceError"},
    {ReplacementContext::OutdatedPopup,
     "The texture database must be upgraded before being able to do manual replacements (use the texture hasher "
     "tool).",
     "Close##replaceOutdated"},
    {ReplacementContext::DirectoryOnlyPopup,
     "Textures can only be replaced when loading a texture pack as a single directory.",
     "Close##replaceDirectoryOnly"},
};

// What the section shows of the pack that replaces a hash.
struct ReplacementView {
    // A copy rather than a reference, so the view stays valid after the table mutex is released.
    std::string relativePath;
    TextureShift shift = TextureShift::Auto;
    TextureOperation operation = TextureOperation::Auto;
};

// The record of the most recently loaded pack that knows the hash, when it
// names a replacement file.
std::optional<ReplacementView> findReplacementView(TextureCache& cache, uint64_t hash, bool* editable) {
    // Held until the return value has been built, since the path is copied out of the table. It is
    // free again when the caller draws the combos, whose setters change the cache.
    std::lock_guard<std::mutex> lock(cache.tableMutex);
    const TexturePacks& packs = cache.textureTable.packs;
    *editable = packs.editable;
    // Counts down without wrapping the unsigned index: three maps are visited as 2, 1, 0, and an
    // empty list not at all.
    for (size_t i = packs.resolvedMaps.size(); i-- > 0;) {
        auto it = packs.resolvedMaps[i].find(hash);
        if (it == packs.resolvedMaps[i].end()) {
            continue;
        }
        // The newest pack that knows the hash decides. An empty path ends the search instead of
        // falling back to an older pack.
        if (it->second.relativePath.empty()) {
            return std::nullopt;
        }
        return ReplacementView{it->second.relativePath, it->second.databaseShift, it->second.databaseOperation};
    }
    return std::nullopt;
}

}  // namespace

// Must be called inside a window, at the ID level where the popups are to live. It records their
// IDs there, so they can later be opened from below a deeper PushID.
ReplacementContext ReplacementContext::inCurrentScope(TextureCache* textureCache) {
    ReplacementContext context;
    context.textureCache = textureCache;
    // The top of the ID stack is the seed of the three GetID calls below. drawReplacementPopup
    // pushes it again, so that the popup names hash to the same IDs.
    context.popupScope = ImGui::GetCurrentWindow()->IDStack.back();
    context.directoryOnlyPopupId = ImGui::GetID(DirectoryOnlyPopup);
    context.outdatedPopupId = ImGui::GetID(OutdatedPopup);
    context.errorPopupId = ImGui::GetID(ErrorPopup);
    context.chooseFile = [](const std::vector<FileDialogFilter>& filters) { return FileDialog::openFile(filters); };
    return context;
}

// A value of 0x2000 has a filter bit and cycle type 0, which gives Auto; 0x202000 has cycle type
// 2, copy, which gives None.
TextureShift Debugger::tileNewEntryShift(uint32_t otherModeH) {
    const bool filtered = (otherModeH & OtherModeHTextureFilterMask) != 0;
    const bool copy = ((otherModeH >> OtherModeHCycleTypeShift) & 3) == CycleTypeCopy;
    return filtered && !copy ? TextureShift::Auto : TextureShift::None;
}

// For the pack /packs/a, the file /packs/a/tex/b.png gives tex/b.png, while /packs/b/c.png would
// be ../b/c.png and gives an empty string. A failure to resolve either path gives an empty string
// as well.
std::string Debugger::packRelativePath(const fs::path& packDirectory, const fs::path& chosen) {
    std::error_code error;
    const fs::path base = fs::weakly_canonical(packDirectory, error);
    if (error) {
        return {};
    }
    const fs::path file = fs::weakly_canonical(chosen, error);
    if (error) {
        return {};
    }
    // This step compares the paths purely as text, so both must already be canonical. The test
    // below looks at the whole first component, so a folder named "..a" is not mistaken for a
    // climb.
    const fs::path relative = file.lexically_relative(base);
    // A path that climbs out first (another folder, or a link that points
    // out of the pack) is not inside it, even though it can be spelt relative.
    if (relative.empty() || *relative.begin() == "..") {
        return {};
    }
    return relative.generic_string();
}

// Locks tableMutex itself, and a std::mutex cannot be locked twice by one thread, so the caller
// must not hold it. Each refusal returns before the file dialog opens.
ReplaceOutcome Debugger::replaceTexture(TextureCache& cache, const ReplacementFileChooser& chooseFile, uint64_t hash,
                                        TextureShift newEntryShift) {
    fs::path packDirectory;
    {
        std::lock_guard<std::mutex> lock(cache.tableMutex);
        const TexturePacks& packs = cache.textureTable.packs;
        // The test for an empty source list also protects the access to sources[0] below.
        if (!packs.editable || packs.sources.empty()) {
            return ReplaceOutcome::DirectoryOnly;
        }
        if (packs.database.config.hashVersion <= LastOutdatedHashVersion) {
            return ReplaceOutcome::Outdated;
        }
        // Copied while the lock is held, because the path is needed after the lock has gone.
        packDirectory = packs.sources[0].path;
    }
    // The dialog runs without the table mutex: the texture threads go on.
    const fs::path chosen = chooseFile ? chooseFile({FileDialogFilter{"Image Files", "dds,png"}}) : fs::path();
    // A chooser that was never set gives an empty path too, and so ends as Cancelled.
    if (chosen.empty()) {
        return ReplaceOutcome::Cancelled;
    }
    const std::string relativePath = packRelativePath(packDirectory, chosen);
    if (relativePath.empty()) {
        return ReplaceOutcome::OutsidePack;
    }
    if (!cache.replaceTextureFromFile(hash, relativePath, newEntryShift)) {
        // Failed has no popup, so this message is its only report.
        std::fprintf(stderr, "Failed to replace texture %016" PRIx64 " with %s.\n", hash, chosen.c_str());
        return ReplaceOutcome::Failed;
    }
    return ReplaceOutcome::Replaced;
}

void Debugger::drawReplacementPopup(const ReplacementContext& context, uint64_t hash, TextureShift newEntryShift) {
    // Sixteen hex digits and the terminating zero. The same text serves as label, ID and clipboard
    // content.
    char hashText[17];
    std::snprintf(hashText, sizeof(hashText), "%016" PRIx64, hash);
    // Two sections in one scope keep their widgets apart by their hashes.
    ImGui::PushID(hashText);
    ImGui::Text("Hash: 0x%s", hashText);
    ImGui::SameLine();
    // The button is drawn without a cache as well, but a click then does nothing.
    if (ImGui::Button("Replace") && context.textureCache != nullptr) {
        switch (replaceTexture(*context.textureCache, context.chooseFile, hash, newEntryShift)) {
            case ReplaceOutcome::DirectoryOnly:
                // Opened by stored ID because the hash is on the ID stack here; the popup's name
                // would hash to a different ID from the one drawn further down.
                ImGui::OpenPopup(context.directoryOnlyPopupId);
                break;
            case ReplaceOutcome::Outdated:
                ImGui::OpenPopup(context.outdatedPopupId);
                break;
            case ReplaceOutcome::OutsidePack:
                ImGui::OpenPopup(context.errorPopupId);
                break;
            case ReplaceOutcome::Cancelled:
            case ReplaceOutcome::Replaced:
            case ReplaceOutcome::Failed:
                break;
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("Copy hash")) {
        ImGui::SetClipboardText(hashText);
    }
    ImGui::PopID();

    // Several sections can share one context in a frame. The first one draws the modals and notes
    // the frame number, and the others skip them, so no modal is submitted twice.
    if (context.popupsFrame != ImGui::GetFrameCount()) {
        context.popupsFrame = ImGui::GetFrameCount();
        // Sets the recorded scope as it is, without hashing it into the current stack, so the
        // names below give the IDs that were opened.
        ImGui::PushOverrideID(context.popupScope);
        for (const Refusal& refusal : Refusals) {
            if (ImGui::BeginPopupModal(refusal.popup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
                ImGui::Text("%s", refusal.text);
                if (ImGui::Button(refusal.button)) {
                    ImGui::CloseCurrentPopup();
                }
                ImGui::EndPopup();
            }
        }
        ImGui::PopID();
    }

    if (context.textureCache == nullptr) {
        return;
    }
    bool editable = false;
    // Looked up after the button was handled, so a replacement made in this frame can already
    // show.
    const std::optional<ReplacementView> view = findReplacementView(*context.textureCache, hash, &editable);
    if (!view) {
        return;
    }
    ImGui::PushID(hashText);
    // Values from a pack that cannot be edited stay visible but greyed out. The matching
    // EndDisabled must run whatever the flag is.
    ImGui::BeginDisabled(!editable);
    ImGui::Text("Replacement: %s", view->relativePath.c_str());
    int shift = int(view->shift);
    // The list position is cast straight to TextureShift, so the names must follow the order of
    // its values: picking "Half" passes 1. Combo returns true only when the choice changes.
    if (ImGui::Combo("Shift", &shift, "None\0Half\0Auto\0")) {
        context.textureCache->setTextureShift(hash, TextureShift(shift));
    }
    int operation = int(view->operation);
    // The same rule ties these names to TextureOperation: picking "Stall" passes 2.
    if (ImGui::Combo("Operation", &operation, "Preload\0Stream\0Stall\0Auto\0")) {
        context.textureCache->setTextureOperation(hash, TextureOperation(operation));
    }
    ImGui::EndDisabled();
    if (!editable) {
        ImGui::Text("Properties can only be edited when loading a texture pack as a single directory.");
    }
    ImGui::PopID();
}

}  // namespace Vidra
