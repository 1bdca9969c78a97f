// The option schema of a mod's configuration, its values and the options
// that other options disable or hide.

#include "portrt/config/config.hpp"

#include <cmath>
#include <limits>

namespace portrt::config {

namespace {

// Keeps a configuration's options, their current values and the sets of options that are disabled
// or hidden. Values are kept by option id, while dependencies use the option's index in the
// schema. update_option_dependencies compares a source option's value with those its dependents
// wait for, and puts each dependent into the sets or takes it out. Adding an option or a link does
// not do this, so a refresh is needed before the sets are right.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes outside A to Z are compared as they are, whatever the locale, so accented letters in
// different case stay different.
bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// The map is built on the first call and lives until the program ends, so callers may hold the
// reference.
const std::unordered_map<std::string, ConfigOptionType>& config_option_type_names() {
    static const std::unordered_map<std::string, ConfigOptionType> names = {
        {"Enum", ConfigOptionType::Enum},
        {"Number", ConfigOptionType::Number},
        {"String", ConfigOptionType::String},
        {"Bool", ConfigOptionType::Bool},
    };
    return names;
}

// The variant's own comparison already treats a NaN as unequal to everything.
bool config_values_equal(const ConfigValueVariant& a, const ConfigValueVariant& b) { return a == b; }

// The visitor works for every option type because each struct has a default_value, which the
// stated return type converts to the common variant.
ConfigValueVariant option_default_value(const ConfigOption& option) {
    return std::visit([](const auto& o) -> ConfigValueVariant { return o.default_value; }, option.variant);
}

// Returns the entry's own index field, not its position in the list.
std::optional<uint32_t> find_enum_entry(const ConfigOptionEnum& option, const std::string& text) {
    for (const ConfigOptionEnumOption& entry : option.options) {
        if (equal_ignoring_ascii_case(entry.key, text)) return entry.index;
    }
    return std::nullopt;
}

// Rounds toward zero, so -2.9 gives -2. The range is checked before the cast because casting a NaN
// or an out-of-range double is undefined; 3e9 gives 2147483647.
int32_t truncate_to_i32(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// The links are kept by source and the awaited values by dependent. A dependent thus has one list
// of values per table, and a later call for it replaces that list.
void ConfigSchema::add_dependency(OptionDependents& dependents, OptionDependencyValues& values, std::size_t dependent,
                                  std::size_t source, std::vector<ConfigValueVariant> source_values) {
    dependents[source].insert(dependent);
    values[dependent] = std::move(source_values);
}

// Gives an entry for every dependent of the source, false ones included, so that the caller can
// also undo an earlier match. A source without dependents gives an empty map.
std::unordered_map<std::size_t, bool> ConfigSchema::evaluate_dependents(const OptionDependents& dependents,
                                                                        const OptionDependencyValues& values,
                                                                        std::size_t source,
                                                                        const ConfigValueVariant& value) {
    std::unordered_map<std::size_t, bool> result;
    auto it = dependents.find(source);
    if (it == dependents.end()) return result;
    for (std::size_t dependent : it->second) {
        bool matches = false;
        // One equal candidate is enough; a dependent without stored values counts as not matching.
        if (auto v = values.find(dependent); v != values.end()) {
            for (const ConfigValueVariant& candidate : v->second) {
                if (config_values_equal(value, candidate)) {
                    matches = true;
                    break;
                }
            }
        }
        result[dependent] = matches;
    }
    return result;
}

// For a repeated id the option is appended again, and the id then leads to the newer one, whose
// default replaces the value.
void Config::add_option(const ConfigOption& option) {
    schema.options.push_back(option);
    schema.options_by_id[option.id] = schema.options.size() - 1;
    values[option.id] = option_default_value(option);
}

void Config::set_id(const std::string& new_id) {
    id = new_id;
    storage_file_name = new_id + ".json";
}

void Config::set_version(const std::string& new_version) { version = new_version; }

ConfigValueVariant Config::get_option_value(const std::string& option_id) const {
    if (auto it = values.find(option_id); it != values.end()) return it->second;
    if (auto it = schema.options_by_id.find(option_id); it != schema.options_by_id.end()) {
        return option_default_value(schema.options[it->second]);
    }
    // An unknown id gives a default-constructed variant, not an error.
    return {};
}

// If a Bool option B has "disabled_from" A with true, setting A to true and calling this with A's
// index disables B; setting A to false and calling again enables it.
void Config::update_option_dependencies(std::size_t source_index) {
    if (source_index >= schema.options.size()) return;
    const ConfigValueVariant value = get_option_value(schema.options[source_index].id);
    for (const auto& [dependent, matches] :
         ConfigSchema::evaluate_dependents(schema.disable_dependents, schema.disable_values, source_index, value)) {
        if (matches) {
            disabled_options.insert(dependent);
        } else {
            disabled_options.erase(dependent);
        }
    }
    for (const auto& [dependent, matches] :
         ConfigSchema::evaluate_dependents(schema.hide_dependents, schema.hide_values, source_index, value)) {
        if (matches) {
            hidden_options.insert(dependent);
        } else {
            hidden_options.erase(dependent);
        }
    }
}

// Each option is treated as a source once. One pass is enough because the outcome depends on
// values alone, not on whether the source is itself disabled or hidden.
void Config::refresh_all_dependencies() {
    for (std::size_t i = 0; i < schema.options.size(); ++i) update_option_dependencies(i);
}

}  // namespace portrt::config
