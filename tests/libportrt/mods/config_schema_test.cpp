// Configuration options read from a manifest's schema, their values and the
// options that other options disable or hide.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mod_fixtures.hpp"
#include "portrt/mods/mod_manifest.hpp"

using namespace portrt::mods;
using namespace portrt::config;

namespace {

ModOpenError parse_options(const std::string& options_json, Config& config, std::string& param) {
    const std::string text = mod_fixtures::manifest("m", R"("config_schema": {"options": )" + options_json + "}");
    std::vector<char> bytes(text.begin(), text.end());
    ModManifest manifest;
    return parse_manifest(manifest, bytes, param, &config);
}

}  // namespace

TEST(ConfigSchema, TypeNamesAreExact) {
    const auto& names = config_option_type_names();
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(names.at("Enum"), ConfigOptionType::Enum);
    EXPECT_EQ(names.at("Number"), ConfigOptionType::Number);
    EXPECT_EQ(names.at("String"), ConfigOptionType::String);
    EXPECT_EQ(names.at("Bool"), ConfigOptionType::Bool);
    EXPECT_EQ(static_cast<int32_t>(ConfigOptionType::Enum), 1);
    EXPECT_EQ(static_cast<int32_t>(ConfigOptionType::Bool), 4);
}

TEST(ConfigSchema, OptionErrorsAndTheirParameters) {
    const struct {
        std::string options;
        ModOpenError error;
        std::string param;
    } cases[] = {
        {R"([{"name": "N", "type": "Bool"}])", ModOpenError::MissingConfigSchemaField, "id"},
        {R"([{"id": 1, "name": "N", "type": "Bool"}])", ModOpenError::IncorrectConfigSchemaType, "id"},
        {R"([{"id": "o", "type": "Bool"}])", ModOpenError::MissingConfigSchemaField, "name"},
        {R"([{"id": "o", "name": "N", "description": 3, "type": "Bool"}])", ModOpenError::IncorrectConfigSchemaType,
         "description"},
        {R"([{"id": "o", "name": "N"}])", ModOpenError::MissingConfigSchemaField, "type"},
        {R"([{"id": "o", "name": "N", "type": "bool"}])", ModOpenError::IncorrectConfigSchemaType, "type"},
        {R"([{"id": "o", "name": "N", "type": 4}])", ModOpenError::IncorrectConfigSchemaType, "type"},
        {R"([7])", ModOpenError::MissingConfigSchemaField, "id"},
        {R"([{"id": "o", "name": "N", "type": "Enum", "options": ["Low", "LOW"]}])", ModOpenError::DuplicateEnumStrings,
         "options"},
        {R"([{"id": "o", "name": "N", "type": "Enum", "options": ["a", 1]}])", ModOpenError::IncorrectConfigSchemaType,
         "options"},
        {R"([{"id": "o", "name": "N", "type": "Enum", "options": "a"}])", ModOpenError::IncorrectConfigSchemaType,
         "options"},
        {R"([{"id": "o", "name": "N", "type": "Enum", "default": "a"}])", ModOpenError::InvalidConfigSchemaDefault,
         "default"},
        {R"([{"id": "o", "name": "N", "type": "Enum", "options": ["a"], "default": 0}])",
         ModOpenError::IncorrectConfigSchemaType, "default"},
        {R"([{"id": "o", "name": "N", "type": "Number", "min": "0"}])", ModOpenError::IncorrectConfigSchemaType, "min"},
        {R"([{"id": "o", "name": "N", "type": "Number", "step": true}])", ModOpenError::IncorrectConfigSchemaType,
         "step"},
        {R"([{"id": "o", "name": "N", "type": "Number", "precision": "1"}])", ModOpenError::IncorrectConfigSchemaType,
         "precision"},
        {R"([{"id": "o", "name": "N", "type": "Number", "percent": 1}])", ModOpenError::IncorrectConfigSchemaType,
         "percent"},
        {R"([{"id": "o", "name": "N", "type": "Number", "default": "1"}])", ModOpenError::IncorrectConfigSchemaType,
         "default"},
        {R"([{"id": "o", "name": "N", "type": "String", "default": 1}])", ModOpenError::IncorrectConfigSchemaType,
         "default"},
        {R"([{"id": "o", "name": "N", "type": "Bool", "default": 0}])", ModOpenError::IncorrectConfigSchemaType,
         "default"},
        // Dependencies.
        {R"([{"id": "o", "name": "N", "type": "Bool", "disabled_from": {"id": "nobody", "matches": true}}])",
         ModOpenError::InvalidDisableOptionDependency, "disabled_from"},
        {R"([{"id": "src", "name": "S", "type": "Bool"},
             {"id": "o", "name": "N", "type": "Bool", "hidden_from": {"id": "src", "matches": "true"}}])",
         ModOpenError::InvalidHiddenOptionDependency, "hidden_from"},
        {R"([{"id": "num", "name": "S", "type": "Number"},
             {"id": "o", "name": "N", "type": "Bool", "disabled_from": {"id": "num", "matches": [1]}}])",
         ModOpenError::InvalidDisableOptionDependency, "disabled_from"},
        {R"([{"id": "src", "name": "S", "type": "Bool"},
             {"id": "o", "name": "N", "type": "Bool", "disabled_from": "src"}])",
         ModOpenError::InvalidDisableOptionDependency, "disabled_from"},
        {R"([{"id": "src", "name": "S", "type": "Bool"},
             {"id": "o", "name": "N", "type": "Bool", "disabled_from": {"id": "src"}}])",
         ModOpenError::InvalidDisableOptionDependency, "disabled_from"},
        {R"([{"id": "e", "name": "S", "type": "Enum", "options": ["a", "b"]},
             {"id": "o", "name": "N", "type": "Bool", "hidden_from": {"id": "e", "matches": ["zzz", "a"]}}])",
         ModOpenError::InvalidHiddenOptionDependency, "hidden_from"},
    };
    for (const auto& c : cases) {
        Config config;
        std::string param;
        EXPECT_EQ(parse_options(c.options, config, param), c.error) << c.options;
        EXPECT_EQ(param, c.param) << c.options;
    }
}

TEST(ConfigSchema, OptionsAndTheirDefaults) {
    Config config;
    std::string param;
    ASSERT_EQ(parse_options(R"([
        {"id": "quality", "name": "Quality", "type": "Enum", "options": ["Low", "High"], "default": "hIGH"},
        {"id": "plain", "name": "Plain", "type": "Enum", "options": ["x", "y"]},
        {"id": "speed", "name": "Speed", "type": "Number", "min": 0, "max": 1, "step": 0.5, "precision": 2.9,
         "percent": true, "default": 5},
        {"id": "huge", "name": "Huge", "type": "Number", "precision": 1e20},
        {"id": "name", "name": "Name", "type": "String", "default": "box", "options": 5},
        {"id": "flag", "name": "Flag", "type": "Bool", "default": true},
        {"id": "flag", "name": "Again", "type": "Bool"}])",
                            config, param),
              ModOpenError::Good)
        << param;
    const ConfigSchema& schema = config.get_config_schema();
    ASSERT_EQ(schema.options.size(), 7u);
    const auto& quality = std::get<ConfigOptionEnum>(schema.options[0].variant);
    ASSERT_EQ(quality.options.size(), 2u);
    EXPECT_EQ(quality.options[1].index, 1u);
    EXPECT_EQ(quality.options[1].key, "High");
    EXPECT_EQ(quality.options[1].name, "High");
    EXPECT_EQ(config.get_option_value("quality"), ConfigValueVariant(uint32_t{1}));
    EXPECT_EQ(config.get_option_value("plain"), ConfigValueVariant(uint32_t{0}));
    const auto& speed = std::get<ConfigOptionNumber>(schema.options[2].variant);
    EXPECT_EQ(speed.precision, 2);
    EXPECT_TRUE(speed.percent);
    EXPECT_EQ(speed.step, 0.5);
    // A default beyond "max" is kept.
    EXPECT_EQ(config.get_option_value("speed"), ConfigValueVariant(5.0));
    EXPECT_EQ(std::get<ConfigOptionNumber>(schema.options[3].variant).precision, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(config.get_option_value("name"), ConfigValueVariant(std::string("box")));
    // The later of two options with one id is the one found by id.
    EXPECT_EQ(schema.options_by_id.at("flag"), 6u);
    EXPECT_EQ(config.get_option_value("nobody"), ConfigValueVariant());
}

TEST(ConfigSchema, DependentsFollowTheirSourcesValue) {
    Config config;
    std::string param;
    ASSERT_EQ(parse_options(R"([
        {"id": "enabled", "name": "E", "type": "Bool"},
        {"id": "mode", "name": "M", "type": "Enum", "options": ["off", "slow", "fast"], "default": "slow"},
        {"id": "a", "name": "A", "type": "Bool", "disabled_from": {"id": "enabled", "matches": false}},
        {"id": "b", "name": "B", "type": "Bool", "hidden_from": {"id": "mode", "matches": ["SLOW", "fast", "none", "off"]}}])",
                            config, param),
              ModOpenError::Good)
        << param;
    const ConfigSchema& schema = config.get_config_schema();
    // Enum matches stop at the first text that names no entry.
    EXPECT_EQ(schema.hide_values.at(3), (std::vector<ConfigValueVariant>{uint32_t{1}, uint32_t{2}}));
    config.update_option_dependencies(0);
    config.update_option_dependencies(1);
    EXPECT_TRUE(config.is_option_disabled(2));  // "enabled" is false
    EXPECT_TRUE(config.is_option_hidden(3));    // "mode" is slow
    EXPECT_FALSE(config.is_option_hidden(2));

    const auto flags = ConfigSchema::evaluate_dependents(schema.hide_dependents, schema.hide_values, 1, uint32_t{0});
    EXPECT_EQ(flags.size(), 1u);
    EXPECT_FALSE(flags.at(3));
    EXPECT_TRUE(ConfigSchema::evaluate_dependents(schema.hide_dependents, schema.hide_values, 0, true).empty());
}

TEST(ConfigSchema, ValueEquality) {
    const double nan = std::nan("");
    const struct {
        ConfigValueVariant a, b;
        bool equal;
    } cases[] = {
        {{}, {}, true},
        {uint32_t{1}, uint32_t{1}, true},
        {uint32_t{1}, 1.0, false},
        {2.5, 2.5, true},
        {nan, nan, false},
        {0.0, -0.0, true},
        {std::string("a"), std::string("a"), true},
        {std::string("a"), std::string("A"), false},
        {true, true, true},
        {true, uint32_t{1}, false},
        {{}, false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(config_values_equal(c.a, c.b), c.equal);
}
