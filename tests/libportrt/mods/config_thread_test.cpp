// The configuration save thread, on real time with generous tolerances: one
// write per file after a quiet second, mod files before the list, and the
// last change kept when the context ends.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "mod_fixtures.hpp"
#include "portrt/game.hpp"
#include "portrt/mods/mod_context.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt::mods;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Writes {
    std::mutex mutex;
    std::vector<std::pair<std::string, Clock::time_point>> seen;

    void record(const std::string& what) {
        std::lock_guard lock(mutex);
        seen.emplace_back(what, Clock::now());
    }
    std::vector<std::string> names() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& s : seen) out.push_back(s.first);
        return out;
    }
    bool wait_for(std::size_t count, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            {
                std::lock_guard lock(mutex);
                if (seen.size() >= count) return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
};

class SaveThread : public testing::Test {
protected:
    void SetUp() override {
        previous_ = portrt::get_config_folder();
        portrt::set_config_folder(dir_.path());
        std::filesystem::create_directories(dir_.path() / "mod_config");
        context_ = std::make_unique<ModContext>();
        context_->register_game_id("skf");
        context_->set_mods_config_path(dir_.path() / "mods.json");
        context_->set_config_write_observer([this](const std::string& what) { writes_.record(what); });
        mod_fixtures::write_folder(dir_.path() / "mods" / "m", {{"mod.json", mod_fixtures::manifest("m", R"(
            "config_schema": {"options": [{"id": "o", "name": "O", "type": "Bool", "default": true}]})")}});
        std::string param;
        ASSERT_EQ(context_->open_mod_from_path(dir_.path() / "mods" / "m", param, {}, true), ModOpenError::Good);
    }
    void TearDown() override {
        context_.reset();
        portrt::set_config_folder(previous_);
    }

    test_support::ScratchDir dir_;
    std::filesystem::path previous_;
    Writes writes_;
    std::unique_ptr<ModContext> context_;
};

}  // namespace

TEST_F(SaveThread, ChangesHalfASecondApartAreWrittenOnceAfterAQuietSecond) {
    context_->enable_mod("m", true, true);
    std::this_thread::sleep_for(500ms);
    const auto second = Clock::now();
    context_->enable_mod("m", true, true);  // no change, still a save
    ASSERT_TRUE(writes_.wait_for(1, 5000ms));
    std::this_thread::sleep_for(1500ms);
    std::vector<std::pair<std::string, Clock::time_point>> seen;
    {
        std::lock_guard lock(writes_.mutex);
        seen = writes_.seen;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "mods.json");
    EXPECT_GE(seen[0].second - second, 900ms);
    const std::string list = mod_fixtures::read_text(dir_.path() / "mods.json");
    EXPECT_NE(list.find("\"enabled_mods\": [\n        \"m\"\n    ]"), std::string::npos) << list;
}

TEST_F(SaveThread, ModFilesGoBeforeTheListAndEachModOnce) {
    context_->post_config_action(ModConfigQueueSave{});
    for (int i = 0; i < 3; ++i) context_->post_config_action(ModConfigQueueSaveMod{"m"});
    context_->post_config_action(ModConfigQueueSaveMod{"closed_meanwhile"});
    ASSERT_TRUE(writes_.wait_for(2, 5000ms));
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(writes_.names(), (std::vector<std::string>{"m", "mods.json"}));
    const auto stored = nlohmann::json::parse(mod_fixtures::read_text(dir_.path() / "mod_config" / "m.json"));
    EXPECT_EQ(stored["mod_id"], "m");
    EXPECT_EQ(stored["storage"]["o"], true);
}

TEST_F(SaveThread, TheListHoldsTheGameModeStoredAtTheTimeOfTheWrite) {
    context_->set_latest_game_mode("first");
    context_->set_latest_game_mode("second");
    ASSERT_TRUE(writes_.wait_for(1, 5000ms));
    const auto list = nlohmann::json::parse(mod_fixtures::read_text(dir_.path() / "mods.json"));
    EXPECT_EQ(list["latest_game_mode"], "second");
    EXPECT_EQ(list["mod_order"], nlohmann::json::array({"m"}));
}

TEST_F(SaveThread, EndingTheContextWritesWhatIsStillPending) {
    context_->post_config_action(ModConfigQueueSave{});
    std::this_thread::sleep_for(200ms);
    context_.reset();
    EXPECT_EQ(writes_.names(), std::vector<std::string>{"mods.json"});
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "mods.json"));
}
