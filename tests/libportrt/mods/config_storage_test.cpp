// The per-mod configuration file: its layout as written, how values read
// back, and the backup and refusal rules.

#include <gtest/gtest.h>

#include "mod_fixtures.hpp"
#include "portrt/game.hpp"
#include "portrt/mods/mod_context.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt::mods;
using namespace portrt::config;
using mod_fixtures::read_text;
using mod_fixtures::write_text;

namespace {

class ConfigStorage : public testing::Test {
protected:
    void SetUp() override {
        previous_ = portrt::get_config_folder();
        portrt::set_config_folder(dir_.path());
        std::filesystem::create_directories(dir_.path() / "mod_config");
    }
    void TearDown() override { portrt::set_config_folder(previous_); }

    // A config with one option of each kind, as the opener builds it.
    Config make(const std::string& id = "cfg_mod", int precision = 0) {
        Config config;
        const std::string text = mod_fixtures::manifest(id, R"("config_schema": {"options": [
            {"id": "z_choice", "name": "C", "type": "Enum", "options": ["Low", "High"], "default": "Low"},
            {"id": "m_number", "name": "N", "type": "Number", "precision": )" + std::to_string(precision) +
                                                                R"(, "default": 1.5},
            {"id": "a_text", "name": "T", "type": "String", "default": "hi"},
            {"id": "b_flag", "name": "F", "type": "Bool", "default": true},
            {"id": "dep", "name": "D", "type": "Bool", "disabled_from": {"id": "b_flag", "matches": false}}]})");
        std::vector<char> bytes(text.begin(), text.end());
        ModManifest manifest;
        std::string param;
        EXPECT_EQ(parse_manifest(manifest, bytes, param, &config), ModOpenError::Good) << param;
        config.set_id(id);
        config.set_version("1.0.0");
        return config;
    }
    std::filesystem::path file(const std::string& id = "cfg_mod") const {
        return dir_.path() / "mod_config" / (id + ".json");
    }
    void store(const std::string& storage, const std::string& id = "cfg_mod", const std::string& suffix = "") {
        write_text(file().string() + suffix, R"({"mod_id": ")" + id + R"(", "storage": )" + storage + "}");
    }

    test_support::ScratchDir dir_;
    std::filesystem::path previous_;
};

}  // namespace

TEST_F(ConfigStorage, WrittenFileListsItsKeysInByteOrderWithIndentFour) {
    Config config = make();
    EXPECT_EQ(config.get_storage_file_name(), "cfg_mod.json");
    ASSERT_TRUE(config.save(config.to_json()));
    const std::string expected = "{\n"
                                 "    \"mod_id\": \"cfg_mod\",\n"
                                 "    \"mod_version\": \"1.0.0\",\n"
                                 "    \"portrt_version\": \"" +
                                 version_to_string(portrt::get_project_version()) +
                                 "\",\n"
                                 "    \"storage\": {\n"
                                 "        \"a_text\": \"hi\",\n"
                                 "        \"b_flag\": true,\n"
                                 "        \"dep\": false,\n"
                                 "        \"m_number\": 1,\n"
                                 "        \"z_choice\": \"Low\"\n"
                                 "    }\n"
                                 "}";
    EXPECT_EQ(read_text(file()), expected);
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".temp"));

    // A second save keeps the first file as the backup.
    ASSERT_TRUE(config.save(nlohmann::json{{"mod_id", "second"}}));
    EXPECT_EQ(read_text(file().string() + ".bak"), expected);
}

TEST_F(ConfigStorage, NumbersWithoutPrecisionAreWrittenAsClampedIntegers) {
    const struct {
        int precision;
        double value;
        nlohmann::json written;
    } cases[] = {
        {0, 2.9, 2},
        {0, -2.9, -2},
        {1, 2.9, 2.9},
        {0, 1e12, 2147483647},
        {0, -1e12, -2147483648LL},
    };
    for (const auto& c : cases) {
        Config config = make("cfg_mod", c.precision);
        store(R"({"m_number": )" + nlohmann::json(c.value).dump() + "}");
        ASSERT_TRUE(parse_mod_config_storage("cfg_mod", config));
        const nlohmann::json written = config.to_json()["storage"]["m_number"];
        EXPECT_EQ(written, c.written) << c.value;
        EXPECT_EQ(written.is_number_integer(), c.precision == 0) << c.value;
    }
    EXPECT_EQ(truncate_to_i32(std::nan("")), 0);
}

TEST_F(ConfigStorage, StoredValuesReadBackByTheirOptionsType) {
    const struct {
        const char* storage;
        ConfigValueVariant choice, number, text, flag;
    } cases[] = {
        {R"({"z_choice": "hIgH", "m_number": 7.25, "a_text": "yo", "b_flag": false})", uint32_t{1}, 7.25,
         std::string("yo"), false},
        {R"({"z_choice": "none", "m_number": "7", "a_text": 1, "b_flag": 0})", uint32_t{0}, 1.5, std::string("hi"),
         true},
        {R"({"z_choice": 1, "m_number": 99999999999, "unknown": true})", uint32_t{0}, 99999999999.0,
         std::string("hi"), true},
        {R"({})", uint32_t{0}, 1.5, std::string("hi"), true},
    };
    for (const auto& c : cases) {
        Config config = make();
        store(c.storage);
        ASSERT_TRUE(parse_mod_config_storage("cfg_mod", config)) << c.storage;
        EXPECT_EQ(config.get_option_value("z_choice"), c.choice) << c.storage;
        EXPECT_EQ(config.get_option_value("m_number"), c.number) << c.storage;
        EXPECT_EQ(config.get_option_value("a_text"), c.text) << c.storage;
        EXPECT_EQ(config.get_option_value("b_flag"), c.flag) << c.storage;
        // The dependent follows the loaded flag.
        EXPECT_EQ(config.is_option_disabled(4), std::get<bool>(c.flag) == false) << c.storage;
    }
}

TEST_F(ConfigStorage, MissingCorruptAndForeignFiles) {
    {
        Config config = make();  // neither file nor backup
        EXPECT_TRUE(parse_mod_config_storage("cfg_mod", config));
        EXPECT_EQ(config.get_option_value("a_text"), ConfigValueVariant(std::string("hi")));
    }
    {
        write_text(file(), "{ not json");
        store(R"({"a_text": "from backup"})", "cfg_mod", ".bak");
        Config config = make();
        EXPECT_TRUE(parse_mod_config_storage("cfg_mod", config));
        EXPECT_EQ(config.get_option_value("a_text"), ConfigValueVariant(std::string("from backup")));
        std::filesystem::remove(file().string() + ".bak");
    }
    for (const char* text : {R"({"mod_id": "CFG_MOD", "storage": {"a_text": "x"}})", R"({"mod_id": "cfg_mod"})",
                             R"({"mod_id": "cfg_mod", "storage": []})", R"({"storage": {"a_text": "x"}})", "[1]"}) {
        write_text(file(), text);
        Config config = make();
        EXPECT_FALSE(parse_mod_config_storage("cfg_mod", config)) << text;
        EXPECT_EQ(config.get_option_value("a_text"), ConfigValueVariant(std::string("hi"))) << text;
    }
}

// A sparse file claims any length for nothing: it is not read, and the
// backup stands in for it as for any unreadable file.
TEST_F(ConfigStorage, AnOutsizedFileIsNotReadAndItsBackupStandsIn) {
    store(R"({"a_text": "outsized"})");
    std::filesystem::resize_file(file(), uintmax_t{64} << 30);
    {
        Config config = make();
        parse_mod_config_storage("cfg_mod", config);
        EXPECT_EQ(config.get_option_value("a_text"), ConfigValueVariant(std::string("hi")));
    }
    store(R"({"a_text": "from backup"})", "cfg_mod", ".bak");
    Config config = make();
    EXPECT_TRUE(parse_mod_config_storage("cfg_mod", config));
    EXPECT_EQ(config.get_option_value("a_text"), ConfigValueVariant(std::string("from backup")));
}

TEST_F(ConfigStorage, WithoutAValidatorADocumentThatIsNoObjectIsUnread) {
    write_text(file(), "[1, 2]");
    store(R"({"a_text": "backup"})", "cfg_mod", ".bak");
    Config config = make();
    EXPECT_TRUE(config.load({}));
    EXPECT_EQ(config.get_option_value("a_text"), ConfigValueVariant(std::string("backup")));
}

TEST_F(ConfigStorage, ASaveWhoseTemporaryFileCannotBeMadeFails) {
    Config config = make();
    std::filesystem::remove_all(dir_.path() / "mod_config");
    EXPECT_FALSE(config.save(config.to_json()));
}
