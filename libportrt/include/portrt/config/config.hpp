#pragma once
// A mod's configuration: the option schema its manifest declares, the current
// values, the options that other options disable or hide, and the file the
// values persist in.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "portrt/config/config_value.hpp"

namespace portrt::config {

enum class ConfigOptionType : int32_t {
    Enum = 1,
    Number = 2,
    String = 3,
    Bool = 4,
};

// "Enum", "Number", "String" and "Bool", matched exactly.
const std::unordered_map<std::string, ConfigOptionType>& config_option_type_names();

struct ConfigOptionEnumOption {
    uint32_t index = 0;
    std::string key;
    std::string name;
};

struct ConfigOptionEnum {
    std::vector<ConfigOptionEnumOption> options;
    uint32_t default_value = 0;
};

struct ConfigOptionNumber {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
    int32_t precision = 0;
    bool percent = false;
    double default_value = 0.0;
};

struct ConfigOptionString {
    std::string default_value;
};

struct ConfigOptionBool {
    bool default_value = false;
};

using ConfigOptionVariant = std::variant<ConfigOptionEnum, ConfigOptionNumber, ConfigOptionString, ConfigOptionBool>;

struct ConfigOption {
    std::string id;
    std::string name;
    std::string description;
    ConfigOptionType type = ConfigOptionType::Enum;
    ConfigOptionVariant variant;
};

// Same alternative and equal contents; a NaN equals nothing, two empty values
// are equal.
bool config_values_equal(const ConfigValueVariant& a, const ConfigValueVariant& b);

// The value an option starts with.
ConfigValueVariant option_default_value(const ConfigOption& option);

// Index of an Enum entry matching `text` ignoring the case of A-Z.
std::optional<uint32_t> find_enum_entry(const ConfigOptionEnum& option, const std::string& text);

// Truncated toward zero and held to the i32 range; NaN gives 0.
int32_t truncate_to_i32(double value);

// Source option index -> the options it disables (or hides), and dependent
// index -> the source values that do it.
using OptionDependents = std::unordered_map<std::size_t, std::unordered_set<std::size_t>>;
using OptionDependencyValues = std::unordered_map<std::size_t, std::vector<ConfigValueVariant>>;

struct ConfigSchema {
    std::vector<ConfigOption> options;
    std::unordered_map<std::string, std::size_t> options_by_id;
    OptionDependents disable_dependents;
    OptionDependencyValues disable_values;
    OptionDependents hide_dependents;
    OptionDependencyValues hide_values;

    static void add_dependency(OptionDependents& dependents, OptionDependencyValues& values, std::size_t dependent,
                               std::size_t source, std::vector<ConfigValueVariant> source_values);
    // For every dependent of `source`: whether `value` is one of its values.
    static std::unordered_map<std::size_t, bool> evaluate_dependents(const OptionDependents& dependents,
                                                                     const OptionDependencyValues& values,
                                                                     std::size_t source,
                                                                     const ConfigValueVariant& value);
};

class Config {
public:
    // Decides whether a read storage document may be used.
    using Validator = std::function<bool(const nlohmann::json&)>;

    void add_option(const ConfigOption& option);
    void set_id(const std::string& id);
    void set_version(const std::string& version);
    const std::string& get_id() const { return id; }
    const std::string& get_storage_file_name() const { return storage_file_name; }
    const std::string& get_version() const { return version; }
    ConfigSchema& get_config_schema() { return schema; }
    const ConfigSchema& get_config_schema() const { return schema; }

    ConfigValueVariant get_option_value(const std::string& option_id) const;
    void update_option_dependencies(std::size_t source_index);
    bool is_option_disabled(std::size_t index) const { return disabled_options.contains(index); }
    bool is_option_hidden(std::size_t index) const { return hidden_options.contains(index); }

    // The storage document: "mod_id", "mod_version", "portrt_version" and
    // "storage" with every option's current value.
    nlohmann::json to_json() const;
    // Writes `json` to mod_config/<id>.json through its ".temp" file, keeping
    // the previous file as ".bak"; true when the file was replaced.
    bool save(const nlohmann::json& json) const;
    // Reads the file (or its ".bak") into the values; true unless the
    // validator refused what was read.
    bool load(const Validator& validator);
    // Steps of `load` after the read, for a document already parsed.
    bool apply_storage_document(const nlohmann::json& document, const Validator& validator);

    std::filesystem::path storage_path() const;

private:
    void refresh_all_dependencies();

    std::string id;
    std::string storage_file_name;
    std::string version;
    ConfigSchema schema;
    std::unordered_map<std::string, ConfigValueVariant> values;
    std::unordered_set<std::size_t> disabled_options;
    std::unordered_set<std::size_t> hidden_options;
};

}  // namespace portrt::config
