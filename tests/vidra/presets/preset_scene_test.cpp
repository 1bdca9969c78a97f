// The scene preset's defaults, its JSON round trip and the reader's errors.

#include <gtest/gtest.h>

#include "presets/preset_base.hpp"

namespace {

using namespace Vidra;
using nlohmann::json;

// Pins down the scene preset's two sets of defaults, its JSON round trip and its errors. A
// constructed preset is usable as it stands, while reading overwrites fields whose keys are
// absent, mostly with zero, so the two sets must not be confused. Writing adds keys to an object
// or turns a null value into one. Conversion errors come through as exceptions, and fields read
// before the error keep their new values.
TEST(PresetSceneTest, ConstructorValuesAreTheRunTimeDefaults) {
    const PresetScene scene;
    EXPECT_TRUE(scene.enabled);
    EXPECT_TRUE(scene.estimateAmbientLight);
    EXPECT_EQ(scene.ambientLightIntensity, 0.03f);
    EXPECT_EQ(scene.ambientBaseColor, (float3{0.03f, 0.03f, 0.03f}));
    EXPECT_EQ(scene.ambientNoGIColor, (float3{0.03f, 0.03f, 0.03f}));
    EXPECT_EQ(scene.eyeLightDiffuseColor, (float3{0.008f, 0.008f, 0.008f}));
    EXPECT_EQ(scene.eyeLightSpecularColor, (float3{0.004f, 0.004f, 0.004f}));
    EXPECT_EQ(scene.giDiffuseStrength, 1.5f);
    EXPECT_EQ(scene.giBackgroundStrength, 0.5f);
    EXPECT_EQ(scene.tonemapExposure, 0.35f);
    EXPECT_EQ(scene.tonemapWhite, 1.05f);
    EXPECT_EQ(scene.tonemapBlack, 0.0f);
    EXPECT_EQ(scene.minLuminance, 0.3f);
    EXPECT_EQ(scene.luminanceRange, 0.0f);
    EXPECT_EQ(scene.lumaUpdateTime, 1.1f);
}

TEST(PresetSceneTest, EmptyObjectGivesTheReaderDefaults) {
    PresetScene scene;
    // Reading replaces the constructor's values even when the object is empty: giDiffuseStrength
    // goes from 1.5 to 0 and enabled from true to false. Only the ambient estimate flag and the
    // ambient intensity come out the same.
    ASSERT_TRUE(scene.readFromJson(json::object()));
    EXPECT_FALSE(scene.enabled);
    EXPECT_TRUE(scene.estimateAmbientLight);
    EXPECT_EQ(scene.ambientLightIntensity, 0.03f);
    for (const float3* color : {&scene.ambientBaseColor, &scene.ambientNoGIColor, &scene.eyeLightDiffuseColor,
                                &scene.eyeLightSpecularColor}) {
        EXPECT_EQ(*color, float3());
    }
    for (float value : {scene.giDiffuseStrength, scene.giBackgroundStrength, scene.tonemapExposure,
                        scene.tonemapWhite, scene.tonemapBlack, scene.minLuminance, scene.luminanceRange,
                        scene.lumaUpdateTime}) {
        EXPECT_EQ(value, 0.0f);
    }
}

TEST(PresetSceneTest, WrittenPresetReadsBackExactlyAndKeepsOtherKeys) {
    PresetScene scene;
    scene.enabled = false;
    scene.estimateAmbientLight = false;
    scene.ambientBaseColor = {0.1f, 0.2f, 0.3f};
    // One third has no exact binary form, so it would show a loss of precision in the text or
    // number conversion.
    scene.tonemapWhite = 1.0f / 3.0f;
    json target = {{"unrelated", "kept"}};
    ASSERT_TRUE(scene.writeToJson(target));
    EXPECT_EQ(target["unrelated"], "kept");
    EXPECT_EQ(target["ambientLightIntensity"].get<double>(), double(0.03f));
    EXPECT_EQ(target["enabled"], false);
    // The preset's 15 keys plus the unrelated one.
    EXPECT_EQ(target.size(), 16u);

    PresetScene back;
    ASSERT_TRUE(back.readFromJson(target));
    EXPECT_EQ(back.enabled, false);
    EXPECT_EQ(back.estimateAmbientLight, false);
    EXPECT_EQ(back.ambientLightIntensity, scene.ambientLightIntensity);
    EXPECT_EQ(back.ambientBaseColor, scene.ambientBaseColor);
    EXPECT_EQ(back.ambientNoGIColor, scene.ambientNoGIColor);
    EXPECT_EQ(back.eyeLightDiffuseColor, scene.eyeLightDiffuseColor);
    EXPECT_EQ(back.eyeLightSpecularColor, scene.eyeLightSpecularColor);
    EXPECT_EQ(back.giDiffuseStrength, scene.giDiffuseStrength);
    EXPECT_EQ(back.giBackgroundStrength, scene.giBackgroundStrength);
    EXPECT_EQ(back.tonemapExposure, scene.tonemapExposure);
    EXPECT_EQ(back.tonemapWhite, scene.tonemapWhite);
    EXPECT_EQ(back.minLuminance, scene.minLuminance);
    EXPECT_EQ(back.lumaUpdateTime, scene.lumaUpdateTime);

    // A default json value is null, and the first key written turns it into an object, so callers
    // need not create one.
    json null;
    ASSERT_TRUE(PresetScene().writeToJson(null));
    EXPECT_TRUE(null.is_object());
}

TEST(PresetSceneTest, JsonErrorsReachTheCaller) {
    PresetScene scene;
    // Two lenient conversions: a fourth colour component is ignored, and true reads as the number
    // 1. The reverse is an error, as the number given for a boolean below shows.
    ASSERT_TRUE(scene.readFromJson(json{{"ambientBaseColor", {1, 2, 3, 4}}, {"tonemapWhite", true}}));
    EXPECT_EQ(scene.ambientBaseColor, (float3{1, 2, 3}));
    EXPECT_EQ(scene.tonemapWhite, 1.0f);

    const struct {
        const char* name;
        json source;
        bool outOfRange;
    } failures[] = {
        {"short colour", json{{"ambientBaseColor", {1, 2}}}, true},
        {"number for a boolean", json{{"enabled", 1}}, false},
        {"string for a number", json{{"tonemapExposure", "bright"}}, false},
        {"number for a colour", json{{"ambientNoGIColor", 1}}, false},
        {"not an object", json::array({1, 2}), false},
    };
    for (const auto& f : failures) {
        // A fresh preset for each case, so values stored before one failure cannot carry over into
        // the next.
        PresetScene target;
        if (f.outOfRange) {
            EXPECT_THROW(target.readFromJson(f.source), json::out_of_range) << f.name;
        } else {
            EXPECT_THROW(target.readFromJson(f.source), json::type_error) << f.name;
        }
    }
    // Fields read before the failing key keep their new values.
    PresetScene partial;
    EXPECT_THROW(partial.readFromJson(json{{"giDiffuseStrength", 2.0}, {"minLuminance", "x"}}), json::type_error);
    EXPECT_EQ(partial.giDiffuseStrength, 2.0f);
    json array = json::array();
    // An array has no string keys, so the writer throws here, unlike with null above.
    EXPECT_THROW(PresetScene().writeToJson(array), json::type_error);

    // Surplus elements are ignored for four components as well.
    EXPECT_EQ(float4FromJson(json::array({1, 2, 3, 4, 5})), (float4{1, 2, 3, 4}));
    EXPECT_EQ(float4ToJson({1, 2, 3, 4}), json::array({1.0, 2.0, 3.0, 4.0}));
}

}  // namespace
