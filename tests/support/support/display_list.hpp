#pragma once
// Display lists in tests: capturing what game code appends through a
// display-list pointer word, decoding F3DEX2/RDP commands into readable
// lines, and comparing two lists with the first difference shown decoded.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace test_support {

// One 8-byte command: w0 at the lower address.
struct DlCommand {
    uint32_t w0 = 0, w1 = 0;
    bool operator==(const DlCommand&) const = default;
};
using DlCommands = std::vector<DlCommand>;
std::ostream& operator<<(std::ostream& os, const DlCommand& c);

// The commands in guest memory from `begin` up to `end`.
DlCommands read_display_list(const uint8_t* rdram, uint32_t begin, uint32_t end);

// Points a display-list pointer word at a scratch buffer; what the code
// under test appends is read back from there.
class DisplayListCapture {
public:
    DisplayListCapture(uint8_t* rdram, uint32_t pointer_word, uint32_t buffer);
    // The pointer word at the buffer again: the next commands start afresh.
    void restart() const;
    // Bytes appended since the last restart (the pointer word's distance
    // from the buffer).
    uint32_t bytes() const;
    DlCommands commands() const;
    // commands(), then restart().
    DlCommands take() const;

private:
    uint8_t* rdram_;
    uint32_t pointer_word_, buffer_;
};

// One decoded entry: a single command, or a texture rectangle together with
// the two commands that carry its texture coordinates and steps.
struct DlEntry {
    std::size_t first = 0;  // index of its first command
    std::size_t count = 1;  // commands it spans
    std::string text;       // raw words, then the command in words
};
std::vector<DlEntry> decode_display_list(std::span<const DlCommand> commands);
// The decoded entries, one line each, each line ending in a line break.
std::string display_list_text(std::span<const DlCommand> commands);
// One command on its own (a texture rectangle without its halves).
std::string describe_command(DlCommand c);

// Empty when the lists are equal; otherwise where they first differ and both
// lists decoded around that command, the differing entry marked with '>'.
std::string display_list_diff(const DlCommands& expected, const DlCommands& actual);

// For EXPECT_TRUE / ASSERT_TRUE: equal lists, or the decoded diff.
::testing::AssertionResult same_display_list(const DlCommands& expected, const DlCommands& actual);

}  // namespace test_support
