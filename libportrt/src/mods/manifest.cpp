// The reader of a mod's "mod.json": its keys in a fixed order, the first
// failing key deciding the error, and the dependency texts.

#include <string_view>

#include "portrt/mods/mod_manifest.hpp"

namespace portrt::mods {

namespace {

using nlohmann::json;

const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool is_identifier(std::string_view id) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (id.empty() || !letter(id.front())) return false;
    for (char c : id) {
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

// Mod ids and native library names become file names: none may name another
// folder or hold a byte the file system cannot take.
bool usable_as_file_name(const std::string& name) {
    if (name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

bool read_string_array(const json& value, std::vector<std::string>& out) {
    if (!value.is_array()) return false;
    for (const json& e : value) {
        if (!e.is_string()) return false;
    }
    for (const json& e : value) out.push_back(e.get<std::string>());
    return true;
}

class ManifestReader {
public:
    ManifestReader(const json& document, std::string& error_param) : document_(document), error_param_(error_param) {}

    // A string key; Good when absent and not required.
    ModOpenError string(const char* key, bool required, std::string& out) {
        const json* v = member(document_, key);
        if (v == nullptr) return required ? fail(key, ModOpenError::MissingManifestField) : ModOpenError::Good;
        if (!v->is_string()) return fail(key, ModOpenError::IncorrectManifestFieldType);
        out = v->get<std::string>();
        return ModOpenError::Good;
    }

    ModOpenError version(const char* key, ModOpenError bad_value, Version& out) {
        std::string text;
        if (ModOpenError e = string(key, true, text); e != ModOpenError::Good) return e;
        if (!Version::from_string(text, out)) {
            error_param_ = text;
            return bad_value;
        }
        return ModOpenError::Good;
    }

    ModOpenError boolean(const char* key, bool& out) {
        const json* v = member(document_, key);
        if (v == nullptr) return ModOpenError::Good;
        if (!v->is_boolean()) return fail(key, ModOpenError::IncorrectManifestFieldType);
        out = v->get<bool>();
        return ModOpenError::Good;
    }

    ModOpenError strings(const char* key, bool required, std::vector<std::string>& out) {
        const json* v = member(document_, key);
        if (v == nullptr) return required ? fail(key, ModOpenError::MissingManifestField) : ModOpenError::Good;
        if (!read_string_array(*v, out)) return fail(key, ModOpenError::IncorrectManifestFieldType);
        return ModOpenError::Good;
    }

    ModOpenError dependencies(const char* key, bool optional, ModManifest& manifest) {
        std::vector<std::string> texts;
        if (ModOpenError e = strings(key, false, texts); e != ModOpenError::Good) return e;
        for (const std::string& text : texts) {
            Dependency dependency;
            if (!parse_dependency(text, dependency)) {
                error_param_ = text;
                return ModOpenError::InvalidDependencyString;
            }
            dependency.optional = optional;
            manifest.dependencies_by_id.try_emplace(dependency.mod_id, manifest.dependencies.size());
            manifest.dependencies.push_back(std::move(dependency));
        }
        return ModOpenError::Good;
    }

    ModOpenError native_libraries(ModManifest& manifest) {
        const json* v = member(document_, "native_libraries");
        if (v == nullptr) return ModOpenError::Good;
        if (!v->is_object()) return fail("native_libraries", ModOpenError::IncorrectManifestFieldType);
        for (const auto& [name, exports] : v->items()) {
            if (!usable_as_file_name(name)) return fail("native_libraries", ModOpenError::InvalidManifestSchema);
            NativeLibraryManifest library;
            library.name = name;
            if (!read_string_array(exports, library.exports)) {
                return fail("native_libraries", ModOpenError::IncorrectManifestFieldType);
            }
            manifest.native_libraries.push_back(std::move(library));
        }
        return ModOpenError::Good;
    }

    ModOpenError config_schema(config::Config* config) {
        const json* schema = member(document_, "config_schema");
        if (schema == nullptr) return ModOpenError::Good;
        if (!schema->is_object()) return fail("config_schema", ModOpenError::IncorrectManifestFieldType);
        const json* options = member(*schema, "options");
        if (options == nullptr) return fail("options", ModOpenError::MissingConfigSchemaField);
        if (!options->is_array()) return fail("options", ModOpenError::IncorrectManifestFieldType);
        for (const json& option : *options) {
            if (ModOpenError e = parse_config_option(option, config, error_param_); e != ModOpenError::Good) return e;
        }
        if (config == nullptr) return ModOpenError::Good;
        for (const json& option : *options) {
            ModOpenError e = parse_config_option_dependencies(option, *config);
            if (e == ModOpenError::InvalidDisableOptionDependency) return fail("disabled_from", e);
            if (e == ModOpenError::InvalidHiddenOptionDependency) return fail("hidden_from", e);
        }
        return ModOpenError::Good;
    }

    ModOpenError fail(const char* key, ModOpenError error) {
        error_param_ = key;
        return error;
    }

private:
    const json& document_;
    std::string& error_param_;
};

}  // namespace

bool parse_dependency(const std::string& text, Dependency& out) {
    const std::size_t colon = text.find(':');
    const std::string id = text.substr(0, colon);
    Version version;
    if (colon != std::string::npos && !Version::from_string(text.substr(colon + 1), version)) return false;
    if (id != "*" && id != "." && !is_identifier(id)) return false;
    out.mod_id = id;
    out.version = version;
    return true;
}

ModOpenError parse_manifest(ModManifest& manifest, const std::vector<char>& bytes, std::string& error_param,
                            config::Config* config) {
    const json document = json::parse(bytes.begin(), bytes.end(), nullptr, false, false);
    if (document.is_discarded()) return ModOpenError::FailedToParseManifest;
    if (!document.is_object()) return ModOpenError::InvalidManifestSchema;

    ManifestReader read(document, error_param);
    ModOpenError e = ModOpenError::Good;
    auto good = [&](ModOpenError result) {
        e = result;
        return result == ModOpenError::Good;
    };
    std::string game_id;
    if (!good(read.string("game_id", true, game_id))) return e;
    manifest.game_ids.push_back(game_id);
    if (!good(read.string("id", true, manifest.id))) return e;
    if (!usable_as_file_name(manifest.id)) return read.fail("id", ModOpenError::InvalidManifestSchema);
    if (!good(read.string("display_name", true, manifest.display_name))) return e;
    if (!good(read.string("description", false, manifest.description))) return e;
    if (!good(read.string("short_description", false, manifest.short_description))) return e;
    if (!good(read.version("version", ModOpenError::InvalidVersionString, manifest.version))) return e;
    if (!good(read.strings("authors", true, manifest.authors))) return e;
    if (!good(read.version("minimum_portrt_version", ModOpenError::InvalidMinimumVersionString,
                           manifest.minimum_portrt_version))) {
        return e;
    }
    if (!good(read.boolean("enabled_by_default", manifest.enabled_by_default))) return e;
    if (!good(read.boolean("custom_gamemode", manifest.custom_gamemode))) return e;
    if (!good(read.dependencies("dependencies", false, manifest))) return e;
    if (!good(read.dependencies("optional_dependencies", true, manifest))) return e;
    if (!good(read.native_libraries(manifest))) return e;
    if (!good(read.config_schema(config))) return e;
    return ModOpenError::Good;
}

}  // namespace portrt::mods
