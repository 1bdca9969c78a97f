#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents when the object ends.
//
// A test process keeps its scratch folders inside one folder of its own,
// which it removes when it ends; the processes it starts inherit that folder.
// A death-test child or an isolated scenario ends without running the
// destructors of its scratch folders (and may have given up the rights to
// remove them), so what it made there goes with the test process instead.

#include <filesystem>
#include <string>

namespace test_support {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Removes a folder and everything in it, also where a test left folders in
// it without write rights.
void remove_tree(const std::filesystem::path& path);

// The whole of a file a test or the program it ran wrote; empty when there
// is no such file.
std::string file_text(const std::filesystem::path& path);

}  // namespace test_support
