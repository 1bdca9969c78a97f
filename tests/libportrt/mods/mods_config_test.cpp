// The mod list file: reading and writing "mods.json", the mod order it
// gives, and enabling mods with the dependencies they pull in.

#include <gtest/gtest.h>

#include "mod_fixtures.hpp"
#include "portrt/game.hpp"
#include "portrt/mods/mod_context.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt::mods;
using mod_fixtures::manifest;
using mod_fixtures::read_text;
using mod_fixtures::write_folder;
using mod_fixtures::write_text;

namespace {

// Gives each test its own scratch folder, which serves as the config folder and holds the mod
// list, and a context with one registered game id, "skf". Members are destroyed in reverse order,
// so context_ goes away before dir_.
class ModList : public testing::Test {
protected:
    void SetUp() override {
        // The config folder is set through free functions and outlives the fixture, so the old
        // value is kept here and put back in TearDown.
        previous_ = portrt::get_config_folder();
        portrt::set_config_folder(dir_.path());
        context_.register_game_id("skf");
        context_.set_mods_config_path(list());
    }
    void TearDown() override { portrt::set_config_folder(previous_); }

    std::filesystem::path list() const { return dir_.path() / "mods.json"; }

    // Opens folder mods in the given order; each entry is {id, extra members}.
    void open(const std::vector<std::pair<std::string, std::string>>& mods) {
        // Opening order matters: the first mod opened gets index 0, the next index 1, and tests
        // rely on this when they look mods up by index.
        for (const auto& [id, extra] : mods) {
            write_folder(dir_.path() / "mods" / id, {{"mod.json", manifest(id, extra)}});
            std::string param;
            // A failed ASSERT in a helper only leaves the helper, so the calling test would go on
            // with the mods opened so far.
            ASSERT_EQ(context_.open_mod_from_path(dir_.path() / "mods" / id, param, {}, true), ModOpenError::Good)
                << param;
        }
    }
    std::vector<std::string> order() {
        std::vector<std::string> ids;
        // get_mod_order gives mod indices in load order; they are turned into ids so that
        // expectations can be written by name.
        for (std::size_t index : context_.get_mod_order()) ids.push_back(context_.get_mod_id(index));
        return ids;
    }

    test_support::ScratchDir dir_;
    std::filesystem::path previous_;
    ModContext context_;
};

}  // namespace

// A key of the wrong kind and an array with a wrong element are treated differently. One
// non-string element drops the whole array: ["a", 5] gives an empty list, not {"a"}. A string
// where an array belongs leaves the output as it was. A numeric latest_game_mode yields an empty
// string. JSON that is no object still counts as read; only text that does not parse returns
// false.
TEST_F(ModList, ReadingKeepsOnlyWellFormedKeys) {
    const struct {
        const char* text;
        bool ok;
        std::set<std::string> enabled;
        std::vector<std::string> order;
        std::string latest;
    } cases[] = {
        {R"({"enabled_mods": ["a", "b"], "mod_order": ["b", "a"], "latest_game_mode": "endless", "x": 1})", true,
         {"a", "b"}, {"b", "a"}, "endless"},
        {R"({"enabled_mods": ["a", 5], "mod_order": ["a", 5], "latest_game_mode": 7})", true, {}, {}, ""},
        {R"({"enabled_mods": "a", "mod_order": "a"})", true, {}, {"keep"}, "before"},
        {R"([1, 2])", true, {}, {"keep"}, "before"},
        {R"({"enabled_mods": [)", false, {}, {"keep"}, "before"},
    };
    for (const auto& c : cases) {
        write_text(list(), c.text);
        std::set<std::string> enabled;
        // The outputs start with marker values, so a result of "keep" or "before" proves that the
        // key was left alone, while an empty one proves that it was cleared.
        std::vector<std::string> order{"keep"};
        std::string latest = "before";
        EXPECT_EQ(parse_mods_config(list(), latest, enabled, order), c.ok) << c.text;
        EXPECT_EQ(enabled, c.enabled) << c.text;
        EXPECT_EQ(order, c.order) << c.text;
        EXPECT_EQ(latest, c.latest) << c.text;
    }
}

TEST_F(ModList, ACorruptFileIsReadFromItsBackup) {
    write_text(list(), "{ corrupt");
    write_text(list().string() + ".bak", R"({"enabled_mods": ["saved"], "latest_game_mode": "from_bak"})");
    std::set<std::string> enabled;
    std::vector<std::string> order;
    std::string latest;
    // The backup is looked for under the same path plus ".bak". The result is true as well, so the
    // return value does not tell a caller which of the two files was used.
    EXPECT_TRUE(parse_mods_config(list(), latest, enabled, order));
    EXPECT_EQ(enabled, std::set<std::string>{"saved"});
    EXPECT_EQ(latest, "from_bak");
}

TEST_F(ModList, TheWrittenFileIsSortedIndentedUtf8AndKeepsTheOldOneAsBackup) {
    ASSERT_TRUE(save_mods_config(list(), "mode \xC3\xA9", {"b", "a"}, {"c", "a", "b"}));
    const std::string first = read_text(list());
    EXPECT_EQ(first,
              "{\n"
              "    \"enabled_mods\": [\n"
              "        \"a\",\n"
              "        \"b\"\n"
              "    ],\n"
              "    \"latest_game_mode\": \"mode \xC3\xA9\",\n"
              "    \"mod_order\": [\n"
              "        \"c\",\n"
              "        \"a\",\n"
              "        \"b\"\n"
              "    ]\n"
              "}");
    // The second save has to turn the first file into the backup byte for byte, and the temporary
    // file must be gone once the save has succeeded.
    ASSERT_TRUE(save_mods_config(list(), "", {}, {}));
    EXPECT_EQ(read_text(list().string() + ".bak"), first);
    EXPECT_FALSE(std::filesystem::exists(list().string() + ".temp"));
    // Saving does not create a missing parent folder; it reports failure.
    EXPECT_FALSE(save_mods_config(dir_.path() / "no_folder" / "mods.json", "", {}, {}));
}

TEST_F(ModList, TheFileOrdersTheMods) {
    open({{"A", ""}, {"B", ""}, {"C", ""}});
    // "gone" matches no open mod and is skipped. B is not named and goes in front of the listed
    // ones, so the order is B, C, A and mod A, index 0, ends up at position 2.
    write_text(list(), R"({"mod_order": ["C", "gone", "A"]})");
    context_.load_mods_config();
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(context_.get_mod_order_index(0), 2u);  // A
    EXPECT_EQ(context_.get_mod_order_index(1), 0u);  // B
    EXPECT_EQ(context_.get_mod_order_index(2), 1u);  // C
    std::vector<std::string> detail_ids;
    // The details must list the mods in load order as well, not in opening order.
    for (const ModDetails& d : context_.get_mod_details("skf")) detail_ids.push_back(d.id);
    EXPECT_EQ(detail_ids, order());

    // The 5 invalidates the whole array, so no mod counts as listed and all three fall back to
    // opening order. Nothing of the earlier B, C, A may survive the second load.
    write_text(list(), R"({"mod_order": ["C", 5, "A"]})");
    context_.load_mods_config();
    EXPECT_EQ(order(), (std::vector<std::string>{"A", "B", "C"}));
}

// A mod counts as named when it stands in either array. listed_default is in mod_order but not in
// enabled_mods, so it was turned off on purpose and its default must not bring it back.
// unlisted_default is in neither, so its default applies. An enabled id without an open mod is
// ignored.
TEST_F(ModList, EnabledByDefaultAppliesOnlyToModsTheFileDoesNotName) {
    open({{"listed_default", ""},
          {"unlisted_default", ""},
          {"listed_enabled", R"("enabled_by_default": false)"},
          {"unlisted_off", R"("enabled_by_default": false)"}});
    write_text(list(), R"({"enabled_mods": ["listed_enabled", "unknown"], "mod_order": ["listed_default",
        "listed_enabled"], "latest_game_mode": "endless"})");
    context_.load_mods_config();
    EXPECT_FALSE(context_.is_mod_enabled("listed_default"));
    EXPECT_TRUE(context_.is_mod_enabled("unlisted_default"));
    EXPECT_TRUE(context_.is_mod_enabled("listed_enabled"));
    EXPECT_FALSE(context_.is_mod_enabled("unlisted_off"));
    EXPECT_FALSE(context_.is_mod_enabled("unknown"));
    EXPECT_EQ(context_.latest_game_mode(), "endless");

    // Without a file (and without a backup) only the defaults are enabled.
    std::filesystem::remove(list());
    std::string out;
    mod_fixtures::capture_stdout(dir_.path() / "out.txt", [&] { context_.scan_mod_folder(dir_.path() / "mods"); });
    context_.load_mods_config();
    // With no list naming it, the mod that was off a moment ago follows its default again, and
    // listed_enabled loses the state the file had given it.
    EXPECT_TRUE(context_.is_mod_enabled("listed_default"));
    EXPECT_FALSE(context_.is_mod_enabled("listed_enabled"));
    EXPECT_EQ(context_.latest_game_mode(), "endless");  // kept: the key is absent
}

// When neither the list nor its backup parses, loading falls back to the defaults, reports on
// stderr and renames the list to ".bad", so that the user's text is not lost to the next save.
TEST_F(ModList, AnUnreadableListWithoutBackupIsSaidAndKeptAside) {
    open({{"on_default", ""}, {"off_default", R"("enabled_by_default": false)"}});
    // The cut falls inside mod_order, after a complete enabled_mods array. off_default must still
    // stay off, which shows that nothing is taken from a half-read file.
    const std::string truncated = R"({"enabled_mods": ["off_default"], "mod_order": ["off_de)";
    const struct {
        const char* name;
        std::string list;    // what mods.json holds
        std::string backup;  // what mods.json.bak holds; "-" for none
    } cases[] = {
        {"truncated, no backup", truncated, "-"},
        {"truncated, truncated backup", truncated, "{\"enabled_mods\": ["},
        {"not JSON, no backup", "\x01\x02 not json", "-"},
    };
    for (const auto& c : cases) {
        // The first two cases hold the same list text, so a ".bad" file left from the round before
        // would satisfy the checks below even if nothing had been moved.
        std::filesystem::remove(list().string() + ".bad");
        std::filesystem::remove(list().string() + ".bak");
        write_text(list(), c.list);
        if (c.backup != "-") write_text(list().string() + ".bak", c.backup);
        std::string out;
        mod_fixtures::capture_stdout(dir_.path() / "out.txt", [&] { context_.scan_mod_folder(dir_.path() / "mods"); });
        testing::internal::CaptureStderr();
        context_.load_mods_config();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(context_.is_mod_enabled("on_default")) << c.name;
        EXPECT_FALSE(context_.is_mod_enabled("off_default")) << c.name;
        EXPECT_NE(err.find("The mod list " + list().string() + " cannot be read"), std::string::npos) << c.name << err;
        EXPECT_NE(err.find("kept as " + list().string() + ".bad"), std::string::npos) << c.name << err;
        // With the broken list moved away, the next load finds no list and does not repeat the
        // message.
        EXPECT_FALSE(std::filesystem::exists(list())) << c.name;
        EXPECT_EQ(read_text(list().string() + ".bad"), c.list) << c.name;
    }

    // A missing list is a first start: nothing is said.
    std::string out;
    // The last round moved mods.json away and had no backup, so neither file exists here. The
    // ".bad" file is still present and must not cause a message.
    mod_fixtures::capture_stdout(dir_.path() / "out.txt", [&] { context_.scan_mod_folder(dir_.path() / "mods"); });
    testing::internal::CaptureStderr();
    context_.load_mods_config();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(context_.is_mod_enabled("on_default"));
}

// A needs B, B needs C and an id that is not open, and E needs B too. Chosen mods and mods pulled
// in are tracked apart: B becomes auto-enabled but not enabled, and A the other way round.
TEST_F(ModList, RequiredDependenciesAreEnabledAlong) {
    const std::string off = R"("enabled_by_default": false)";
    open({{"A", off + R"(, "dependencies": ["B"], "optional_dependencies": ["D"])"},
          {"B", off + R"(, "dependencies": ["C:1.0.0", "missing"])"},
          {"C", off},
          {"D", off},
          {"E", off + R"(, "dependencies": ["B"])"}});
    context_.enable_mod("A", true, false);
    // The walk is transitive and strips the version, so "C:1.0.0" marks "C". A dependency that is
    // not open is marked too, while the optional D is not.
    for (const char* id : {"B", "C", "missing"}) EXPECT_TRUE(context_.is_mod_auto_enabled(id)) << id;
    EXPECT_FALSE(context_.is_mod_auto_enabled("D"));
    EXPECT_FALSE(context_.is_mod_auto_enabled("A"));
    EXPECT_FALSE(context_.is_mod_enabled("B"));

    // E holds B as well, so turning A off must not release B or C. They are dropped only when E,
    // the last mod that needs them, is turned off.
    context_.enable_mod("E", true, false);
    context_.enable_mod("A", false, false);
    EXPECT_TRUE(context_.is_mod_auto_enabled("B"));
    EXPECT_TRUE(context_.is_mod_auto_enabled("C"));
    context_.enable_mod("E", false, false);
    EXPECT_FALSE(context_.is_mod_auto_enabled("B"));
    EXPECT_FALSE(context_.is_mod_auto_enabled("C"));
    // An id without an open mod cannot be enabled directly, unlike "missing" above, which is
    // marked only as a dependency.
    context_.enable_mod("nobody", true, false);
    EXPECT_FALSE(context_.is_mod_enabled("nobody"));

    // Closing the mods forgets what was enabled.
    context_.enable_mod("A", true, false);
    context_.close_mods();
    EXPECT_FALSE(context_.is_mod_enabled("A"));
    EXPECT_FALSE(context_.is_mod_auto_enabled("B"));
}
