// BPS patches written by a small encoder of the published format, applied by
// the mod loader's reader.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "portrt/mods/bps_patch.hpp"

using portrt::mods::apply_bps_patch;
using portrt::mods::BpsPatchResult;

namespace {

// CRC-32 computed bit by bit, starting from all ones and inverted at the end, so empty input gives
// 0.
uint32_t crc32(const std::vector<uint8_t>& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : data) {
        crc ^= b;
        // 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, which applies the
        // polynomial without a branch.
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// The encoder side of the format, written from its description.
struct BpsWriter {
    // The magic is in place from the start, so header comes first, then the actions in output
    // order, then finish or footer bytes added by the test.
    std::vector<uint8_t> bytes{'B', 'P', 'S', '1'};

    // Writes seven bits per byte, lowest first, with 0x80 marking the last byte. 300 gives 0x2C
    // and leaves 2, which is lowered to 1 and ends as 0x81.
    void number(uint64_t v) {
        for (;;) {
            const uint8_t x = v & 0x7F;
            v >>= 7;
            if (v == 0) {
                bytes.push_back(0x80 | x);
                return;
            }
            bytes.push_back(x);
            // Lowering the rest by one makes longer encodings start where shorter ones end, so no
            // value has two forms: 00 80 means 128, not 0 again.
            --v;
        }
    }
    // The sign sits in bit 0 and the magnitude above it: 10 becomes 20 and -11 becomes 23.
    void signed_number(int64_t v) { number((static_cast<uint64_t>(v < 0 ? -v : v) << 1) | (v < 0 ? 1 : 0)); }
    void header(uint64_t source, uint64_t target, const std::string& metadata = "") {
        number(source);
        number(target);
        number(metadata.size());
        bytes.insert(bytes.end(), metadata.begin(), metadata.end());
    }
    // The kind takes the low two bits and length - 1 the rest, so length must be at least 1, or
    // the subtraction wraps. A source read of 4 is (3 << 2) | 0 = 12, the single byte 0x8C.
    void action(int kind, uint64_t length) { number(((length - 1) << 2) | static_cast<uint64_t>(kind)); }
    // Carries no position, because a source read takes the source bytes at the current output
    // offset.
    void source_read(uint64_t length) { action(0, length); }
    void target_read(const std::vector<uint8_t>& data) {
        action(1, data.size());
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    // move is relative to a source cursor that starts at 0 and is left just past the last byte
    // copied. Target copies have a cursor of their own into the output.
    void source_copy(uint64_t length, int64_t move) {
        action(2, length);
        signed_number(move);
    }
    void target_copy(uint64_t length, int64_t move) {
        action(3, length);
        signed_number(move);
    }
    void word(uint32_t v) {
        // Lowest byte first, whatever the host's byte order.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // The order is fixed: the third checksum covers the patch so far, including the first two. The
    // footer goes into the writer's own bytes, so a second call would add another one.
    std::vector<uint8_t> finish(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target) {
        word(crc32(source));
        word(crc32(target));
        word(crc32(bytes));
        return bytes;
    }
};

// Each byte equals its index, so expected values read directly as source offsets.
const std::vector<uint8_t> source = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace

TEST(BpsPatch, AllFourActionsApply) {
    const std::vector<uint8_t> expected = {0, 1, 2, 3, 0xAA, 0xBB, 10, 11, 12, 2, 3, 0xBB, 10, 11, 12};
    BpsWriter w;
    w.header(source.size(), expected.size(), "meta");
    w.source_read(4);            // 0 1 2 3
    w.target_read({0xAA, 0xBB}); // AA BB
    w.source_copy(3, 10);        // cursor 10: 10 11 12, cursor now 13
    w.source_copy(2, -11);       // cursor 2: 2 3
    w.target_copy(4, 5);         // cursor 5: BB 10 11 12 of the output
    const auto patch = w.finish(source, expected);
    // The byte already in out must be gone afterwards: the result replaces the content and is not
    // appended.
    std::vector<uint8_t> out = {9};
    ASSERT_EQ(apply_bps_patch(source, patch, out), BpsPatchResult::Ok);
    EXPECT_EQ(out, expected);
}

TEST(BpsPatch, TargetCopyOneBehindRepeatsTheLastByte) {
    BpsWriter w;
    w.header(source.size(), 5);
    w.target_read({0x42});
    // The copy starts at output 0 with one byte written, so it reads bytes it has just produced.
    // This works byte by byte; a block copy of 4 would read positions not yet filled.
    w.target_copy(4, 0);
    const auto patch = w.finish(source, {});
    std::vector<uint8_t> out;
    ASSERT_EQ(apply_bps_patch(source, patch, out), BpsPatchResult::Ok);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x42, 0x42, 0x42, 0x42, 0x42}));
}

TEST(BpsPatch, WholeImageTargetReadWithZeroFooter) {
    BpsWriter w;
    w.header(source.size(), 3);
    w.target_read({7, 8, 9});
    // Twelve zero bytes stand in the place of the three checksums, and the patch is still expected
    // to apply.
    for (int i = 0; i < 12; ++i) w.bytes.push_back(0);
    std::vector<uint8_t> out;
    ASSERT_EQ(apply_bps_patch(source, w.bytes, out), BpsPatchResult::Ok);
    EXPECT_EQ(out, (std::vector<uint8_t>{7, 8, 9}));
}

TEST(BpsPatch, InvalidPatchesLeaveTheOutputAlone) {
    // Takes the writer by value, so base can be given three different footers without them piling
    // up.
    auto with_footer = [](BpsWriter w, int footer) {
        for (int i = 0; i < footer; ++i) w.bytes.push_back(0);
        return w.bytes;
    };
    BpsWriter base;
    base.header(source.size(), 4);
    base.target_read({1, 2, 3, 4});

    BpsWriter past_source;
    // A target of 20 leaves room for 17 bytes, so the limit exceeded is the 16-byte source.
    past_source.header(source.size(), 20);
    past_source.source_read(17);
    BpsWriter before_start;
    before_start.header(source.size(), 4);
    before_start.source_copy(2, -1);
    BpsWriter copy_off_end;
    copy_off_end.header(source.size(), 4);
    // 14 lies inside the source, but 14 + 4 = 18 runs past its 16 bytes.
    copy_off_end.source_copy(4, 14);
    BpsWriter target_copy_ahead;
    target_copy_ahead.header(source.size(), 4);
    target_copy_ahead.target_read({1});
    // With one byte written, cursor 1 is the very position about to be filled, so there is nothing
    // to read there.
    target_copy_ahead.target_copy(2, 1);
    BpsWriter past_target_size;
    past_target_size.header(source.size(), 2);
    past_target_size.target_read({1, 2, 3});
    BpsWriter short_of_target;  // declared larger than the actions produce
    short_of_target.header(source.size(), 100);
    short_of_target.target_read({7, 8, 9});
    BpsWriter one_short;
    one_short.header(source.size(), 5);
    one_short.source_read(4);
    BpsWriter huge_target;
    huge_target.header(source.size(), UINT64_MAX / 2);
    huge_target.target_read({1});
    BpsWriter larger_than_a_cartridge;  // 64 MiB + 1: more than any ROM image, yet reservable
    larger_than_a_cartridge.header(source.size(), (64u << 20) + 1);
    larger_than_a_cartridge.target_read({1});
    std::vector<uint8_t> too_long_number = {'B', 'P', 'S', '1'};
    // Together with the closing 0x80 this is twelve groups of seven bits, 84 in all, more than 64
    // bits can hold.
    too_long_number.insert(too_long_number.end(), 11, 0x7F);
    too_long_number.push_back(0x80);
    too_long_number.insert(too_long_number.end(), 14, 0);

    struct Case {
        const char* name;
        std::vector<uint8_t> patch;
        BpsPatchResult want;
    };
    // The footer is the last 12 bytes. With 11 zeros it takes in a data byte of base, and with 13
    // a stray byte is left between the actions and the footer.
    const Case cases[] = {
        {"empty", {}, BpsPatchResult::InvalidPatch},
        {"three bytes", {'B', 'P', 'S'}, BpsPatchResult::InvalidPatch},
        {"magic alone", {'B', 'P', 'S', '1'}, BpsPatchResult::InvalidPatch},
        {"wrong magic", {'B', 'P', 'S', '2', 0x90, 0x84, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         BpsPatchResult::InvalidPatch},
        {"12-byte footer", with_footer(base, 12), BpsPatchResult::Ok},
        {"11-byte footer", with_footer(base, 11), BpsPatchResult::InvalidPatch},
        {"13-byte footer", with_footer(base, 13), BpsPatchResult::InvalidPatch},
        {"source read past the source", with_footer(past_source, 12), BpsPatchResult::InvalidPatch},
        {"source copy before the start", with_footer(before_start, 12), BpsPatchResult::InvalidPatch},
        {"source copy past the end", with_footer(copy_off_end, 12), BpsPatchResult::InvalidPatch},
        {"target copy at the output end", with_footer(target_copy_ahead, 12), BpsPatchResult::InvalidPatch},
        {"output past the target size", with_footer(past_target_size, 12), BpsPatchResult::InvalidPatch},
        {"actions end before the target size", with_footer(short_of_target, 12), BpsPatchResult::InvalidPatch},
        {"actions end one byte short", with_footer(one_short, 12), BpsPatchResult::InvalidPatch},
        {"target size that cannot be reserved", with_footer(huge_target, 12), BpsPatchResult::InvalidPatch},
        {"target larger than a cartridge", with_footer(larger_than_a_cartridge, 12), BpsPatchResult::InvalidPatch},
        {"number past 64 bits", too_long_number, BpsPatchResult::InvalidPatch},
    };
    for (const Case& c : cases) {
        // A marker that a rejected patch must leave untouched, so partial output never reaches the
        // caller.
        std::vector<uint8_t> out = {0xEE};
        EXPECT_EQ(apply_bps_patch(source, c.patch, out), c.want) << c.name;
        if (c.want != BpsPatchResult::Ok) {
            EXPECT_EQ(out, std::vector<uint8_t>{0xEE}) << c.name;
        }
    }
}

TEST(BpsPatch, SourceSizeOneOffIsAMismatch) {
    for (uint64_t size : {source.size() - 1, source.size() + 1}) {
        BpsWriter w;
        w.header(size, 1);
        w.target_read({1});
        // The checksums fit the real source and target, which leaves the size in the header as the
        // one thing wrong.
        const auto patch = w.finish(source, {1});
        std::vector<uint8_t> out;
        EXPECT_EQ(apply_bps_patch(source, patch, out), BpsPatchResult::SourceSizeMismatch) << size;
    }
}

TEST(BpsPatch, MultiByteNumbersForLengthsAndMoves) {
    // The encoder against the published encoding: 127 is the last one-byte
    // number, 16511 the last two-byte one.
    const struct {
        uint64_t value;
        std::vector<uint8_t> bytes;
    } numbers[] = {
        {127, {0xFF}},          {128, {0x00, 0x80}},       {300, {0x2C, 0x81}},
        {16383, {0x7F, 0xFE}},  {16384, {0x00, 0xFF}},     {16511, {0x7F, 0xFF}},
        {16512, {0x00, 0x00, 0x80}},
    };
    for (const auto& n : numbers) {
        BpsWriter w;
        w.bytes.clear();
        w.number(n.value);
        EXPECT_EQ(w.bytes, n.bytes) << n.value;
    }

    std::vector<uint8_t> big_source(40000);
    // Because 7 is odd, i * 7 alone repeats every 256 bytes; i / 251 shifts it, so a slice taken
    // 256 bytes off differs.
    for (std::size_t i = 0; i < big_source.size(); ++i) big_source[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    std::vector<uint8_t> inserted(300);
    for (std::size_t i = 0; i < inserted.size(); ++i) inserted[i] = static_cast<uint8_t>(255 - i % 256);
    auto slice = [&](std::size_t at, std::size_t length) {
        return std::vector<uint8_t>(big_source.begin() + at, big_source.begin() + at + length);
    };

    std::vector<uint8_t> expected = slice(0, 200);                      // source read of 200
    expected.insert(expected.end(), inserted.begin(), inserted.end());  // target read of 300
    const auto far = slice(17000, 20000);                               // source copy, move +17000
    expected.insert(expected.end(), far.begin(), far.end());
    // The first copy left the source cursor at 17000 + 20000 = 37000.
    const auto back = slice(37000 - 16600, 130);                        // source copy, move -16600
    expected.insert(expected.end(), back.begin(), back.end());
    for (std::size_t i = 0; i < 150; ++i) expected.push_back(expected[200 + i]);  // target copy of 150 from 200
    // The output holds 200 + 300 + 20000 + 130 + 150 = 20780 bytes here, and the source read goes
    // on at that same offset. It ends at 37280, inside the 40000-byte source.
    const auto tail = slice(expected.size(), 16500);                    // source read of 16500
    expected.insert(expected.end(), tail.begin(), tail.end());

    BpsWriter w;
    w.header(big_source.size(), expected.size(), std::string(130, 'm'));
    w.source_read(200);
    w.target_read(inserted);
    // The action number is (19999 << 2) | 2 = 79998 and the move is 34000, both above 16511, so
    // each takes three bytes.
    w.source_copy(20000, 17000);
    w.source_copy(130, -16600);
    w.target_copy(150, 200);
    w.source_read(16500);
    const auto patch = w.finish(big_source, expected);
    std::vector<uint8_t> out;
    ASSERT_EQ(apply_bps_patch(big_source, patch, out), BpsPatchResult::Ok);
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
}
