// The texts of every opening and code-loading error, as whole tables.

#include <gtest/gtest.h>

#include "portrt/mods/mod_errors.hpp"

using namespace portrt::mods;

TEST(ModErrorTables, EveryOpeningErrorText) {
    const char* texts[] = {
        "Good",
        "Mod does not exist",
        "Mod is not a file or folder",
        "Error reading mod file(s)",
        "Mod is an invalid zip file",
        "Mod is missing a mod.json",
        "Failed to parse mod's mod.json",
        "Mod's mod.json has an invalid schema",
        "Incorrect type for field in mod.json",
        "Missing required field in config schema in mod.json",
        "Incorrect type for field in config schema in mod.json",
        "Invalid default for option in config schema in mod.json",
        "Invalid version string in mod.json",
        "Invalid minimum portrt version string in mod.json",
        "Invalid dependency string in mod.json",
        "Missing required field in mod.json",
        "Duplicate mod found",
        "Mod is for a different game",
        "Invalid disable option dependency in mod.json",
        "Invalid hidden option dependency in mod.json",
        "Duplicate enum strings found in mod.json (enum strings are case insensitive)",
    };
    for (int32_t v = 0; v < static_cast<int32_t>(std::size(texts)); ++v) {
        EXPECT_EQ(open_error_to_string(static_cast<ModOpenError>(v)), texts[v]) << v;
    }
}

TEST(ModErrorTables, EveryCodeLoadingErrorText) {
    const char* texts[] = {
        "Good",
        "Code mod loading internal error",
        "Mod has a symbol file but no binary file",
        "Mod has a binary file but no symbol file",
        "Failed to parse mod symbol file",
        "Dependency is present in mod symbols but not in the manifest",
        "Failed to load offline mod library",
        "Failed to load mod library",
        "Failed to find native export",
        "Failed to recompile mod",
        "Reference symbol does not exist",
        "Imported function not found",
        "Event for callback not found",
        "Function to be replaced does not exist",
        "Function hooks are currently unavailable in this project",
        "Function to be hooked does not exist",
        "Function is not hookable",
        "Failed to find replacement function",
        "Attempted to replace a function that's been patched by the base portrt",
        "Conflicts with other mod",
        "Duplicate exports in mod",
        "Offline recompiled mod has a function hooked by another mod",
        "Mod DLL does not specify an API version",
        "Mod DLL has an unsupported API version",
    };
    ASSERT_EQ(std::size(texts), 24u);
    for (int32_t v = 0; v < 24; ++v) {
        EXPECT_EQ(code_load_error_to_string(static_cast<CodeModLoadError>(v)), texts[v]) << v;
    }
    EXPECT_EQ(static_cast<int32_t>(CodeModLoadError::UnsupportedApiVersion), 23);
    EXPECT_EQ(static_cast<int32_t>(CodeModLoadError::ReplacesBasePatch), 18);
}
