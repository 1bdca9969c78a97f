/*
 * Drives the leaderboard hook against guest memory: a test describes one finished game in a
 * Result, finish stores it at fixed guest addresses, calls the hook with matching registers and
 * hands back the printed line. SetUp points SKF_DATA_DIR at a new temporary folder before it
 * resets the leaderboard, so that the CSV file and the page land there, and TearDown deletes that
 * folder. The panel's timing follows a static fake_now that tests move with advance_ms.
 * write_game_tables adds the save block whose high-score tables the panel and the page document
 * read.
 */
#pragma once
// Shared set-up of the leaderboard tests: a real guest space, a data folder of
// the test's own, a fake clock and a way to finish games through the hook.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "portrt/memory.hpp"
#include "skf/leaderboard.hpp"
#include "support/guest_space.hpp"

namespace board_test {

inline constexpr uint32_t result_addr = 0x80300000;  // the GameResult the tests hand to the hook
inline constexpr uint32_t names_addr = 0x80301000;   // player names, 16 bytes apart
inline constexpr uint32_t save_block_addr = 0x80400000;

// Tests fill this by position, so the field order is part of its use: {0, 2, 1, "BEE", 800, 9, 60}
// is mode 0, two players, player index 1, score 800, 9 lines, 60 seconds. The player index counts
// from 0.
struct Result {
    uint32_t mode = 0;
    uint8_t players = 1;
    uint8_t player = 0;
    std::string name = "ARCH";
    uint32_t score = 0;
    uint32_t lines = 0;
    uint32_t seconds = 0;
};

// "YYYY-MM-DD HH:MM".
inline bool is_date(std::string_view text) {
    // A '0' in the shape accepts any digit and the other characters must match exactly. Ranges are
    // not checked, so a month of 99 would pass.
    constexpr std::string_view shape = "0000-00-00 00:00";
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == '0' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

inline std::string read_file(const std::filesystem::path& path) {
    // A path that can't be opened gives an empty string, which the tests that poll for a file rely
    // on.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class LeaderboardTest : public ::testing::Test {
protected:
    // Static, like now(), so that the clock can be handed over as the address of a plain function.
    static inline skf::LeaderboardClock::time_point fake_now{};
    static skf::LeaderboardClock::time_point now() { return fake_now; }

    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable string;
        // afterwards it holds the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "skf-board-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        setenv("SKF_DATA_DIR", dir.c_str(), 1);
        skf::leaderboard_reset();
        fake_now = skf::LeaderboardClock::time_point(std::chrono::hours(10));
        skf::leaderboard_set_clock(&now);
    }

    void TearDown() override {
        skf::leaderboard_reset();
        unsetenv("SKF_DATA_DIR");
        // With an error code, a folder that can't be deleted doesn't throw out of the tear-down.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void advance_ms(int64_t ms) { fake_now += std::chrono::milliseconds(ms); }

    uint8_t* rdram() const { return guest.rdram(); }

    std::filesystem::path csv() const { return dir / "leaderboard.csv"; }

    // Writes the result into guest memory and calls the hook with the
    // registers game_result_record receives.
    void call_hook(const Result& r, uint64_t a0, uint64_t a1, uint64_t a2) {
        portrt::write_u8(rdram(), skf::guest::game_mode_addr, static_cast<uint8_t>(r.mode));
        portrt::write_u8(rdram(), result_addr + skf::guest::game_result_players, r.players);
        // The mask keeps the slot inside the four-entry arrays: player 3 uses byte offset 12 and
        // the name at names_addr + 48.
        uint32_t slot = 4u * (r.player & 3);
        portrt::write_u32(rdram(), result_addr + skf::guest::game_result_seconds + slot, r.seconds);
        portrt::write_u32(rdram(), result_addr + skf::guest::game_result_score + slot, r.score);
        portrt::write_u32(rdram(), result_addr + skf::guest::game_result_lines + slot, r.lines);
        uint32_t name = names_addr + 16u * (r.player & 3);
        // Clearing the 16 bytes first ends a short name with a zero and removes the rest of a
        // longer earlier one.
        portrt::fill_guest(rdram(), name, 0, 16);
        portrt::copy_to_guest(rdram(), name, reinterpret_cast<const uint8_t*>(r.name.data()),
                              std::min<std::size_t>(r.name.size(), 16));
        portrt::RegisterContext ctx;
        portrt::reset_context(&ctx);
        // The registers come from the arguments and not from r, so a test can pass a bad pointer
        // while memory still holds a good result.
        ctx.gpr[portrt::reg::a0] = a0;
        ctx.gpr[portrt::reg::a1] = a1;
        ctx.gpr[portrt::reg::a2] = a2;
        skf::leaderboard_game_end_hook(rdram(), &ctx);
    }

    // Finishes one player's game and returns what the hook printed.
    std::string finish(const Result& r) {
        testing::internal::CaptureStdout();
        // Guest addresses are sign-extended as in a 64-bit MIPS register: 0x80300000 becomes
        // 0xFFFFFFFF80300000.
        call_hook(r, portrt::sign_extend32(names_addr + 16u * r.player), portrt::sign_extend32(result_addr), r.player);
        return testing::internal::GetCapturedStdout();
    }

    // The game's save block with its three high-score tables, and the pointer to it.
    void write_game_tables(const std::string (&names)[3][5], uint32_t value_base) {
        portrt::write_u32(rdram(), skf::guest::save_block_ptr_addr, save_block_addr);
        for (uint32_t t = 0; t < 3; ++t) {
            for (uint32_t k = 0; k < 5; ++k) {
                uint32_t e = save_block_addr + skf::guest::high_score_tables + 120 * t + 24 * k;
                portrt::fill_guest(rdram(), e, 0, 24);
                const std::string& n = names[t][k];
                portrt::copy_to_guest(rdram(), e, reinterpret_cast<const uint8_t*>(n.data()),
                                      std::min<std::size_t>(n.size(), 8));
                // With a base of 10000, table 2 row 4 gets 10000 * 3 - 400 = 29600 points and 60 *
                // 5 + 2 = 302 seconds, so a value tells which table and row it came from.
                portrt::write_u32(rdram(), e + skf::guest::high_score_value, value_base * (t + 1) - 100 * k);
                portrt::write_u32(rdram(), e + skf::guest::high_score_seconds, 60 * (k + 1) + t);
            }
        }
    }

    test_support::GuestSpace guest;
    std::filesystem::path dir;
};

}  // namespace board_test
