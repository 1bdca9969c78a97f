// The file a mod's configuration values persist in: mod_config/<id>.json
// with its ".temp" and ".bak" copies, and the conversion of values to and
// from its "storage" object.

#include <fstream>
#include <iterator>

#include "portrt/config/config.hpp"
#include "portrt/game.hpp"
#include "portrt/mods/mod_context.hpp"
#include "portrt/saving.hpp"

namespace portrt::config {

namespace {

// A mod's stored values are a few lines of text; a larger file is not one.
constexpr std::streamoff storage_file_limit = 16 * 1024 * 1024;

// A file that does not open, is outsized or does not parse gives a discarded
// value.
nlohmann::json read_json(std::ifstream& in) {
    const nlohmann::json unreadable(nlohmann::json::value_t::discarded);
    if (!in.is_open()) return unreadable;
    // The size is taken by seeking to the end, so an outsized file is refused before its text is
    // read into memory.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > storage_file_limit) return unreadable;
    in.seekg(0, std::ios::beg);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Exceptions are switched off, so malformed or empty text comes back as a discarded value, the
    // same as the early returns above.
    return nlohmann::json::parse(text, nullptr, false, false);
}

// The conversion goes by the option's type, and a value holding another alternative falls back to
// 0, an empty string or false. An Enum has no such fallback and gives a discarded value.
nlohmann::json stored_value(const ConfigOption& option, const ConfigValueVariant& value) {
    switch (option.type) {
        case ConfigOptionType::Enum: {
            const auto* index = std::get_if<uint32_t>(&value);
            const auto& choice = std::get<ConfigOptionEnum>(option.variant);
            if (index != nullptr) {
                for (const ConfigOptionEnumOption& entry : choice.options) {
                    // The key is stored and not the index, so saved files still select the same
                    // choice when a mod reorders its entries.
                    if (entry.index == *index) return entry.key;
                }
            }
            return nlohmann::json(nlohmann::json::value_t::discarded);
        }
        case ConfigOptionType::Number: {
            const auto* number = std::get_if<double>(&value);
            const double v = number != nullptr ? *number : 0.0;
            // With precision 0 the number is written as an integer, so 2.7 is stored as 2; with
            // any other precision it is written unrounded.
            if (std::get<ConfigOptionNumber>(option.variant).precision != 0) return v;
            return truncate_to_i32(v);
        }
        case ConfigOptionType::String: {
            const auto* text = std::get_if<std::string>(&value);
            return text != nullptr ? *text : std::string();
        }
        case ConfigOptionType::Bool: {
            const auto* flag = std::get_if<bool>(&value);
            return flag != nullptr && *flag;
        }
    }
    return nlohmann::json(nlohmann::json::value_t::discarded);
}

// The reverse of stored_value. A member of the wrong kind, null included, gives the option's
// default, so one bad entry does not spoil the rest of the file.
ConfigValueVariant read_value(const ConfigOption& option, const nlohmann::json& member) {
    switch (option.type) {
        case ConfigOptionType::Enum: {
            const auto& choice = std::get<ConfigOptionEnum>(option.variant);
            if (member.is_string()) {
                // A choice that no longer exists in the schema falls through to the default.
                if (auto index = find_enum_entry(choice, member.get<std::string>())) return *index;
            }
            return choice.default_value;
        }
        case ConfigOptionType::Number:
            if (member.is_number()) return member.get<double>();
            return std::get<ConfigOptionNumber>(option.variant).default_value;
        case ConfigOptionType::String:
            if (member.is_string()) return member.get<std::string>();
            return std::get<ConfigOptionString>(option.variant).default_value;
        case ConfigOptionType::Bool:
            if (member.is_boolean()) return member.get<bool>();
            return std::get<ConfigOptionBool>(option.variant).default_value;
    }
    return {};
}

}  // namespace

// The file name comes from set_id, so the id has to be set before the first load or save.
std::filesystem::path Config::storage_path() const { return get_config_folder() / "mod_config" / storage_file_name; }

// Builds the document from the schema, so values without an option are not written. The mod id is
// included because mod_config_storage_valid compares it on loading.
nlohmann::json Config::to_json() const {
    nlohmann::json storage = nlohmann::json::object();
    for (const ConfigOption& option : schema.options) {
        nlohmann::json v = stored_value(option, get_option_value(option.id));
        // An Enum value that matches no entry is left out, and the next load then gives that
        // option its default.
        if (!v.is_discarded()) storage[option.id] = std::move(v);
    }
    nlohmann::json document = nlohmann::json::object();
    document["mod_id"] = id;
    document["mod_version"] = version;
    document["portrt_version"] = mods::version_to_string(get_project_version());
    document["storage"] = std::move(storage);
    return document;
}

// Writes the given document to a temporary file first and moves it into place only once it is
// complete.
bool Config::save(const nlohmann::json& json) const {
    const std::filesystem::path path = storage_path();
    std::ofstream out = open_temp_output_file(path, std::ios::binary);
    if (!out.is_open()) return false;
    // Text that is not valid UTF-8 is written with replacement characters; the library's default
    // handling would throw.
    out << json.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    // Closing flushes the buffer, so a write error such as a full disk may show up only now. The
    // check has to come after it.
    out.close();
    // A temporary file that was not written whole never replaces the file.
    if (out.fail()) return false;
    return finalize_temp_output_file(path);
}

// Returns false only when the validator refuses the document. A missing or unreadable file is a
// success, as on a first start, and the values stay as they were.
bool Config::load(const Validator& validator) {
    const std::filesystem::path path = storage_path();
    // Without a validator a value that is not an object has nothing to read
    // from, and the backup is tried as for a file that does not parse.
    auto unread = [&](const nlohmann::json& v) { return v.is_discarded() || (!validator && !v.is_object()); };
    std::ifstream in(path, std::ios::binary);
    nlohmann::json document = read_json(in);
    // The backup is tried only for a file that is unreadable in this sense. One that parses but is
    // then refused by the validator fails without a look at the backup.
    if (unread(document)) {
        std::ifstream backup = open_backup_input_file(path, std::ios::binary);
        document = read_json(backup);
    }
    if (unread(document)) {
        // The values did not change, but links may have been added since the sets were last worked
        // out.
        refresh_all_dependencies();
        return true;
    }
    return apply_storage_document(document, validator);
}

// The validator runs before anything is changed, so a refused document leaves the values and the
// sets as they were.
bool Config::apply_storage_document(const nlohmann::json& document, const Validator& validator) {
    if (validator && !validator(document)) return false;
    // Stands in for absent members: read_value finds no matching kind in a null and returns the
    // default.
    static const nlohmann::json null_member;
    const nlohmann::json* storage = nullptr;
    if (document.is_object()) {
        if (auto it = document.find("storage"); it != document.end()) storage = &*it;
    }
    // Going through the schema resets options missing from the document to their defaults and
    // ignores stored ids the schema does not know. With options a and b and storage {"a": true,
    // "c": 1}, a is read, b gets its default and c is dropped.
    for (const ConfigOption& option : schema.options) {
        const nlohmann::json* member = &null_member;
        if (storage != nullptr && storage->is_object()) {
            if (auto it = storage->find(option.id); it != storage->end()) member = &*it;
        }
        values[option.id] = read_value(option, *member);
    }
    // This comes after the loop because a dependent may precede its source, and the sets must
    // reflect the final values.
    refresh_all_dependencies();
    return true;
}

}  // namespace portrt::config

namespace portrt::mods {

// Checks the frame of the document only: the id must equal mod_id exactly and "storage" must be an
// object. The stored values are left to read_value, and the version members are not looked at.
bool mod_config_storage_valid(const std::string& mod_id, const nlohmann::json& document) {
    if (!document.is_object()) return false;
    auto id = document.find("mod_id");
    if (id == document.end() || !id->is_string() || id->get<std::string>() != mod_id) return false;
    auto storage = document.find("storage");
    return storage != document.end() && storage->is_object();
}

// Passing a validator makes load strict: a parsed document that is not an object is refused here,
// where a load without one would turn to the backup.
bool parse_mod_config_storage(const std::string& mod_id, config::Config& config) {
    return config.load([&](const nlohmann::json& document) { return mod_config_storage_valid(mod_id, document); });
}

}  // namespace portrt::mods
