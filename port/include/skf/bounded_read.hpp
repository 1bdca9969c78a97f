#pragma once
// Whole-file reads of the text files the player keeps beside the game
// (settings, leaderboard), bounded so that no such file can block the start
// or fill memory.

#include <cstddef>
#include <filesystem>
#include <string>

namespace skf {

enum class BoundedRead {
    read,     // the whole file is in `text`
    missing,  // no such file (or no folder for it); `why` says which
    refused,  // there, but not read: `why` gives the reason
};

// Reads the whole file when it is a regular file of at most `limit` bytes.
// A pipe is refused instead of waited on, a device
// instead of read for ever, and a file that grows past the limit while it is
// read (or holds more than its size says, as files under /proc do) is
// refused too. A refusal for size names the limit exactly.
BoundedRead read_bounded_file(const std::filesystem::path& path, std::size_t limit, std::string& text,
                              std::string& why);

}  // namespace skf
