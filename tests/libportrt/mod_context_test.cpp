/*
 * Pins the mod loader's error texts and the answers a ModContext gives before a mod has been
 * opened. The contexts hold nothing but registered game ids, so queries have to report nothing
 * found through empty lists, empty optionals, false or monostate.
 */
#include <gtest/gtest.h>

#include "portrt/game.hpp"
#include "portrt/mods/mod_context.hpp"

using namespace portrt::mods;

TEST(ModErrorTexts, KnownAndUnknownValues) {
    EXPECT_EQ(open_error_to_string(ModOpenError::Good), "Good");
    EXPECT_EQ(open_error_to_string(ModOpenError::InvalidMinimumVersionString),
              "Invalid minimum portrt version string in mod.json");
    std::string last = open_error_to_string(ModOpenError::DuplicateEnumStrings);
    EXPECT_EQ(last, "Duplicate enum strings found in mod.json (enum strings are case insensitive)");
    EXPECT_EQ(last.size(), 76u);
    // A number without an enumerator falls back to a text holding it in signed decimal, so -1
    // stays -1. The opening text has a colon before the number, the loading text has none.
    EXPECT_EQ(open_error_to_string(static_cast<ModOpenError>(21)), "Unknown mod opening error: 21");
    EXPECT_EQ(open_error_to_string(static_cast<ModOpenError>(-1)), "Unknown mod opening error: -1");

    EXPECT_EQ(load_error_to_string(ModLoadError::Good), "Good");
    EXPECT_EQ(load_error_to_string(ModLoadError::FailedToLoadCode), "Failed to load mod code");
    EXPECT_EQ(load_error_to_string(ModLoadError::InvalidRomPatch), "Invalid ROM patch");
    EXPECT_EQ(load_error_to_string(static_cast<ModLoadError>(8)), "Unknown mod loading error 8");
}

TEST(ModContext, GameIdsKeepTheirFirstIndex) {
    ModContext context;
    context.register_game_id("first");
    context.register_game_id("second");
    // A repeated id gets no new index and leaves the index of "second" at 1.
    context.register_game_id("first");
    EXPECT_EQ(context.game_index("first"), 0u);
    EXPECT_EQ(context.game_index("second"), 1u);
    EXPECT_FALSE(context.game_index("third").has_value());
}

TEST(ModContext, WithoutOpenedModsEveryQueryIsEmpty) {
    ModContext context;
    context.register_game_id("skf");
    EXPECT_TRUE(context.scan_mod_folder("/nonexistent/mods").empty());
    EXPECT_TRUE(context.get_mod_details("").empty());
    EXPECT_TRUE(context.get_mod_details("unregistered").empty());
    EXPECT_FALSE(context.get_details_for_mod("some.mod").has_value());
    EXPECT_FALSE(context.is_mod_enabled("some.mod"));
    EXPECT_FALSE(context.is_mod_auto_enabled("some.mod"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(context.get_mod_config_value(0, "option")));
    // Starts at a non-zero value, so the 0 checked below must have been written by load_mods even
    // though there is nothing to load.
    int32_t used = 1234;
    portrt::GameEntry entry;
    entry.mod_game_id = "skf";
    EXPECT_TRUE(context.load_mods(entry, "", nullptr, static_cast<int32_t>(0x81000000u), used).empty());
    EXPECT_EQ(used, 0);
}
