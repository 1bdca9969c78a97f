/*
 * Covers the path from registering a game to starting it: the registry, the stored ROM check, the
 * command-line parser and the game status that waiting threads watch. The registry, current game
 * and status are shared by the whole process, so tests use their own game ids and set the status
 * they depend on. The fixture prepares one startable game and one without a ROM, then starts a
 * marker game. A parse that should start nothing must leave that marker current.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xxhash.h>

#include <future>
#include <string>
#include <vector>

#include "portrt/game.hpp"
#include "portrt/game_status.hpp"
#include "portrt/mods/mod_context.hpp"
#include "support/no_game_started.hpp"
#include "support/rom_image_files.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt;
using namespace test_support;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

const std::vector<uint8_t>& ready_image() {
    // Built once, so the registered hash and the bytes written to disk come from the same image.
    static const std::vector<uint8_t> image = synthetic_rom(0x1000, "READY");
    return image;
}

GameEntry entry_for(const char* game_id, const char* mod_id, const char* display, uint64_t hash) {
    GameEntry entry;
    entry.rom_hash = hash;
    entry.display_name = display;
    entry.game_id = game_id;
    entry.mod_game_id = mod_id;
    return entry;
}

// Two games: "ready" has a valid stored ROM, "norom" has none.
class GameArguments : public ::testing::Test {
protected:
    NoGameStarted no_game;
    ScratchDir scratch;

    void SetUp() override {
        set_config_folder(scratch.path());
        // Both games get the same hash, so only the missing file sets "norom" apart. SetUp runs
        // again for each test, and since the registry keeps the first entry of an id, the hash has
        // to stay the same every time.
        uint64_t hash = XXH3_64bits(ready_image().data(), ready_image().size());
        register_game(entry_for("test.args.ready", "ready", "Ready Game", hash));
        register_game(entry_for("test.args.norom", "norom", "Game Without ROM", hash));
        write_bytes(stored_rom_path("test.args.ready"), ready_image());
        // Comes after the registration and the file write, because it looks at both to decide
        // which games have a valid ROM.
        compute_valid_roms();
        // A marker game makes "nothing started" visible.
        start_game("test.args.marker", "");
    }

    // Runs the argument parser on argv[1..] and returns what it printed.
    std::string parse(std::vector<std::string> args) {
        args.insert(args.begin(), "skf");
        std::vector<char*> argv;
        // These pointers go into the strings of `args`, so the vector must not change from here
        // until the parser returns.
        for (auto& a : args) argv.push_back(a.data());
        ::testing::internal::CaptureStderr();
        parse_game_arguments(static_cast<int>(argv.size()), argv.data());
        return ::testing::internal::GetCapturedStderr();
    }
};

}  // namespace

TEST(GameRegistry, AMissingDisplayNameIsFatal) {
    GameEntry entry = entry_for("test.registry.nameless", "", "", 0);
    // The exit happens in a child process, so the test program goes on and its registry does not
    // gain the nameless entry. The expected text is matched as a regular expression against
    // stderr.
    EXPECT_EXIT(register_game(entry), ::testing::ExitedWithCode(1),
                "Game display name was not set.\nExiting with exit status '1'. Function register_game, at file "
                "libportrt/src/portrt:78");
}

TEST(GameRegistry, TheFirstEntryOfAGameIdIsKept) {
    EXPECT_TRUE(register_game(entry_for("test.registry.twice", "twice", "First", 1)));
    // A repeated id still reports success, but the second name and hash are dropped.
    EXPECT_TRUE(register_game(entry_for("test.registry.twice", "twice", "Second", 2)));
    const GameEntry* entry = find_game("test.registry.twice");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->display_name, "First");
    EXPECT_EQ(entry->rom_hash, 1u);
    EXPECT_EQ(find_game("test.registry.unknown"), nullptr);
    // The mod context knows the game by its mod_game_id, "twice", and not by the full game id.
    EXPECT_TRUE(mods::with_mod_context([](mods::ModContext& c) { return c.game_index("twice").has_value(); }));
}

TEST_F(GameArguments, GameListMarksGamesWithoutAValidRom) {
    ::testing::internal::CaptureStderr();
    print_game_list();
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, HasSubstr("\"ready\" (Ready Game)\n"));
    EXPECT_THAT(out, HasSubstr("\"norom\" (Game Without ROM) (No ROM)\n"));
    EXPECT_TRUE(has_valid_rom("test.args.ready"));
    EXPECT_FALSE(has_valid_rom("test.args.norom"));
}

TEST_F(GameArguments, MessagesOfArgumentsThatStartNothing) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> expected;  // in this order
    };
    const Case cases[] = {
        {{}, {}},
        {{"--game"}, {"No argument was specified for the game. Possible options are:\n", "\"ready\" (Ready Game)\n"}},
        {{"--game-mode"},
         {"No argument was specified for the game mode. The game must be specified first to show the options.\n"}},
        {{"--game-mode", "hard"}, {}},
        {{"--game", "nosuch"}, {"Game \"nosuch\" is not available. Possible options are:\n", "\"ready\" (Ready Game)\n"}},
        {{"--game", "norom"},
         {"Game \"norom\" does not have a valid ROM. Please select a ROM on the launcher first.\n",
          "Game \"norom\" is not available. Possible options are:\n", "\"norom\" (Game Without ROM) (No ROM)\n"}},
        {{"--game", "ready", "--game-mode"}, {"No argument was specified for the game mode. Possible options are:\n"}},
        {{"--game", "ready", "--game-mode", "hard"}, {"Game mode \"hard\" is not available. Possible options are:\n"}},
        {{"--game", "ready", "--game-mode", "hard", "--game-mode"},
         {"No argument was specified for the game mode. Possible options are:\n"}},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        std::string out = parse(c.args);
        // An empty list means complete silence, which the search loop below could not check by
        // itself.
        if (c.expected.empty()) {
            EXPECT_EQ(out, "") << joined;
        }
        // `at` moves past each match, so the next text must appear after it. A text that is
        // missing leaves `at` where it was, and the remaining ones are still looked for.
        std::size_t at = 0;
        for (const auto& line : c.expected) {
            std::size_t found = out.find(line, at);
            EXPECT_NE(found, std::string::npos) << joined << "\nmissing: " << line << "\nin:\n" << out;
            if (found != std::string::npos) at = found + line.size();
        }
        // The marker is started once for all cases, so if one case started a game, the later cases
        // would fail here too.
        EXPECT_EQ(get_current_game_id(), "test.args.marker") << joined;
    }
}

TEST_F(GameArguments, ARecognisedGameStarts) {
    struct Case {
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {{"--game", "ready"}},
        {{"--game", "nosuch", "--game", "ready"}},  // later occurrences replace earlier ones
        {{"rom.z64", "--unknown", "--game", "ready", "--fullscreen"}},
    };
    for (const auto& c : cases) {
        // The marker gets a mode of its own, so the empty mode expected below must have been
        // written by the parsed start and can't be a leftover.
        start_game("test.args.marker", "marker-mode");
        // Starting the marker sets the status to Running; going back to Waiting makes the parsed
        // start prove that it sets Running itself.
        set_game_status(GameStatus::Waiting);
        EXPECT_EQ(parse(c.args), "");
        EXPECT_EQ(get_current_game_id(), "test.args.ready");
        EXPECT_EQ(get_current_game_mode_id(), "");
        EXPECT_EQ(get_game_status(), GameStatus::Running);
        EXPECT_EQ(mods::with_mod_context([](mods::ModContext& m) { return m.latest_game_mode(); }), "");
    }
}

TEST(GameStart, WakesWaitersAndRecordsTheMode) {
    const NoGameStarted no_game;
    set_game_status(GameStatus::Waiting);
    auto waiter = std::async(std::launch::async, [] {
        // It makes no difference whether the waiter or start_game runs first: the call compares
        // against the status passed in, and returns at once if that has already changed. The
        // timeout keeps a lost wake-up from hanging the test.
        return wait_for_game_status_change(GameStatus::Waiting, std::chrono::seconds(30));
    });
    start_game("test.start.game", "endless");
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), GameStatus::Running);
    EXPECT_EQ(get_current_game_id(), "test.start.game");
    EXPECT_EQ(get_current_game_mode_id(), "endless");
    EXPECT_EQ(mods::with_mod_context([](mods::ModContext& m) { return m.latest_game_mode(); }), "endless");

    clear_current_game_id();
    EXPECT_EQ(get_current_game_id(), "");
}

TEST(GameStatusWait, TimesOutWithoutAChange) {
    const NoGameStarted no_game;
    set_game_status(GameStatus::Waiting);
    // On a timeout the unchanged status comes back, so a caller recognises it by comparing with
    // the value it passed.
    EXPECT_EQ(wait_for_game_status_change(GameStatus::Waiting, std::chrono::milliseconds(10)), GameStatus::Waiting);
    set_game_status(GameStatus::Quit);
    // No timeout is given, so this returns only because the status already differs from Waiting.
    EXPECT_EQ(wait_for_game_status_change(GameStatus::Waiting), GameStatus::Quit);
}
