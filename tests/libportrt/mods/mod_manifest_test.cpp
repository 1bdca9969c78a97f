// The manifest reader: error codes and parameters in key order, the
// dependency grammar, native libraries and names that become file names.

#include <gtest/gtest.h>

#include "mod_fixtures.hpp"
#include "portrt/mods/mod_manifest.hpp"

using namespace portrt::mods;
using mod_fixtures::manifest;

namespace {

struct Parsed {
    ModOpenError error;
    std::string param;
    ModManifest manifest;
};

// Runs the reader on a char vector made from the text and gives it a fresh Config, so no options
// carry over between calls. A non-null config also turns on the check of dependencies between
// options; the test that needs a null one calls parse_manifest directly.
Parsed parse(const std::string& text) {
    Parsed p;
    std::vector<char> bytes(text.begin(), text.end());
    portrt::config::Config config;
    p.error = parse_manifest(p.manifest, bytes, p.param, &config);
    return p;
}

}  // namespace

TEST(ModManifest, ErrorsAndTheirParameters) {
    // Two required keys are absent here, while its row expects only "version": the reader stops at
    // the first fault in its own key order, and version comes before authors.
    const std::string base_without_version_and_authors =
        R"({"game_id": "skf", "id": "m", "display_name": "M", "minimum_portrt_version": "0.1.0"})";
    const struct {
        std::string text;
        ModOpenError error;
        std::string param;
    } cases[] = {
        {"[1, 2]", ModOpenError::InvalidManifestSchema, ""},
        {"{\"game_id\": ", ModOpenError::FailedToParseManifest, ""},
        {"", ModOpenError::FailedToParseManifest, ""},
        {"// comment\n" + manifest("m"), ModOpenError::FailedToParseManifest, ""},
        {base_without_version_and_authors, ModOpenError::MissingManifestField, "version"},
        {R"({"id": "m"})", ModOpenError::MissingManifestField, "game_id"},
        {R"({"game_id": 5, "id": "m"})", ModOpenError::IncorrectManifestFieldType, "game_id"},
        {R"({"game_id": "skf", "id": "m", "display_name": "M", "description": 1})",
         ModOpenError::IncorrectManifestFieldType, "description"},
        {manifest("m", R"("authors": ["a", 3])"), ModOpenError::IncorrectManifestFieldType, "authors"},
        {manifest("m", R"("enabled_by_default": 1)"), ModOpenError::IncorrectManifestFieldType, "enabled_by_default"},
        {manifest("m", R"("custom_gamemode": "yes")"), ModOpenError::IncorrectManifestFieldType, "custom_gamemode"},
        {R"({"game_id": "skf", "id": "m", "display_name": "M", "version": "1.0", "authors": []})",
         ModOpenError::InvalidVersionString, "1.0"},
        {R"({"game_id": "skf", "id": "m", "display_name": "M", "version": "1.0.0", "authors": [],
             "minimum_portrt_version": "x"})",
         ModOpenError::InvalidMinimumVersionString, "x"},
        {manifest("m", R"("dependencies": ["b:1.2"])"), ModOpenError::InvalidDependencyString, "b:1.2"},
        {manifest("m", R"("dependencies": ["9lives"])"), ModOpenError::InvalidDependencyString, "9lives"},
        {manifest("m", R"("dependencies": [":1.0.0"])"), ModOpenError::InvalidDependencyString, ":1.0.0"},
        {manifest("m", R"("optional_dependencies": [""])"), ModOpenError::InvalidDependencyString, ""},
        {manifest("m", R"("dependencies": "b")"), ModOpenError::IncorrectManifestFieldType, "dependencies"},
        {manifest("m", R"("native_libraries": [])"), ModOpenError::IncorrectManifestFieldType, "native_libraries"},
        {manifest("m", R"("native_libraries": {"lib": [1]})"), ModOpenError::IncorrectManifestFieldType,
         "native_libraries"},
        {manifest("m", R"("config_schema": [])"), ModOpenError::IncorrectManifestFieldType, "config_schema"},
        {manifest("m", R"("config_schema": {})"), ModOpenError::MissingConfigSchemaField, "options"},
        {manifest("m", R"("config_schema": {"options": {}})"), ModOpenError::IncorrectManifestFieldType, "options"},
        // Ids and library names become file names and may not name a folder.
        {manifest("a/b"), ModOpenError::InvalidManifestSchema, "id"},
        {manifest("a\\\\b"), ModOpenError::InvalidManifestSchema, "id"},
        {manifest(".."), ModOpenError::InvalidManifestSchema, "id"},
        {manifest("."), ModOpenError::InvalidManifestSchema, "id"},
        {manifest("a\\u0000b"), ModOpenError::InvalidManifestSchema, "id"},
        {manifest("m", R"("native_libraries": {"../evil": []})"), ModOpenError::InvalidManifestSchema,
         "native_libraries"},
        {manifest("m", R"("native_libraries": {"x\\y": []})"), ModOpenError::InvalidManifestSchema,
         "native_libraries"},
    };
    for (const auto& c : cases) {
        Parsed p = parse(c.text);
        EXPECT_EQ(p.error, c.error) << c.text;
        EXPECT_EQ(p.param, c.param) << c.text;
    }
}

TEST(ModManifest, AWholeManifestFillsEveryField) {
    // unknown_key has no place in ModManifest and must not make the parse fail.
    Parsed p = parse(R"({"game_id": "skf", "id": "full_mod", "display_name": "Full", "description": "Long",
        "short_description": "Short", "version": "2.3.4-beta", "authors": ["x", "y"],
        "minimum_portrt_version": "0.1.0", "custom_gamemode": true, "enabled_by_default": false,
        "dependencies": ["core:1.2.0", "*", "other", "core:9.9.9"], "optional_dependencies": ["extra:0.0.1", "."],
        "native_libraries": {"b": ["f1"], "a": ["f2", "f3"]}, "unknown_key": 7})");
    // The indexed checks below need a filled manifest, so the test ends here on an error and
    // prints its parameter.
    ASSERT_EQ(p.error, ModOpenError::Good) << p.param;
    const ModManifest& m = p.manifest;
    EXPECT_EQ(m.game_ids, std::vector<std::string>{"skf"});
    EXPECT_EQ(m.id, "full_mod");
    EXPECT_EQ(m.display_name, "Full");
    EXPECT_EQ(m.description, "Long");
    EXPECT_EQ(m.short_description, "Short");
    EXPECT_EQ(m.version.major, 2u);
    // The label keeps its hyphen: 2.3.4-beta splits into 2, 3, 4 and -beta.
    EXPECT_EQ(m.version.label, "-beta");
    EXPECT_EQ(m.authors, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(m.custom_gamemode);
    EXPECT_FALSE(m.enabled_by_default);
    // Required and optional entries share one list, required first: four from dependencies at 0 to
    // 3, then two from optional_dependencies at 4 and 5.
    ASSERT_EQ(m.dependencies.size(), 6u);
    EXPECT_EQ(m.dependencies[0].mod_id, "core");
    EXPECT_EQ(m.dependencies[0].version.minor, 2u);
    EXPECT_EQ(m.dependencies[1].mod_id, "*");
    EXPECT_EQ(m.dependencies[2].mod_id, "other");
    // An entry without a version asks for 0.0.0; one sum covers the three parts.
    EXPECT_EQ(m.dependencies[2].version.major + m.dependencies[2].version.minor + m.dependencies[2].version.patch, 0u);
    EXPECT_FALSE(m.dependencies[3].optional);
    EXPECT_EQ(m.dependencies[4].mod_id, "extra");
    EXPECT_TRUE(m.dependencies[4].optional);
    EXPECT_EQ(m.dependencies[5].mod_id, ".");
    // A repeated id keeps its first index while both entries stay listed.
    EXPECT_EQ(m.dependencies_by_id.at("core"), 0u);
    EXPECT_EQ(m.dependencies_by_id.at("extra"), 4u);
    ASSERT_EQ(m.native_libraries.size(), 2u);
    // Libraries come out in name order, a before b, although the JSON names b first; the exports
    // inside one library keep the order of their array.
    EXPECT_EQ(m.native_libraries[0].name, "a");
    EXPECT_EQ(m.native_libraries[0].exports, (std::vector<std::string>{"f2", "f3"}));
    EXPECT_EQ(m.native_libraries[1].name, "b");
}

TEST(ModManifest, DefaultsAndUnusualButAcceptedValues) {
    // Zero in all three version parts and an empty author list are valid values, and the keys left
    // out here have to be optional for the parse to succeed.
    Parsed p = parse(R"({"game_id": "skf", "id": "", "display_name": "", "version": "0.0.0", "authors": [],
        "minimum_portrt_version": "0.1.0"})");
    ASSERT_EQ(p.error, ModOpenError::Good);
    EXPECT_TRUE(p.manifest.enabled_by_default);
    EXPECT_FALSE(p.manifest.custom_gamemode);
    EXPECT_TRUE(p.manifest.description.empty());
    EXPECT_TRUE(p.manifest.dependencies.empty());
}

TEST(ModManifest, WithoutAConfigTheOptionsAreCheckedButTheirDependenciesAreNot) {
    // This option lacks its type, a fault visible in the option alone; the next one is complete,
    // but its disabled_from names an option that the schema does not have.
    const std::string bad_option = manifest("m", R"("config_schema": {"options": [{"id": "o", "name": "O"}]})");
    const std::string bad_dependency = manifest("m", R"("config_schema": {"options": [
        {"id": "o", "name": "O", "type": "Bool", "disabled_from": {"id": "missing", "matches": true}}]})");
    std::vector<char> a(bad_option.begin(), bad_option.end());
    std::vector<char> b(bad_dependency.begin(), bad_dependency.end());
    std::string param;
    ModManifest m1, m2;
    EXPECT_EQ(parse_manifest(m1, a, param, nullptr), ModOpenError::MissingConfigSchemaField);
    EXPECT_EQ(param, "type");
    // The link to the absent option goes unnoticed without a config, while the same text given to
    // parse, which supplies one, fails with the key disabled_from.
    EXPECT_EQ(parse_manifest(m2, b, param, nullptr), ModOpenError::Good);
    EXPECT_EQ(parse(bad_dependency).error, ModOpenError::InvalidDisableOptionDependency);
    EXPECT_EQ(parse(bad_dependency).param, "disabled_from");
}

TEST(ModManifest, DependencyTexts) {
    // The rows show ids that start with a letter or underscore, and * or . accepted as the whole
    // id. After a colon three version parts must follow, and 65536 is refused, one more than 16
    // bits can hold. The +build label leaves the three numbers unchanged.
    const struct {
        const char* text;
        bool ok;
        const char* id;
        uint32_t major, minor, patch;
    } cases[] = {
        {"core", true, "core", 0, 0, 0},
        {"_core9:1.2.3", true, "_core9", 1, 2, 3},
        {"core:1.2.3+build", true, "core", 1, 2, 3},
        {"*", true, "*", 0, 0, 0},
        {".", true, ".", 0, 0, 0},
        {"core:", false, "", 0, 0, 0},
        {"core:1.2", false, "", 0, 0, 0},
        {"core:1.2.3:4", false, "", 0, 0, 0},
        {"core:65536.0.0", false, "", 0, 0, 0},
        {"1core", false, "", 0, 0, 0},
        {"co-re", false, "", 0, 0, 0},
        {"**", false, "", 0, 0, 0},
        {"", false, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        Dependency d;
        // A wrong verdict ends the test, since the fields would mean nothing. Refused texts skip
        // the field checks, so nothing is required of d after a failure.
        ASSERT_EQ(parse_dependency(c.text, d), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(d.mod_id, c.id) << c.text;
        EXPECT_EQ(d.version.major, c.major) << c.text;
        EXPECT_EQ(d.version.minor, c.minor) << c.text;
        EXPECT_EQ(d.version.patch, c.patch) << c.text;
    }
}
