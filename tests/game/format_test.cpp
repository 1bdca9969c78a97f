// Formatted output as the game calls it: format_to_buffer as a guest function,
// values in a2, a3 and on the guest stack, the formatter's tables taken from
// a synthetic ROM image.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "game/format.hpp"
#include "game/kit.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"

using namespace game;
using portrt::read_u32;
using portrt::read_u8;

namespace {

// The three areas share one scratch block. Output may fill 0x8000 bytes before it reaches the
// format, and a format 0x1000 bytes before it reaches the argument strings.
constexpr uint32_t buffer = test_support::GuestHarness::scratch;
constexpr uint32_t format_text = buffer + 0x8000;
constexpr uint32_t strings = buffer + 0x9000;

// The formatter's tables as the game image holds them.
test_support::RomFixture format_rom() {
    test_support::RomFixture rom;
    // Padding is written from these two runs, at most 32 characters at a time, so a longer pad
    // goes out in several pieces.
    rom.text(format_data::space_run, std::string(32, ' '));
    rom.text(format_data::zero_run, std::string(32, '0'));
    rom.text(format_data::digits, "0123456789abcdef");
    rom.text(format_data::digits_upper, "0123456789ABCDEF");
    rom.string(format_data::qualifiers, "hlL");
    rom.string(format_data::flag_chars, " +-#0");
    // This table runs parallel to flag_chars " +-#0": the bit at index i belongs to the character
    // at index i, so the two orders must change together.
    const uint32_t bits[] = {format_flag::space, format_flag::plus, format_flag::left, format_flag::alt,
                             format_flag::zero};
    for (uint32_t i = 0; i < 5; ++i) rom.u32(format_data::flag_bits + 4 * i, bits[i]);
    double p = 10.0;
    // Each step squares p, so entry i holds 10 to the power 2^i: 10, 1e2, 1e4, 1e8 and so on up to
    // 1e256 at i = 8.
    for (uint32_t i = 0; i < 9; ++i, p *= p) rom.f64(format_data::powers_of_ten + 8 * i, p);
    rom.text(format_data::nan_text, "NaN");
    rom.text(format_data::inf_text, "Inf");
    rom.string(format_data::zero_digits, "0");
    rom.f64(format_data::group_factor, 1e8);
    return rom;
}

class Format : public ::testing::Test {
protected:
    void SetUp() override {
        format_rom().load_boot_copy(h.rdram());
        test_support::GuestHarness::boot_sections(translated_sections().desc, translated_sections().extra);
    }

    // format_to_buffer(buffer, format, args...) -> the text; checks the result count.
    template <typename... Args>
    std::string fmt(const std::string& format, Args... args) {
        h.write_string(format_text, format);
        // Filling with '~' (0x7E) exposes a missing terminator: read_string would run on into the
        // fill and the length would no longer equal the returned count. Only the first 0x100 bytes
        // are prepared this way.
        portrt::fill_guest(h.rdram(), buffer, 0x7E, 0x100);
        const auto n = static_cast<int32_t>(h.call(format_to_buffer, buffer, format_text, args...).v0);
        std::string out = h.read_string(buffer, 0x8000);
        // The count leaves out the terminator. The text is read back up to its first zero byte, so
        // a format that emits a zero character would fail here.
        EXPECT_EQ(n, static_cast<int32_t>(out.size())) << format;
        return out;
    }
    // There is one slot only, and a second call overwrites the first text. To pass the same text
    // several times, call this once and give `strings` for the other arguments.
    uint32_t str(const std::string& s) {
        h.write_string(strings, s);
        return strings;
    }

    test_support::GuestHarness h;
};

TEST_F(Format, Integers) {
    EXPECT_EQ(fmt("%5d", 42), "   42");
    EXPECT_EQ(fmt("%-5d|", 42), "42   |");
    // The sign counts towards the width and comes before the zeros: one sign, two zeros and two
    // digits make five.
    EXPECT_EQ(fmt("%05d", -42), "-0042");
    EXPECT_EQ(fmt("%.3d", 7), "007");
    // Precision 0 with value 0 yields no digits at all.
    EXPECT_EQ(fmt("[%.0d]", 0), "[]");
    EXPECT_EQ(fmt("%+d % d", 5, 5), "+5  5");
    EXPECT_EQ(fmt("%#o %#x %#X %#u", 8, 255, 255, 7), "010 0xff 0XFF 07");
    EXPECT_EQ(fmt("%#x %#o", 0, 0), "0x0 00");  // the alternate prefix does not look at the value
    // With l, the 32-bit argument is sign-extended to 64 bits before it is printed in hex; without
    // it, only the low 32 bits count. %p below widens in the same way.
    EXPECT_EQ(fmt("%lx %x", 0x80000000u, 0x80000000u), "ffffffff80000000 80000000");
    EXPECT_EQ(fmt("%p", 0x80123456u), "ffffffff80123456");
    // Only the low half 0x8000 is used: -32768 when signed, 32768 when unsigned.
    EXPECT_EQ(fmt("%hd %hu", 0x12348000, 0x12348000), "-32768 32768");
    EXPECT_EQ(fmt("%d", std::numeric_limits<int32_t>::min()), "-2147483648");
    EXPECT_EQ(fmt("%i %u", -1, -1), "-1 4294967295");
    // A negative width taken from an argument means left alignment with its absolute value, so -4
    // gives "1" and three spaces.
    EXPECT_EQ(fmt("%*d|%-*d|", -4, 1, 3, 2), "1   |2  |");
    EXPECT_EQ(fmt("%.*d", 4, 3), "0003");
}

TEST_F(Format, SixtyFourBitValuesComeFromAlignedSlots) {
    // The int sits in a2; the 64-bit value skips a3 for the aligned pair at sp+0x10.
    EXPECT_EQ(fmt("%d %llu", 1, uint64_t{12345678901234567890ull}), "1 12345678901234567890");
    EXPECT_EQ(fmt("%d %Lu", 1, uint64_t{1} << 40), "1 1099511627776");
    EXPECT_EQ(fmt("%Ld", std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(fmt("%Lx", uint64_t{0xFEDCBA9876543210ull}), "fedcba9876543210");
}

TEST_F(Format, TextsCharactersAndCounts) {
    // Precision cuts a text, but width never does: the six characters pass whole through widths 5
    // and 4.
    EXPECT_EQ(fmt("%.2s|%5s|%-4s|", str("abcdef"), strings, strings), "ab|abcdef|abcdef|");
    // Only the low byte of the argument is printed: 0x141 gives 0x41, 'A'.
    EXPECT_EQ(fmt("%c%c", 0x141, 'z'), "Az");
    EXPECT_EQ(fmt("100%%"), "100%");
    EXPECT_EQ(fmt("%y%F"), "yF");  // no conversion of their own: the character itself
    EXPECT_EQ(fmt("plain text"), "plain text");

    const uint32_t cell = strings + 0x100;
    EXPECT_EQ(fmt("ab%5n|", cell), "ab     |");  // stores the count, then pads
    EXPECT_EQ(read_u32(h.rdram(), cell), 2u);
    // All bits are set first so that the bytes %hn leaves alone can be seen. It stores a halfword
    // at the cell's address, which is the upper half of the big-endian word.
    portrt::write_u32(h.rdram(), cell, 0xFFFFFFFF);
    EXPECT_EQ(fmt("abc%hn", cell), "abc");
    EXPECT_EQ(read_u32(h.rdram(), cell), 0x0003FFFFu);
    EXPECT_EQ(fmt("abcd%Ln", cell), "abcd");
    EXPECT_EQ(portrt::read_u64(h.rdram(), cell), 4u);
}

// A further digit is accepted only while the value so far is below 999. "1000" passes through 100
// and becomes 1000, "99999" stops at 999, and "9989" goes from 998 to 9989, the largest value this
// rule can reach. Precision follows the same rule.
TEST_F(Format, WidthsStopGrowingAt999) {
    EXPECT_EQ(fmt("%1000d", 1).size(), 1000u);
    EXPECT_EQ(fmt("%99999d", 1).size(), 999u);
    EXPECT_EQ(fmt("%9989d", 1).size(), 9989u);
    EXPECT_EQ(fmt("%.99999d", 1).size(), 999u);
}

TEST_F(Format, Floats) {
    EXPECT_EQ(fmt("%f", 1.5), "1.500000");
    // A host printf that rounds ties to even gives "2" here, which is why the comparison with the
    // host below keeps away from ties.
    EXPECT_EQ(fmt("%.0f", 2.5), "3");  // the digit string rounds half up
    EXPECT_EQ(fmt("%e", 12345.678), "1.234568e+04");
    EXPECT_EQ(fmt("%E", 0.000123), "1.230000E-04");
    // The exponent picks the form: -4 is still written plainly and -5 is not. At the default
    // precision of 6, exponent 5 is plain and 6 is not.
    EXPECT_EQ(fmt("%g %g", 0.0001, 0.00001), "0.0001 1e-05");
    EXPECT_EQ(fmt("%g %g", 100000.0, 1000000.0), "100000 1e+06");
    EXPECT_EQ(fmt("%#g", 1.0), "1.00000");
    EXPECT_EQ(fmt("%G", 1e-10), "1E-10");
    EXPECT_EQ(fmt("%f", -0.0), "-0.000000");
    EXPECT_EQ(fmt("%f %f", 0.0, 99.9999999), "0.000000 100.000000");
    EXPECT_EQ(fmt("%e", 1e300), "1.000000e+300");
    // Rounding 9.9996 to three decimals carries into a new leading digit, so the exponent must go
    // up from 0 to 1.
    EXPECT_EQ(fmt("%.3e", 9.9996), "1.000e+01");
    EXPECT_EQ(fmt("%010.2f|%-8.1f|%+.1f", -3.14159, 2.25, 2.0), "-000003.14|2.3     |+2.0");
    EXPECT_EQ(fmt("%f %f", HUGE_VAL, -HUGE_VAL), "Inf -Inf");
    EXPECT_EQ(fmt("%5f", std::numeric_limits<double>::quiet_NaN()), "  NaN");
    EXPECT_EQ(fmt("%d %f %d", 7, 0.5, 8), "7 0.500000 8");  // a double after one int: aligned at sp+0x10
}

TEST_F(Format, CommonFormsAgreeWithTheHostPrintf) {
    // Within about sixteen significant digits and away from rounding ties the
    // game gives the digits the host gives; beyond them its digits are its own.
    const double values[] = {0.1, 1.0 / 3, 2.0 / 3, 3.14159265358979, 271.828182845904, 65536.0, 1234567.891,
                             98765.4321e-12, 6.02214076, 1.602176634e-19, 42.0, 0.999};
    const char* formats[] = {"%f", "%.2f", "%.9f", "%e", "%.1e", "%.12e", "%g", "%.3g", "%10.4f", "%-12.3e|"};
    for (double v : values) {
        for (const char* f : formats) {
            // Both signs are tried because the sign takes part in the width and the padding.
            for (double s : {v, -v}) {
                char expected[128];
                std::snprintf(expected, sizeof(expected), f, s);
                EXPECT_EQ(fmt(f, s), expected) << f << " of " << s;
            }
        }
    }
    const char* int_formats[] = {"%d", "%8d", "%-8d|", "%08d", "%+d", "% d", "%.5d", "%x", "%X", "%o", "%12u"};
    const int32_t ints[] = {0, 1, -1, 7, 255, -4096, 1000000, std::numeric_limits<int32_t>::max()};
    for (int32_t v : ints) {
        for (const char* f : int_formats) {
            char expected[64];
            std::snprintf(expected, sizeof(expected), f, v);
            EXPECT_EQ(fmt(f, v), expected) << f << " of " << v;
        }
    }
}

// An output routine that refuses pieces of six characters.
uint32_t pieces[8];
// The array and its count are globals because picky_out is a plain function without captures; a
// test must reset the count before use.
uint32_t piece_count;
// The formatter passes its current output position in a0 and the piece's length in a2. The result
// is the position for the next piece, and 0 tells the formatter to stop.
void picky_out(uint8_t*, portrt::RegisterContext* ctx) {
    const uint32_t n = portrt::arg_u32(ctx, 2);
    // The piece is recorded before it is accepted or refused, so a refused one shows up in the
    // list too.
    if (piece_count < 8) pieces[piece_count++] = n;
    portrt::set_result(ctx, n == 6 ? 0 : portrt::arg_u32(ctx, 0) + n);
}

TEST_F(Format, RunsGoOutInPiecesAndAStoppedOutputEndsTheCount) {
    constexpr uint32_t out_vram = 0x80001000;
    portrt::set_function_at_vram(out_vram, picky_out);
    piece_count = 0;
    // Width 39 with a single digit needs 38 spaces, sent as 32 and then 6. The second piece is
    // refused, so the count stays at 32 and the digit is never sent.
    h.write_string(format_text, "%39d");
    portrt::write_u32(h.rdram(), strings, 1);  // the one argument
    // Unlike format_to_buffer, format_core takes the guest address of its output routine and a
    // pointer to the argument words.
    const auto n = static_cast<int32_t>(h.call(format_core, out_vram, buffer, format_text, strings).v0);
    EXPECT_EQ(n, 32);
    ASSERT_EQ(piece_count, 2u);
    EXPECT_EQ(pieces[0], 32u);
    EXPECT_EQ(pieces[1], 6u);
}

TEST_F(Format, FormatEndingInsideAConversionStopsThere) {
    EXPECT_EQ(fmt("ab%"), "ab");
    EXPECT_EQ(fmt("ab%-08."), "ab");
    EXPECT_EQ(fmt("ab%l"), "ab");
}

// ---- memory and string routines ---------------------------------------------

TEST_F(Format, MemoryAndStringRoutines) {
    uint8_t* r = h.rdram();
    const uint32_t s = strings;
    h.write_string(s, "abcdefgh");
    // mem_move takes the source first and the destination second. Copying upwards from the front
    // would overwrite 'b' before it was read, giving "aaaaafgh".
    h.call(mem_move, s, s + 1, 4u);  // overlapping, destination above
    EXPECT_EQ(h.read_string(s), "aabcdfgh");
    h.write_string(s, "abcdefgh");
    EXPECT_EQ(h.call(mem_move, s + 1, s, 4u).v0, s);  // destination below
    EXPECT_EQ(h.read_string(s), "bcdeefgh");
    h.write_string(s + 0x40, "0123456789ABCDEFGHIJ");
    // The addresses differ by 0x41, so source and destination are never word-aligned together. No
    // terminator is copied, hence the substr below.
    h.call(mem_move, s + 0x40, s + 0x81, 20u);  // different alignments
    EXPECT_EQ(h.read_string(s + 0x81).substr(0, 20), "0123456789ABCDEFGHIJ");

    EXPECT_EQ(h.call(str_length, s + 0x40).v0, 20u);
    EXPECT_EQ(h.call(str_find_char, s + 0x40, 0x133).v0, s + 0x43);  // low byte '3'
    EXPECT_EQ(h.call(str_find_char, s + 0x40, 0).v0, s + 0x40 + 20);  // the terminator
    EXPECT_EQ(h.call(str_find_char, s + 0x40, 'z').v0, 0u);

    portrt::fill_guest(r, s, 0xAA, 64);
    h.call(mem_zero, s + 3, 40);
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(read_u8(r, s + i), (i >= 3 && i < 43) ? 0 : 0xAA) << i;
    // A negative count must write nothing, not be taken as a huge unsigned length.
    h.call(mem_zero, s, -5);
    EXPECT_EQ(read_u8(r, s), 0xAA);

    h.write_string(s, "same bytes here, and a tail");
    h.write_string(s + 0x101, "same bytes here, and a tail");
    EXPECT_EQ(h.call(mem_differs, s, s + 0x101, 27).v0, 0u);
    // The changed byte has index 25: a length of 27 includes it, while a length of 25 ends at
    // index 24 and still reports equality.
    portrt::write_u8(r, s + 0x101 + 25, 'X');
    EXPECT_EQ(h.call(mem_differs, s, s + 0x101, 27).v0, 1u);
    EXPECT_EQ(h.call(mem_differs, s, s + 0x101, 25).v0, 0u);
    EXPECT_EQ(h.call(mem_differs, s, s + 0x101, 0).v0, 0u);

    // Here the destination comes first, the reverse of mem_move, and it is also the result.
    EXPECT_EQ(h.call(mem_copy, s + 0x200, s, 4u).v0, s + 0x200);
    EXPECT_EQ(h.read_string(s + 0x200).substr(0, 4), "same");
}

TEST_F(Format, DivisionHelpers) {
    const uint32_t out = strings;
    EXPECT_EQ(h.call(div_rem32, out, -7, 2).v0, out);
    // Division truncates towards zero and the remainder takes the numerator's sign: -7 = 2 * -3 -
    // 1. The quotient is stored first and the remainder after it.
    EXPECT_EQ(static_cast<int32_t>(read_u32(h.rdram(), out)), -3);
    EXPECT_EQ(static_cast<int32_t>(read_u32(h.rdram(), out + 4)), -1);
    // a0 result, a2:a3 numerator, the divisor on the stack at +0x10.
    h.call(div_rem64, out, 0, int64_t{1000000000007}, int64_t{10});
    EXPECT_EQ(portrt::read_u64(h.rdram(), out), 100000000000u);
    EXPECT_EQ(portrt::read_u64(h.rdram(), out + 8), 7u);
    // EXPECT_EXIT matches its pattern against the child's stderr only, so stdout is redirected
    // there. This runs inside the child, and the test process keeps its own stdout.
    auto stdout_to_stderr = [] { dup2(2, 1); };
    EXPECT_EXIT((stdout_to_stderr(), h.call(div_rem32, out, 1, 0)), ::testing::ExitedWithCode(1),
                "Encountered break at original vram 0x800C3280");
    EXPECT_EXIT((stdout_to_stderr(), h.call(div_rem64, out, 0, int64_t{1}, int64_t{0})), ::testing::ExitedWithCode(1),
                "Encountered break at original vram 0x800C3180");
}

TEST_F(Format, DebugPrintDoesNothingVisible) {
    // A marker in the result register shows that the call leaves v0 as it was, besides printing
    // nothing.
    h.ctx()->gpr[portrt::reg::v0] = 0x1234;
    testing::internal::CaptureStdout();
    h.call(debug_printf, str("heap %d"), 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(h.ctx()->gpr[portrt::reg::v0], 0x1234u);
}

}  // namespace
