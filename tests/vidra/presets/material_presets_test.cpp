// Material and light presets: the material's 19 keys, the light's 12, the
// readers' defaults and errors, and a light placed for a draw.

#include <gtest/gtest.h>

#include <cstring>

#include "presets/material_presets.hpp"

namespace {

using namespace Vidra;
using nlohmann::json;

// Checks the JSON form of materials and lights, the preset readers and writers built on it, and
// the two ways a material preset acts on a draw: merging its fields and placing its light. The
// round-trip tests fill a struct, write it, read it into a fresh one and compare, mostly byte by
// byte, so a lost or swapped field shows. The reader tests feed sparse or malformed JSON and tell
// three results apart: true, false for an absent main key, and an exception from the JSON library.
// Each test builds its own objects, so they can run in any order.
TEST(MaterialJsonTest, WritesTheNineteenKeysAndReadsThemBack) {
    Material m;
    m.rspLightDiffuseMix = 0.25f;
    m.reserved = 7.0f;  // not part of the form
    m.ignoreNormalFactor = 0.5f;
    m.uvDetailScale = 2.0f;
    m.reflectionFactor = 0.125f;
    m.reflectionFresnelFactor = 3.0f;
    m.roughnessFactor = 0.75f;
    m.refractionFactor = 1.5f;
    m.shadowCatcherFactor = 0.0625f;
    m.specularColor = {0.1f, 0.2f, 0.3f};
    m.specularExponent = 5.0f;
    m.solidAlphaMultiplier = 0.9f;
    m.shadowAlphaMultiplier = 0.8f;
    m.depthOrderBias = 0.02f;
    m.depthDecalBias = 0.03f;
    m.shadowRayBias = 1.25f;
    m.selfLight = {1.0f, 0.5f, 0.25f};
    // With all 32 bits set, a trip through a signed integer would give -1, which the
    // is_number_unsigned check below would reject.
    m.lightGroupMaskBits = 0xFFFFFFFFu;
    m.diffuseColorMix = {0.1f, 0.2f, 0.3f, 0.4f};
    m.enabledAttributes = 0x40000;

    json j;
    to_json(j, m);
    const std::vector<std::string> keys = {
        "rspLightDiffuseMix", "ignoreNormalFactor", "uvDetailScale", "reflectionFactor", "reflectionFresnelFactor",
        "roughnessFactor", "refractionFactor", "shadowCatcherFactor", "specularColor", "specularExponent",
        "solidAlphaMultiplier", "shadowAlphaMultiplier", "depthOrderBias", "depthDecalBias", "shadowRayBias",
        "selfLight", "lightGroupMaskBits", "diffuseColorMix", "enabledAttributes"};
    // The equal count together with the contains loop proves the key set is exactly this list; a
    // stray key for reserved would make it 20.
    ASSERT_EQ(j.size(), keys.size());
    for (const std::string& key : keys) {
        EXPECT_TRUE(j.contains(key)) << key;
    }
    // The JSON library stores signed, unsigned and floating numbers as different kinds, so these
    // checks pin the kind that was stored and not just the value.
    EXPECT_TRUE(j["lightGroupMaskBits"].is_number_unsigned());
    EXPECT_TRUE(j["enabledAttributes"].is_number_unsigned());
    EXPECT_TRUE(j["depthOrderBias"].is_number_float());
    EXPECT_EQ(j["diffuseColorMix"].size(), 4u);
    // 0.02f is not exactly 0.02, so the expected value is the float widened to double. Widening is
    // exact, which is why narrowing on the way back gives the same float bits.
    EXPECT_EQ(j["depthOrderBias"].get<double>(), double(0.02f));

    Material back;
    from_json(j, back);
    // reserved is never written, so back still holds 0 there. The 7 set above has to be cleared or
    // the byte comparison would fail on a field outside the JSON form.
    m.reserved = 0.0f;
    // Comparing bytes covers the fields without naming them. A field added to Material but not to
    // the JSON functions is caught only if it is also given a non-default value above.
    EXPECT_EQ(std::memcmp(&back, &m, sizeof(Material)), 0);
}

TEST(MaterialPresetTest, ReaderDefaultsAndMissingDescription) {
    PresetMaterial preset;
    preset.lightScale = 3.0f;
    preset.description.specularExponent = 9.0f;
    // Without a description the reader returns false, but it has already taken enabled by then.
    // The light scale and the old description stay as they were, so a false result does not mean
    // the preset is untouched.
    EXPECT_FALSE(preset.readFromJson(json{{"enabled", true}}));
    EXPECT_TRUE(preset.enabled);
    EXPECT_EQ(preset.lightScale, 3.0f);
    EXPECT_EQ(preset.description.specularExponent, 9.0f);

    // Set to the opposite of the reader's default, so the check for true below shows that an
    // absent key overwrites the field. The 3 in lightScale and the 9 in specularExponent left from
    // above serve the same purpose.
    preset.interpolationEnabled = false;
    ASSERT_TRUE(preset.readFromJson(json{{"description", json::object()}}));
    // enabled was true after the first read. The key is absent now and the field turns false, so a
    // preset that does not say it is enabled is off.
    EXPECT_FALSE(preset.enabled);
    const Material& m = preset.description;
    EXPECT_EQ(m.specularColor, (float3{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(m.specularExponent, 1.0f);
    EXPECT_EQ(m.solidAlphaMultiplier, 1.0f);
    EXPECT_EQ(m.shadowAlphaMultiplier, 1.0f);
    // The four defaults that are not zero are checked by name, then zeroed in a copy. One byte
    // comparison with a default-constructed Material then covers the remaining fields, so a new
    // non-zero reader default must be added to both steps.
    Material others = m;
    others.specularColor = {};
    others.specularExponent = others.solidAlphaMultiplier = others.shadowAlphaMultiplier = 0.0f;
    const Material zero;
    EXPECT_EQ(std::memcmp(&others, &zero, sizeof(Material)), 0);
    EXPECT_EQ(preset.lightPresetName, "");
    EXPECT_EQ(preset.lightPrimColorTint, 0.0f);
    EXPECT_EQ(preset.lightScale, 1.0f);
    EXPECT_TRUE(preset.interpolationEnabled);
}

TEST(MaterialPresetTest, RoundTripKeepsEveryField) {
    PresetMaterial preset;
    preset.enabled = true;
    preset.description.depthDecalBias = 0.02f;
    preset.description.enabledAttributes = 0x40800;
    preset.lightPresetName = "torch";
    preset.lightPrimColorTint = 0.5f;
    preset.lightPrimAlphaAttenuation = 0.25f;
    preset.lightEnvColorTint = 0.125f;
    preset.lightEnvAlphaAttenuation = 0.75f;
    preset.lightScale = 2.0f;
    preset.interpolationEnabled = false;
    // A key that is already there shows that the writer adds to the object it is given and does
    // not replace it.
    json j = {{"unrelated", 1}};
    ASSERT_TRUE(preset.writeToJson(j));
    EXPECT_EQ(j["unrelated"], 1);
    EXPECT_EQ(j["lightScale"].get<double>(), 2.0);

    PresetMaterial back;
    ASSERT_TRUE(back.readFromJson(j));
    EXPECT_TRUE(back.enabled);
    EXPECT_EQ(std::memcmp(&back.description, &preset.description, sizeof(Material)), 0);
    EXPECT_EQ(back.lightPresetName, "torch");
    EXPECT_EQ(back.lightPrimColorTint, 0.5f);
    EXPECT_EQ(back.lightPrimAlphaAttenuation, 0.25f);
    EXPECT_EQ(back.lightEnvColorTint, 0.125f);
    EXPECT_EQ(back.lightEnvAlphaAttenuation, 0.75f);
    EXPECT_EQ(back.lightScale, 2.0f);
    EXPECT_FALSE(back.interpolationEnabled);
}

// Errors reach the caller; what was read before the failing key stays.
TEST(MaterialPresetTest, ErrorsPropagateAndEarlierFieldsStay) {
    struct Case {
        const char* name;
        json source;
        // Selects the expected exception: out_of_range when an element is missing, type_error when
        // a value is present but of the wrong kind.
        bool outOfRange;
    };
    // The object cases all set enabled to true, so the check after the catch can show that it was
    // stored before the failure. In the last case selfLight has two of its three components, and
    // asking for the third is what raises out_of_range.
    const std::vector<Case> cases = {
        {"not an object", json::array({1}), false},
        {"description not an object", {{"enabled", true}, {"description", 3}}, false},
        {"string for a number", {{"enabled", true}, {"description", json::object()}, {"lightScale", "big"}}, false},
        {"number for the light name", {{"enabled", true}, {"description", json::object()}, {"lightPresetName", 1}},
         false},
        {"number for a boolean",
         {{"enabled", true}, {"description", json::object()}, {"interpolationEnabled", 1}}, false},
        {"short vector", {{"enabled", true}, {"description", {{"selfLight", {1, 2}}}}}, true},
    };
    for (const Case& c : cases) {
        PresetMaterial preset;
        // One loop handles two exception types, so each handler checks that it is the one the case
        // expects. ADD_FAILURE is reached only if nothing was thrown.
        try {
            preset.readFromJson(c.source);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const json::out_of_range&) {
            EXPECT_TRUE(c.outOfRange) << c.name;
        } catch (const json::type_error&) {
            EXPECT_FALSE(c.outOfRange) << c.name;
        }
        // The array case has no enabled key to read, so only the object cases can show a field
        // that survived the error.
        if (c.source.is_object()) {
            EXPECT_TRUE(preset.enabled) << c.name;
        }
    }
    PresetMaterial preset;
    EXPECT_THROW(preset.readFromJson({{"description", json::object()}, {"lightPrimColorTint", 0.5},
                                      {"lightScale", "x"}}),
                 json::type_error);
    // The tint is read before lightScale, so its 0.5 remains after the throw. The exponent of 1 is
    // the reader's default, which shows that the description had been filled in too.
    EXPECT_EQ(preset.lightPrimColorTint, 0.5f);
    EXPECT_EQ(preset.description.specularExponent, 1.0f);
}

TEST(SceneLightJsonTest, TwelveKeysAndTheReaderDefaults) {
    SceneLight light;
    // The twelve values below all differ from the reader's defaults checked at the end of this
    // test, so a key that got lost on the way could not pass by falling back to its default.
    light.position = {1, 2, 3};
    light.direction = {0, 0, -1};
    light.attenuationRadius = 100;
    light.pointRadius = 2;
    light.spotFalloffCosine = 0.5f;
    light.spotMaxCosine = 0.75f;
    light.diffuseColor = {0.25f, 0.5f, 1};
    light.specularColor = {0.125f, 0.25f, 0.5f};
    light.shadowOffset = 3;
    light.attenuationExponent = 2;
    light.flickerIntensity = 0.1f;
    light.groupBits = 6;
    json j;
    to_json(j, light);
    const std::vector<std::string> keys = {"position",      "direction",     "attenuationRadius",  "pointRadius",
                                           "spotFalloffCosine", "spotMaxCosine", "diffuseColor",   "specularColor",
                                           "shadowOffset",  "attenuationExponent", "flickerIntensity", "groupBits"};
    ASSERT_EQ(j.size(), keys.size());
    for (const std::string& key : keys) {
        EXPECT_TRUE(j.contains(key)) << key;
    }
    EXPECT_TRUE(j["groupBits"].is_number_unsigned());
    SceneLight back;
    from_json(j, back);
    EXPECT_EQ(std::memcmp(&back, &light, sizeof(SceneLight)), 0);

    SceneLight defaults;
    // An empty object is valid for a light: nothing is thrown, and absent keys take the reader's
    // defaults. These matter to preset files that leave keys out, so changing one changes how such
    // files load.
    from_json(json::object(), defaults);
    EXPECT_EQ(defaults.position, float3());
    EXPECT_EQ(defaults.direction, (float3{0, -10, 0}));
    EXPECT_EQ(defaults.attenuationRadius, 500.0f);
    EXPECT_EQ(defaults.pointRadius, 5.0f);
    EXPECT_EQ(defaults.spotFalloffCosine, 1.0f);
    EXPECT_EQ(defaults.spotMaxCosine, 1.0f);
    EXPECT_EQ(defaults.diffuseColor, (float3{1, 1, 1}));
    EXPECT_EQ(defaults.specularColor, (float3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(defaults.shadowOffset, 5.0f);
    EXPECT_EQ(defaults.attenuationExponent, 1.0f);
    EXPECT_EQ(defaults.flickerIntensity, 0.0f);
    EXPECT_EQ(defaults.groupBits, 1u);
}

TEST(LightPresetTest, LaterNameWinsEmptyNameSkippedAndOldEntriesStay) {
    PresetLights preset;
    // Present before the read, to show that reading merges into the map and does not clear it
    // first.
    preset.lights["old"].enabled = true;
    const json source = {
        {"enabled", true},
        {"lights", json::array({
                       {{"name", ""}, {"description", {{"pointRadius", 1}}}, {"enabled", true}},
                       {{"name", "a"}, {"description", {{"pointRadius", 2}}}, {"enabled", true}},
                       {{"name", "a"}, {"description", {{"pointRadius", 3}}}, {"enabled", false}},
                       {{"name", "b"}, {"description", json::object()}, {"enabled", false}},
                   })}};
    ASSERT_TRUE(preset.readFromJson(source));
    EXPECT_TRUE(preset.enabled);
    // Four entries and one old light give three: the nameless entry is skipped, the two called a
    // share one slot, and b and old make up the rest.
    ASSERT_EQ(preset.lights.size(), 3u);
    // The second a replaces the first whole: the radius goes from 2 to 3 and enabled from true to
    // false.
    EXPECT_EQ(preset.lights.at("a").description.pointRadius, 3.0f);
    EXPECT_FALSE(preset.lights.at("a").enabled);
    EXPECT_TRUE(preset.lights.at("old").enabled);
    const SceneLight& b = preset.lights.at("b").description;
    EXPECT_EQ(b.direction, (float3{0, -10, 0}));
    EXPECT_EQ(b.attenuationRadius, 500.0f);
    EXPECT_EQ(b.groupBits, 1u);

    // The values of an object are visited too; null adds nothing.
    PresetLights fromObject;
    ASSERT_TRUE(fromObject.readFromJson(
        {{"lights", {{"k", {{"name", "c"}, {"description", json::object()}, {"enabled", true}}}}}}));
    // The light is stored under the name inside the entry, c, and not under the object's key, k.
    EXPECT_EQ(fromObject.lights.count("c"), 1u);
    // Any other value is taken as the one element, which is then no object.
    PresetLights lone;
    EXPECT_THROW(lone.readFromJson({{"lights", 5}}), json::type_error);
    PresetLights none;
    // A null list counts as present and gives true with no lights, while the absent key below
    // gives false.
    ASSERT_TRUE(none.readFromJson({{"lights", nullptr}}));
    EXPECT_TRUE(none.lights.empty());
    EXPECT_FALSE(none.readFromJson(json::object()));
}

TEST(LightPresetTest, MissingRequiredKeyIsAnErrorAndEarlierLightsStay) {
    // Takes one required key at a time out of an otherwise valid entry. The good entry a comes
    // first in the list, so it shows what an error part way through leaves behind.
    for (const char* missing : {"name", "description", "enabled"}) {
        json broken = {{"name", "z"}, {"description", json::object()}, {"enabled", true}};
        broken.erase(missing);
        const json source = {
            {"lights", json::array({{{"name", "a"}, {"description", json::object()}, {"enabled", true}}, broken})}};
        PresetLights preset;
        EXPECT_THROW(preset.readFromJson(source), json::out_of_range) << missing;
        EXPECT_EQ(preset.lights.count("a"), 1u) << missing;
        // The broken entry must not show up half read, even when its name was fine and only a
        // later key is missing.
        EXPECT_EQ(preset.lights.count("z"), 0u) << missing;
    }
    PresetLights preset;
    EXPECT_THROW(preset.readFromJson({{"lights", json::array({1})}}), json::type_error);
    // This entry also lacks description and enabled, yet the error is type_error and not
    // out_of_range, so the name is read first.
    EXPECT_THROW(preset.readFromJson({{"lights", json::array({{{"name", 1}}})}}), json::type_error);
}

TEST(LightPresetTest, WritingAppendsAndEmptyMapWritesNoList) {
    PresetLights empty;
    json j = json::object();
    ASSERT_TRUE(empty.writeToJson(j));
    // With no lights the key is left out, and reading such an object back returns false, as an
    // empty object does above.
    EXPECT_FALSE(j.contains("lights"));

    PresetLights preset;
    preset.enabled = true;
    preset.lights["b"].enabled = true;
    preset.lights["a"].description.groupBits = 4;
    ASSERT_TRUE(preset.writeToJson(j));
    // The second write into the same object appends to the existing list, so two lights written
    // twice make four elements. A caller that wants a replacement has to remove the old list
    // first.
    ASSERT_TRUE(preset.writeToJson(j));
    ASSERT_EQ(j["lights"].size(), 4u);
    // The entries come out in name order although b was inserted before a; the second pass starts
    // over with a at index 2.
    EXPECT_EQ(j["lights"][0]["name"], "a");
    EXPECT_EQ(j["lights"][1]["name"], "b");
    EXPECT_EQ(j["lights"][2]["name"], "a");
    EXPECT_EQ(j["lights"][0]["description"]["groupBits"], 4);

    PresetLights back;
    // Reading folds the duplicates together again, since a repeated name overwrites the earlier
    // entry.
    ASSERT_TRUE(back.readFromJson(j));
    EXPECT_EQ(back.lights.at("a").description.groupBits, 4u);
    EXPECT_TRUE(back.lights.at("b").enabled);

    json wrong = {{"lights", 5}};
    // A lights value that is neither absent nor a list cannot be appended to, and the error
    // reaches the caller.
    EXPECT_THROW(preset.writeToJson(wrong), json::type_error);
}

// What the end-of-frame pass does with a matched material preset.
TEST(MaterialPresetTest, AttributeBitsChooseTheMergedFields) {
    struct Case {
        uint32_t bits;
        bool decalChanged;
    };
    for (const Case& c : {Case{0x40000, true}, Case{0x1000, false}}) {
        Material draw;
        // The draw has its own order bias. The preset's 0.9 and its exponent of 7 are not selected
        // by either bit pattern, so neither may reach the draw.
        draw.depthOrderBias = 0.5f;
        Material preset;
        preset.depthDecalBias = 0.02f;
        preset.depthOrderBias = 0.9f;
        preset.specularExponent = 7.0f;
        preset.enabledAttributes = c.bits;
        // Starts as a copy of the draw, so the byte comparison also fails if merge copies
        // enabledAttributes or another field that was not selected.
        Material expected = draw;
        if (c.decalChanged) {
            expected.depthDecalBias = 0.02f;
        }
        draw.merge(preset);
        EXPECT_EQ(std::memcmp(&draw, &expected, sizeof(Material)), 0) << std::hex << c.bits;
    }
}

TEST(MaterialPresetTest, LightForDrawScalesMovesAndTints) {
    struct Case {
        float primTint;
        float3 diffuse;
    };
    float4x4 world = float4x4::identity();
    // The translation sits in the fourth row, which is the layout for row vectors multiplied from
    // the left.
    world.m[3][0] = 10;
    world.m[3][1] = 20;
    world.m[3][2] = 30;
    SceneLight light;
    light.position = {1, 2, 3};
    light.attenuationRadius = 100;
    light.diffuseColor = {1, 1, 1};
    light.specularColor = {1, 1, 1};
    // A tint of 1 turns the white light into the primitive colour (0.5, 1, 0); a tint of 0 leaves
    // it white.
    for (const Case& c : {Case{1.0f, {0.5f, 1, 0}}, Case{0.0f, {1, 1, 1}}}) {
        PresetMaterial preset;
        preset.lightScale = 2.0f;
        preset.lightPrimColorTint = c.primTint;
        preset.lightPrimAlphaAttenuation = 1.0f;
        const SceneLight out = preset.lightForDraw(light, world, {0.5f, 1, 0, 0.25f}, {0, 0, 0, 0});
        EXPECT_EQ(out.diffuseColor, c.diffuse);
        EXPECT_EQ(out.specularColor, c.diffuse);
        // The scale applies before the world matrix: (1, 2, 3) times 2 is (2, 4, 6), and adding
        // (10, 20, 30) gives (12, 24, 36). Scaling afterwards would give (22, 44, 66).
        EXPECT_EQ(out.position, (float3{12, 24, 36}));
        // The radius is scaled from 100 to 200, then multiplied by the primitive alpha of 0.25
        // because the attenuation is 1, which gives 50.
        EXPECT_EQ(out.attenuationRadius, 200.0f * 0.25f);
    }
}

}  // namespace
