#pragma once
// A mod's files (zip container or folder), its manifest "mod.json" and the
// readers of the manifest and of its configuration schema.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "portrt/config/config.hpp"
#include "portrt/mods/mod_errors.hpp"
#include "portrt/version.hpp"

struct zip;

namespace portrt::mods {

// What became of a request for one of a mod's files.
enum class ModFileStatus {
    Read,
    Missing,
    TooLarge,    // refused before reading: over the limit of its kind
    Unreadable,  // there, but its bytes could not be read whole
};

// The largest file of each kind a mod may hold: a manifest, a thumbnail, a
// ROM patch, the code files and anything else. Nothing larger is read, so a
// file that claims gigabytes costs nothing.
std::size_t mod_file_limit(const std::string& name);

// One mod's files, asked for by their name relative to the mod.
class ModFileHandle {
public:
    virtual ~ModFileHandle() = default;
    // The whole file, when it holds at most `limit` bytes. For a file that
    // is there but is not returned, `problem` says why, naming the file.
    virtual std::vector<char> read_file_within(const std::string& path, std::size_t limit, ModFileStatus& status,
                                               std::string& problem) = 0;
    virtual bool file_exists(const std::string& path) = 0;

    // The whole file within the limit of its kind; `exists` tells whether it
    // was found and read.
    std::vector<char> read_file(const std::string& path, bool& exists);
};

// A zip container; entry names match exactly, case included.
class ZipModFileHandle final : public ModFileHandle {
public:
    ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error);
    ~ZipModFileHandle() override;
    ZipModFileHandle(const ZipModFileHandle&) = delete;
    ZipModFileHandle& operator=(const ZipModFileHandle&) = delete;

    std::vector<char> read_file_within(const std::string& path, std::size_t limit, ModFileStatus& status,
                                       std::string& problem) override;
    bool file_exists(const std::string& path) override;

private:
    zip* archive_ = nullptr;  // owns the open container file
};

// A folder of loose files. No name reaches outside the folder.
class LooseModFileHandle final : public ModFileHandle {
public:
    LooseModFileHandle(const std::filesystem::path& root, ModOpenError& error);

    std::vector<char> read_file_within(const std::string& path, std::size_t limit, ModFileStatus& status,
                                       std::string& problem) override;
    bool file_exists(const std::string& path) override;

private:
    std::filesystem::path root_path;
};

struct Dependency {
    std::string mod_id;
    Version version;  // the lowest acceptable version
    bool optional = false;
};

struct NativeLibraryManifest {
    std::string name;
    std::vector<std::string> exports;
};

struct ModManifest {
    std::filesystem::path path;
    std::vector<std::string> game_ids;
    std::string id;
    std::string display_name;
    std::string description;
    std::string short_description;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies;  // required ones first, then optional ones
    std::unordered_map<std::string, std::size_t> dependencies_by_id;
    Version minimum_portrt_version;
    Version version;
    bool enabled_by_default = true;
    bool custom_gamemode = false;
    std::vector<NativeLibraryManifest> native_libraries;
    std::unique_ptr<ModFileHandle> file_handle;
};

// Reads "mod.json" into the manifest (all but its path and file handle) and
// its options into `config`. With a null config the options are only checked
// and their dependencies are not. Returns the first error.
ModOpenError parse_manifest(ModManifest& manifest, const std::vector<char>& bytes, std::string& error_param,
                            config::Config* config);

// One element of "config_schema"."options"; added to `config` when given.
ModOpenError parse_config_option(const nlohmann::json& option, config::Config* config, std::string& error_param);

// "disabled_from" and "hidden_from" of an option already added to `config`:
// Good, InvalidDisableOptionDependency or InvalidHiddenOptionDependency.
ModOpenError parse_config_option_dependencies(const nlohmann::json& option, config::Config& config);

// A dependency text: an id, optionally followed by ':' and a version.
bool parse_dependency(const std::string& text, Dependency& out);

// Reads the mod's stored configuration values (mod_config/<id>.json).
bool parse_mod_config_storage(const std::string& mod_id, config::Config& config);
// What parse_mod_config_storage accepts: an object with "mod_id" equal to
// the id and a "storage" object.
bool mod_config_storage_valid(const std::string& mod_id, const nlohmann::json& document);

}  // namespace portrt::mods
