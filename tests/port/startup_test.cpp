/*
 * Checks the steps of the program's start by calling them directly in the test process: finding
 * the ROM among the arguments, wording a rejection, describing the game, registering its code, and
 * choosing the data folder and the audio microcode. Where a rule has several outcomes, a table of
 * inputs and expected results is run through one loop. Some calls read or change state of the
 * whole process, so the environment variable and the audio setting are put back afterwards, and
 * the once-only audio report is tested in a child process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/boot.hpp"
#include "portrt/functions.hpp"
#include "skf/rsp_provider.hpp"
#include "skf/settings.hpp"
#include "skf/startup.hpp"

namespace fs = std::filesystem;

namespace {

// The pointers lead into the strings of args, so args must outlive the result and its strings must
// stay unchanged in place. No closing null pointer is added, so callers pass the size as argc.
std::vector<char*> argv_of(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return argv;
}

}  // namespace

TEST(RomArgument, TheLastArgumentWithARomExtensionWins) {
    struct Case {
        std::vector<std::string> args;
        std::optional<int> expected;
    };
    // The result is an index into argv, and later arguments without a ROM extension don't displace
    // it: "b.V64" stays at 1 although "--game" and "skf" follow. Case is ignored and a bare ".n64"
    // is enough, but the extension must end the argument, so "x.Z64 " with its trailing space
    // finds nothing.
    const std::vector<Case> cases = {
        {{"skf", "a.z64", "b.V64"}, 2},
        {{"skf", "b.V64", "--game", "skf"}, 1},
        {{"skf", "x.Z64 "}, std::nullopt},
        {{"skf", "z64"}, std::nullopt},
        {{"skf", ".n64"}, 1},
        {{"skf", "game.N64", "game.v6"}, 1},
        {{"skf", "game.zip"}, std::nullopt},
        {{"skf", "game.Z64", "notes.z64x"}, 1},
        {{"rom.z64"}, std::nullopt},  // argv[0] never counts
    };
    // Each case is copied because argv_of needs strings it can hand out as writable.
    for (auto c : cases) {
        auto argv = argv_of(c.args);
        EXPECT_EQ(skf::find_rom_argument(static_cast<int>(argv.size()), argv.data()), c.expected) << c.args.back();
    }
}

TEST(RomArgument, DefaultGameArgumentUnlessOneIsGiven) {
    struct Case {
        std::vector<std::string> args;
        bool appended;
    };
    // A "--game" without a value still suppresses the default, while one at index 0 doesn't count,
    // since that place belongs to the program name.
    const std::vector<Case> cases = {
        {{"skf"}, true},
        {{"skf", "rom.z64", "--fullscreen"}, true},
        {{"skf", "--game"}, false},
        {{"skf", "--game", "other"}, false},
        {{"skf", "x", "--game-mode", "m", "--game", "skf"}, false},
        {{"--game"}, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        skf::add_default_game_argument(args);
        // Built from the untouched case, so the comparison also shows that existing arguments keep
        // their order and the pair goes at the end.
        std::vector<std::string> expected = c.args;
        if (c.appended) {
            expected.push_back("--game");
            expected.push_back("skf");
        }
        EXPECT_EQ(args, expected);
    }
}

TEST(RomArgument, RejectionReasons) {
    using R = portrt::RomCheckResult;
    // MatchesRegex must match the whole text, so literal parentheses are escaped and any addition
    // to a reason fails its case.
    const struct {
        R result;
        const char* reason;
    } cases[] = {
        {R::FileUnreadable, "could not open the file"},
        {R::NotAnN64Rom, "not an N64 ROM"},
        {R::WrongGame, "this is not Stackfall \\(USA\\)"},
        {R::UnsupportedRom, "unsupported ROM"},
        // This build carries no digest: no MD5 of zeros is shown.
        {R::WrongRevision, "wrong revision; the USA version is required"},
        {R::GameNotRegistered, "unknown error"},
        {R::EmptyFile, "the file is empty"},
        {R::NotAFile, "this is a folder, not a file"},
        {R::NotARegularFile, "this is not a regular file \\(a pipe, a socket or a device\\)"},
        {R::TooLarge, "the file is larger than 64 MiB, the largest cartridge"},
        {static_cast<R>(99), "unknown error"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(skf::rom_rejection_reason(c.result), ::testing::MatchesRegex(c.reason))
            << static_cast<int>(c.result);
    }
}

TEST(GameEntry, ValuesOfThisGame) {
    portrt::GameEntry entry = skf::game_entry();
    EXPECT_EQ(entry.internal_name, "STACKFALL");
    EXPECT_EQ(entry.display_name, "Stackfall");
    EXPECT_EQ(entry.game_id, "skf.n64.us.1.0");
    EXPECT_EQ(entry.mod_game_id, "skf");
    EXPECT_EQ(entry.save_type, portrt::SaveType::All);
    EXPECT_EQ(entry.unused_words[0], 0u);
    EXPECT_EQ(entry.unused_words[1], 0u);
    EXPECT_EQ(entry.rom_name_flag, 1);
    // A build without the image's digest knows it by its header.
    EXPECT_TRUE(entry.identify_by_header);
    EXPECT_EQ(entry.header_region, 'E');
    EXPECT_EQ(entry.header_revision, 0);
    EXPECT_EQ(entry.decompression_callback, nullptr);
    EXPECT_EQ(entry.has_compressed_code, 0);
    // The entry address is sign-extended: 0x8003AD80 has its top bit set, so widening it as a
    // signed 32-bit value fills the upper half with ones.
    EXPECT_EQ(static_cast<uint64_t>(entry.entry_address), 0xFFFFFFFF8003AD80ULL);
    EXPECT_EQ(entry.entry_func, &game::game_rom_entry);
    EXPECT_EQ(entry.thread_init_callback, nullptr);
    EXPECT_EQ(entry.on_init_callback, &skf::on_game_init);

    const portrt::Version& v = skf::project_version;
    EXPECT_EQ(v.major, 0u);
    EXPECT_EQ(v.minor, 1u);
    EXPECT_EQ(v.patch, 0u);
    EXPECT_EQ(v.label, "-dev");
}

TEST(TranslatedSections, OneCodeSectionAtTheEntryAddress) {
    skf::register_translated_sections();
    portrt::init_sections();
    ASSERT_EQ(portrt::get_section_count(), 1u);
    EXPECT_EQ(portrt::get_section_vram(0), 0x8003AD80u);
    // The map goes from ROM offset to section index; at() throws when the offset is absent, which
    // also fails the test.
    EXPECT_EQ(portrt::get_section_rom_map().at(0x1000), 0);
    EXPECT_TRUE(portrt::get_section_relocs(0).empty());
    EXPECT_EQ(portrt::game_section_addresses()[0], static_cast<int32_t>(0x8003AD80u));
}

TEST(DataFolder, EnvironmentOrCurrentDirectory) {
    const char* saved = std::getenv("SKF_DATA_DIR");
    // Copied because the setenv and unsetenv calls below may invalidate the pointer from getenv.
    // Afterwards the pointer only tells whether the variable was set.
    std::string saved_value = saved ? saved : "";

    setenv("SKF_DATA_DIR", "some/relative/dir", 1);
    // A relative folder comes back as given, not made absolute.
    EXPECT_EQ(skf::data_folder(), fs::path("some/relative/dir"));
    unsetenv("SKF_DATA_DIR");
    EXPECT_EQ(skf::data_folder(), fs::current_path() / "skf_data");
    setenv("SKF_DATA_DIR", "", 1);  // set but empty counts as unset
    EXPECT_EQ(skf::data_folder(), fs::current_path() / "skf_data");

    if (saved) setenv("SKF_DATA_DIR", saved_value.c_str(), 1);
    else unsetenv("SKF_DATA_DIR");
}

TEST(GameThreadName, FromPriorityAndId) {
    struct Case {
        int32_t priority;
        uint32_t id;
        const char* name;
    };
    // Priorities 254 and 150 choose a fixed name; 150 gives the same one for ids 5 and 99.
    // Otherwise the name is built from both numbers, with the priority signed: id 7 at priority -1
    // becomes "id7p-1".
    const Case cases[] = {
        {254, 3, "[SKF] VIMGR"}, {150, 5, "[SKF] PIMGR"}, {150, 99, "[SKF] PIMGR"},
        {13, 4, "[SKF] id4p13"}, {0, 1, "[SKF] id1p0"},   {-1, 7, "[SKF] id7p-1"},
    };
    for (const auto& c : cases) {
        // Only the priority at 0x04 and the id at 0x14 are filled in, both in the host's byte
        // order; the rest stays zero.
        uint8_t record[0x30] = {};
        std::memcpy(record + 0x04, &c.priority, 4);
        std::memcpy(record + 0x14, &c.id, 4);
        EXPECT_EQ(skf::game_thread_name(record), c.name);
    }
}

TEST(RspProvider, AudioTasksGetTheTranslatedMicrocode) {
    hostos::OSTask audio{};
    audio.type = hostos::task_type_audio;
    hostos::OSTask other{};
    other.type = 4;

    EXPECT_EQ(skf::audio_microcode_for_task(&audio), &aspMain);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(skf::audio_microcode_for_task(&other), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unknown RSP task type: 4\n");

}

TEST(RspProvider, OnlyTheExactSettingHleChoosesTheInterpreter) {
    const std::string saved = skf::settings().audio_microcode;
    struct Case {
        const char* value;
        bool high_level;
    };
    // The comparison is exact, so other case, a trailing space or an unlisted word such as "auto"
    // selects the recompiled microcode.
    const Case cases[] = {{"hle", true}, {"HLE", false}, {"auto", false}, {"recompiled", false}, {"hle ", false}};
    for (const auto& c : cases) {
        skf::settings().audio_microcode = c.value;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(skf::log_audio_microcode(), c.high_level) << c.value;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  c.high_level ? "[audio] sound processor: high-level (HLE)\n"
                               : "[audio] sound processor: recompiled microcode\n")
            << c.value;
    }
    skf::settings().audio_microcode = saved;
}

// EXPECT_EXIT matches only the child's stderr, so stdout is redirected there and left unbuffered
// to keep the two messages in order. The anchored pattern allows a single audio line although two
// audio tasks are passed, and a wrong microcode pointer shows as exit status 2.
TEST(RspProvider, ThePathIsReportedOnceAtTheFirstTask) {
    // In a child, so that the one-time report is this process's first.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            std::setvbuf(stdout, nullptr, _IONBF, 0);
            hostos::OSTask audio{};
            audio.type = hostos::task_type_audio;
            hostos::OSTask other{};
            other.type = 4;
            bool ok = skf::rsp_microcode_for_task(&audio) == &aspMain &&
                      skf::rsp_microcode_for_task(&audio) == &aspMain && skf::rsp_microcode_for_task(&other) == nullptr;
            std::exit(ok ? 0 : 2);
        },
        ::testing::ExitedWithCode(0),
        "^\\[audio\\] sound processor: recompiled microcode\nUnknown RSP task type: 4\n$");
}
