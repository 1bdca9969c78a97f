/*
 * Keeps failures apart by stage: opening a mod yields a ModOpenError, loading it a ModLoadError,
 * and the symbol, code and link steps within loading a CodeModLoadError. Folder scans and loads
 * return lists of the detail structs, so one failing mod can be reported beside others. The string
 * functions turn a code into text, while the accompanying error_param carries the specifics.
 */
#pragma once
// Error codes of opening and loading mods, with their texts.

#include <cstdint>
#include <filesystem>
#include <string>

namespace portrt::mods {

enum class ModOpenError : int32_t {
    Good = 0,
    DoesNotExist = 1,
    NotAFileOrFolder = 2,
    FileError = 3,
    InvalidZip = 4,
    NoManifest = 5,
    FailedToParseManifest = 6,
    InvalidManifestSchema = 7,
    IncorrectManifestFieldType = 8,
    MissingConfigSchemaField = 9,
    IncorrectConfigSchemaType = 10,
    InvalidConfigSchemaDefault = 11,
    InvalidVersionString = 12,
    InvalidMinimumVersionString = 13,
    InvalidDependencyString = 14,
    MissingManifestField = 15,
    DuplicateMod = 16,
    WrongGame = 17,
    InvalidDisableOptionDependency = 18,
    InvalidHiddenOptionDependency = 19,
    DuplicateEnumStrings = 20,
};

enum class ModLoadError : int32_t {
    Good = 0,
    InvalidGame = 1,
    MinimumVersionNotMet = 2,
    MissingDependency = 3,
    WrongDependencyVersion = 4,
    FailedToLoadCode = 5,
    RomPatchConflict = 6,
    InvalidRomPatch = 7,
};

// ModLoadErrorDetails has no field of this type, so a code failure can reach the caller of
// load_mods only as a ModLoadError plus text.
enum class CodeModLoadError : int32_t {
    Good = 0,
    InternalError = 1,
    HasSymsButNoBinary = 2,
    HasBinaryButNoSyms = 3,
    FailedToParseSyms = 4,
    MissingDependencyInManifest = 5,
    FailedToLoadOfflineLibrary = 6,
    FailedToLoadLibrary = 7,
    FailedToFindNativeExport = 8,
    FailedToRecompile = 9,
    InvalidReferenceSymbol = 10,
    InvalidImport = 11,
    InvalidCallbackEvent = 12,
    InvalidFunctionReplacement = 13,
    HooksUnavailable = 14,
    InvalidHook = 15,
    CannotBeHooked = 16,
    FailedToFindReplacement = 17,
    ReplacesBasePatch = 18,
    ModConflict = 19,
    DuplicateExport = 20,
    OfflineModHooked = 21,
    // Chosen by check_mod_api_version for -1, the value a NativeLibraryHandle starts with; a 2
    // gives UnsupportedApiVersion with "2" as the parameter.
    NoApiVersion = 22,
    UnsupportedApiVersion = 23,
};

// Whether a dependency of a mod is present.
enum class DependencyStatus : int32_t {
    Met = 0,
    NotDeclared = 1,
    NotLoaded = 2,
    WrongVersion = 3,
};

// One mod of a folder scan that could not be opened.
struct ModOpenErrorDetails {
    std::filesystem::path mod_path;
    ModOpenError error = ModOpenError::Good;
    // Filled through the error_param reference of the open calls; its meaning depends on the
    // error.
    std::string error_param;
};

// One mod that could not be loaded into the running game.
struct ModLoadErrorDetails {
    // An id rather than a path, since a mod being loaded already has its manifest read.
    std::string mod_id;
    ModLoadError error = ModLoadError::Good;
    std::string error_param;
};

std::string open_error_to_string(ModOpenError error);
std::string load_error_to_string(ModLoadError error);
std::string code_load_error_to_string(CodeModLoadError error);

}  // namespace portrt::mods
