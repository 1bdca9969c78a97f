#pragma once
// What the debugger's texture replacement section works with: the frame's
// context of texture cache and popups, the file chooser behind "Replace" and
// what a click on it came to.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/core/paths.hpp"
#include "textures/texture_database.hpp"

namespace Vidra {

class TextureCache;

// The file chooser behind "Replace": the open dialog unless a test scripts
// one. An empty path means the choice was cancelled.
using ReplacementFileChooser = std::function<std::filesystem::path(const std::vector<FileDialogFilter>&)>;

// Built once per frame inside the debugger window: the texture cache and the
// GUI identifiers of the three refusal popups, made in one ID scope so that a
// section deep in the window's trees opens the same popups.
struct ReplacementContext {
    static constexpr const char* DirectoryOnlyPopup = "Replace directory only";
    static constexpr const char* OutdatedPopup = "Replace outdated";
    static constexpr const char* ErrorPopup = "Replace error";

    TextureCache* textureCache = nullptr;
    uint32_t directoryOnlyPopupId = 0;
    uint32_t outdatedPopupId = 0;
    uint32_t errorPopupId = 0;
    uint32_t popupScope = 0;
    ReplacementFileChooser chooseFile;
    // The GUI frame whose popups are drawn: every section of a frame shares
    // them, and the first to be drawn draws them.
    mutable int popupsFrame = -1;

    // In the current window's ID scope, choosing files with FileDialog.
    static ReplacementContext inCurrentScope(TextureCache* textureCache);
};

// What a click on "Replace" came to.
enum class ReplaceOutcome {
    Cancelled,      // no file chosen
    Replaced,       // the cache took the file and made the entry
    Failed,         // the cache refused the file (it could not be read as an image)
    DirectoryOnly,  // the packs are not one directory
    Outdated,       // the database's hash version is 4 or lower
    OutsidePack,    // the file does not lie inside the pack's directory
};

}  // namespace Vidra
