// Host folders: the per-user data folder from the environment and the
// running executable's path.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/paths.hpp"

namespace {

// Sets or clears one environment variable for a scope and puts it back.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvVar() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(PlatformPaths, LocalDataFolderFollowsTheEnvironment) {
    struct Case {
        const char* xdg;
        const char* home;
        std::filesystem::path expected;  // empty: the current folder
    };
    const Case cases[] = {
        {"/srv/xdg", "/home/player", "/srv/xdg"},
        {"", "/home/player", "/home/player/.local/share"},  // set but empty counts as unset
        {nullptr, "/home/player", "/home/player/.local/share"},
        {nullptr, "", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        const auto expected = c.expected.empty() ? std::filesystem::current_path() : c.expected;
        EXPECT_EQ(platform::local_data_folder(), expected)
            << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
    }
}

TEST(PlatformPaths, ExecutablePathNamesThisTestProgram) {
    const auto exe = platform::executable_path();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(exe.is_absolute());
    EXPECT_EQ(exe.filename(), "tests_platform");
    EXPECT_TRUE(std::filesystem::is_regular_file(exe));
}
