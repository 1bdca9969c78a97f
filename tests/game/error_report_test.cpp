#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "game/boot.hpp"
#include "game/error_report.hpp"
#include "game/format.hpp"
#include "gamelib_fixture.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "game/session.hpp"
#include "support/isolated.hpp"

using namespace gamelib_test;
using portrt::read_u16;
using portrt::read_u32;
using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

constexpr uint32_t message = 0x80500000;
constexpr uint32_t detail = 0x80500100;
constexpr uint32_t framebuffer = 0x80510000;
constexpr uint32_t font = 0x800D3718;

// The report's format and the crash-screen font (a few glyphs), as game data.
class ErrorReport : public GameLibrary {
protected:
    ErrorReport() {
        rom.string(0x800DEDB4, "%s / %s");
        rom.string(0x800DEDBC, "%s %s %s");
        const uint8_t glyph_a[8] = {0x00, 0x38, 0x44, 0x82, 0xFE, 0x82, 0x82, 0x00};
        rom.bytes(font + ('A' - 32) * 8, glyph_a);
        const uint8_t glyph_full[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        rom.bytes(font + ('#' - 32) * 8, glyph_full);
        load();
    }
};

// The body of a game thread that reports a fatal error.
void reporting_thread(uint8_t* rdram, portrt::RegisterContext* ctx) {
    portrt::call(rdram, ctx, game::fatal_error_report, message, detail);
    std::printf("the report returned\n");
}

void idle_thread(uint8_t* rdram, portrt::RegisterContext*) { hostos::idle_loop(rdram); }

// Starts `body` as a game thread from the test thread, which plays the boot
// thread, and waits (at most 20 s) for the process to end.
void run_on_game_thread(uint8_t* rdram, portrt::GuestFunction* body) {
    constexpr uint32_t entry = 0x80010000, record = 0x80400000, stack = 0x80410000;
    portrt::set_function_at_vram(entry, body);
    hostos::set_is_game_thread();
    hostos::create_thread(rdram, record, 7, entry, 0, stack, 20);
    hostos::start_thread(rdram, record);
    std::this_thread::sleep_for(std::chrono::seconds(20));
    std::_Exit(3);
}

TEST_F(ErrorReport, FatalErrorEndsTheProcessWithItsTexts) {
    // 60 characters: only 40 are kept, and 0x41-0x5F are lowered, [ \ ] ^ _ included.
    h.write_string(message, "BOARD [ROW]^ A\\B_C overflow in Line 12: 0123456789ABCDEFGHIJ");
    h.write_string(detail, "Detail Keeps Its CASE but not its length beyond forty");
    const std::string lowered = "board {row}~ a|b\x7f" "c overflow in line 12: ";
    const std::string detail_kept = "Detail Keeps Its CASE but not its length";
    EXPECT_EXIT(run_on_game_thread(h.rdram(), reporting_thread), ::testing::ExitedWithCode(1),
                AllOf(HasSubstr("message: " + lowered + "\n"), HasSubstr("detail: " + detail_kept + "\n"),
                      HasSubstr("report: " + lowered + " / " + detail_kept + "\n"),
                      HasSubstr("Function fatal_error_report"), ::testing::Not(HasSubstr("returned"))));
}

TEST_F(ErrorReport, ShortTextsAreKeptWhole) {
    h.write_string(message, "OUT OF MEMORY");
    h.write_string(detail, "heap");
    EXPECT_EXIT(h.call(game::fatal_error_report, message, detail), ::testing::ExitedWithCode(1),
                HasSubstr("report: out of memory / heap\n"));
}

// A broken invariant of play ends in the game's own report, naming the check,
// the file and the line, and not in a host fault on a text at address 0.
TEST_F(ErrorReport, GameplayAssertionsReachTheGamesReportWithReadableTexts) {
    rom.string(game::assert_detail_format, "%s line %d");
    rom.text(game::format_data::zero_run, std::string(32, '0'));
    rom.text(game::format_data::space_run, std::string(32, ' '));
    rom.text(game::format_data::digits, "0123456789abcdef");
    load();  // the session is inactive and the finish order holds no room
    struct Case {
        const char* name;
        portrt::GuestFunction* function;
        std::string message, detail;
    };
    const Case cases[] = {
        {"update", game::session_update, "session->active", "session.c line 782"},
        {"draw", game::session_draw, "session->active", "session.c line 850"},
        {"finish order", game::finish_order_add, "finish count < players", "results.c line 63"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(h.call(c.function, game::session::address, 0u), ::testing::ExitedWithCode(1),
                    AllOf(HasSubstr("message: " + c.message + "\n"), HasSubstr("detail: " + c.detail + "\n"),
                          HasSubstr("report: " + c.message + " / " + c.detail + "\n")));
    }
}

// The boot's init thread in short: start the idle thread and the fault
// thread, then mark the step done and wait for good.
constexpr uint32_t root_done = 0x80500300;
void fault_root(uint8_t* rdram, portrt::RegisterContext* ctx) {
    hostos::create_thread(rdram, 0x80400200, 9, 0x80010020, 0, 0x80420000, 0);
    hostos::start_thread(rdram, 0x80400200);
    portrt::call(rdram, ctx, game::fault_thread_start, 0u, 0x8038AD00u, 320u, 240u);
    portrt::write_u32(rdram, root_done, 1);
    portrt::call(rdram, ctx, hostos::create_message_queue_portrt, 0x80500310u, 0x80500330u, 1);
    portrt::call(rdram, ctx, hostos::receive_message_portrt, 0x80500310u, 0u, 1);
}

TEST_F(ErrorReport, FaultThreadWaitsForEver) {
    test_support::run_isolated([this] {
        uint8_t* rdram = h.rdram();
        hostos::set_is_game_thread();
        portrt::set_function_at_vram(0x80010000, fault_root);
        portrt::set_function_at_vram(0x80010020, idle_thread);
        hostos::create_thread(rdram, 0x80400000, 1, 0x80010000, 0, 0x80410000, 10);
        hostos::start_thread(rdram, 0x80400000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (read_u32(rdram, root_done) != 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(read_u32(rdram, root_done), 1u);
        // The fault thread outranks its creator: it ran at once, up to its
        // wait on the fault queue, whose receivers word now holds it.
        EXPECT_EQ(hostos::ThreadRecord(rdram, 0x801203D0).id(), 2);
        EXPECT_EQ(hostos::ThreadRecord(rdram, 0x801203D0).priority(), 50);
        EXPECT_EQ(read_u32(rdram, 0x801209A0), 0x8038AD00u);
        EXPECT_EQ(read_u32(rdram, 0x801209A4), 0x8038AD00u + 320 * 240 * 2);
        EXPECT_EQ(read_u16(rdram, 0x801209A8), 320);
        EXPECT_EQ(read_u16(rdram, 0x801209AA), 240);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(read_u32(rdram, 0x80120980), 0x801203D0u);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(read_u32(rdram, 0x80120A2C), 0u);  // it never got as far as asking for the faulted thread
        std::_Exit(0);  // the game threads never end
    });
}

TEST_F(ErrorReport, GlyphsAndText) {
    portrt::fill_guest(h.rdram(), framebuffer, 0x12, 320 * 24 * 2);
    auto pixel = [&](uint32_t x, uint32_t y) { return read_u16(h.rdram(), framebuffer + 2 * (y * 320 + x)); };
    // 'a' is drawn with the glyph of 'A'; bit 8 of a row never exists, so
    // column 0 is paper and the row byte's bit 0 never shows.
    h.call(game::crash_draw_glyph, static_cast<uint32_t>('a'), 8u, 0u, framebuffer, 0xFFu, 0x08u, 0x10u);
    const uint16_t ink = (31 << 11) | (1 << 6) | (2 << 1);
    const uint8_t glyph_a[8] = {0x00, 0x38, 0x44, 0x82, 0xFE, 0x82, 0x82, 0x00};
    for (uint32_t r = 0; r < 8; ++r) {
        for (uint32_t k = 0; k < 8; ++k) {
            bool set = k > 0 && ((glyph_a[r] >> (8 - k)) & 1);
            EXPECT_EQ(pixel(8 + k, r), set ? ink : 0xFFFE) << r << "," << k;
        }
    }

    // A newline continues 9 rows lower at the start x; the result is the
    // position of the last character drawn.
    const uint32_t text = 0x80500200;
    h.write_string(text, "##\n#");
    auto end = h.call(game::crash_draw_text, text, 16u, 2u, framebuffer, 0u, 0u, 0u).v0;
    EXPECT_EQ(end, (16u << 16) | 11u);
    EXPECT_EQ(pixel(16, 2), 0xFFFE);
    EXPECT_EQ(pixel(17, 2), 0x0000);
    EXPECT_EQ(pixel(24 + 7, 9), 0x0000);
    EXPECT_EQ(pixel(17, 11), 0x0000);
    EXPECT_EQ(pixel(25, 11), 0x1212);  // nothing drawn right of the second line's one character
}

TEST_F(ErrorReport, OverlongTextStopsAtTheIndexLimit) {
    const uint32_t text = 0x80500200;
    h.write_string(text, std::string(300, '#'));
    auto end = h.call(game::crash_draw_text, text, 0u, 0u, framebuffer, 0u, 0u, 0u).v0;
    EXPECT_EQ(end >> 16, 255u * 8);
}

}  // namespace
