// The option objects of a manifest's "config_schema" and their
// "disabled_from" and "hidden_from" dependencies.

#include "portrt/mods/mod_manifest.hpp"

namespace portrt::mods {

namespace {

using config::ConfigOption;
using config::ConfigOptionType;
using nlohmann::json;

// Turns one JSON option object into a ConfigOption in two passes. parse_config_option reads the
// shared members, picks a reader by the option's type and adds the finished option to the config;
// parse_config_option_dependencies then links it to the option named in its dependency objects.
// The second pass looks both ids up in the schema that the first one filled, so it has to run
// after the options it refers to are added. The helpers signal bad input with null or false, and
// their callers turn that into a ModOpenError.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Reads an optional member of one JSON kind; false when it is of another.
template <typename Check, typename Store>
bool read_optional(const json& object, const char* key, Check is_kind, Store store) {
    // A JSON null counts as present, so "description": null fails the kind check; only an absent
    // key leaves the caller's default in place.
    const json* v = member(object, key);
    if (v == nullptr) return true;
    if (!is_kind(*v)) return false;
    store(*v);
    return true;
}

const auto is_string = [](const json& v) { return v.is_string(); };
// Integers and floating-point numbers both pass, so "min": 1 and "min": 1.5 are equally valid.
const auto is_number = [](const json& v) { return v.is_number(); };
const auto is_boolean = [](const json& v) { return v.is_boolean(); };

// Hands the error back so that a caller can record the key and return in one statement.
ModOpenError fail(std::string& error_param, const char* key, ModOpenError error) {
    error_param = key;
    return error;
}

// The entries are read before the default because the default is stored as an index into them.
// With options ["Low", "High"] and default "high" the entries get indexes 0 and 1, and the default
// becomes 1.
ModOpenError read_enum(const json& option, config::ConfigOptionEnum& out, std::string& error_param) {
    if (const json* entries = member(option, "options")) {
        if (!entries->is_array()) return fail(error_param, "options", ModOpenError::IncorrectConfigSchemaType);
        // The kinds are checked in a pass of their own, so ["A", "a", 3] reports the wrong type
        // and not the duplicate.
        for (const json& e : *entries) {
            if (!e.is_string()) return fail(error_param, "options", ModOpenError::IncorrectConfigSchemaType);
        }
        uint32_t index = 0;
        for (const json& e : *entries) {
            const std::string text = e.get<std::string>();
            // The lookup sees the entries added so far and ignores ASCII case, so "On" and "on"
            // are duplicates. If both were kept, a lookup by text could never reach the second.
            if (config::find_enum_entry(out, text)) return fail(error_param, "options", ModOpenError::DuplicateEnumStrings);
            out.options.push_back({index++, text, text});
        }
    }
    if (const json* def = member(option, "default")) {
        if (!def->is_string()) return fail(error_param, "default", ModOpenError::IncorrectConfigSchemaType);
        auto index = config::find_enum_entry(out, def->get<std::string>());
        // A default given without any options also ends here, since there is no entry to find.
        if (!index) return fail(error_param, "default", ModOpenError::InvalidConfigSchemaDefault);
        out.default_value = *index;
    }
    return ModOpenError::Good;
}

// Absent members keep the values the struct starts with. The first member of a wrong kind stops
// the reading and leaves the struct partly filled, which is harmless because the caller drops the
// option on an error.
ModOpenError read_number(const json& option, config::ConfigOptionNumber& out, std::string& error_param) {
    struct Field {
        const char* key;
        double* target;
    };
    for (const Field& f : {Field{"min", &out.min}, Field{"max", &out.max}, Field{"step", &out.step}}) {
        if (!read_optional(option, f.key, is_number, [&](const json& v) { *f.target = v.get<double>(); })) {
            return fail(error_param, f.key, ModOpenError::IncorrectConfigSchemaType);
        }
    }
    // The number is read as a double and then truncated and clamped, so 2.9 gives 2 and 1e12 gives
    // the largest int32_t instead of an undefined conversion.
    if (!read_optional(option, "precision", is_number,
                       [&](const json& v) { out.precision = config::truncate_to_i32(v.get<double>()); })) {
        return fail(error_param, "precision", ModOpenError::IncorrectConfigSchemaType);
    }
    if (!read_optional(option, "percent", is_boolean, [&](const json& v) { out.percent = v.get<bool>(); })) {
        return fail(error_param, "percent", ModOpenError::IncorrectConfigSchemaType);
    }
    if (!read_optional(option, "default", is_number, [&](const json& v) { out.default_value = v.get<double>(); })) {
        return fail(error_param, "default", ModOpenError::IncorrectConfigSchemaType);
    }
    return ModOpenError::Good;
}

// The source values of a dependency object; empty when it yields none.
bool dependency_values(const json& dependency, const config::Config& config, std::size_t& source,
                       std::vector<config::ConfigValueVariant>& values) {
    const json* id = member(dependency, "id");
    const json* matches = member(dependency, "matches");
    // The kind of "matches" is not checked yet, because which kind is right depends on the type of
    // the source option.
    if (id == nullptr || matches == nullptr || !id->is_string()) return false;
    const config::ConfigSchema& schema = config.get_config_schema();
    auto it = schema.options_by_id.find(id->get<std::string>());
    if (it == schema.options_by_id.end()) return false;
    source = it->second;
    const ConfigOption& source_option = schema.options[source];
    if (source_option.type == ConfigOptionType::Enum) {
        if (matches->is_array()) {
            const auto& choice = std::get<config::ConfigOptionEnum>(source_option.variant);
            for (const json& m : *matches) {
                // The first entry that is not a string or names no choice ends the list, and the
                // ones before it are kept. For a source with choices A and B, ["A", "X", "B"]
                // yields A alone.
                if (!m.is_string()) break;
                auto index = config::find_enum_entry(choice, m.get<std::string>());
                if (!index) break;
                values.emplace_back(*index);
            }
        }
    } else if (source_option.type == ConfigOptionType::Bool) {
        // A Bool source takes a single boolean here, not a list.
        if (matches->is_boolean()) values.emplace_back(matches->get<bool>());
    }
    // A Number or String source adds no values, so a dependency on one is refused, as is an empty
    // list.
    return !values.empty();
}

}  // namespace

// Checks one option and, when config is not null, adds it; with a null config it only validates.
// On failure error_param holds the key that was at fault.
ModOpenError parse_config_option(const json& option, config::Config* config, std::string& error_param) {
    ConfigOption out;
    // The id is checked before the name, so an option lacking both is reported for its "id".
    for (auto [key, target] : {std::pair{"id", &out.id}, std::pair{"name", &out.name}}) {
        const json* v = member(option, key);
        if (v == nullptr) return fail(error_param, key, ModOpenError::MissingConfigSchemaField);
        if (!v->is_string()) return fail(error_param, key, ModOpenError::IncorrectConfigSchemaType);
        *target = v->get<std::string>();
    }
    if (!read_optional(option, "description", is_string, [&](const json& v) { out.description = v.get<std::string>(); })) {
        return fail(error_param, "description", ModOpenError::IncorrectConfigSchemaType);
    }
    const json* type = member(option, "type");
    if (type == nullptr) return fail(error_param, "type", ModOpenError::MissingConfigSchemaField);
    if (!type->is_string()) return fail(error_param, "type", ModOpenError::IncorrectConfigSchemaType);
    const auto& names = config::config_option_type_names();
    auto named = names.find(type->get<std::string>());
    // The type names are matched exactly, so "bool" is refused where "Bool" is accepted. An
    // unknown name gives the same error as a type that is not a string.
    if (named == names.end()) return fail(error_param, "type", ModOpenError::IncorrectConfigSchemaType);
    out.type = named->second;

    // Each case stores the struct that belongs to out.type. Later code picks the struct by type
    // with std::get, which throws if the two disagree.
    ModOpenError error = ModOpenError::Good;
    switch (out.type) {
        case ConfigOptionType::Enum: {
            config::ConfigOptionEnum choice;
            error = read_enum(option, choice, error_param);
            out.variant = std::move(choice);
            break;
        }
        case ConfigOptionType::Number: {
            config::ConfigOptionNumber number;
            error = read_number(option, number, error_param);
            out.variant = number;
            break;
        }
        case ConfigOptionType::String: {
            config::ConfigOptionString text;
            if (!read_optional(option, "default", is_string, [&](const json& v) { text.default_value = v.get<std::string>(); })) {
                error = fail(error_param, "default", ModOpenError::IncorrectConfigSchemaType);
            }
            out.variant = std::move(text);
            break;
        }
        case ConfigOptionType::Bool: {
            config::ConfigOptionBool flag;
            if (!read_optional(option, "default", is_boolean, [&](const json& v) { flag.default_value = v.get<bool>(); })) {
                error = fail(error_param, "default", ModOpenError::IncorrectConfigSchemaType);
            }
            out.variant = flag;
            break;
        }
    }
    // The option is added only after every member has passed, so a refused option leaves the
    // config unchanged.
    if (error != ModOpenError::Good) return error;
    if (config != nullptr) config->add_option(out);
    return ModOpenError::Good;
}

// Records the links only; the sets of disabled and hidden options follow at the next dependency
// refresh.
ModOpenError parse_config_option_dependencies(const json& option, config::Config& config) {
    config::ConfigSchema& schema = config.get_config_schema();
    const json* id = member(option, "id");
    // An option whose own id is unusable or unknown is passed over without an error, while an
    // unknown source id in a dependency is one.
    if (id == nullptr || !id->is_string()) return ModOpenError::Good;
    auto found = schema.options_by_id.find(id->get<std::string>());
    if (found == schema.options_by_id.end()) return ModOpenError::Good;
    const std::size_t dependent = found->second;

    struct Kind {
        const char* key;
        config::OptionDependents& dependents;
        config::OptionDependencyValues& values;
        ModOpenError error;
    };
    // The two kinds share one loop and differ in the tables they fill and the error they give. If
    // "hidden_from" is refused, a link already made for "disabled_from" stays in the schema.
    for (const Kind& kind : {Kind{"disabled_from", schema.disable_dependents, schema.disable_values,
                                  ModOpenError::InvalidDisableOptionDependency},
                             Kind{"hidden_from", schema.hide_dependents, schema.hide_values,
                                  ModOpenError::InvalidHiddenOptionDependency}}) {
        const json* dependency = member(option, kind.key);
        if (dependency == nullptr) continue;
        std::size_t source = 0;
        std::vector<config::ConfigValueVariant> values;
        if (!dependency_values(*dependency, config, source, values)) return kind.error;
        config::ConfigSchema::add_dependency(kind.dependents, kind.values, dependent, source, std::move(values));
    }
    return ModOpenError::Good;
}

}  // namespace portrt::mods
