#pragma once
// Shared pieces of the mod tests: manifests as text, mods written as folders
// or zipped by the zip tool, captured standard output, and a look inside the
// mod context's loading state.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "portrt/mods/mod_context.hpp"

namespace portrt::mods {

// Fills the tables the mod loader fills, for tests of what reads them.
struct ModContextTestAccess {
    static void mark_loaded(ModContext& c, const std::string& id, std::size_t index) { c.loaded_mods_by_id_[id] = index; }
    static void set_order_positions(ModContext& c, std::vector<std::size_t> positions) {
        c.mod_order_positions_ = std::move(positions);
    }
    static ModCodeHandle* code_handle(ModContext& c, std::size_t index) {
        return c.opened_mods_.at(index).code_handle.get();
    }
};

}  // namespace portrt::mods

namespace mod_fixtures {

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A valid manifest for game "skf"; `extra` is spliced in as more members.
inline std::string manifest(const std::string& id, const std::string& extra = "") {
    return R"({"game_id": "skf", "id": ")" + id + R"(", "display_name": "Mod )" + id +
           R"(", "version": "1.0.0", "authors": ["someone"], "minimum_portrt_version": "0.1.0")" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

// Writes the files into `folder` (names relative to it).
inline void write_folder(const std::filesystem::path& folder, const std::map<std::string, std::string>& files) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, text] : files) write_text(folder / name, text);
}

// Zips the files with the zip tool into `archive`, names exactly as given;
// `stored` keeps every entry uncompressed.
inline void write_zip(const std::filesystem::path& archive, const std::map<std::string, std::string>& files,
                      bool stored = false) {
    const std::filesystem::path staging = archive.parent_path() / (archive.filename().string() + ".staging");
    write_folder(staging, files);
    std::string names;
    for (const auto& [name, text] : files) names += " '" + name + "'";
    const std::string command = "cd '" + staging.string() + "' && zip -q -X " + (stored ? "-0 '" : "'") +
                                std::filesystem::absolute(archive).string() + ".tmp.zip'" + names;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::rename(archive.string() + ".tmp.zip", archive);
    std::filesystem::remove_all(staging);
}

// Runs fn with standard output going to a file; returns what it printed.
template <typename Fn>
std::string capture_stdout(const std::filesystem::path& file, Fn&& fn) {
    std::fflush(stdout);
    const int saved = dup(1);
    EXPECT_NE(std::freopen(file.c_str(), "w", stdout), nullptr);
    fn();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return read_text(file);
}

}  // namespace mod_fixtures
